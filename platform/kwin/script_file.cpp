// Script files: created only where no one else can place or swap one, never followed through a
// link, and named so that only files of ours (prefix, a pid, a nonce) are ever removed.
#include "script_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace platform::kwin {

namespace {

constexpr std::string_view kPrefix = "desktopprobes-kwin-";
constexpr std::string_view kSuffix = ".js";
constexpr std::size_t kNonceHexDigits = 16;
// A query lasts under a second; a file this old whose pid names no process is a killed run's. The
// age matters because a pid is only ours to judge inside our own PID namespace: a sandboxed run
// sharing the runtime directory may have a pid we cannot see.
constexpr std::time_t kStaleAfterSeconds = 5;

std::optional<std::string> runtimeDir() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || dir[0] != '/') return std::nullopt;
  return std::string(dir);
}

// The runtime directory, open, when it is ours and closed to others' writes; -1 otherwise.
int openRuntimeDir() {
  std::optional<std::string> dir = runtimeDir();
  if (!dir) return -1;
  int fd = open(dir->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_uid != getuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool allOf(std::string_view text, bool (*accept)(char)) {
  if (text.empty()) return false;
  for (char c : text)
    if (!accept(c)) return false;
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

// The pid in a file name of ours ("desktopprobes-kwin-PID-NONCE.js"), or -1.
long ownerPid(std::string_view fileName) {
  if (fileName.size() <= kPrefix.size() + kSuffix.size() || !fileName.starts_with(kPrefix) ||
      !fileName.ends_with(kSuffix))
    return -1;
  std::string_view middle = fileName.substr(kPrefix.size());
  middle.remove_suffix(kSuffix.size());
  std::size_t dash = middle.find('-');
  if (dash == std::string_view::npos || dash > 9) return -1;
  std::string_view pid = middle.substr(0, dash);
  std::string_view nonce = middle.substr(dash + 1);
  if (!allOf(pid, isDigit) || nonce.size() != kNonceHexDigits || !allOf(nonce, isHexDigit))
    return -1;
  return std::strtol(std::string(pid).c_str(), nullptr, 10);
}

bool processGone(long pid) {
  return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool oldEnough(const struct stat& st) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - st.st_mtim.tv_sec > kStaleAfterSeconds;
}

}  // namespace

std::string randomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  std::size_t filled = 0;
  while (filled < bytes) {
    ssize_t n = getrandom(raw.data() + filled, bytes - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes * 2);
  for (char c : raw) {
    auto b = static_cast<unsigned char>(c);
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::string scriptName(int pid, const std::string& nonce) {
  return std::string(kPrefix) + std::to_string(pid) + "-" + nonce.substr(0, kNonceHexDigits);
}

std::optional<ScriptFile> writeScriptFile(const std::string& name, const std::string& text) {
  ScriptFile file;
  file.dirFd = openRuntimeDir();
  if (file.dirFd < 0) return std::nullopt;
  file.fileName = name + std::string(kSuffix);
  file.path = *runtimeDir() + "/" + file.fileName;
  int fd = openat(file.dirFd, file.fileName.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    close(file.dirFd);
    return std::nullopt;
  }
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // Closed on every path: a failed write must not leak the descriptor.
  bool whole = close(fd) == 0 && written == text.size();
  if (!whole) {
    removeScriptFile(file);
    return std::nullopt;
  }
  return file;
}

void removeScriptFile(ScriptFile& file) {
  if (file.dirFd < 0) return;
  unlinkat(file.dirFd, file.fileName.c_str(), 0);
  close(file.dirFd);
  file.dirFd = -1;
}

std::vector<std::string> removeStaleScriptFiles(std::size_t limit) {
  std::vector<std::string> names;
  int fd = openRuntimeDir();
  if (fd < 0) return names;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return names;
  }
  while (names.size() < limit) {
    dirent* entry = readdir(dir);
    if (!entry) break;
    std::string_view fileName = entry->d_name;
    if (!processGone(ownerPid(fileName))) continue;
    struct stat st {};
    if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != getuid() || !oldEnough(st))
      continue;
    if (unlinkat(fd, entry->d_name, 0) == 0)
      names.emplace_back(fileName.substr(0, fileName.size() - kSuffix.size()));
  }
  closedir(dir);
  return names;
}

}  // namespace platform::kwin

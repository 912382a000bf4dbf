// The copy works on descriptors: our folder is opened without following a link, and every file
// in it is made beside its final name and renamed into place.
#include "companion_copy.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "extension_folder.h"

namespace sightcheck {

namespace {

constexpr std::size_t kMaxFileBytes = 1 << 20;
const char* const kFlavors[] = {"legacy", "module"};

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

std::optional<std::string> readAt(int dir, const char* name) {
  Fd f(openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st{};
  if (f.fd < 0 || fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string text;
  char buf[8192];
  ssize_t n;
  while ((n = read(f.fd, buf, sizeof buf)) > 0) {
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kMaxFileBytes) return std::nullopt;
  }
  if (n < 0) return std::nullopt;
  return text;
}

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The regular files of a folder, by name, sorted; absent when it cannot be read.
std::optional<std::vector<std::string>> fileNames(int dir) {
  int copy = dup(dir);
  if (copy < 0) return std::nullopt;
  DIR* d = fdopendir(copy);
  if (!d) {
    close(copy);
    return std::nullopt;
  }
  rewinddir(d);
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool makeFolders(const std::string& path) {
  std::string sofar;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    sofar = path.substr(0, end);
    if (mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST) return false;
    start = end + 1;
  }
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

CopyOutcome refusal(CopyOutcome outcome, const char* word, std::string message) {
  outcome.refused = word;
  outcome.message = std::move(message);
  return outcome;
}

}  // namespace

CopyOutcome copyCompanion(const std::string& shipped, const std::string& shellVersion,
                          const std::string& dataFolder) {
  CopyOutcome outcome;
  std::string source;
  for (const char* flavor : kFlavors) {
    const std::string folder = shipped + "/" + flavor + "/" + kExtensionUuid;
    std::optional<std::vector<std::string>> declared = declaredShellVersions(folder);
    if (!declared) continue;
    outcome.served.insert(outcome.served.end(), declared->begin(), declared->end());
    if (source.empty() && declaresShell(*declared, shellVersion)) {
      source = folder;
      outcome.entry = flavor;
    }
  }
  if (outcome.served.empty())
    return refusal(outcome, "no-shipped-extension",
                   "No GNOME Shell extension was shipped beside this program (looked in " +
                       shipped + ").");
  if (source.empty())
    return refusal(outcome, "unsupported-gnome-shell",
                   "GNOME Shell " + shellVersion +
                       " is not supported: this release's extension serves GNOME Shell " +
                       joined(outcome.served) + ".");
  if (dataFolder.empty())
    return refusal(outcome, "no-home", "Neither XDG_DATA_HOME nor HOME names a folder.");

  const std::string parent = dataFolder + "/gnome-shell/extensions";
  outcome.path = parent + "/" + kExtensionUuid;
  if (!makeFolders(parent))
    return refusal(outcome, "write-failed", "Could not make the folder " + parent + ".");
  Fd parentFd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parentFd.fd < 0)
    return refusal(outcome, "write-failed", "Could not open the folder " + parent + ".");
  struct stat st{};
  if (fstatat(parentFd.fd, kExtensionUuid, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT || mkdirat(parentFd.fd, kExtensionUuid, 0755) != 0)
      return refusal(outcome, "write-failed", "Could not make the folder " + outcome.path + ".");
  } else if (S_ISLNK(st.st_mode)) {
    return refusal(outcome, "not-our-folder",
                   outcome.path + " is a link, left as it is: remove it to install here.");
  } else if (!S_ISDIR(st.st_mode)) {
    return refusal(outcome, "not-our-folder",
                   outcome.path + " is not a folder, left as it is: remove it to install here.");
  }
  Fd target(openat(parentFd.fd, kExtensionUuid, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (target.fd < 0)
    return refusal(outcome, "not-our-folder", "Could not open " + outcome.path + " as a folder.");
  std::optional<std::vector<std::string>> present = fileNames(target.fd);
  if (!present) return refusal(outcome, "write-failed", "Could not read " + outcome.path + ".");
  // Ours when it holds our metadata, or nothing yet.
  if (!present->empty() && !declaredShellVersions(outcome.path))
    return refusal(outcome, "not-our-folder",
                   outcome.path + " holds something else than our extension, left as it is.");

  Fd sourceFd(open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::optional<std::vector<std::string>> files =
      sourceFd.fd < 0 ? std::nullopt : fileNames(sourceFd.fd);
  if (!files || files->empty())
    return refusal(outcome, "no-shipped-extension", "Could not read the shipped " + source + ".");
  for (const std::string& name : *files) {
    std::optional<std::string> text = readAt(sourceFd.fd, name.c_str());
    if (!text) return refusal(outcome, "no-shipped-extension", "Could not read " + source + "/" + name + ".");
    struct stat existing{};
    if (fstatat(target.fd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(existing.st_mode))
        return refusal(outcome, "not-our-folder",
                       outcome.path + "/" + name + " is a folder, left as it is.");
      if (S_ISREG(existing.st_mode) && readAt(target.fd, name.c_str()) == text) continue;
    }
    const std::string temporary = "." + name + ".new";
    unlinkat(target.fd, temporary.c_str(), 0);
    Fd out(openat(target.fd, temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    const bool written = out.fd >= 0 && writeAll(out.fd, *text) && fsync(out.fd) == 0;
    if (!written || renameat(target.fd, temporary.c_str(), target.fd, name.c_str()) != 0) {
      unlinkat(target.fd, temporary.c_str(), 0);
      return refusal(outcome, "write-failed", "Could not write " + outcome.path + "/" + name + ".");
    }
    outcome.changed = true;
  }
  outcome.message = "Installed the extension's " + outcome.entry + " entry in " + outcome.path + ".";
  return outcome;
}

std::optional<std::string> shippedExtensionsFolder() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return std::nullopt;
  std::string bin(exe, static_cast<std::size_t>(n));
  bin = bin.substr(0, bin.rfind('/'));
  for (const std::string& candidate :
       {bin + "/../share/desktop-probes/gnome-shell", bin + "/gnome-extensions"}) {
    for (const char* flavor : kFlavors) {
      struct stat st{};
      if (stat((candidate + "/" + flavor + "/" + kExtensionUuid).c_str(), &st) == 0 &&
          S_ISDIR(st.st_mode))
        return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace sightcheck

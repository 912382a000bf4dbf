// Reading extension folders: a bounded read of metadata.json, parsed without exceptions.
#include "extension_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

namespace sightcheck {

namespace {

// A metadata.json is a few hundred bytes; a bigger file is not one of ours.
constexpr std::size_t kMaxMetadataBytes = 64 * 1024;

std::optional<std::string> readSmallFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 && text.size() <= kMaxMetadataBytes)
      text.append(buf, static_cast<std::size_t>(n));
    if (n < 0) text.clear();
  }
  close(fd);
  if (text.empty() || text.size() > kMaxMetadataBytes) return std::nullopt;
  return text;
}

bool isAbsolute(const char* path) { return path && path[0] == '/'; }

}  // namespace

std::optional<std::vector<std::string>> declaredShellVersions(const std::string& folder) {
  std::optional<std::string> text = readSmallFile(folder + "/metadata.json");
  if (!text) return std::nullopt;
  nlohmann::json metadata = nlohmann::json::parse(*text, nullptr, false);
  if (!metadata.is_object()) return std::nullopt;
  auto uuid = metadata.find("uuid");
  auto versions = metadata.find("shell-version");
  if (uuid == metadata.end() || !uuid->is_string() || uuid->get<std::string>() != kExtensionUuid ||
      versions == metadata.end() || !versions->is_array())
    return std::nullopt;
  std::vector<std::string> declared;
  for (const nlohmann::json& v : *versions) {
    if (!v.is_string()) return std::nullopt;
    declared.push_back(v.get<std::string>());
  }
  return declared;
}

bool declaresShell(const std::vector<std::string>& declared, const std::string& shellVersion) {
  const std::string major = shellVersion.substr(0, shellVersion.find('.'));
  if (major.empty()) return false;
  for (const std::string& v : declared)
    if (v.compare(0, major.size(), major) == 0) return true;
  return false;
}

std::string userDataFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (isAbsolute(dataHome)) return dataHome;
  const char* home = std::getenv("HOME");
  if (isAbsolute(home)) return std::string(home) + "/.local/share";
  return "";
}

std::vector<std::string> extensionSearchFolders() {
  std::vector<std::string> folders;
  if (std::string user = userDataFolder(); !user.empty()) folders.push_back(user);
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share/:/usr/share/";
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') folders.push_back(dir);
    start = end + 1;
  }
  for (std::string& f : folders) {
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    f += "/gnome-shell/extensions";
  }
  return folders;
}

std::optional<std::string> installedExtensionFolder() {
  for (const std::string& folder : extensionSearchFolders()) {
    std::string entry = folder + "/" + kExtensionUuid;
    struct stat st{};
    // The shell follows a link here (the .deb's is one).
    if (stat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return entry;
  }
  return std::nullopt;
}

}  // namespace sightcheck

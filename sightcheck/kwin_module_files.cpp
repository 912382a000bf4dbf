// Finding our KWin module on disk: where KWin loads plugins from, and the user's kwinrc.
#include "kwin_module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "activeprobe/report_line.h"  // isValidUtf8

namespace sightcheck {

namespace {

// A kwinrc holds a few kilobytes; a bigger file is not one KWin's settings wrote.
constexpr std::size_t kMaxKwinrcBytes = 1024 * 1024;

std::string trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// KConfig's boolean words; any other value is one we do not claim to read.
std::optional<bool> booleanWord(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* yes : {"true", "yes", "on", "1"})
    if (value == yes) return true;
  for (const char* no : {"false", "no", "off", "0"})
    if (value == no) return false;
  return std::nullopt;
}

bool isFile(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> kwinPluginFolders() {
  std::vector<std::string> folders;
  const char* env = std::getenv("QT_PLUGIN_PATH");
  const std::string list = env ? env : "";
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') folders.push_back(dir);
    start = end + 1;
  }
  // Qt's own plugin folder, as distributions place it for Qt 6 and Qt 5.
  std::vector<const char*> libs = {"/usr/lib", "/usr/lib64"};
#if defined(__x86_64__)
  libs.insert(libs.begin(), "/usr/lib/x86_64-linux-gnu");
#elif defined(__aarch64__)
  libs.insert(libs.begin(), "/usr/lib/aarch64-linux-gnu");
#endif
  for (const char* lib : libs)
    for (const char* qt : {"/qt6/plugins", "/qt5/plugins"}) folders.push_back(std::string(lib) + qt);
  return folders;
}

bool kwinModuleFileIn(const std::vector<std::string>& folders) {
  const std::string file = std::string(kKwinModuleId) + ".so";
  return std::any_of(folders.begin(), folders.end(), [&](const std::string& dir) {
    return isFile(dir + "/kwin/plugins/" + file) || isFile(dir + "/kwin/effects/plugins/" + file);
  });
}

std::string userKwinrcPath() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome && configHome[0] == '/') return std::string(configHome) + "/kwinrc";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/kwinrc";
  return "";
}

std::optional<bool> kwinModuleEnabledSetting(const std::string& text) {
  if (text.find('\0') != std::string::npos || !isValidUtf8(text)) return std::nullopt;
  const std::string key = std::string(kKwinModuleId) + "Enabled";
  std::optional<bool> setting;
  bool inPlugins = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trimmed(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // A group header; "[$i]" alone marks the file immutable and opens no group.
      if (line != "[$i]") inPlugins = line == "[Plugins]";
      continue;
    }
    if (!inPlugins) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = trimmed(std::string_view(line).substr(0, eq));
    // KConfig's flags after the key ("[$i]", "[$e]") leave it the same key.
    if (const std::size_t flags = name.find("[$"); flags != std::string::npos)
      name = trimmed(std::string_view(name).substr(0, flags));
    if (name != key) continue;
    const std::optional<bool> value = booleanWord(trimmed(std::string_view(line).substr(eq + 1)));
    if (!value || (setting && *setting != *value)) return std::nullopt;
    setting = value;
  }
  return setting;
}

std::optional<bool> kwinModuleEnabledSettingAt(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Followed as KConfig follows it (a kwinrc kept with one's dotfiles is a link); never a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  std::string text;
  bool readable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (readable) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 && text.size() <= kMaxKwinrcBytes)
      text.append(buf, static_cast<std::size_t>(n));
    readable = n >= 0 && text.size() <= kMaxKwinrcBytes;
  }
  close(fd);
  if (!readable) return std::nullopt;
  return kwinModuleEnabledSetting(text);
}

}  // namespace sightcheck

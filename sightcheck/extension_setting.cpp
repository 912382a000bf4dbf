// GVariant's text form of a string list: each item single-quoted (double-quoted when it holds a
// single quote), with backslash escapes.
#include "extension_setting.h"

#include <algorithm>

#include "quiet_run.h"

namespace sightcheck {

namespace {

constexpr int kSettingsTimeoutMs = 3000;

void skipSpaces(const std::string& text, std::size_t& i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\t')) ++i;
}

std::optional<std::string> quoted(const std::string& text, std::size_t& i) {
  if (i >= text.size() || (text[i] != '\'' && text[i] != '"')) return std::nullopt;
  const char quote = text[i++];
  std::string item;
  while (i < text.size() && text[i] != quote) {
    if (text[i] == '\\') {
      if (++i >= text.size()) return std::nullopt;
      // Only the escapes a uuid list can hold; any other means a text we do not read.
      if (text[i] != '\\' && text[i] != '\'' && text[i] != '"') return std::nullopt;
    }
    item += text[i++];
  }
  if (i >= text.size()) return std::nullopt;
  ++i;
  return item;
}

}  // namespace

std::optional<std::vector<std::string>> parseStringList(const std::string& text) {
  std::size_t i = 0;
  skipSpaces(text, i);
  if (text.compare(i, 4, "@as ") == 0) i += 4;
  skipSpaces(text, i);
  if (i >= text.size() || text[i++] != '[') return std::nullopt;
  std::vector<std::string> items;
  skipSpaces(text, i);
  if (i < text.size() && text[i] == ']') {
    ++i;
  } else {
    while (true) {
      std::optional<std::string> item = quoted(text, i);
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
      skipSpaces(text, i);
      if (i < text.size() && text[i] == ',') {
        ++i;
        skipSpaces(text, i);
        continue;
      }
      if (i < text.size() && text[i] == ']') {
        ++i;
        break;
      }
      return std::nullopt;
    }
  }
  skipSpaces(text, i);
  if (i != text.size()) return std::nullopt;
  return items;
}

std::string formatStringList(const std::vector<std::string>& items) {
  std::string text = "[";
  for (const std::string& item : items) {
    if (text.size() > 1) text += ", ";
    text += '\'';
    for (char c : item) {
      if (c == '\\' || c == '\'') text += '\\';
      text += c;
    }
    text += '\'';
  }
  return text + "]";
}

bool enableInSettings(const char* uuid) {
  auto read = [](const char* key) -> std::optional<std::vector<std::string>> {
    std::optional<std::string> text =
        runQuietly({"gsettings", "get", "org.gnome.shell", key}, kSettingsTimeoutMs);
    if (!text) return std::nullopt;
    return parseStringList(*text);
  };
  auto write = [](const char* key, const std::vector<std::string>& items) {
    return runQuietly({"gsettings", "set", "org.gnome.shell", key, formatStringList(items)},
                      kSettingsTimeoutMs)
        .has_value();
  };
  std::optional<std::vector<std::string>> enabled = read("enabled-extensions");
  if (!enabled) return false;
  if (std::find(enabled->begin(), enabled->end(), uuid) == enabled->end()) {
    enabled->push_back(uuid);
    if (!write("enabled-extensions", *enabled)) return false;
  }
  // 43 and later keep a list of those the user turned off, which wins over the enabled one.
  if (std::optional<std::vector<std::string>> disabled = read("disabled-extensions")) {
    auto end = std::remove(disabled->begin(), disabled->end(), uuid);
    if (end != disabled->end()) {
      disabled->erase(end, disabled->end());
      if (!write("disabled-extensions", *disabled)) return false;
    }
  }
  return true;
}

}  // namespace sightcheck

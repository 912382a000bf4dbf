// The answer's shape: {"token":T,"pid":N,"windows":[{...}]}, each window with every flag as a
// boolean, opacity a number in [0, 1] or null, width and height numbers in [0, 2^31 - 1]. Keys the
// script does not write are ignored; a missing or mistyped one refuses the whole answer.
#include "answer_decoding.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace kwin {

namespace {

using nlohmann::json;

constexpr double kMaxExtent = std::numeric_limits<std::int32_t>::max();

const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool readFlag(const json& object, const char* key, bool& out) {
  const json* value = member(object, key);
  if (!value || !value->is_boolean()) return false;
  out = value->get<bool>();
  return true;
}

// A number in [low, high], fractions allowed (KWin 6 keeps geometry as reals).
bool readNumber(const json& object, const char* key, double low, double high, double& out) {
  const json* value = member(object, key);
  if (!value || !value->is_number()) return false;
  double n = value->get<double>();
  if (!(n >= low && n <= high)) return false;
  out = n;
  return true;
}

// An integer in [0, 2^31 - 1]; a fraction, even a whole one written as 5.0, is refused.
std::optional<std::int32_t> readPid(const json& value) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  if (value.is_number_unsigned()) {
    std::uint64_t n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(kMax)) return std::nullopt;
    return static_cast<std::int32_t>(n);
  }
  if (!value.is_number_integer()) return std::nullopt;
  std::int64_t n = value.get<std::int64_t>();
  if (n < 0 || n > kMax) return std::nullopt;
  return static_cast<std::int32_t>(n);
}

std::optional<KwinWindow> readWindow(const json& object) {
  if (!object.is_object()) return std::nullopt;
  KwinWindow w;
  struct Flag {
    const char* key;
    bool KwinWindow::*field;
  };
  static constexpr Flag kFlags[] = {
      {"normalWindow", &KwinWindow::normalWindow},
      {"dialog", &KwinWindow::dialog},
      {"dock", &KwinWindow::dock},
      {"splash", &KwinWindow::splash},
      {"utility", &KwinWindow::utility},
      {"toolbar", &KwinWindow::toolbar},
      {"menu", &KwinWindow::menu},
      {"notification", &KwinWindow::notification},
      {"popupWindow", &KwinWindow::popupWindow},
      {"keepAbove", &KwinWindow::keepAbove},
      {"keepBelow", &KwinWindow::keepBelow},
      {"minimized", &KwinWindow::minimized},
      {"onDesktop", &KwinWindow::onDesktop},
      {"onActivity", &KwinWindow::onActivity},
  };
  for (const Flag& f : kFlags)
    if (!readFlag(object, f.key, w.*f.field)) return std::nullopt;

  const json* opacity = member(object, "opacity");
  if (!opacity) return std::nullopt;
  if (!opacity->is_null()) {
    double value = 0;
    if (!readNumber(object, "opacity", 0.0, 1.0, value)) return std::nullopt;
    w.opacity = value;
  }
  if (!readNumber(object, "width", 0.0, kMaxExtent, w.width) ||
      !readNumber(object, "height", 0.0, kMaxExtent, w.height))
    return std::nullopt;
  return w;
}

}  // namespace

std::optional<KwinAnswer> decodeAnswer(std::string_view text, std::string_view token) {
  if (token.empty()) return std::nullopt;
  // No exceptions: a parse error gives a discarded value.
  json root = json::parse(text.begin(), text.end(), nullptr, false);
  if (!root.is_object()) return std::nullopt;

  const json* given = member(root, "token");
  if (!given || !given->is_string() || given->get_ref<const std::string&>() != token)
    return std::nullopt;

  KwinAnswer answer;
  const json* pid = member(root, "pid");
  std::optional<std::int32_t> pidValue = pid ? readPid(*pid) : std::nullopt;
  if (!pidValue) return std::nullopt;
  answer.pid = *pidValue;

  const json* windows = member(root, "windows");
  if (!windows || !windows->is_array()) return std::nullopt;
  answer.windows.reserve(windows->size());
  for (const json& entry : *windows) {
    std::optional<KwinWindow> w = readWindow(entry);
    if (!w) return std::nullopt;
    answer.windows.push_back(*w);
  }
  return answer;
}

}  // namespace kwin

// The answer's shape: {"token":T,"pid":N,"windows":[{...}],"x11Stacked":N}, each window with
// every flag as a boolean, opacity a number in [0, 1] or null, width and height numbers in
// [0, 2^31 - 1], x11Window an integer in [0, 2^32 - 1] (0 unless x11), x11Place null or an
// integer below x11Stacked (null unless x11, no two alike), x11Stacked an integer in [0, 2^16];
// at most one window is the active one.
// Keys the script does not write are ignored; a missing or mistyped one refuses the whole answer.
#include "reply_decoding.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>

namespace platform::kwin {

namespace {

using nlohmann::json;

constexpr double kMaxExtent = std::numeric_limits<std::int32_t>::max();
// As many managed X11 windows as the probe reads from Xwayland's list (platform/x11).
constexpr std::int64_t kMaxStacked = 1 << 16;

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

// An integer in [0, max]; a fraction, even a whole one written as 5.0, is refused.
std::optional<std::int64_t> readInteger(const json* value, std::int64_t max) {
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) {
    std::uint64_t n = value->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(max)) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (!value->is_number_integer()) return std::nullopt;
  std::int64_t n = value->get<std::int64_t>();
  if (n < 0 || n > max) return std::nullopt;
  return n;
}

bool readPid(const json& object, std::int32_t& out) {
  auto n = readInteger(member(object, "pid"), std::numeric_limits<std::int32_t>::max());
  if (n) out = static_cast<std::int32_t>(*n);
  return n.has_value();
}

bool readX11Window(const json& object, std::uint32_t& out) {
  auto n = readInteger(member(object, "x11Window"), std::numeric_limits<std::uint32_t>::max());
  if (n) out = static_cast<std::uint32_t>(*n);
  return n.has_value();
}

// Null, or an integer below stacked.
bool readPlace(const json& object, std::uint32_t stacked, std::optional<std::uint32_t>& out) {
  const json* value = member(object, "x11Place");
  if (!value) return false;
  if (value->is_null()) return true;
  if (stacked == 0) return false;
  auto n = readInteger(value, static_cast<std::int64_t>(stacked) - 1);
  if (n) out = static_cast<std::uint32_t>(*n);
  return n.has_value();
}

std::optional<KwinWindow> readWindow(const json& object, std::uint32_t stacked) {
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
      {"active", &KwinWindow::active},
      {"x11", &KwinWindow::x11},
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
      !readNumber(object, "height", 0.0, kMaxExtent, w.height) ||
      !readX11Window(object, w.x11Window) || (w.x11Window && !w.x11) ||
      !readPlace(object, stacked, w.x11Place) || (w.x11Place && !w.x11))
    return std::nullopt;
  return w;
}

}  // namespace

std::optional<KwinAnswer> readAnswer(std::string_view text, std::string_view token) {
  if (token.empty()) return std::nullopt;
  // No exceptions: a parse error gives a discarded value.
  json root = json::parse(text.begin(), text.end(), nullptr, false);
  if (!root.is_object()) return std::nullopt;

  const json* given = member(root, "token");
  if (!given || !given->is_string() || given->get_ref<const std::string&>() != token)
    return std::nullopt;

  KwinAnswer answer;
  if (!readPid(root, answer.pid)) return std::nullopt;
  auto stacked = readInteger(member(root, "x11Stacked"), kMaxStacked);
  if (!stacked) return std::nullopt;
  answer.x11Stacked = static_cast<std::uint32_t>(*stacked);

  const json* windows = member(root, "windows");
  if (!windows || !windows->is_array()) return std::nullopt;
  answer.windows.reserve(windows->size());
  for (const json& entry : *windows) {
    std::optional<KwinWindow> w = readWindow(entry, answer.x11Stacked);
    if (!w) return std::nullopt;
    answer.windows.push_back(*w);
  }
  if (std::ranges::count_if(answer.windows, &KwinWindow::active) > 1) return std::nullopt;
  std::vector<std::uint32_t> places;
  for (const KwinWindow& w : answer.windows)
    if (w.x11Place) places.push_back(*w.x11Place);
  std::ranges::sort(places);
  if (std::ranges::adjacent_find(places) != places.end()) return std::nullopt;
  return answer;
}

KwinAnswer withStackedIds(KwinAnswer answer, const x11::StackLookup& stackOf) {
  auto active = std::ranges::find_if(answer.windows, &KwinWindow::active);
  if (active == answer.windows.end() || !active->x11 || active->x11Window || !active->x11Place)
    return answer;
  const std::optional<x11::ManagedStack> stack = stackOf();
  if (!stack || stack->windows.size() != answer.x11Stacked || stack->active == 0 ||
      *active->x11Place >= stack->windows.size() ||
      stack->windows[*active->x11Place] != stack->active)
    return answer;
  // A list naming a window twice, or none, is no list KWin wrote.
  std::vector<std::uint32_t> listed = stack->windows;
  std::ranges::sort(listed);
  if (listed.front() == 0 || std::ranges::adjacent_find(listed) != listed.end()) return answer;
  for (KwinWindow& w : answer.windows)
    if (w.x11 && !w.x11Window && w.x11Place && *w.x11Place < stack->windows.size())
      w.x11Window = stack->windows[*w.x11Place];
  return answer;
}

KwinAnswer withServerOwners(KwinAnswer answer, const x11::OwnerLookup& ownersOf) {
  auto active = std::ranges::find_if(answer.windows, &KwinWindow::active);
  const bool activeIsX11 = active != answer.windows.end() && active->x11;
  if (!activeIsX11 && std::ranges::none_of(answer.windows, &KwinWindow::x11)) return answer;

  // Where KWin gives no X11 id, the active window is the one KWin, as Xwayland's window
  // manager, names active on its root; another X11 window without an id has no owner.
  x11::OwnersByPosition owners;
  for (const KwinWindow& w : answer.windows) {
    bool asked = w.x11 && (w.x11Window || w.active);
    x11::addPosition(owners, asked ? std::optional(w.x11Window ? w.x11Window : x11::kRootsActiveWindow)
                                   : std::nullopt);
  }
  x11::resolveOwners(owners, ownersOf);
  auto ownerOf = [&owners](std::size_t window) { return x11::ownerAt(owners, window); };

  // KWin's pid for a native window comes from its connection; the native windows sent are those
  // of the active window's pid as KWin has it.
  const std::int32_t kwinPid = answer.pid;
  const std::int32_t owner =
      activeIsX11 ? ownerOf(static_cast<std::size_t>(active - answer.windows.begin())) : kwinPid;
  std::vector<KwinWindow> kept;
  for (std::size_t i = 0; owner > 0 && i < answer.windows.size(); ++i) {
    const KwinWindow& w = answer.windows[i];
    if (w.x11 ? ownerOf(i) == owner : kwinPid == owner) kept.push_back(w);
  }
  answer.pid = owner;
  answer.windows = std::move(kept);
  return answer;
}

KwinAnswer withXwaylandOwners(KwinAnswer answer, x11::Deadline deadline) {
  KwinAnswer named =
      withStackedIds(std::move(answer), [deadline] { return x11::managedStack(deadline); });
  return withServerOwners(std::move(named), [deadline](std::span<const std::uint32_t> windows) {
    return x11::serverOwnersOf(windows, deadline);
  });
}

std::optional<KwinAnswer> decodeAnswer(std::string_view text, std::string_view token,
                                       x11::Deadline ownersDeadline) {
  std::optional<KwinAnswer> answer = readAnswer(text, token);
  if (!answer) return std::nullopt;
  return withXwaylandOwners(std::move(*answer), ownersDeadline);
}

}  // namespace platform::kwin

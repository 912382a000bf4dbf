// The tree's windows under the keys every Linux backend uses.
#include "window_description.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/linux_shared/window_layer.h"
#include "platform/platform.h"

namespace platform::sway {

namespace {

using linux_desktop::WindowType;

constexpr std::array<std::pair<std::string_view, WindowType>, 14> kTypeNames = {{
    {"normal", WindowType::kNormal},
    {"dialog", WindowType::kDialog},
    {"desktop", WindowType::kDesktop},
    {"dock", WindowType::kDock},
    {"toolbar", WindowType::kToolbar},
    {"menu", WindowType::kMenu},
    {"utility", WindowType::kUtility},
    {"splash", WindowType::kSplash},
    {"dropdown_menu", WindowType::kDropdownMenu},
    {"popup_menu", WindowType::kPopupMenu},
    {"tooltip", WindowType::kTooltip},
    {"notification", WindowType::kNotification},
    {"combo", WindowType::kCombo},
    {"dnd", WindowType::kDnd},
}};

}  // namespace

std::int64_t windowLayer(bool xwayland, std::string_view windowType) {
  if (!xwayland) return 0;
  linux_desktop::LayerTraits traits;
  for (const auto& [name, type] : kTypeNames)
    if (name == windowType) traits.type = type;
  return linux_desktop::windowLayer(traits);
}

linux_desktop::WindowFacts windowFacts(const TreeWindow& window) {
  linux_desktop::WindowFacts facts;
  facts.ownerPid = window.pid;
  if (!window.visible) return facts;
  facts.onScreen = true;
  facts.layer = windowLayer(window.xwayland, window.windowType);
  if (window.width && window.height)
    facts.size = {platform::Value(std::max<std::int64_t>(*window.width, 0)),
                  platform::Value(std::max<std::int64_t>(*window.height, 0))};
  return facts;
}

}  // namespace platform::sway

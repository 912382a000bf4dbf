// The shown-window rule over the platform's list of on-screen window descriptions.
#include "shown_window.h"

#include <optional>

#include "platform/platform.h"

using platform::Value;

namespace {

constexpr std::int64_t kRequiredLayer = 0;
constexpr double kOpacityBound = 0.0;
constexpr double kSizeBound = 60.0;

}  // namespace

bool isShownWindow(const Value::Dict& window, std::int32_t ownerPid) {
  auto owner = platform::readInt32(platform::find(window, platform::kWindowOwnerPid));
  if (!owner || *owner != ownerPid) return false;

  auto layer = platform::readInt64(platform::find(window, platform::kWindowLayer));
  if (!layer || *layer != kRequiredLayer) return false;

  // Opacity is optional: only a number that is not above zero rejects.
  auto alpha = platform::readNumber(platform::find(window, platform::kWindowAlpha));
  if (alpha && !(*alpha > kOpacityBound)) return false;

  const Value::Dict* bounds = platform::readDict(platform::find(window, platform::kWindowBounds));
  if (!bounds) return false;

  auto width = platform::readNumber(platform::find(*bounds, platform::kBoundsWidth));
  if (!width || !(*width > kSizeBound)) return false;

  auto height = platform::readNumber(platform::find(*bounds, platform::kBoundsHeight));
  return height && *height > kSizeBound;
}

bool hasShownWindow(const platform::RunningApp& app, std::int32_t ownerPid) {
  std::optional<Value> list = platform::copyOnScreenWindowList(app);
  if (!list) return false;
  const Value::List* entries = platform::readList(&*list);
  if (!entries) return false;

  // One entry that is not a dictionary refuses the whole list.
  for (const Value& entry : *entries)
    if (!platform::readDict(&entry)) return false;

  for (const Value& entry : *entries)
    if (isShownWindow(*platform::readDict(&entry), ownerPid)) return true;
  return false;
}

// A window's facts as the seam's description; an app from its process.
#include "window_facts.h"

#include <memory>
#include <utility>

#include "running_app.h"

namespace platform::linux_desktop {

Value describeWindow(const WindowFacts& window) {
  Value::Dict description;
  description.emplace(kWindowOwnerPid, Value(window.ownerPid));
  if (!window.onScreen) return Value(std::move(description));
  description.emplace(kWindowLayer, Value(window.layer));
  if (window.alpha) description.emplace(kWindowAlpha, Value(*window.alpha));
  if (window.size)
    description.emplace(kWindowBounds, Value(Value::Dict{{kBoundsWidth, window.size->width},
                                                         {kBoundsHeight, window.size->height}}));
  return Value(std::move(description));
}

AppRef appOfProcess(std::int32_t pid, posix::Deadline deadline, Value::List windows) {
  auto app = std::make_shared<RunningApp>();
  app->pid = pid;
  app->deadline = deadline;
  app->windows = std::move(windows);
  return app;
}

}  // namespace platform::linux_desktop

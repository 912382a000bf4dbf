// An app on Linux from its process.
#include "running_app.h"

#include <memory>
#include <utility>

namespace platform::linux_desktop {

AppRef appOfProcess(std::int32_t pid, Deadline deadline, Value::List windows) {
  auto app = std::make_shared<RunningApp>();
  app->pid = pid;
  app->deadline = deadline;
  app->windows = std::move(windows);
  return app;
}

}  // namespace platform::linux_desktop

// X11: the frontmost application, its process and its executable. (stub, being built)
#include "platform/platform.h"

namespace platform {

struct RunningApp {
  std::int32_t pid = -1;
};

AppRef frontmostApplication() { return nullptr; }
std::int32_t processIdentifier(const RunningApp& app) { return app.pid; }
std::optional<std::string> bundlePath(const RunningApp&) { return std::nullopt; }

}  // namespace platform

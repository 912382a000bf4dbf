// Fuzzes the whole X11 probe backend behind a server whose every answer is fuzzer input: the
// setup, atoms, window properties of every kind it reads (lists, WM_STATE, _NET_WM_STATE, types,
// opacity, frame extents, _NET_WM_PID, WM_CLIENT_MACHINE), geometry, trees, X-Resource client ids,
// errors in place of replies, and the server hanging up at any point.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "activeprobe/shown_window.h"
#include "fake_x_server.h"
#include "platform/platform.h"
#include "platform/x11/probe_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string display = [] {
    std::string name = fuzz::listenForClients();
    if (name.empty()) std::abort();
    setenv("DISPLAY", name.c_str(), 1);
    setenv("XAUTHORITY", "/nonexistent", 1);
    return name;
  }();

  fuzz::Input in(data, size);
  std::thread server([&in] { fuzz::serveUntilStopped(in); });

  platform::AppRef app = platform::frontmostApplication();
  std::int32_t pid = app ? platform::processIdentifier(*app) : -1;
  if (app && pid == 0) fuzz::broken();  // unknown is -1, never 0
  // Every value of every listed window (the frontmost process's) is read, so that the decoding
  // of each window's details is reached, not only up to the first window that passes.
  std::optional<platform::Value> list;
  if (app) list = platform::copyOnScreenWindowList(*app);
  if (list) {
    const platform::Value::List* entries = platform::readList(&*list);
    if (!entries) fuzz::broken();
    for (const platform::Value& entry : *entries) {
      const platform::Value::Dict* window = platform::readDict(&entry);
      if (!window) fuzz::broken();
      auto owner = platform::readInt32(platform::find(*window, platform::kWindowOwnerPid));
      if (owner && *owner <= 0) fuzz::broken();
      auto layer = platform::readInt64(platform::find(*window, platform::kWindowLayer));
      auto alpha = platform::readNumber(platform::find(*window, platform::kWindowAlpha));
      if (alpha && !(*alpha >= 0.0 && *alpha <= 1.0)) fuzz::broken();
      const platform::Value::Dict* bounds =
          platform::readDict(platform::find(*window, platform::kWindowBounds));
      if (bounds) {
        auto width = platform::readNumber(platform::find(*bounds, platform::kBoundsWidth));
        auto height = platform::readNumber(platform::find(*bounds, platform::kBoundsHeight));
        if (!width || !height || *width < 0 || *height < 0) fuzz::broken();
      }
      (void)layer;
      (void)isShownWindow(*window, pid > 0 ? pid : owner.value_or(1));
    }
  }

  platform::x11::forgetProbeSession();
  fuzz::stop();
  server.join();
  return 0;
}

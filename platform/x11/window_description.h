// What the probe learns about a listed window when asked: on screen or not, layer, alpha, size.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/linux_shared/window_facts.h"
#include "probe_session.h"

namespace platform::x11 {

// Where the windows came from: an EWMH window manager's client list, or the root's children.
struct ListContext {
  bool managed = false;
  std::optional<std::uint32_t> currentDesktop;  // _NET_CURRENT_DESKTOP, when set
};

struct WindowDescription {
  // False also for a window gone by the time it was asked about.
  bool onScreen = false;
  std::int64_t layer = 0;
  std::optional<double> alpha;
  // Outer size on screen in pixels; see windowBounds in window_description.cpp.
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// A fetch under way, in rounds: the client windows' own state, then one per level of frames above
// them. Each round can be sent ahead, riding with other requests; what it means is read later.
struct DetailsRequest;
std::shared_ptr<DetailsRequest> requestWindowDetails(const ProbeSession& session,
                                                     std::span<const xcb_window_t> windows);
const std::vector<xcb_window_t>& windowsAsked(const DetailsRequest& request);

// Whether a window asked about was there when its own round was answered; absent while that
// round is unread, and for a window not asked about.
std::optional<bool> answeredAlive(const DetailsRequest& request, xcb_window_t window);

// Reads the round that is in and sends the next, without waiting when its replies are there
// already. The context must be the one the fetch is awaited with.
void advanceWindowDetails(const ProbeSession& session, const ListContext& context,
                          DetailsRequest& request);

// All windows in a few pipelined round trips, however many there are.
std::vector<WindowDescription> awaitWindowDetails(const ProbeSession& session,
                                                  const ListContext& context,
                                                  DetailsRequest& request);
std::vector<WindowDescription> fetchWindowDetails(const ProbeSession& session,
                                                  const ListContext& context,
                                                  std::span<const xcb_window_t> windows);

// The window's facts as the seam's list gives them: owner, and layer, alpha and size when on screen.
linux_desktop::WindowFacts windowFacts(std::int32_t ownerPid, const WindowDescription& window);

}  // namespace platform::x11

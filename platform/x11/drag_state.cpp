// X11: the pressed buttons and the drag selection's change count, over a connection that may come
// and go: without a server the mouse reads as up and the count stays put.
#include <time.h>
#include <xcb/xcb.h>

#include <cstdint>

#include "connection.h"
#include "platform/platform.h"
#include "selection_watch.h"
#include "sigpipe_hold.h"

namespace platform {

// The count of XdndSelection takeovers seen since start-up. It lives apart from any connection,
// so a reconnection neither resets it nor moves it: only a takeover changes it.
struct Pasteboard {
  std::int64_t count = 0;
};

namespace {

constexpr std::int64_t kReconnectPauseNs = 1'000'000'000;

// Core pointer state bits (Button1Mask ... Button3Mask) and where they land in the result. X
// reports logical buttons, so a left-handed mapping already makes button 1 the primary one.
// Buttons 4 and 5 are the wheel's clicks, not buttons held, and are left out.
struct ButtonBit {
  std::uint16_t xMask;
  std::uint64_t bit;
};
constexpr ButtonBit kButtonBits[] = {
    {XCB_BUTTON_MASK_1, 1u << 0},  // primary
    {XCB_BUTTON_MASK_3, 1u << 1},  // secondary
    {XCB_BUTTON_MASK_2, 1u << 2},  // middle
};

// Plain data only: the process may end from another thread while a tick runs, and no destructor
// may pull the connection from under it.
x11::Connection link;
x11::SelectionWatch watch;
Pasteboard board;
bool attempted = false;
std::int64_t lastAttemptNs = 0;

std::int64_t monotonicNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void forgetLostLink() {
  x11::disconnect(link);
  watch = x11::SelectionWatch{};
  lastAttemptNs = monotonicNowNs();
}

// An open connection, reconnecting at most once a second after a failure or a loss.
bool linkReady() {
  if (link.conn) {
    if (!xcb_connection_has_error(link.conn)) return true;
    forgetLostLink();
    return false;
  }
  std::int64_t now = monotonicNowNs();
  if (attempted && now - lastAttemptNs < kReconnectPauseNs) return false;
  attempted = true;
  lastAttemptNs = now;
  return x11::withSigpipeHeld([] {
    link = x11::connectQuietly();
    if (!link.conn) return false;
    watch = x11::watchDragSelection(link);
    return true;
  });
}

std::uint64_t buttonsFromState(std::uint16_t state) {
  std::uint64_t buttons = 0;
  for (const ButtonBit& b : kButtonBits)
    if (state & b.xMask) buttons |= b.bit;
  return buttons;
}

}  // namespace

std::uint64_t pressedMouseButtons() {
  if (!linkReady()) return 0;
  return x11::withSigpipeHeld([] {
    // Unchecked: a failure arrives in the event queue, which the drain below empties.
    auto cookie = xcb_query_pointer_unchecked(link.conn, link.root);
    x11::Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(link.conn, cookie, nullptr));
    // Notifications read off the socket with the reply are counted now, so none pile up while
    // the button stays up.
    board.count += x11::takeSelectionTakeovers(link.conn, watch, false);
    if (!reply) return std::uint64_t{0};
    return buttonsFromState(reply->mask);
  });
}

Pasteboard* dragPasteboard() {
  linkReady();
  return &board;
}

std::int64_t changeCount(Pasteboard* pasteboard) {
  if (link.conn && !xcb_connection_has_error(link.conn))
    pasteboard->count += x11::takeSelectionTakeovers(link.conn, watch, true);
  return pasteboard->count;
}

}  // namespace platform

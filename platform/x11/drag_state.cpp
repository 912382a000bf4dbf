// X11: the pressed buttons and the drag selection's change count, over a connection that may come
// and go: without a server the mouse reads as up and the count stays put.
#include <time.h>
#include <xcb/xcb.h>

#include <cstdint>

#include "button_watch.h"
#include "connection.h"
#include "pipe_guard.h"
#include "platform/platform.h"
#include "selection_watch.h"
#include "x11_backend.h"

namespace x11 {

// The count of XdndSelection takeovers seen since start-up. It lives apart from any connection,
// so a reconnection neither resets it nor moves it: only a takeover changes it.
struct Pasteboard {
  std::int64_t count = 0;
};

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kReconnectPauseNs = kNsPerSecond;
// Even with button events to go by, the buttons are asked now and then, in case the server
// failed to send one.
constexpr std::int64_t kRecheckNs = kNsPerSecond;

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
x11::SelectionWatch selection;
x11::ButtonWatch buttonEvents;
Pasteboard board;
bool attempted = false;
std::int64_t lastAttemptNs = 0;
// What the server last said of the buttons, and whether a button event came after that answer.
std::uint64_t lastButtons = 0;
bool buttonsStale = true;
std::int64_t lastAskedNs = 0;

std::int64_t monotonicNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * kNsPerSecond + ts.tv_nsec;
}

bool linkAlive() { return link.conn && !xcb_connection_has_error(link.conn); }

void forgetLostLink() {
  x11::disconnect(link);
  selection = x11::SelectionWatch{};
  buttonEvents = x11::ButtonWatch{};
  lastButtons = 0;
  buttonsStale = true;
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
  x11::PipeGuard guard;
  link = x11::connectQuietly();
  if (!link.conn) return false;
  selection = x11::watchDragSelection(link);
  buttonEvents = x11::watchButtons(link);
  buttonsStale = true;
  return true;
}

// Takes every event the connection holds without waiting: takeovers move the count, button events
// make the last answer about the buttons stale, and anything else (errors of unchecked requests)
// is dropped, so nothing piles up. Reads the socket first when readSocket is set.
void drainEvents(bool readSocket) {
  for (;;) {
    x11::Reply<xcb_generic_event_t> event(readSocket ? xcb_poll_for_event(link.conn)
                                                    : xcb_poll_for_queued_event(link.conn));
    if (!event) return;
    if (x11::isTakeover(selection, event.get()))
      ++board.count;
    else if (x11::isButtonActivity(buttonEvents, event.get()))
      buttonsStale = true;
  }
}

std::uint64_t buttonsFromState(std::uint16_t state) {
  std::uint64_t buttons = 0;
  for (const ButtonBit& b : kButtonBits)
    if (state & b.xMask) buttons |= b.bit;
  return buttons;
}

// The button mask of QueryPointer on the root window: one round trip.
std::uint64_t askButtons() {
  x11::PipeGuard guard;
  // Unchecked: a failure arrives in the event queue, which the drain below empties.
  auto cookie = xcb_query_pointer_unchecked(link.conn, link.root);
  x11::Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(link.conn, cookie, nullptr));
  buttonsStale = false;
  // Events that came in with the reply may predate it; if so they only cost one more question.
  drainEvents(false);
  return reply ? buttonsFromState(reply->mask) : 0;
}

}  // namespace

std::uint64_t pressedMouseButtons() {
  if (!linkReady()) return 0;
  drainEvents(true);
  if (!linkAlive()) {
    forgetLostLink();
    return 0;
  }
  // While all buttons are up and no button event has come since the server said so, the answer
  // is known: an idle tick costs one read of the socket and no round trip.
  std::int64_t now = monotonicNowNs();
  if (buttonEvents.active && !buttonsStale && lastButtons == 0 && now - lastAskedNs < kRecheckNs)
    return 0;
  lastAskedNs = now;
  lastButtons = askButtons();
  return lastButtons;
}

Pasteboard* dragPasteboard() {
  linkReady();
  return &board;
}

std::int64_t changeCount(Pasteboard* pasteboard) {
  if (linkAlive()) drainEvents(true);
  return pasteboard->count;
}

}  // namespace x11

// X11: the pressed buttons and the drag selection's change count, over a connection that may come
// and go: without a server, or with one that does not answer within a tick, the mouse reads as up
// and the count stays put.
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "await_reply.h"
#include "button_watch.h"
#include "connection.h"
#include "pipe_guard.h"
#include "platform/platform.h"
#include "platform/posix/quiet_period.h"
#include "reply_deadline.h"
#include "selection_watch.h"
#include "state.h"
#include "x11_backend.h"

namespace platform::x11 {

namespace {

using x11::monotonicNowNs;

using platform::posix::kNsPerSecond;
constexpr std::int64_t kReconnectPauseNs = kNsPerSecond;
// Even with button events to go by, the buttons are asked now and then, in case the server
// failed to send one. Each question wakes an idle sentry twice (the tick, the reply), so every
// two seconds keeps it at one wake-up a second.
constexpr std::int64_t kRecheckNs = 2 * kNsPerSecond;
// A tick waits no longer for the server, so that it never outlasts the 50 ms between ticks.
constexpr std::int64_t kTickWaitNs = 40'000'000;
// A busy server (a compositor's Xwayland under load) may answer a tick or many late; only one
// that leaves the buttons' question unanswered this long is taken for stopped.
constexpr std::int64_t kStoppedAfterNs = kNsPerSecond;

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

DragWatchState& drags() { return state().drags; }

void forgetLostLink() {
  x11::disconnect(drags().link);
  drags().selection = x11::SelectionWatch{};
  drags().buttonEvents = x11::ButtonWatch{};
  drags().lastButtons = 0;
  drags().buttonsStale = true;
  drags().countAtPress.reset();
  drags().question.reset();
  drags().nextLinkCheckNs = monotonicNowNs() + kReconnectPauseNs;
}

// An open connection, reconnecting at most once a second after a failure or a loss. An attempt
// runs on its own thread: a stopped server accepts the socket and never answers, and the tick
// must go on. One still under way is looked at on every tick, so a server that resumes is
// taken up at once.
bool linkReady() {
  if (drags().link.conn) {
    if (x11::isAlive(drags().link)) return true;
    forgetLostLink();
    return false;
  }
  std::int64_t now = monotonicNowNs();
  std::int64_t wait = now;
  if (!drags().pending) {
    if (now < drags().nextLinkCheckNs) return false;
    drags().nextLinkCheckNs = now + kReconnectPauseNs;
    drags().pending = x11::beginConnect();
    wait = now + kTickWaitNs;
  }
  std::optional<x11::Connection> outcome = x11::finishConnect(drags().pending, wait);
  if (!outcome || !outcome->conn) return false;
  drags().link = *outcome;
  x11::PipeGuard guard;
  x11::setWaitDeadline(x11::Deadline{monotonicNowNs() + kTickWaitNs});
  drags().selection = x11::watchDragSelection(drags().link);
  drags().buttonEvents = x11::watchButtons(drags().link);
  if (!x11::isAlive(drags().link)) {
    forgetLostLink();
    return false;
  }
  drags().buttonsStale = true;
  return true;
}

// Takes every event the connection holds without waiting: takeovers move the count, button events
// make the last answer about the buttons stale, and anything else (errors of unchecked requests)
// is dropped, so nothing piles up. Reads the socket first when readSocket is set.
void drainEvents(bool readSocket) {
  for (;;) {
    x11::Reply<xcb_generic_event_t> event(readSocket
                                              ? xcb_poll_for_event(drags().link.conn)
                                              : xcb_poll_for_queued_event(drags().link.conn));
    if (!event) return;
    if (x11::isTakeover(drags().selection, event.get())) {
      ++drags().board.count;
    } else if (x11::isButtonActivity(drags().buttonEvents, event.get())) {
      drags().buttonsStale = true;
      if (x11::isPressStart(event.get())) drags().countAtPress = drags().board.count;
    }
  }
}

std::uint64_t buttonsFromState(std::uint16_t state) {
  std::uint64_t buttons = 0;
  for (const ButtonBit& b : kButtonBits)
    if (state & b.xMask) buttons |= b.bit;
  return buttons;
}

// The server's answer to the buttons' question taken in (nothing: a failed request).
std::uint64_t takeAnswer(const xcb_query_pointer_reply_t* reply) {
  drags().question.reset();
  drags().buttonsStale = false;
  // Any press seen so far is over when the primary button reads up. Events that came in with the
  // reply may predate it; if so they only cost one more question, and a press among them is
  // followed by its release, so the next answer forgets it again.
  if (!reply || !(reply->mask & XCB_BUTTON_MASK_1)) drags().countAtPress.reset();
  drainEvents(false);
  return reply ? buttonsFromState(reply->mask) : 0;
}

// The button mask of QueryPointer on the root window, awaited within the tick. An answer that
// comes later is taken on a later tick, with no second question sent meanwhile; until then the
// last answer stands. Dropping the connection instead would drop the takeovers it brings, and a
// drag taken while the server was slow would go unseen.
std::uint64_t askButtons() {
  x11::PipeGuard guard;
  x11::setWaitDeadline(x11::Deadline{monotonicNowNs() + kTickWaitNs});
  if (!drags().question) {
    // Unchecked: a failure comes back in the answer's place.
    drags().question = xcb_query_pointer_unchecked(drags().link.conn, drags().link.root).sequence;
    drags().questionSentNs = monotonicNowNs();
  }
  void* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (x11::awaitSequenceOrLeaveIt(drags().link.conn, *drags().question, &reply, &error)) {
    x11::Reply<xcb_generic_error_t> failed(error);
    x11::Reply<xcb_query_pointer_reply_t> answer(static_cast<xcb_query_pointer_reply_t*>(reply));
    return takeAnswer(answer.get());
  }
  if (monotonicNowNs() - drags().questionSentNs < kStoppedAfterNs) return drags().lastButtons;
  // Taken for stopped: the mouse reads as up (a reported drag gets its end line) and the press
  // under way is forgotten, as with a lost server. The question stays out for its resume.
  drags().countAtPress.reset();
  return 0;
}

// The buttons as the server has them, or all up without a server that answers.
std::uint64_t readButtons() {
  if (!linkReady()) return 0;
  drainEvents(true);
  if (!x11::isAlive(drags().link)) {
    forgetLostLink();
    return 0;
  }
  // While all buttons are up and no button event has come since the server said so, the answer
  // is known: an idle tick costs one read of the socket and no round trip.
  std::int64_t now = monotonicNowNs();
  if (!drags().question && drags().buttonEvents.active && !drags().buttonsStale &&
      drags().lastButtons == 0 && now - drags().lastAskedNs < kRecheckNs)
    return 0;
  if (!drags().question) drags().lastAskedNs = now;
  drags().lastButtons = askButtons();
  if (!x11::isAlive(drags().link)) {
    forgetLostLink();
    return 0;
  }
  return drags().lastButtons;
}

// After a tick that read every button up, the ticks that follow read them up too and so change
// nothing, until the server sends something (a button event), the next recheck is due, or, with
// no server, the next connection attempt: the run loop may sleep until then.
std::optional<platform::posix::QuietPeriod> quietPeriod() {
  if (drags().lastAnswer != 0) return std::nullopt;
  if (!drags().link.conn) {
    if (drags().pending) return std::nullopt;
    return platform::posix::QuietPeriod{-1, drags().nextLinkCheckNs};
  }
  if (!drags().buttonEvents.active || drags().question || !x11::isAlive(drags().link))
    return std::nullopt;
  // Whatever came in since the tick read the buttons must be looked at before sleeping on the
  // socket: an event already read off it would not wake the sleep.
  drainEvents(true);
  if (drags().buttonsStale || drags().lastButtons != 0) return std::nullopt;
  return platform::posix::QuietPeriod{xcb_get_file_descriptor(drags().link.conn),
                                      drags().lastAskedNs + kRecheckNs};
}

}  // namespace

std::optional<platform::posix::QuietPeriod> dragQuietPeriod() { return quietPeriod(); }

std::uint64_t pressedMouseButtons() {
  drags().lastAnswer = readButtons();
  return drags().lastAnswer;
}

void watchDrags() {
  platform::posix::setQuietPeriodSource(quietPeriod);
  linkReady();
}

std::int64_t changeCount() {
  if (x11::isAlive(drags().link)) drainEvents(true);
  return drags().board.count;
}

// Nothing is read: the press the last reading of the buttons found is the one asked about.
std::optional<std::int64_t> changeCountAtPress() { return drags().countAtPress; }

}  // namespace platform::x11

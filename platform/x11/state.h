// The X11 backend's per-process state: the sentry's connection and what it last read, and the
// deadline for awaiting replies. Constants and the probe's kept session live with their code.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>

#include "button_watch.h"
#include "connection.h"
#include "reply_deadline.h"
#include "selection_watch.h"

namespace platform::x11 {

// The count of XdndSelection takeovers seen since start-up. It lives apart from any connection,
// so a reconnection neither resets it nor moves it: only a takeover changes it.
struct Pasteboard {
  std::int64_t count = 0;
};

struct DragWatchState {
  Connection link;
  PendingConnection* pending = nullptr;
  SelectionWatch selection;
  ButtonWatch buttonEvents;
  Pasteboard board;
  // No new connection is attempted before this time.
  std::int64_t nextLinkCheckNs = 0;
  // What the server last said of the buttons, and whether a button event came after that answer.
  std::uint64_t lastButtons = 0;
  bool buttonsStale = true;
  std::int64_t lastAskedNs = 0;
  // The buttons' question sent and not yet answered, and when it went out: a slow server's answer
  // is taken on a later tick, the connection (and every event it brings) kept meanwhile.
  std::optional<unsigned int> question;
  std::int64_t questionSentNs = 0;
  // What the last reading gave the program.
  std::uint64_t lastAnswer = 0;
  // The takeover count as it stood at the last press that began since the server last said the
  // primary button was up: events come in the server's order, so a takeover before the press is
  // in it and one after is not, whenever the tick that sees the press comes.
  std::optional<std::int64_t> countAtPress;
};

// Only the main thread awaits replies; one connection is stalled at most.
struct ReplyWaitState {
  Deadline deadline;
  const xcb_connection_t* stalled = nullptr;
};

struct State {
  DragWatchState drags;
  ReplyWaitState replyWaits;
};

// Plain data only: the process may end from another thread while a tick runs, and no destructor
// may pull the connection from under it.
static_assert(std::is_trivially_destructible_v<State>);

// The process's one X11 state.
inline State& state() {
  static State s;
  return s;
}

}  // namespace platform::x11

// Awaiting X replies before a deadline: libxcb's own waits block for good.
#include "reply_deadline.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <cerrno>
#include <cstdlib>

#include "state.h"

namespace platform::x11 {

namespace {

ReplyWaitState& waits() { return state().replyWaits; }

}  // namespace

void setWaitDeadline(Deadline deadline) { waits().deadline = deadline; }

Deadline waitDeadline() { return waits().deadline; }

bool awaitSequenceOrLeaveIt(xcb_connection_t* conn, unsigned int sequence, void** reply,
                            xcb_generic_error_t** error) {
  *reply = nullptr;
  if (error) *error = nullptr;
  if (conn == waits().stalled) return false;
  for (;;) {
    // Reads whatever the socket holds without blocking; true once the reply or error is there,
    // or the connection has failed (then with no reply).
    if (xcb_poll_for_reply(conn, sequence, reply, error)) return true;
    if (waits().deadline.passed()) return false;
    // The request may still sit in libxcb's buffer. Sent only now, so that requests made while
    // earlier replies are read go out together.
    xcb_flush(conn);
    pollfd p{xcb_get_file_descriptor(conn), POLLIN, 0};
    int ready = poll(&p, 1, waits().deadline.pollMs());
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool awaitSequence(xcb_connection_t* conn, unsigned int sequence, void** reply,
                   xcb_generic_error_t** error) {
  if (awaitSequenceOrLeaveIt(conn, sequence, reply, error)) return true;
  waits().stalled = conn;
  return false;
}

bool roundTrip(xcb_connection_t* conn) {
  void* reply = nullptr;
  bool answered = awaitSequence(conn, xcb_get_input_focus(conn).sequence, &reply, nullptr);
  std::free(reply);
  return answered && reply;
}

bool isStalled(const xcb_connection_t* conn) { return conn && conn == waits().stalled; }

void forgetStall(const xcb_connection_t* conn) {
  if (conn == waits().stalled) waits().stalled = nullptr;
}

}  // namespace platform::x11

// Every wait for the X server is bounded: a server that stops answering (stopped, swapping,
// stuck in a debugger) must not hold a tool past its budget.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "platform/posix/deadline.h"
#include "platform/posix/monotonic_clock.h"

namespace platform::x11 {

using platform::posix::Deadline;
using platform::posix::monotonicNowNs;

// When the waits from now on must end: each of the probe's questions sets its run's deadline, the
// sentry one a tick. Only the main thread awaits replies.
void setWaitDeadline(Deadline deadline);
Deadline waitDeadline();

// Waits for the reply (or error) to one request. False when the deadline passed first: the
// connection is then marked stalled, reads as dead from then on, and is awaited no more.
bool awaitSequence(xcb_connection_t* conn, unsigned int sequence, void** reply,
                   xcb_generic_error_t** error);

// The same wait without the mark: a reply not there by the deadline may still be taken later with
// xcb_poll_for_reply, and the connection's events keep coming meanwhile (the sentry's question).
bool awaitSequenceOrLeaveIt(xcb_connection_t* conn, unsigned int sequence, void** reply,
                            xcb_generic_error_t** error);

// One round trip before the deadline. Afterwards every reply and error to the requests sent
// before it is in libxcb's queue, so reading them (or cached extension data) cannot block.
bool roundTrip(xcb_connection_t* conn);

// True once a wait on this connection missed its deadline.
bool isStalled(const xcb_connection_t* conn);

// Forgets the stall mark of a connection about to be closed.
void forgetStall(const xcb_connection_t* conn);

}  // namespace platform::x11

// Every wait for the X server has a deadline: a server that stops answering (stopped, swapping,
// stuck in a debugger) must not hold a tool past it.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace x11 {

std::int64_t monotonicNowNs();

// The time (CLOCK_MONOTONIC, ns) by which every reply awaited from now on must have come. Each
// entry into the backend sets it: the probe to the end of its run's budget, the sentry to the end
// of the tick.
void setReplyDeadline(std::int64_t deadlineNs);

// Waits for the reply (or error) to one request. False when the deadline passed first: the
// connection is then marked stalled, reads as dead from then on, and is awaited no more.
bool awaitSequence(xcb_connection_t* conn, unsigned int sequence, void** reply,
                   xcb_generic_error_t** error);

// One round trip within the deadline. Afterwards every reply and error to the requests sent
// before it is in libxcb's queue, so reading them (or cached extension data) cannot block.
bool roundTrip(xcb_connection_t* conn);

// True once a wait on this connection missed its deadline.
bool isStalled(const xcb_connection_t* conn);

// Forgets the stall mark of a connection about to be closed.
void forgetStall(const xcb_connection_t* conn);

}  // namespace x11

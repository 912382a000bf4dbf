// Every wait for the X server is bounded: a server that stops answering (stopped, swapping,
// stuck in a debugger) must not hold a tool past its budget.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "platform/posix/monotonic_clock.h"

namespace platform::x11 {

using platform::posix::monotonicNowNs;

// How long, in all, the waits from now on may last (ns): the probe sets it once for its run, the
// sentry once a tick. Only time spent waiting for the server counts, not the tool's own work, so
// a long but answered desktop is read whole while a server that stops answering costs the budget
// at most.
void setWaitBudget(std::int64_t ns);

// What is left of it, and its use by a wait of another kind (the connection's setup).
std::int64_t waitBudgetLeft();
void spendWaitBudget(std::int64_t ns);

// Waits for the reply (or error) to one request. False when the budget ran out first: the
// connection is then marked stalled, reads as dead from then on, and is awaited no more.
bool awaitSequence(xcb_connection_t* conn, unsigned int sequence, void** reply,
                   xcb_generic_error_t** error);

// One round trip within the budget. Afterwards every reply and error to the requests sent
// before it is in libxcb's queue, so reading them (or cached extension data) cannot block.
bool roundTrip(xcb_connection_t* conn);

// True once a wait on this connection missed its deadline.
bool isStalled(const xcb_connection_t* conn);

// Forgets the stall mark of a connection about to be closed.
void forgetStall(const xcb_connection_t* conn);

}  // namespace platform::x11

// Awaiting one XCB reply into its owner, the error (if any) freed: a failed request is empty.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>

#include "connection.h"
#include "reply_deadline.h"

namespace platform::x11 {

// A cookie with sequence 0 was never sent (or the connection had already failed). The reply
// function only names the reply's type: libxcb's typed waits have no deadline, so the wait is
// ours (a reply missing at the deadline is empty, like a failed request).
template <typename R, typename Cookie>
Reply<R> awaitReply(R* (*)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                    xcb_connection_t* conn, Cookie cookie) {
  if (cookie.sequence == 0) return nullptr;
  void* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  awaitSequence(conn, cookie.sequence, &reply, &error);
  Reply<xcb_generic_error_t> owned(error);
  return Reply<R>(static_cast<R*>(reply));
}

// The bytes that truly follow a reply's 32-byte header. libxcb sizes the buffer by this length but
// trusts the reply's own counts, so a server that lies about a count would send readers past it.
template <typename R>
std::size_t trailingBytes(const R* reply) {
  return std::size_t{reply->length} * 4;
}

}  // namespace platform::x11

// Awaiting one XCB reply into its owner, the error (if any) freed: a failed request is empty.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>

#include "connection.h"

namespace x11 {

// A cookie with sequence 0 was never sent (or the connection had already failed).
template <typename R, typename Cookie>
Reply<R> awaitReply(R* (*replyOf)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                    xcb_connection_t* conn, Cookie cookie) {
  if (cookie.sequence == 0) return nullptr;
  xcb_generic_error_t* error = nullptr;
  Reply<R> reply(replyOf(conn, cookie, &error));
  Reply<xcb_generic_error_t> owned(error);
  return reply;
}

// The bytes that truly follow a reply's 32-byte header. libxcb sizes the buffer by this length but
// trusts the reply's own counts, so a server that lies about a count would send readers past it.
template <typename R>
std::size_t trailingBytes(const R* reply) {
  return std::size_t{reply->length} * 4;
}

}  // namespace x11

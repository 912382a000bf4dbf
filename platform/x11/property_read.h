// Window properties read by kind: the wrong type, the wrong format or too little data is no value.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "connection.h"

namespace platform::x11 {

using PropertyReply = Reply<xcb_get_property_reply_t>;

// Asks for up to maxItems 32-bit units of a property. An unknown atom (0) sends nothing and
// gives a cookie that awaits to an empty reply.
xcb_get_property_cookie_t requestProperty(xcb_connection_t* conn, xcb_window_t window,
                                          xcb_atom_t property, xcb_atom_t type,
                                          std::uint32_t maxItems);

// The reply, or empty when the request failed (a vanished window) or was never sent.
PropertyReply awaitProperty(xcb_connection_t* conn, xcb_get_property_cookie_t cookie);

// The property's 32-bit items when it has this type, format 32 and at least minItems items;
// otherwise an empty span. Valid while the reply lives.
std::span<const std::uint32_t> read32(const xcb_get_property_reply_t* reply, xcb_atom_t type,
                                      std::size_t minItems = 1);

// The first item of such a property.
std::optional<std::uint32_t> readFirst32(const xcb_get_property_reply_t* reply, xcb_atom_t type);

// The property's bytes when it has this type and format 8; otherwise absent.
std::optional<std::string_view> read8(const xcb_get_property_reply_t* reply, xcb_atom_t type);

}  // namespace platform::x11

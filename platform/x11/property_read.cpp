// Reading properties by kind, so that a hostile or half-written property is simply no value.
#include "property_read.h"

#include <algorithm>

#include "await_reply.h"

namespace platform::x11 {

xcb_get_property_cookie_t requestProperty(xcb_connection_t* conn, xcb_window_t window,
                                          xcb_atom_t property, xcb_atom_t type,
                                          std::uint32_t maxItems) {
  if (property == XCB_ATOM_NONE || window == XCB_WINDOW_NONE) return {0};
  return xcb_get_property(conn, 0, window, property, type, 0, maxItems);
}

PropertyReply awaitProperty(xcb_connection_t* conn, xcb_get_property_cookie_t cookie) {
  return awaitReply(xcb_get_property_reply, conn, cookie);
}

std::span<const std::uint32_t> read32(const xcb_get_property_reply_t* reply, xcb_atom_t type,
                                      std::size_t minItems) {
  if (!reply || reply->type != type || reply->format != 32) return {};
  auto bytes = std::min(static_cast<std::size_t>(xcb_get_property_value_length(reply)),
                        trailingBytes(reply));
  std::size_t items = std::min<std::size_t>(reply->value_len, bytes / 4);
  if (items < minItems || items == 0) return {};
  auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  return {data, items};
}

std::optional<std::uint32_t> readFirst32(const xcb_get_property_reply_t* reply, xcb_atom_t type) {
  auto items = read32(reply, type, 1);
  if (items.empty()) return std::nullopt;
  return items[0];
}

std::optional<std::string_view> read8(const xcb_get_property_reply_t* reply, xcb_atom_t type) {
  if (!reply || reply->type != type || reply->format != 8) return std::nullopt;
  auto bytes = std::min(static_cast<std::size_t>(xcb_get_property_value_length(reply)),
                        trailingBytes(reply));
  auto* data = static_cast<const char*>(xcb_get_property_value(reply));
  return std::string_view(data, bytes);
}

}  // namespace platform::x11

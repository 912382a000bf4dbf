// Fuzzes the reading of GetProperty replies by kind over every header field and any content: a
// reply laid out as libxcb hands it over, 32 bytes of header and exactly `length` words of data,
// with any type, format and bytes_after, and a value_len that fits the data (or any at all, see
// untrustedCounts).
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "fuzz_input.h"
#include "platform/x11/property_read.h"

namespace {

namespace x11 = platform::x11;

// The types the backend asks for; interned ones have no fixed number, so any will do.
constexpr xcb_atom_t kAskedTypes[] = {XCB_ATOM_CARDINAL, XCB_ATOM_WINDOW, XCB_ATOM_ATOM,
                                      XCB_ATOM_STRING, 300, 301};

struct Owned {
  xcb_get_property_reply_t* reply;
  const char* begin;
  const char* end;
};

Owned buildReply(fuzz::Input& in) {
  auto typeChoice = in.u8();
  xcb_atom_t type = typeChoice < 6 * 40 ? kAskedTypes[typeChoice % 6] : in.take<std::uint32_t>();
  std::uint8_t format = in.u8();
  std::uint32_t valueLen = in.take<std::uint32_t>();
  std::uint32_t bytesAfter = in.take<std::uint32_t>();
  std::string_view content = in.rest();
  std::uint32_t words = static_cast<std::uint32_t>(content.size() / 4);

  // An honest server's value_len never claims more than the data it sent.
  if (!fuzz::untrustedCounts()) {
    std::uint32_t fits = format == 8 || format == 16 || format == 32 ? words * 4 / (format / 8) : 0;
    valueLen = std::min(valueLen, fits);
  }

  std::size_t total = sizeof(xcb_get_property_reply_t) + std::size_t{words} * 4;
  auto* reply = static_cast<xcb_get_property_reply_t*>(std::malloc(total));
  *reply = {};
  reply->response_type = XCB_GET_PROPERTY;
  reply->format = format;
  reply->length = words;
  reply->type = type;
  reply->bytes_after = bytesAfter;
  reply->value_len = valueLen;
  std::memcpy(reply + 1, content.data(), std::size_t{words} * 4);
  const char* begin = reinterpret_cast<const char*>(reply + 1);
  return {reply, begin, begin + std::size_t{words} * 4};
}

bool inside(const Owned& r, const void* p, std::size_t bytes) {
  const char* at = static_cast<const char*>(p);
  return bytes == 0 || (at >= r.begin && at <= r.end && bytes <= static_cast<std::size_t>(r.end - at));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  Owned r = buildReply(in);
  volatile std::uint32_t sink = 0;

  xcb_atom_t asked[std::size(kAskedTypes) + 1];
  std::copy(std::begin(kAskedTypes), std::end(kAskedTypes), asked);
  asked[std::size(kAskedTypes)] = r.reply->type;
  for (xcb_atom_t type : asked) {
    for (std::size_t minItems : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
      auto items = x11::read32(r.reply, type, minItems);
      if (!items.empty()) {
        if (type != r.reply->type || r.reply->format != 32 || items.size() < minItems)
          fuzz::broken();
        if (!inside(r, items.data(), items.size_bytes())) fuzz::broken();
        for (std::uint32_t item : items) sink = sink + item;
      }
    }
    auto first = x11::readFirst32(r.reply, type);
    auto items = x11::read32(r.reply, type, 1);
    if (first.has_value() != !items.empty() || (first && *first != items[0])) fuzz::broken();

    auto text = x11::read8(r.reply, type);
    if (text) {
      if (type != r.reply->type || r.reply->format != 8) fuzz::broken();
      if (!inside(r, text->data(), text->size())) fuzz::broken();
      for (char c : *text) sink = sink + static_cast<unsigned char>(c);
    }
  }
  // No reply at all reads as nothing.
  if (!x11::read32(nullptr, XCB_ATOM_CARDINAL).empty() || x11::read8(nullptr, XCB_ATOM_STRING))
    fuzz::broken();
  std::free(r.reply);
  return 0;
}

// XInput 2 raw button events on the root window, subscribed once per connection.
#include "button_watch.h"

#include <xcb/xinput.h>

#include <cstring>

#include "await_reply.h"

namespace platform::x11 {

namespace {

// Raw events reach a client during other clients' grabs (a drag source grabs the pointer) only
// from this version on; touch events come with 2.2.
constexpr std::uint16_t kMinorForGrabs = 1;
constexpr std::uint16_t kMinorForTouch = 2;
constexpr char kGenericEvents[] = "Generic Event Extension";
constexpr std::uint32_t kFirstWheelButton = 4;
constexpr std::uint32_t kLastWheelButton = 7;

struct EventMask {
  xcb_input_event_mask_t head;
  std::uint32_t bits;
};

}  // namespace

ButtonWatch watchButtons(const Connection& c) {
  ButtonWatch watch;
  // Asked ahead and followed by a round trip, so reading the cached answer cannot block.
  xcb_prefetch_extension_data(c.conn, &xcb_input_id);
  if (!roundTrip(c.conn)) return watch;
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c.conn, &xcb_input_id);
  if (!ext || !ext->present) return watch;
  // XInput 2 events travel as generic events: without that extension announced they are not
  // counted on, and the buttons are asked on every tick instead.
  auto generic = awaitReply(
      xcb_query_extension_reply, c.conn,
      xcb_query_extension(c.conn, std::strlen(kGenericEvents), kGenericEvents));
  if (!generic || !generic->present) return watch;
  auto version = awaitReply(xcb_input_xi_query_version_reply, c.conn,
                            xcb_input_xi_query_version(c.conn, 2, kMinorForTouch));
  if (!version || version->major_version < 2 ||
      (version->major_version == 2 && version->minor_version < kMinorForGrabs))
    return watch;
  std::uint32_t bits =
      XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
  if (version->major_version > 2 || version->minor_version >= kMinorForTouch)
    bits |= XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_BEGIN | XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_END;
  EventMask mask{{XCB_INPUT_DEVICE_ALL, 1}, bits};
  auto select = xcb_input_xi_select_events_checked(c.conn, c.root, 1, &mask.head);
  // After the round trip the request's outcome is known, so the check reads it without waiting.
  if (!roundTrip(c.conn)) return watch;
  Reply<xcb_generic_error_t> error(xcb_request_check(c.conn, select));
  if (error) return watch;
  watch.active = true;
  watch.opcode = ext->major_opcode;
  return watch;
}

bool isButtonActivity(const ButtonWatch& watch, const xcb_generic_event_t* event) {
  if (!watch.active || event->response_type != XCB_GE_GENERIC) return false;
  const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
  if (ge->extension != watch.opcode) return false;
  switch (ge->event_type) {
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE:
    case XCB_INPUT_RAW_TOUCH_BEGIN:
    case XCB_INPUT_RAW_TOUCH_END:
      return true;
    default:
      return false;
  }
}

bool isPressStart(const xcb_generic_event_t* event) {
  const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
  if (ge->event_type == XCB_INPUT_RAW_TOUCH_BEGIN) return true;
  if (ge->event_type != XCB_INPUT_RAW_BUTTON_PRESS) return false;
  // Raw events carry the device's own button number, before any mapping: 4 to 7 are the wheel's
  // clicks on every mouse, and a scroll while a press begins must not stand for it.
  const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
  return press->detail < kFirstWheelButton || press->detail > kLastWheelButton;
}

}  // namespace platform::x11

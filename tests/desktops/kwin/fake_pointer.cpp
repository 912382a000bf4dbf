// Real pointer input for native windows under KWin, through its fake-input protocol (granted to a
// program whose .desktop file names the interface). Reads lines on standard input and answers
// "ok" once KWin has taken each, "refused" when the protocol is not offered:
//   move X Y     the pointer to that spot (compositor coordinates)
//   down | up    the primary button
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "fake-input-client-protocol.h"

namespace {

org_kde_kwin_fake_input* fakeInput = nullptr;

void onGlobal(void* /*data*/, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0 || version < 3) return;
  fakeInput = static_cast<org_kde_kwin_fake_input*>(
      wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3));
}

void onGlobalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, nullptr);
  wl_display_roundtrip(display);
  if (fakeInput) org_kde_kwin_fake_input_authenticate(fakeInput, "desktop-probes tests", "input");
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!fakeInput) {
      std::puts("refused");
      std::fflush(stdout);
      continue;
    }
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "move") {
      int x = 0, y = 0;
      in >> x >> y;
      org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput, wl_fixed_from_int(x),
                                                      wl_fixed_from_int(y));
    } else if (command == "down" || command == "up") {
      org_kde_kwin_fake_input_button(fakeInput, BTN_LEFT,
                                     command == "down" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                       : WL_POINTER_BUTTON_STATE_RELEASED);
    }
    std::puts(wl_display_roundtrip(display) >= 0 ? "ok" : "lost");
    std::fflush(stdout);
  }
  wl_display_disconnect(display);
  return 0;
}

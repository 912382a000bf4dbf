/* A native Wayland window for the tests (xdg-shell, a plain shm buffer) that says what the
 * compositor does with it, one line each on standard output:
 *   mapped             first configured and drawn
 *   focused, unfocused the compositor made it the active window or took that away (xdg-shell's
 *                      activated state: a headless seat may have no keyboard to tell)
 *   pointer X Y        the pointer entered, at X Y in the window
 *   drag               a move of more than 8 pixels with the primary button held began a native
 *                      drag (with "drag" as the second argument), as a toolkit's drag source
 * It ends when its standard input closes or the compositor closes it.
 * Usage: native_window WIDTHxHEIGHT [drag] */
#define _GNU_SOURCE
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

#define BUTTON_LEFT 0x110 /* BTN_LEFT */

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static struct wl_seat* seat;
static struct wl_data_device_manager* data_manager;
static struct wl_data_device* data_device;
static struct wl_surface* surface;
static struct wl_buffer* buffer;
static int width = 400, height = 300, drags, mapped, closed;
static int activated, pending_activated; /* as told, and as the configure under way tells */
static int pressed, dragging;            /* the primary button held on it; a drag begun since */
static uint32_t press_serial;
static wl_fixed_t at_x, at_y, press_x, press_y;

static void say(const char* line) {
  puts(line);
  fflush(stdout);
}

static struct wl_buffer* white_buffer(void) {
  const int stride = width * 4, size = stride * height;
  int fd = memfd_create("native-window", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) return NULL;
  void* pixels = mmap(NULL, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) return NULL;
  memset(pixels, 0xff, (size_t)size);
  munmap(pixels, (size_t)size);
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  struct wl_buffer* b =
      wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return b;
}

static void wm_ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {wm_ping};

static void surface_configure(void* data, struct xdg_surface* xdg, uint32_t serial) {
  (void)data;
  xdg_surface_ack_configure(xdg, serial);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage(surface, 0, 0, width, height);
  wl_surface_commit(surface);
  if (!mapped) say("mapped");
  mapped = 1;
  if (pending_activated != activated) say(pending_activated ? "focused" : "unfocused");
  activated = pending_activated;
}
static const struct xdg_surface_listener xdg_surface_listener = {surface_configure};

static void toplevel_configure(void* data, struct xdg_toplevel* t, int32_t w, int32_t h,
                               struct wl_array* states) {
  (void)data, (void)t, (void)w, (void)h;
  pending_activated = 0;
  uint32_t* state;
  wl_array_for_each(state, states) pending_activated |= *state == XDG_TOPLEVEL_STATE_ACTIVATED;
}
static void toplevel_close(void* data, struct xdg_toplevel* t) {
  (void)data, (void)t;
  closed = 1;
}
static const struct xdg_toplevel_listener toplevel_listener = {.configure = toplevel_configure,
                                                               .close = toplevel_close};

static void source_target(void* data, struct wl_data_source* s, const char* mime) {
  (void)data, (void)s, (void)mime;
}
static void source_send(void* data, struct wl_data_source* s, const char* mime, int32_t fd) {
  (void)data, (void)s, (void)mime;
  close(fd);
}
static void source_cancelled(void* data, struct wl_data_source* s) {
  (void)data;
  wl_data_source_destroy(s);
}
static void source_event(void* data, struct wl_data_source* s) { (void)data, (void)s; }
static void source_action(void* data, struct wl_data_source* s, uint32_t action) {
  (void)data, (void)s, (void)action;
}
static const struct wl_data_source_listener source_listener = {.target = source_target,
                                                               .send = source_send,
                                                               .cancelled = source_cancelled,
                                                               .dnd_drop_performed = source_event,
                                                               .dnd_finished = source_event,
                                                               .action = source_action};

static void pointer_enter(void* data, struct wl_pointer* p, uint32_t serial, struct wl_surface* s,
                          wl_fixed_t x, wl_fixed_t y) {
  (void)data, (void)p, (void)serial, (void)s;
  at_x = x, at_y = y;
  printf("pointer %d %d\n", wl_fixed_to_int(x), wl_fixed_to_int(y));
  fflush(stdout);
}
static void pointer_leave(void* data, struct wl_pointer* p, uint32_t serial, struct wl_surface* s) {
  (void)data, (void)p, (void)serial, (void)s;
}
static void pointer_motion(void* data, struct wl_pointer* p, uint32_t time, wl_fixed_t x,
                           wl_fixed_t y) {
  (void)data, (void)p, (void)time;
  at_x = x, at_y = y;
  int dx = wl_fixed_to_int(x - press_x), dy = wl_fixed_to_int(y - press_y);
  if (!drags || !data_device || !pressed || dragging || dx * dx + dy * dy <= 64) return;
  struct wl_data_source* source = wl_data_device_manager_create_data_source(data_manager);
  wl_data_source_add_listener(source, &source_listener, NULL);
  wl_data_source_offer(source, "text/plain;charset=utf-8");
  wl_data_source_set_actions(source, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
  wl_data_device_start_drag(data_device, source, surface, NULL, press_serial);
  dragging = 1;
  say("drag");
}
static void pointer_button(void* data, struct wl_pointer* p, uint32_t serial, uint32_t time,
                           uint32_t button, uint32_t state) {
  (void)data, (void)p, (void)time;
  if (button != BUTTON_LEFT) return;
  pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
  if (!pressed) return;
  press_serial = serial;
  press_x = at_x, press_y = at_y;
  dragging = 0;
}
static void pointer_axis(void* data, struct wl_pointer* p, uint32_t time, uint32_t axis,
                         wl_fixed_t value) {
  (void)data, (void)p, (void)time, (void)axis, (void)value;
}
static const struct wl_pointer_listener pointer_listener = {.enter = pointer_enter,
                                                            .leave = pointer_leave,
                                                            .motion = pointer_motion,
                                                            .button = pointer_button,
                                                            .axis = pointer_axis};

static void seat_capabilities(void* data, struct wl_seat* s, uint32_t caps) {
  (void)data;
  static int pointer;
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer++)
    wl_pointer_add_listener(wl_seat_get_pointer(s), &pointer_listener, NULL);
}
static const struct wl_seat_listener seat_listener = {.capabilities = seat_capabilities};

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data, (void)version;
  if (strcmp(interface, wl_compositor_interface.name) == 0)
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
  else if (strcmp(interface, wl_shm_interface.name) == 0)
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
    wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
  else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  else if (strcmp(interface, wl_data_device_manager_interface.name) == 0 && version >= 3)
    data_manager = wl_registry_bind(registry, name, &wl_data_device_manager_interface, 3);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || sscanf(argv[1], "%dx%d", &width, &height) != 2 || width <= 0 ||
      height <= 0)
    return 2;
  drags = argc == 3 && strcmp(argv[2], "drag") == 0;
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) return 1;
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!compositor || !shm || !wm_base || !seat) return 1;
  xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
  wl_seat_add_listener(seat, &seat_listener, NULL);
  if (data_manager) data_device = wl_data_device_manager_get_data_device(data_manager, seat);
  buffer = white_buffer();
  if (!buffer) return 1;
  surface = wl_compositor_create_surface(compositor);
  struct xdg_surface* xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
  xdg_surface_add_listener(xdg, &xdg_surface_listener, NULL);
  struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
  xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
  xdg_toplevel_set_title(toplevel, "native window");
  xdg_toplevel_set_app_id(toplevel, "native_window");
  wl_surface_commit(surface);

  struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  while (!closed) {
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    if (wl_display_flush(display) < 0) break;
    if (poll(fds, 2, -1) < 0) {
      wl_display_cancel_read(display);
      break;
    }
    if (fds[1].revents) {
      char chunk[64];
      if (read(STDIN_FILENO, chunk, sizeof chunk) <= 0) {
        wl_display_cancel_read(display);
        break;
      }
    }
    if (!(fds[0].revents & POLLIN)) {
      wl_display_cancel_read(display);
      if (fds[0].revents & (POLLERR | POLLHUP)) break;
      continue;
    }
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) break;
  }
  wl_display_disconnect(display);
  return 0;
}

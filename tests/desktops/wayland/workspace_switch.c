/* A workspace switcher for the tests, as a panel's would be (the ext-workspace protocol): makes
 * the workspace NUMBER (1: the first the compositor announces) active, and prints "ok" once the
 * compositor reports it so, or "error" (no such workspace, no protocol, 5 s passed) with the names
 * it knows, and exits 1.
 * Usage: workspace_switch NUMBER */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "ext-workspace-v1-client-protocol.h"

enum { kMaxWorkspaces = 64, kActive = 1 };

struct workspace {
  struct ext_workspace_handle_v1* handle;
  char name[128];
  unsigned state;
};

static struct ext_workspace_manager_v1* manager;
static struct workspace workspaces[kMaxWorkspaces];
static int count;
static int done_seen;

static struct workspace* find(struct ext_workspace_handle_v1* handle) {
  for (int i = 0; i < count; ++i)
    if (workspaces[i].handle == handle) return &workspaces[i];
  return NULL;
}

static void ws_id(void* data, struct ext_workspace_handle_v1* h, const char* id) {
  (void)data, (void)h, (void)id;
}
static void ws_name(void* data, struct ext_workspace_handle_v1* h, const char* name) {
  (void)data;
  struct workspace* w = find(h);
  if (w) snprintf(w->name, sizeof w->name, "%s", name);
}
static void ws_coordinates(void* data, struct ext_workspace_handle_v1* h, struct wl_array* c) {
  (void)data, (void)h, (void)c;
}
static void ws_state(void* data, struct ext_workspace_handle_v1* h, uint32_t state) {
  (void)data;
  struct workspace* w = find(h);
  if (w) w->state = state;
}
static void ws_capabilities(void* data, struct ext_workspace_handle_v1* h, uint32_t caps) {
  (void)data, (void)h, (void)caps;
}
static void ws_removed(void* data, struct ext_workspace_handle_v1* h) {
  (void)data;
  struct workspace* w = find(h);
  if (w) w->name[0] = '\0';
}
static const struct ext_workspace_handle_v1_listener workspace_listener = {
    ws_id, ws_name, ws_coordinates, ws_state, ws_capabilities, ws_removed};

static void group_capabilities(void* data, struct ext_workspace_group_handle_v1* g, uint32_t c) {
  (void)data, (void)g, (void)c;
}
static void group_output(void* data, struct ext_workspace_group_handle_v1* g, struct wl_output* o) {
  (void)data, (void)g, (void)o;
}
static void group_workspace(void* data, struct ext_workspace_group_handle_v1* g,
                            struct ext_workspace_handle_v1* w) {
  (void)data, (void)g, (void)w;
}
static void group_removed(void* data, struct ext_workspace_group_handle_v1* g) {
  (void)data, (void)g;
}
static const struct ext_workspace_group_handle_v1_listener group_listener = {
    group_capabilities, group_output,    group_output,
    group_workspace,    group_workspace, group_removed};

static void manager_group(void* data, struct ext_workspace_manager_v1* m,
                          struct ext_workspace_group_handle_v1* group) {
  (void)data, (void)m;
  ext_workspace_group_handle_v1_add_listener(group, &group_listener, NULL);
}
static void manager_workspace(void* data, struct ext_workspace_manager_v1* m,
                              struct ext_workspace_handle_v1* handle) {
  (void)data, (void)m;
  if (count == kMaxWorkspaces) return;
  workspaces[count].handle = handle;
  ++count;
  ext_workspace_handle_v1_add_listener(handle, &workspace_listener, NULL);
}
static void manager_done(void* data, struct ext_workspace_manager_v1* m) {
  (void)data, (void)m;
  ++done_seen;
}
static void manager_finished(void* data, struct ext_workspace_manager_v1* m) {
  (void)data, (void)m;
  manager = NULL;
}
static const struct ext_workspace_manager_v1_listener manager_listener = {
    manager_group, manager_workspace, manager_done, manager_finished};

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data, (void)version;
  if (strcmp(interface, ext_workspace_manager_v1_interface.name) == 0 && !manager)
    manager = wl_registry_bind(registry, name, &ext_workspace_manager_v1_interface, 1);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static long long now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

static int fail(void) {
  printf("error; workspaces:");
  for (int i = 0; i < count; ++i) printf(" \"%s\"", workspaces[i].name);
  putchar('\n');
  return 1;
}

/* Dispatches until a "done" after the one counted in `after`, or the deadline. */
static int await_done(struct wl_display* display, int after, long long deadline) {
  while (done_seen <= after) {
    if (wl_display_flush(display) < 0) return 0;
    long long left = deadline - now_ms();
    if (left <= 0) return 0;
    if (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) return 0;
      continue;
    }
    struct pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
    if (poll(&fd, 1, (int)left) <= 0) {
      wl_display_cancel_read(display);
      return 0;
    }
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const long long deadline = now_ms() + 5000;
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) return fail();
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  if (wl_display_roundtrip(display) < 0 || !manager) return fail();
  ext_workspace_manager_v1_add_listener(manager, &manager_listener, NULL);
  if (!await_done(display, 0, deadline)) return fail();
  const int number = atoi(argv[1]);
  if (number < 1 || number > count) return fail();
  struct workspace* target = &workspaces[number - 1];
  while (!(target->state & kActive)) {
    int seen = done_seen;
    ext_workspace_handle_v1_activate(target->handle);
    ext_workspace_manager_v1_commit(manager);
    if (!await_done(display, seen, deadline)) return fail();
  }
  puts("ok");
  wl_display_disconnect(display);
  return 0;
}

// A desktop for stress tests: plays an EWMH window manager and owns its windows. "steady" keeps one
// active window still; "churn" creates, maps, unmaps, restacks, retypes and destroys windows and
// moves the active window among them as fast as the server takes it. Ends at end of its input.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Options {
  bool churn = false;
  int poolSize = 64;    // churn: windows alive at most
  int extra = 0;        // steady: small windows besides the active one
  std::uint32_t seed = 1;
  int syncEvery = 32;  // churn: requests between round trips
};

struct Atoms {
  xcb_atom_t check, active, stacking, clientList, currentDesktop, wmDesktop, wmState, netState,
      hidden, above, type, typeNormal, typeDock, opacity, utf8;
};

xcb_atom_t intern(xcb_connection_t* conn, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

Atoms internAll(xcb_connection_t* c) {
  return {intern(c, "_NET_SUPPORTING_WM_CHECK"), intern(c, "_NET_ACTIVE_WINDOW"),
          intern(c, "_NET_CLIENT_LIST_STACKING"), intern(c, "_NET_CLIENT_LIST"),
          intern(c, "_NET_CURRENT_DESKTOP"),     intern(c, "_NET_WM_DESKTOP"),
          intern(c, "WM_STATE"),                 intern(c, "_NET_WM_STATE"),
          intern(c, "_NET_WM_STATE_HIDDEN"),     intern(c, "_NET_WM_STATE_ABOVE"),
          intern(c, "_NET_WM_WINDOW_TYPE"),      intern(c, "_NET_WM_WINDOW_TYPE_NORMAL"),
          intern(c, "_NET_WM_WINDOW_TYPE_DOCK"), intern(c, "_NET_WM_WINDOW_OPACITY"),
          intern(c, "UTF8_STRING")};
}

void set32(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type,
           const std::vector<std::uint32_t>& items) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, prop, type, 32,
                      static_cast<std::uint32_t>(items.size()), items.data());
}

void sync(xcb_connection_t* c) {
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Errors of unchecked requests (a window already gone) land in the event queue: drop them.
void drainEvents(xcb_connection_t* c) {
  while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
}

bool inputEnded() {
  pollfd p{0, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  char buf[256];
  return read(0, buf, sizeof buf) <= 0;
}

struct Desktop {
  xcb_connection_t* conn;
  xcb_screen_t* screen;
  Atoms a;
  std::vector<xcb_window_t> stacking;  // bottom to top, what the manager advertises

  xcb_window_t create(std::uint16_t width, std::uint16_t height, std::int16_t x) {
    xcb_window_t w = xcb_generate_id(conn);
    std::uint32_t values[] = {screen->white_pixel};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, screen->root, x, x, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    set32(conn, w, a.wmDesktop, XCB_ATOM_CARDINAL, {0});
    return w;
  }
  void map(xcb_window_t w) {
    xcb_map_window(conn, w);
    set32(conn, w, a.wmState, a.wmState, {1, XCB_WINDOW_NONE});  // NormalState
  }
  void unmap(xcb_window_t w) {
    xcb_unmap_window(conn, w);
    set32(conn, w, a.wmState, a.wmState, {3, XCB_WINDOW_NONE});  // IconicState
  }
  void publishStacking() {
    set32(conn, screen->root, a.stacking, XCB_ATOM_WINDOW, stacking);
    set32(conn, screen->root, a.clientList, XCB_ATOM_WINDOW, stacking);
  }
  void activate(xcb_window_t w) { set32(conn, screen->root, a.active, XCB_ATOM_WINDOW, {w}); }
};

// The check window comes from a connection of its own, kept open until the process ends: the
// window manager's own windows are never an application's, and this process plays both parts.
bool becomeManager(Desktop& d, xcb_connection_t* manager) {
  if (xcb_connection_has_error(manager)) return false;
  xcb_window_t check = xcb_generate_id(manager);
  xcb_create_window(manager, XCB_COPY_FROM_PARENT, check, d.screen->root, -10, -10, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  set32(manager, check, d.a.check, XCB_ATOM_WINDOW, {check});
  sync(manager);
  set32(d.conn, d.screen->root, d.a.check, XCB_ATOM_WINDOW, {check});
  set32(d.conn, d.screen->root, d.a.currentDesktop, XCB_ATOM_CARDINAL, {0});
  return true;
}

// Sizes on both sides of the 60-point bound, so "shown" keeps changing too.
constexpr std::uint16_t kSizes[][2] = {{200, 150}, {61, 61}, {60, 200}, {300, 30}, {40, 40}};

enum class Op { kCreate, kMap, kUnmap, kRestack, kDestroy, kActivate, kStaleActive, kState, kResize };

// How often each happens. Destruction is rare enough that the active window usually outlives the
// few round trips of one probe run, so runs see every answer, not only "no application".
constexpr std::pair<Op, int> kWeights[] = {
    {Op::kCreate, 2},   {Op::kMap, 3},         {Op::kUnmap, 2}, {Op::kRestack, 3}, {Op::kDestroy, 1},
    {Op::kActivate, 4}, {Op::kStaleActive, 1}, {Op::kState, 2}, {Op::kResize, 2},
};

Op pickOp(std::mt19937& rng) {
  int total = 0;
  for (const auto& [op, weight] : kWeights) total += weight;
  int at = static_cast<int>(rng() % static_cast<unsigned>(total));
  for (const auto& [op, weight] : kWeights) {
    if (at < weight) return op;
    at -= weight;
  }
  return Op::kMap;
}

long churn(Desktop& d, const Options& o) {
  std::mt19937 rng(o.seed);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::vector<xcb_window_t> dead;  // recently destroyed ids, for stale references
  std::vector<xcb_window_t>& s = d.stacking;
  long ops = 0;
  for (;; ++ops) {
    Op op = pickOp(rng);
    if (s.empty() || (op == Op::kCreate && s.size() < static_cast<std::size_t>(o.poolSize))) {
      const auto* size = kSizes[pick(std::size(kSizes))];
      xcb_window_t w = d.create(size[0], size[1], static_cast<std::int16_t>(pick(400)));
      s.push_back(w);
      if (pick(2)) d.map(w);
    } else {
      std::size_t at = pick(s.size());
      xcb_window_t w = s[at];
      switch (op) {
        case Op::kCreate:
        case Op::kMap:
          d.map(w);
          break;
        case Op::kUnmap:
          d.unmap(w);
          break;
        case Op::kRestack: {
          bool raise = pick(2);
          std::uint32_t mode = raise ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW;
          xcb_configure_window(d.conn, w, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
          auto it = s.begin() + static_cast<std::ptrdiff_t>(at);
          if (raise)
            std::rotate(it, it + 1, s.end());
          else
            std::rotate(s.begin(), it, it + 1);
          break;
        }
        case Op::kDestroy:
          xcb_destroy_window(d.conn, w);
          s.erase(s.begin() + static_cast<std::ptrdiff_t>(at));
          dead.push_back(w);
          if (dead.size() > 8) dead.erase(dead.begin());
          break;
        case Op::kActivate:
          d.activate(w);
          break;
        case Op::kStaleActive:  // as a manager that lags behind leaves it
          d.activate(dead.empty() || pick(2) ? xcb_window_t{XCB_WINDOW_NONE}
                                             : dead[pick(dead.size())]);
          break;
        case Op::kState:
          if (pick(2))
            set32(d.conn, w, d.a.netState, XCB_ATOM_ATOM, {pick(2) ? d.a.hidden : d.a.above});
          else
            xcb_delete_property(d.conn, w, d.a.netState);
          set32(d.conn, w, d.a.type, XCB_ATOM_ATOM, {pick(4) ? d.a.typeNormal : d.a.typeDock});
          break;
        case Op::kResize: {
          const auto* size = kSizes[pick(std::size(kSizes))];
          std::uint32_t geometry[] = {size[0], size[1]};
          xcb_configure_window(d.conn, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                               geometry);
          set32(d.conn, w, d.a.opacity, XCB_ATOM_CARDINAL, {pick(3) ? 0xFFFFFFFFu : 0u});
          break;
        }
      }
    }
    // A real manager publishes its list a little after the change; sometimes it is stale.
    if (pick(3)) d.publishStacking();
    if (ops % 64 == 0) {
      xcb_flush(d.conn);
      drainEvents(d.conn);
      if (xcb_connection_has_error(d.conn)) return -1;
      if (inputEnded()) return ops;
    }
    if (ops % o.syncEvery == 0) sync(d.conn);  // keeps the server from falling far behind
  }
}

bool parse(int argc, char** argv, Options& o) {
  if (argc < 2) return false;
  std::string mode = argv[1];
  if (mode != "churn" && mode != "steady") return false;
  o.churn = mode == "churn";
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    int value = std::atoi(argv[i + 1]);
    if (key == "--pool") o.poolSize = std::max(1, value);
    else if (key == "--extra") o.extra = std::max(0, value);
    else if (key == "--seed") o.seed = static_cast<std::uint32_t>(value);
    else if (key == "--sync") o.syncEvery = std::max(1, value);
    else return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: %s churn|steady [--pool N] [--extra N] [--seed N] [--sync N]\n", argv[0]);
    return 2;
  }
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(conn)) return 1;
  Desktop d{conn, xcb_setup_roots_iterator(xcb_get_setup(conn)).data, internAll(conn), {}};
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> manager(
      xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (!becomeManager(d, manager.get())) return 1;

  if (o.churn) {
    sync(conn);
    std::printf("ready\n");
    std::fflush(stdout);
    long ops = churn(d, o);
    std::printf("ops %ld\n", ops);
    xcb_disconnect(conn);
    return ops < 0 ? 3 : 0;
  }

  // Steady: small windows first, the active one on top.
  for (int i = 0; i < o.extra; ++i) {
    xcb_window_t w = d.create(20, 20, static_cast<std::int16_t>(i % 100));
    d.map(w);
    d.stacking.push_back(w);
  }
  xcb_window_t front = d.create(200, 150, 10);
  d.map(front);
  d.stacking.push_back(front);
  d.publishStacking();
  d.activate(front);
  sync(conn);
  std::printf("ready %u\n", front);
  std::fflush(stdout);
  char buf[256];
  for (;;) {
    pollfd p[2] = {{0, POLLIN, 0}, {xcb_get_file_descriptor(conn), POLLIN, 0}};
    poll(p, 2, -1);
    if (p[0].revents && read(0, buf, sizeof buf) <= 0) break;
    drainEvents(conn);
    if (xcb_connection_has_error(conn)) return 3;  // the server went away
  }
  xcb_disconnect(conn);
  return 0;
}

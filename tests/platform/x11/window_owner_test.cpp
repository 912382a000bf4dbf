// Whose window it is: the server's word through X-Resource, _NET_WM_PID only on a server without
// it and only from this host; and the owner's executable, whatever bytes its path holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "list_reading.h"
#include "platform/linux_shared/executable_path.h"
#include "platform/platform.h"
#include "platform/x11/managed_stack.h"
#include "platform/x11/probe_session.h"
#include "platform/x11/server_owners.h"
#include "test_desktop.h"

namespace {

namespace x11 = platform::x11;

using namespace x11test;
// The owners' share of a probe run, as the desktop choice gives it.
constexpr std::chrono::milliseconds kBudget{250};

std::string hostName() {
  char buf[HOST_NAME_MAX + 1] = {};
  gethostname(buf, sizeof buf - 1);
  return buf;
}

class WindowOwner : public DesktopTest {};

TEST_F(WindowOwner, ServerAnswerBeatsALyingWmPid) {
  becomeEwmhManager(wm.get());
  std::string host = hostName();
  ClientProcess liar = startClientProcess({"--wm-pid", "1", "--client-machine", host});
  ASSERT_EQ(liar.windows.size(), 1u);
  setWmState(wm.get(), liar.windows[0], kNormalState);
  setStacking(wm.get(), {liar.windows[0]});
  setActive(wm.get(), liar.windows[0]);

  platform::AppRef front = platform::frontmostApplication();
  ASSERT_TRUE(front);
  EXPECT_EQ(platform::processIdentifier(*front), liar.child.pid);
  auto list = readWindowList(front);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].owner, liar.child.pid);
  stopClientProcess(liar);
}

// What a Wayland compositor's X11 windows are resolved by: the server's word, whatever the
// window claims; nothing for a window gone, none named, or a root that names no active window.
TEST_F(WindowOwner, ServerOwnersOfWindowsById) {
  std::string host = hostName();
  ClientProcess liar = startClientProcess(
      {"--wm-pid", std::to_string(getpid()), "--client-machine", host});
  ASSERT_EQ(liar.windows.size(), 1u);
  xcb_window_t own = createWindow(app.get(), {});
  xcb_window_t gone = createWindow(app.get(), {});
  xcb_destroy_window(app.get(), gone);
  sync(app.get());
  const std::uint32_t ids[] = {liar.windows[0], own, gone, x11::kRootsActiveWindow, 0x7fffff};
  using Owners = std::vector<std::optional<std::int32_t>>;
  const std::int32_t self = getpid();
  EXPECT_EQ(x11::serverOwnersOf(ids, x11::Deadline::in(kBudget)),
            (Owners{liar.child.pid, self, std::nullopt, std::nullopt, std::nullopt}));

  // A run of its own: the first knew no _NET_ACTIVE_WINDOW atom, as no one had interned it yet.
  setActive(wm.get(), liar.windows[0]);
  x11::forgetProbeSession();
  const std::uint32_t active[] = {x11::kRootsActiveWindow};
  EXPECT_EQ(x11::serverOwnersOf(active, x11::Deadline::in(kBudget)), Owners{liar.child.pid});
  stopClientProcess(liar);
}

// What a compositor's window manager lists on the root, read back as it is: the stacking list in
// order and the active window; the root named active is none, and a root without the list gives
// an empty one.
TEST_F(WindowOwner, ManagedStackIsTheRootsList) {
  const xcb_window_t a = createWindow(app.get(), {}), b = createWindow(app.get(), {});
  std::optional<x11::ManagedStack> bare = x11::managedStack(x11::Deadline::in(kBudget));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->windows, std::vector<std::uint32_t>{});
  EXPECT_EQ(bare->active, 0u);

  setStacking(wm.get(), {b, a});
  setActive(wm.get(), a);
  // The first session knew neither atom: no one had interned them yet.
  x11::forgetProbeSession();
  std::optional<x11::ManagedStack> listed = x11::managedStack(x11::Deadline::in(kBudget));
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->windows, (std::vector<std::uint32_t>{b, a}));
  EXPECT_EQ(listed->active, a);

  setActive(wm.get(), root);
  std::optional<x11::ManagedStack> rootActive = x11::managedStack(x11::Deadline::in(kBudget));
  ASSERT_TRUE(rootActive);
  EXPECT_EQ(rootActive->active, 0u);
}

// A server without X-Resource: only the window's own word is left, and only from this host.
class OwnerWithoutXRes : public DesktopTest {
 protected:
  std::vector<std::string> serverArgs() const override { return {"-extension", "X-Resource"}; }
};

struct FallbackCase {
  const char* name;
  std::function<void(xcb_connection_t* app, xcb_window_t w)> label;
  std::int32_t pid;
};

TEST_F(OwnerWithoutXRes, WmPidTrustedOnlyFromThisHost) {
  const std::string host = hostName();
  auto machine = [](xcb_connection_t* conn, xcb_window_t w, xcb_atom_t type, std::string name) {
    setProperty(conn, w, "WM_CLIENT_MACHINE", type, 8, name.data(),
                static_cast<std::uint32_t>(name.size()));
  };
  auto pid = [](xcb_connection_t* conn, xcb_window_t w, std::uint32_t value) {
    setCardinals(conn, w, "_NET_WM_PID", {value});
  };
  const std::vector<FallbackCase> cases = {
      {"this_host", [&](auto a, auto w) { machine(a, w, XCB_ATOM_STRING, host), pid(a, w, 4242); },
       4242},
      {"this_host_with_nul",
       [&](auto a, auto w) {
         machine(a, w, XCB_ATOM_STRING, host + std::string(1, '\0')), pid(a, w, 4242);
       },
       4242},
      {"this_host_as_utf8",
       [&](auto a, auto w) { machine(a, w, atom(a, "UTF8_STRING"), host), pid(a, w, 4242); }, 4242},
      {"other_host",
       [&](auto a, auto w) { machine(a, w, XCB_ATOM_STRING, host + "x"), pid(a, w, 4242); }, -1},
      {"host_prefix_only",
       [&](auto a, auto w) {
         machine(a, w, XCB_ATOM_STRING, host.substr(0, host.size() - 1)), pid(a, w, 4242);
       },
       -1},
      {"no_machine", [&](auto a, auto w) { pid(a, w, 4242); }, -1},
      {"no_pid", [&](auto a, auto w) { machine(a, w, XCB_ATOM_STRING, host); }, -1},
      {"pid_zero", [&](auto a, auto w) { machine(a, w, XCB_ATOM_STRING, host), pid(a, w, 0); }, -1},
      {"pid_past_int32",
       [&](auto a, auto w) { machine(a, w, XCB_ATOM_STRING, host), pid(a, w, 0x80000000u); }, -1},
      {"pid_as_string",
       [&](auto a, auto w) {
         machine(a, w, XCB_ATOM_STRING, host);
         std::uint32_t value = 4242;
         setProperty(a, w, "_NET_WM_PID", XCB_ATOM_STRING, 32, &value, 1);
       },
       -1},
      {"machine_as_cardinal",
       [&](auto a, auto w) {
         std::uint32_t value = 0;
         setProperty(a, w, "WM_CLIENT_MACHINE", XCB_ATOM_CARDINAL, 32, &value, 1);
         pid(a, w, 4242);
       },
       -1},
  };
  becomeEwmhManager(wm.get());
  for (const FallbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    x11::forgetProbeSession();
    xcb_window_t w = createWindow(app.get(), {});
    c.label(app.get(), w);
    setWmState(wm.get(), w, kNormalState);
    setStacking(wm.get(), {w});
    setActive(wm.get(), w);

    platform::AppRef front = platform::frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(platform::processIdentifier(*front), c.pid);
    // The list is that process's windows; with no process found, there is none to list.
    auto list = readWindowList(front);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), c.pid == -1 ? 0u : 1u);
    if (c.pid != -1) {
      EXPECT_EQ((*list)[0].owner, c.pid);
    }
    // A compositor's windows are never judged by that word.
    const std::uint32_t ids[] = {w};
    EXPECT_EQ(x11::serverOwnersOf(ids, x11::Deadline::in(kBudget)), std::vector<std::optional<std::int32_t>>{std::nullopt});
    xcb_destroy_window(app.get(), w);
    sync(app.get());
  }
}

TEST(ExecutablePath, OfThisProcessAndOfNone) {
  EXPECT_EQ(platform::linux_desktop::executablePath(getpid()),
            std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(platform::linux_desktop::executablePath(0), std::nullopt);
  EXPECT_EQ(platform::linux_desktop::executablePath(-1), std::nullopt);

  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  EXPECT_EQ(platform::linux_desktop::executablePath(gone), std::nullopt);
}

TEST(ExecutablePath, KeepsEveryByteOfALongOddPath) {
  // Quotes, a backslash, a line feed, non-UTF-8 bytes, and more than the first buffer holds.
  std::string dir = "/tmp/exe path \"q\" \\ \n \xff\xfe " + std::to_string(getpid()) + "/" +
                    std::string(200, 'd') + "/" + std::string(200, 'e');
  std::filesystem::create_directories(dir);
  std::string program = dir + "/sleeper";
  std::filesystem::copy_file("/bin/sleep", program);
  pid_t child = fork();
  if (child == 0) {
    execl(program.c_str(), "sleeper", "10", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The exec has happened once the link names the copy.
  std::optional<std::string> path;
  for (int i = 0; i < 200 && path != program; ++i) {
    path = platform::linux_desktop::executablePath(child);
    usleep(5000);
  }
  EXPECT_EQ(path, program);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  std::filesystem::remove_all(dir.substr(0, dir.find('/', 5)));
}

}  // namespace

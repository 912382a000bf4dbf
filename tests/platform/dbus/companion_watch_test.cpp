// The sentry's entries in process for each companion of ours inside a compositor (GNOME's
// extension, KWin's module), against the scripted stand-in on a private bus: they follow the
// companion's coming and going, and believe only the connection that also owns the compositor's
// name. Each case runs in a process of its own (the entries keep their state for the process).
// KWin's entries read Xwayland too: with no DISPLAY it adds nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/gnome/gnome_backend.h"
#include "platform/kwin/kwin_backend.h"
#include "tests/platform/gnome/fake_shell.h"

namespace {

namespace gnome = platform::gnome;
namespace kwin = platform::kwin;

// A companion's sentry entries, and the line that makes the stand-in that companion.
struct Entries {
  const char* name;
  const char* standIn;  // "" for GNOME's extension
  void (*watchDrags)();
  std::uint64_t (*pressedMouseButtons)();
  std::int64_t (*changeCount)();
};
const Entries kGnome = {"gnome", "", gnome::watchDrags, gnome::pressedMouseButtons,
                        gnome::changeCount};
const Entries kKwin = {"kwin", "as-kwin", kwin::watchDrags, kwin::pressedMouseButtons,
                       kwin::changeCount};
const Entries* entries = &kGnome;

// Names the case in the test list.
void PrintTo(const Entries* e, std::ostream* out) { *out << e->name; }

using namespace std::chrono_literals;
using namespace gnometest;

// Ticks as the sentry makes them, until the condition holds or two seconds passed.
bool ticksUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 40; ++i) {
    entries->pressedMouseButtons();
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

void tickFor(std::chrono::milliseconds span) {
  for (auto end = std::chrono::steady_clock::now() + span; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(50ms))
    entries->pressedMouseButtons();
}

class PointerWatch : public FakeShellTest, public testing::WithParamInterface<const Entries*> {
 protected:
  void SetUp() override {
    FakeShellTest::SetUp();
    entries = GetParam();
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
    unsetenv("DISPLAY");
    becomeCompanion();
  }
  void becomeCompanion() {
    if (*entries->standIn) say(entries->standIn);
  }
  void say(const std::string& command) { ASSERT_EQ(tell(shell, command), "ok") << command; }
  bool pressed() { return entries->pressedMouseButtons() == 1; }
  // A press, then the drag it starts: the count one up with the button still down.
  void expectDrag(std::int64_t countBefore, const std::string& from, const std::string& to) {
    say("pointer 1 " + from);
    EXPECT_TRUE(ticksUntil([&] { return pressed(); }));
    say("pointer 1 " + to);
    EXPECT_TRUE(ticksUntil([&] { return entries->changeCount() == countBefore + 1; }));
    say("pointer 0 " + to);
    EXPECT_TRUE(ticksUntil([&] { return !pressed(); }));
  }
};

// Started while the shell runs without the extension (at login, on the lock screen): the button
// up and the count still until it comes, then its drags, with no restart; the same once it went
// away and came back.
TEST_P(PointerWatch, TakesUpTheCompanionWhenItComes) {
  say("own-shell");
  entries->watchDrags();
  tickFor(500ms);
  EXPECT_FALSE(pressed());
  EXPECT_EQ(entries->changeCount(), 0);
  EXPECT_EQ(tell(shell, "watch-calls"), "0");

  say("own");
  EXPECT_TRUE(ticksUntil([&] { return tell(shell, "watch-calls") == "1"; }));
  expectDrag(0, "0", "1");

  say("pointer 1 1");
  EXPECT_TRUE(ticksUntil([&] { return pressed(); }));
  say("disable");  // locked with the button down
  EXPECT_TRUE(ticksUntil([&] { return !pressed(); }));
  EXPECT_EQ(entries->changeCount(), 1);

  say("own");  // unlocked: a new instance, counting from 0 again
  EXPECT_TRUE(ticksUntil([&] { return tell(shell, "watch-calls") == "2"; }));
  tickFor(200ms);
  EXPECT_EQ(entries->changeCount(), 1);
  expectDrag(1, "0", "1");
}

struct SquatCase {
  const char* name;
  std::vector<std::string> before;  // before the sentry starts
  std::vector<std::string> after;   // once it runs
};

// A connection that owns the extension's name but not the shell's is never watched, and what it
// sends to anyone moves nothing, whenever it came.
TEST_P(PointerWatch, BelievesOnlyTheCompositorsOwnConnection) {
  const std::vector<SquatCase> cases = {
      {"squatter, the shell elsewhere", {"squat", "shell-elsewhere"}, {}},
      {"squatter after the shell and its extension went",
       {"own"},
       {"release", "shell-elsewhere", "squat"}},
      {"squatter after the shell came", {"shell-elsewhere"}, {"squat"}},
  };
  entries->watchDrags();
  const std::int64_t count = 0;
  for (const SquatCase& c : cases) {
    SCOPED_TRACE(c.name);
    stopFakeShell(shell);
    shell = startFakeShell(bus);
    ASSERT_TRUE(shell.ready);
    becomeCompanion();
    for (const std::string& step : c.before) say(step);
    tickFor(300ms);
    for (const std::string& step : c.after) say(step);
    tickFor(300ms);
    const std::string watchCalls = tell(shell, "watch-calls");
    for (const char* step : {"squat-pointer 1 0", "squat-pointer 1 1", "squat-pointer 1 5"}) {
      say(step);
      tickFor(150ms);
      EXPECT_FALSE(pressed()) << step;
    }
    EXPECT_EQ(entries->changeCount(), count);
    EXPECT_EQ(tell(shell, "watch-calls"), watchCalls);
    if (c.after.empty()) {
      EXPECT_EQ(watchCalls, "0");
    }
  }
  // The shell's connection with both names: its drags count, the squatter's still not.
  stopFakeShell(shell);
  shell = startFakeShell(bus);
  ASSERT_TRUE(shell.ready);
  becomeCompanion();
  say("own");
  EXPECT_TRUE(ticksUntil([&] { return tell(shell, "watch-calls") == "1"; }));
  expectDrag(count, "0", "1");
  say("forge-pointer 1 1");
  say("forge-pointer 1 2");
  tickFor(200ms);
  EXPECT_FALSE(pressed());
  EXPECT_EQ(entries->changeCount(), count + 1);
}

INSTANTIATE_TEST_SUITE_P(Companions, PointerWatch, testing::Values(&kGnome, &kKwin),
                         [](const testing::TestParamInfo<const Entries*>& param) {
                           return std::string(param.param->name);
                         });

}  // namespace

// The desktop harnesses clean up after themselves: a session ends with the process that started it
// however that process ends (SIGKILL, as a ctest timeout kills), sessions in one chroot share its
// mounts until the last one goes (a holder that died is not counted), and the test users keep
// one fixed uid on the host and in every chroot.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildOptions;
using testsupport::ChildResult;
using testsupport::RunningChild;
namespace fs = std::filesystem;

constexpr auto kStartTimeout = 600s;  // a first chroot build takes minutes
constexpr auto kCleanupBound = 30s;  // the watchdog's poll, then TERM and up to 5 s before KILL, twice

struct Harness {
  const char* name;
  const char* script;      // below tests/
  const char* generation;  // as its start takes it
  const char* root;        // "/" or the chroot's name under /var/cache/desktop-probes
  const char* user;
};

const Harness kGnome48{"gnome48", "desktops/gnome/gnome_session", "48", "trixie", "dpgnome"};
const Harness kKwin67{"kwin67", "desktops/kwin/kwin_session", "6.7", "forky", "dpkwin"};
const Harness kSway112{"sway112", "desktops/sway/sway_session", "1.12", "forky", "dpsway"};
const Harness kSway110{"sway110", "desktops/sway/sway_session", "1.10", "trixie", "dpsway"};
const Harness kSway17{"sway17", "desktops/sway/sway_session", "1.7", "/", "dpsway"};

void PrintTo(const Harness& h, std::ostream* out) { *out << h.name; }

std::string scriptOf(const Harness& h) { return std::string(HARNESS_TESTS_DIR) + "/" + h.script; }

std::string rootOf(const Harness& h) {
  return std::string(h.root) == "/" ? "/" : "/var/cache/desktop-probes/" + std::string(h.root);
}

std::vector<std::string> startArgs(const Harness& h, const std::string& state) {
  std::vector<std::string> args{h.generation, state};
  if (std::string(h.script).rfind("desktops/gnome/", 0) == 0) args.push_back(GNOME_EXTENSIONS_DIR);
  return args;
}

std::string stateDirOf(const std::string& name) {
  std::string dir = std::string(HARNESS_STATE_DIR) + "/" + name;
  fs::remove_all(dir);
  return dir;
}

// A stand-in for a test: a shell that runs start, says so, then waits to be killed (or for this
// process to end, so that a timeout of this test leaves no session either).
RunningChild startOwner(const Harness& h, const std::string& state) {
  ChildOptions options;
  options.args = {"-c", "\"$0\" start \"$@\" && echo started && exec cat >/dev/null", scriptOf(h)};
  for (const auto& a : startArgs(h, state)) options.args.push_back(a);
  return testsupport::startChild("/bin/sh", options);
}

// True once start is done; otherwise what start said, as a failure.
bool waitStarted(RunningChild& owner) {
  std::string line;
  if (testsupport::readLine(owner, kStartTimeout, &line) && line == "started") return true;
  kill(owner.pid, SIGKILL);
  ADD_FAILURE() << "start did not finish: " << line << testsupport::finishChild(owner, 10s).err;
  return false;
}

ChildResult runHarness(const Harness& h, const std::vector<std::string>& args) {
  ChildOptions options;
  options.args = args;
  options.timeout = kStartTimeout;
  return testsupport::runChild(scriptOf(h), options);
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The harness's user's uid as its root has it now (a start may move it).
uid_t uidOf(const Harness& h) {
  std::istringstream passwd(fileText(fs::path(rootOf(h)) / "etc/passwd"));
  for (std::string line; std::getline(passwd, line);)
    if (line.rfind(std::string(h.user) + ":x:", 0) == 0)
      return static_cast<uid_t>(std::stoul(line.substr(std::strlen(h.user) + 3)));
  return static_cast<uid_t>(-1);
}

// Every process whose real uid is uid, zombies too, but those that init has adopted and not
// reaped yet (an init that reaps seldom, as in some containers, keeps them a while).
std::vector<pid_t> processesOf(uid_t uid) {
  std::vector<pid_t> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream status(fileText(entry.path() / "status"));
    bool zombie = false, adopted = false;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("State:", 0) == 0) {
        zombie = line.find('Z') != std::string::npos;
      } else if (line.rfind("PPid:", 0) == 0) {
        adopted = std::stoul(line.substr(5)) == 1;
      } else if (line.rfind("Uid:", 0) == 0) {
        if (std::stoul(line.substr(4)) == uid && !(zombie && adopted))
          pids.push_back(std::stoi(name));
        break;
      }
  }
  return pids;
}

// Every process whose command line names text (the harness's own processes name their state).
std::vector<pid_t> processesNaming(const std::string& text) {
  std::vector<pid_t> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (fileText(entry.path() / "cmdline").find(text) != std::string::npos)
      pids.push_back(std::stoi(name));
  }
  return pids;
}

std::vector<std::string> mountsUnder(const std::string& root) {
  std::vector<std::string> points;
  std::istringstream info(fileText("/proc/self/mountinfo"));
  for (std::string line; std::getline(info, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, source, point;
    fields >> id >> parent >> device >> source >> point;
    if (point.rfind(root + "/", 0) == 0) points.push_back(point);
  }
  return points;
}

// The harnesses' runtime directories (dp-NAME-runtime.XXXXXX) in the root's /tmp.
std::set<std::string> runtimeDirsIn(const std::string& root) {
  std::set<std::string> dirs;
  for (const auto& entry : fs::directory_iterator(fs::path(root) / "tmp"))
    if (const std::string name = entry.path().filename();
        name.rfind("dp-", 0) == 0 && name.find("-runtime.") != std::string::npos)
      dirs.insert(entry.path());
  return dirs;
}

bool pollFor(const std::function<bool()>& condition, std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

std::string listed(const std::vector<pid_t>& pids) {
  std::string text;
  for (pid_t pid : pids) text += std::to_string(pid) + " " + fileText("/proc/" + std::to_string(pid) + "/comm");
  return text;
}

std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += item + " ";
  return text;
}

// What a gone session must not leave: a process of its user, a process of its harness, a mount
// in its chroot (no other session runs: the desktop tests take one lock), a runtime directory.
void expectNothingLeft(const Harness& h, const std::string& state,
                       const std::set<std::string>& runtimeDirsBefore) {
  const uid_t uid = uidOf(h);
  const std::string root = rootOf(h);
  const auto start = std::chrono::steady_clock::now();
  const bool clean = pollFor(
      [&] {
        return processesOf(uid).empty() && processesNaming(state).empty() &&
               (root == "/" || mountsUnder(root).empty());
      },
      kCleanupBound);
  EXPECT_TRUE(clean) << "left of " << h.name << ": user's " << listed(processesOf(uid))
                     << "; harness's " << listed(processesNaming(state)) << "; mounts "
                     << listed(mountsUnder(root));
  if (clean)
    std::printf("%s: nothing left %.1f s after its owner was killed\n", h.name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  EXPECT_EQ(runtimeDirsIn(root), runtimeDirsBefore);
}

std::string harnessName(const testing::TestParamInfo<Harness>& param) { return param.param.name; }

std::string pairName(const testing::TestParamInfo<std::pair<Harness, Harness>>& param) {
  return std::string(param.param.first.name) + "_" + param.param.second.name;
}

class KilledOwner : public testing::TestWithParam<Harness> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the sessions run as test users that only root can set up";
  }
};

TEST_P(KilledOwner, SessionEndsWithItsStartedOwner) {
  const Harness& h = GetParam();
  const std::string state = stateDirOf(std::string("killed-") + h.name);
  const auto before = runtimeDirsIn(rootOf(h));
  RunningChild owner = startOwner(h, state);
  ASSERT_TRUE(waitStarted(owner)) << h.name << " did not start (see " << state << ")";
  EXPECT_FALSE(processesOf(uidOf(h)).empty());
  EXPECT_EQ(mountsUnder(rootOf(h)).empty(), rootOf(h) == "/");

  testsupport::killChild(owner);  // SIGKILL, as ctest's timeout ends a test
  expectNothingLeft(h, state, before);
}

INSTANTIATE_TEST_SUITE_P(Harnesses, KilledOwner, testing::Values(kGnome48, kKwin67, kSway112, kSway17),
                         harnessName);

// Harnesses whose start goes on for seconds after the user's first process.
class KilledDuringStart : public KilledOwner {};

TEST_P(KilledDuringStart, SessionEndsWhenItsOwnerDiesDuringStart) {
  const Harness& h = GetParam();
  const std::string state = stateDirOf(std::string("killed-starting-") + h.name);
  const auto before = runtimeDirsIn(rootOf(h));
  RunningChild owner = startOwner(h, state);
  // Killed as soon as the session's first process of the user runs, before start is done.
  ASSERT_TRUE(pollFor([&] { return !processesOf(uidOf(h)).empty(); }, 600s));
  std::string line;
  EXPECT_FALSE(testsupport::readLine(owner, 0ms, &line)) << "start was already done";

  testsupport::killChild(owner);
  expectNothingLeft(h, state, before);
}

INSTANTIATE_TEST_SUITE_P(Harnesses, KilledDuringStart, testing::Values(kGnome48, kKwin67),
                         harnessName);

class SharedRoot : public testing::TestWithParam<std::pair<Harness, Harness>> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the sessions run as test users that only root can set up";
  }
};

// Two sessions in one chroot: the first one's stop leaves the second its mounts; the second one's
// stop takes them.
TEST_P(SharedRoot, MountsStayUntilTheLastSessionStops) {
  const auto& [first, second] = GetParam();
  ASSERT_EQ(rootOf(first), rootOf(second));
  const std::string root = rootOf(first);
  const std::string firstState = stateDirOf(std::string("shared-1-") + first.name);
  const std::string secondState = stateDirOf(std::string("shared-2-") + second.name);
  ASSERT_EQ(runHarness(first, {"start", first.generation, firstState}).exitStatus, 0);
  const ChildResult secondStart = runHarness(second, {"start", second.generation, secondState});
  if (secondStart.exitStatus != 0) runHarness(first, {"stop", firstState});
  ASSERT_EQ(secondStart.exitStatus, 0);
  const auto mounts = mountsUnder(root);
  EXPECT_FALSE(mounts.empty());

  EXPECT_EQ(runHarness(first, {"stop", firstState}).exitStatus, 0);
  EXPECT_EQ(mountsUnder(root), mounts);
  // The second session still has its /proc and /dev inside.
  EXPECT_EQ(runHarness(second, {"run", secondState, "sh", "-c",
                                "test -r /proc/self/stat && test -c /dev/null && echo ok"})
                .out,
            "ok\n");

  EXPECT_EQ(runHarness(second, {"stop", secondState}).exitStatus, 0);
  EXPECT_EQ(listed(mountsUnder(root)), "");
}

INSTANTIATE_TEST_SUITE_P(Pairs, SharedRoot,
                         testing::Values(std::pair{kSway112, kKwin67}, std::pair{kSway112, kSway112}),
                         pairName);

class Holders : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the sessions run as test users that only root can set up";
  }
};

// A session whose watchdog and owner were both killed leaves its mounts held by a dead holder;
// the next session in that root does not count it, so its stop takes the mounts.
TEST_F(Holders, AHolderThatDiedIsNotCounted) {
  const Harness& h = kSway112;
  const std::string root = rootOf(h);
  const std::string orphanState = stateDirOf("orphan");
  RunningChild owner = startOwner(h, orphanState);
  ASSERT_TRUE(waitStarted(owner));
  pid_t watchdog = 0;
  std::ifstream(orphanState + "/watchdog") >> watchdog;
  ASSERT_GT(watchdog, 0);
  ASSERT_EQ(kill(watchdog, SIGKILL), 0);
  testsupport::killChild(owner);
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(mountsUnder(root).empty()) << "nobody was left to undo them";

  const std::string nextState = stateDirOf("after-orphan");
  ASSERT_EQ(runHarness(h, {"start", h.generation, nextState}).exitStatus, 0);
  EXPECT_EQ(runHarness(h, {"stop", nextState}).exitStatus, 0);
  EXPECT_EQ(listed(mountsUnder(root)), "");

  // The orphan's processes are still there for its own stop to end.
  EXPECT_EQ(runHarness(h, {"stop", orphanState}).exitStatus, 0);
  EXPECT_EQ(listed(processesOf(uidOf(h))), "");
}

class TestUsers : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the test users are made by root";
  }
};

std::string insideRoot(const std::string& root, const std::string& command) {
  ChildOptions options;
  options.args = {root, "sh", "-c", command};
  return testsupport::runChild("/usr/sbin/chroot", options).out;
}

long loginDefsUidMax() {
  std::istringstream defs(fileText("/etc/login.defs"));
  for (std::string key, value; defs >> key;) {
    std::getline(defs, value);
    if (key == "UID_MAX") return std::stol(value);
  }
  return 60000;
}

// A user that an earlier harness made with a uid of useradd's own choosing is moved to its fixed
// one by the next start in that root, its home with it. Once a session has run in each root,
// every test user has the same uid and gid on the host and in each chroot, held by no other
// account, distinct from the other test users' and above what useradd hands out.
TEST_F(TestUsers, OneFixedUidPerUserEverywhere) {
  const Harness& h = kSway112;
  const std::string state = stateDirOf("users");
  ASSERT_EQ(runHarness(h, {"start", h.generation, state}).exitStatus, 0);
  ASSERT_EQ(runHarness(h, {"stop", state}).exitStatus, 0);
  const std::string fixed = insideRoot(rootOf(h), "id -u dpsway");
  // As useradd would have numbered it: the first free uid from 1000.
  const std::string moved = insideRoot(
      rootOf(h), "u=1000; while getent passwd $u >/dev/null || getent group $u >/dev/null; do "
                 "u=$((u+1)); done; groupmod -g $u dpsway && usermod -u $u -g $u dpsway && "
                 "touch /home/dpsway/.mark && chown $u:$u /home/dpsway/.mark && id -u dpsway");
  ASSERT_NE(moved, fixed);

  for (const Harness& in : {kSway112, kSway110, kSway17}) {
    ASSERT_EQ(runHarness(in, {"start", in.generation, state}).exitStatus, 0) << in.name;
    const std::string ids = runHarness(in, {"run", state, "sh", "-c", "id -u; id -g"}).out;
    EXPECT_EQ(runHarness(in, {"stop", state}).exitStatus, 0);
    EXPECT_EQ(ids, fixed + fixed) << in.name;
  }
  EXPECT_EQ(insideRoot(rootOf(h), "stat -c %u /home/dpsway/.mark"), fixed);

  std::set<std::string> uids;
  for (const char* user : {"dpgnome", "dpkwin", "dpsway"}) {
    std::string uid;
    for (const Harness& in : {kSway112, kSway110, kSway17}) {
      const std::string where = rootOf(in);
      const std::string ids = insideRoot(where, std::string("id -u ") + user + " && id -g " + user);
      const std::string own = ids.substr(0, ids.find('\n'));
      EXPECT_EQ(ids, own + "\n" + own + "\n") << user << " in " << where;
      EXPECT_EQ(insideRoot(where, "getent passwd " + own + " | cut -d: -f1"), std::string(user) + "\n")
          << "uid " << own << " in " << where;
      if (uid.empty()) uid = own;
      EXPECT_EQ(own, uid) << user << " in " << where;
    }
    ASSERT_FALSE(uid.empty()) << user;
    EXPECT_GT(std::stol(uid), loginDefsUidMax()) << user;
    EXPECT_TRUE(uids.insert(uid).second) << user << " shares uid " << uid;
  }
}

}  // namespace

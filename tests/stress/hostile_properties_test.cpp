// activeprobe as a process against windows whose every property the backend reads is malformed:
// wrong types, 8- or 16-bit formats where 32 is meant, nothing at all, far too much, atoms and
// window ids that name nothing. The line stays valid and true: the path of the frontmost client,
// and "shown" as the window really is.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stress_support.h"
#include "tests/support/report_json.h"

namespace {

using namespace std::chrono_literals;

struct Scene {
  xcb_connection_t* conn;
  xcb_window_t root;
  xcb_window_t client;  // the frontmost client's 200 x 150 window, mapped and managed
};

xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
  xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

// Sets a property to raw bytes of any type and format; items counts format-sized units.
void setRaw(const Scene& s, xcb_window_t w, const std::string& property, xcb_atom_t type,
            std::uint8_t format, const std::vector<std::uint8_t>& bytes) {
  std::uint32_t items = format ? static_cast<std::uint32_t>(bytes.size() / (format / 8)) : 0;
  xcb_change_property(s.conn, XCB_PROP_MODE_REPLACE, w, atom(s.conn, property), type, format,
                      items, bytes.data());
}

std::vector<std::uint8_t> words(const std::vector<std::uint32_t>& values) {
  std::vector<std::uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// Atom ids the server never handed out, the None atom, and one far past any.
std::vector<std::uint32_t> garbageAtoms(std::size_t count) {
  std::vector<std::uint32_t> ids;
  for (std::size_t i = 0; i < count; ++i)
    ids.push_back(i % 3 == 0 ? 0u : i % 3 == 1 ? 0xFFFFFFFFu : 0x00F00000u + static_cast<std::uint32_t>(i));
  return ids;
}

using Tamper = std::function<void(const Scene&)>;

// The same junk under one name, in every shape that is not what the backend reads.
Tamper malformedEverywhere(const std::string& property) {
  return [property](const Scene& s) {
    setRaw(s, s.client, property, XCB_ATOM_STRING, 8, {'n', 'o', 'p', 'e'});
  };
}

struct HostileCase {
  const char* name;
  Tamper tamper;
  bool shown;  // what the line must say; the path is always the client's
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kClientProperties = {
    "_NET_WM_STATE",     "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_OPACITY", "_NET_FRAME_EXTENTS",
    "_GTK_FRAME_EXTENTS", "_NET_WM_DESKTOP",     "_NET_WM_PID",            "WM_CLIENT_MACHINE"};

const HostileCase kCases[] = {
    {"opacity_as_string", malformedEverywhere("_NET_WM_WINDOW_OPACITY"), true},
    {"opacity_in_format_8",
     [](const Scene& s) {
       setRaw(s, s.client, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, 8, {0, 0, 0, 0});
     },
     true},
    {"opacity_in_format_16",
     [](const Scene& s) {
       setRaw(s, s.client, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, 16, {0, 0, 0, 0});
     },
     true},
    {"opacity_empty",
     [](const Scene& s) { setRaw(s, s.client, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, 32, {}); },
     true},
    {"opacity_huge_list_of_opaque",
     [](const Scene& s) {
       setRaw(s, s.client, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, 32,
              words(std::vector<std::uint32_t>(1 << 18, 0xFFFFFFFFu)));
     },
     true},
    {"state_garbage_atoms_huge",
     [](const Scene& s) {
       setRaw(s, s.client, "_NET_WM_STATE", XCB_ATOM_ATOM, 32, words(garbageAtoms(1 << 18)));
     },
     true},
    {"state_as_string", malformedEverywhere("_NET_WM_STATE"), true},
    {"type_garbage_atoms",
     [](const Scene& s) {
       setRaw(s, s.client, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 32, words(garbageAtoms(1000)));
     },
     true},
    {"type_as_window_ids",
     [](const Scene& s) {
       setRaw(s, s.client, "_NET_WM_WINDOW_TYPE", XCB_ATOM_WINDOW, 32, words({s.root, s.client}));
     },
     true},
    {"frame_extents_as_bytes", malformedEverywhere("_NET_FRAME_EXTENTS"), true},
    {"frame_extents_past_any_size",
     [](const Scene& s) {
       setRaw(s, s.client, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 32,
              words({0xFFFFFFFFu, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu}));
       setRaw(s, s.client, "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 32,
              words({0xFFFFFFFFu, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu}));
     },
     true},
    {"frame_extents_one_item",
     [](const Scene& s) {
       setRaw(s, s.client, "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 32, words({70}));
     },
     true},
    {"desktop_as_string_and_in_format_16",
     [](const Scene& s) {
       malformedEverywhere("_NET_WM_DESKTOP")(s);
       setRaw(s, s.root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, 16, {5, 0});
     },
     true},
    {"wm_pid_and_machine_lying",
     [](const Scene& s) {
       setRaw(s, s.client, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, words({1}));
       std::string host(100000, 'h');
       setRaw(s, s.client, "WM_CLIENT_MACHINE", XCB_ATOM_STRING, 8,
              std::vector<std::uint8_t>(host.begin(), host.end()));
     },
     true},
    {"stacking_list_full_of_junk",
     [](const Scene& s) {
       std::vector<std::uint32_t> ids = garbageAtoms(20000);
       ids.push_back(s.root);
       ids.push_back(s.client);  // the topmost, at the end
       setRaw(s, s.root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 32, words(ids));
     },
     true},
    {"every_client_property_malformed_at_once",
     [](const Scene& s) {
       for (const std::string& p : kClientProperties) malformedEverywhere(p)(s);
       setRaw(s, s.root, "_NET_CLIENT_LIST", XCB_ATOM_STRING, 8, {1, 2, 3});
     },
     true},
    // The window manager's own word that the window is on screen: broken, so it is not.
    {"wm_state_as_cardinal",
     [](const Scene& s) { setRaw(s, s.client, "WM_STATE", XCB_ATOM_CARDINAL, 32, words({1, 0})); },
     false},
    {"wm_state_empty",
     [](const Scene& s) {
       setRaw(s, s.client, "WM_STATE", atom(s.conn, "WM_STATE"), 32, {});
     },
     false},
    {"wm_state_in_format_8",
     [](const Scene& s) {
       setRaw(s, s.client, "WM_STATE", atom(s.conn, "WM_STATE"), 8, {1, 0, 0, 0, 0, 0, 0, 0});
     },
     false},
};

class HostileProperties : public testing::TestWithParam<HostileCase> {
 protected:
  static void SetUpTestSuite() { server = testsupport::startXvfb(); }
  static void TearDownTestSuite() { testsupport::stopXvfb(server); }
  static testsupport::XvfbServer server;
};

testsupport::XvfbServer HostileProperties::server;

TEST_P(HostileProperties, LineStaysValidAndTrue) {
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  const std::map<std::string, std::string> env{{"DISPLAY", server.display}};
  const std::string program = testsupport::toolPath("stress_desktop_client");
  testsupport::RunningChild client =
      testsupport::startChild(program, stress::asHost(env, {"steady"}));
  std::string ready;
  ASSERT_TRUE(testsupport::readLine(client, 10s, &ready) && ready.rfind("ready ", 0) == 0) << ready;

  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> conn(
      xcb_connect(server.display.c_str(), nullptr), &xcb_disconnect);
  ASSERT_EQ(xcb_connection_has_error(conn.get()), 0);
  Scene scene{conn.get(), xcb_setup_roots_iterator(xcb_get_setup(conn.get())).data->root,
              static_cast<xcb_window_t>(std::stoul(ready.substr(6)))};
  GetParam().tamper(scene);
  std::free(xcb_get_input_focus_reply(conn.get(), xcb_get_input_focus(conn.get()), nullptr));

  testsupport::ChildResult o =
      testsupport::runChild(testsupport::toolPath("activeprobe"), stress::asHost(env));
  testsupport::ChildResult clientEnd = testsupport::finishChild(client, 10s);
  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_EQ(o.err, "");
  std::string why;
  auto report = testsupport::decodeReportOutput(o.out, &why);
  ASSERT_TRUE(report) << why << ": " << o.out;
  EXPECT_EQ(report->path, std::filesystem::canonical(program).string());
  EXPECT_EQ(report->shown, GetParam().shown);
  EXPECT_EQ(clientEnd.exitStatus, 0);
  stress::reportFigures(std::string("hostile_") + GetParam().name,
                        {{"runs", 1},
                         {"stdout_bytes", static_cast<long long>(o.out.size())},
                         {"stderr_bytes", static_cast<long long>(o.err.size())}});
}

INSTANTIATE_TEST_SUITE_P(Malformed, HostileProperties, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& i) { return i.param.name; });

}  // namespace

// The drag fixture over XCB and XTest.
#include "drag_fixture.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

struct DragFixture {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  xcb_window_t source = 0;
  xcb_atom_t dragSelection = XCB_ATOM_NONE;
  xcb_atom_t clipboard = XCB_ATOM_NONE;
};

namespace {

// A round trip: everything sent before it has been processed when it returns.
void sync(DragFixture& f) {
  std::free(xcb_get_input_focus_reply(f.conn, xcb_get_input_focus(f.conn), nullptr));
}

void fakeButton(DragFixture& f, std::uint8_t type, int button) {
  xcb_test_fake_input(f.conn, type, static_cast<std::uint8_t>(button), XCB_CURRENT_TIME, f.root,
                      0, 0, 0);
  sync(f);
}

void setOwner(DragFixture& f, xcb_window_t owner, xcb_atom_t selection) {
  xcb_set_selection_owner(f.conn, owner, selection, XCB_CURRENT_TIME);
  sync(f);
}

xcb_atom_t internAtom(DragFixture& f, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(f.conn, xcb_intern_atom(f.conn, 0, std::strlen(name), name), nullptr),
      &std::free);
  return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

void DragFixtureCloser::operator()(DragFixture* f) const {
  if (f->conn) xcb_disconnect(f->conn);
  delete f;
}

DragFixturePtr openDragFixture(const std::string& display) {
  DragFixturePtr f(new DragFixture);
  f->conn = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(f->conn)) return nullptr;
  f->root = xcb_setup_roots_iterator(xcb_get_setup(f->conn)).data->root;
  f->source = xcb_generate_id(f->conn);
  xcb_create_window(f->conn, XCB_COPY_FROM_PARENT, f->source, f->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  f->dragSelection = internAtom(*f, "XdndSelection");
  f->clipboard = internAtom(*f, "CLIPBOARD");
  if (f->dragSelection == XCB_ATOM_NONE || f->clipboard == XCB_ATOM_NONE) return nullptr;
  return f;
}

void pressButton(DragFixture& f, int button) { fakeButton(f, XCB_BUTTON_PRESS, button); }
void releaseButton(DragFixture& f, int button) { fakeButton(f, XCB_BUTTON_RELEASE, button); }
void takeDragSelection(DragFixture& f) { setOwner(f, f.source, f.dragSelection); }
void dropDragSelection(DragFixture& f) { setOwner(f, XCB_NONE, f.dragSelection); }
void takeClipboard(DragFixture& f) { setOwner(f, f.source, f.clipboard); }

}  // namespace testsupport

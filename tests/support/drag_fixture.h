// A client on a test's X server that plays both the user's mouse and a toolkit's drag source.
#pragma once

#include <memory>
#include <string>

namespace testsupport {

struct DragFixture;
struct DragFixtureCloser {
  void operator()(DragFixture* f) const;
};
using DragFixturePtr = std::unique_ptr<DragFixture, DragFixtureCloser>;

// Connects to display; null when it cannot.
DragFixturePtr openDragFixture(const std::string& display);

// Each call returns once the server has processed it.
void pressButton(DragFixture& f, int button);    // through XTest, like a real mouse
void releaseButton(DragFixture& f, int button);
void takeDragSelection(DragFixture& f);          // what a toolkit does as a drag starts
void dropDragSelection(DragFixture& f);          // owner None
void takeClipboard(DragFixture& f);              // a selection that is not the drag's

}  // namespace testsupport

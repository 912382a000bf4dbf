// Benchmark helper for bench/node: the drag fixture driven through standard input, one command a
// line (press, take, release), each answered "ok" once the server has processed it.
// Usage: drag_driver DISPLAY
#include <cstdio>
#include <iostream>
#include <string>

#include "tests/support/drag_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: drag_driver DISPLAY\n");
    return 2;
  }
  auto fixture = testsupport::openDragFixture(argv[1]);
  if (!fixture) {
    std::fprintf(stderr, "drag_driver: cannot open %s\n", argv[1]);
    return 1;
  }
  std::string command;
  while (std::getline(std::cin, command)) {
    if (command == "press") {
      testsupport::pressButton(*fixture, 1);
    } else if (command == "take") {
      testsupport::takeDragSelection(*fixture);
    } else if (command == "release") {
      testsupport::releaseButton(*fixture, 1);
    } else {
      std::fprintf(stderr, "drag_driver: unknown command %s\n", command.c_str());
      return 1;
    }
    std::cout << "ok" << std::endl;
  }
  return 0;
}

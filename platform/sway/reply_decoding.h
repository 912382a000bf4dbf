// The compositor's layout tree (a GET_TREE reply), reduced to what the probe asks: which process
// has the focus, and the application windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sway {

// A view: a node of type con or floating_con with a process id, or an Xwayland one.
struct TreeWindow {
  std::int32_t pid = 0;
  bool focused = false;
  bool visible = false;  // false on another workspace, in the scratchpad, behind a tab or fullscreen
  bool xwayland = false;
  std::uint32_t x11Window = 0;  // an Xwayland view's X11 id; its pid is only the compositor's word
  std::string windowType;  // an Xwayland window's EWMH type as the compositor names it
  // The outer size: the container's rect, borders included, with its own title bar added.
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
};

struct Tree {
  // The focused node's process; absent when the focus is on no view (an empty workspace, a
  // container), or when the tree names more than one focused node.
  std::optional<std::int32_t> focusedPid;
  bool focusedXwayland = false;  // the focused view is an Xwayland one, its X11 id then:
  std::uint32_t focusedX11Window = 0;
  std::vector<TreeWindow> windows;  // in the tree's order
};

// Nothing when the text is not one well-formed JSON object (bytes that are not UTF-8 are read
// as if they were, they only ever occur in titles), or nests deeper than any real tree.
std::optional<Tree> decodeTree(std::string text);

}  // namespace platform::sway

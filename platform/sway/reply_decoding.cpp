// One SAX pass over the reply: no document tree is built, only the few fields of each node kept.
#include "reply_decoding.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "platform/linux_shared/utf8_repair.h"

namespace platform::sway {

namespace {

// Real trees nest a few dozen levels; anything far deeper is refused.
constexpr std::size_t kMaxDepth = 512;

using Json = nlohmann::json;

// What an open object or array is to us.
enum class Frame {
  kNode,              // a node of the tree (the root, or an element of a children array)
  kChildren,          // "nodes" or "floating_nodes" of a node
  kRect,              // "rect" of a node
  kDecoRect,          // "deco_rect" of a node
  kWindowProperties,  // "window_properties" of a node
  kOther,             // anything else, skipped with all it holds
};

// The fields of one node being read.
struct NodeFields {
  bool view = false;  // type con or floating_con
  bool focused = false;
  std::optional<std::int32_t> pid;
  bool visible = false;
  bool xwayland = false;
  std::uint32_t x11Window = 0;
  std::string windowType;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::int64_t titleHeight = 0;
};

// Sizes and pids are integers: an unsigned one past int64 is held to its largest, and a float
// (what the parser makes of integers past 64 bits too) says nothing.
std::optional<std::int64_t> heldToInt64(std::uint64_t value) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(value > kMax ? kMax : value);
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return sum;
}

class TreeReader : public nlohmann::json_sax<Json> {
 public:
  Tree tree;
  int focusedNodes = 0;

  bool null() override { return scalar(Scalar{}); }
  bool boolean(bool value) override { return scalar(Scalar{value, std::nullopt, nullptr}); }
  bool number_integer(number_integer_t value) override {
    return scalar(Scalar{std::nullopt, value, nullptr});
  }
  bool number_unsigned(number_unsigned_t value) override {
    return scalar(Scalar{std::nullopt, heldToInt64(value), nullptr});
  }
  bool number_float(number_float_t /*value*/, const string_t& /*text*/) override {
    return scalar(Scalar{});
  }
  bool string(string_t& value) override { return scalar(Scalar{std::nullopt, std::nullopt, &value}); }
  bool binary(binary_t& /*value*/) override { return scalar(Scalar{}); }

  bool start_object(std::size_t /*size*/) override { return open(childFrame(), true); }
  bool end_object() override {
    if (frames.back() == Frame::kNode) closeNode();
    frames.pop_back();
    return true;
  }
  bool start_array(std::size_t /*size*/) override { return open(childFrame(), false); }
  bool end_array() override {
    frames.pop_back();
    return true;
  }
  bool key(string_t& value) override {
    pendingKey = std::move(value);
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    return false;
  }

 private:
  struct Scalar {
    std::optional<bool> boolean;
    std::optional<std::int64_t> integer;
    const std::string* text = nullptr;
  };

  std::vector<Frame> frames;
  std::vector<NodeFields> nodes;  // one per open kNode frame
  std::string pendingKey;         // the key of the value that comes next in an object

  // The frame a new object or array opens as, from where it stands.
  Frame childFrame() const {
    if (frames.empty()) return Frame::kNode;
    switch (frames.back()) {
      case Frame::kChildren:
        return Frame::kNode;
      case Frame::kNode:
        if (pendingKey == "nodes" || pendingKey == "floating_nodes") return Frame::kChildren;
        if (pendingKey == "rect") return Frame::kRect;
        if (pendingKey == "deco_rect") return Frame::kDecoRect;
        if (pendingKey == "window_properties") return Frame::kWindowProperties;
        return Frame::kOther;
      default:
        return Frame::kOther;
    }
  }

  bool open(Frame frame, bool isObject) {
    if (frames.size() >= kMaxDepth) return false;
    // Only an array holds children, and only objects are nodes, rects or properties.
    if ((frame == Frame::kChildren) == isObject && frame != Frame::kOther) frame = Frame::kOther;
    if (frame == Frame::kNode) nodes.emplace_back();
    frames.push_back(frame);
    return true;
  }

  bool scalar(const Scalar& value) {
    if (frames.empty()) return true;
    switch (frames.back()) {
      case Frame::kNode:
        nodeField(nodes.back(), value);
        break;
      case Frame::kRect:
        if (pendingKey == "width") nodes.back().width = value.integer;
        if (pendingKey == "height") nodes.back().height = value.integer;
        break;
      case Frame::kDecoRect:
        if (pendingKey == "height") nodes.back().titleHeight = value.integer.value_or(0);
        break;
      case Frame::kWindowProperties:
        if (pendingKey == "window_type") nodes.back().windowType = value.text ? *value.text : "";
        break;
      default:
        break;
    }
    return true;
  }

  void nodeField(NodeFields& node, const Scalar& value) {
    if (pendingKey == "type") {
      node.view = value.text && (*value.text == "con" || *value.text == "floating_con");
    } else if (pendingKey == "focused") {
      node.focused = value.boolean.value_or(false);
    } else if (pendingKey == "pid") {
      node.pid.reset();
      if (value.integer && *value.integer > 0 &&
          *value.integer <= std::numeric_limits<std::int32_t>::max())
        node.pid = static_cast<std::int32_t>(*value.integer);
    } else if (pendingKey == "visible") {
      node.visible = value.boolean.value_or(false);
    } else if (pendingKey == "shell") {
      node.xwayland = value.text && *value.text == "xwayland";
    } else if (pendingKey == "window") {
      node.x11Window = 0;
      if (value.integer && *value.integer > 0 &&
          *value.integer <= std::numeric_limits<std::uint32_t>::max())
        node.x11Window = static_cast<std::uint32_t>(*value.integer);
    }
  }

  void closeNode() {
    NodeFields node = std::move(nodes.back());
    nodes.pop_back();
    // An Xwayland view counts even without a pid: its owner is asked of the X server.
    const bool xwaylandView = node.view && node.xwayland;
    if (node.focused) {
      ++focusedNodes;
      if (node.pid) tree.focusedPid = node.pid;
      tree.focusedXwayland = xwaylandView;
      tree.focusedX11Window = xwaylandView ? node.x11Window : 0;
    }
    if (!node.view || (!node.pid && !xwaylandView)) return;
    TreeWindow window;
    window.pid = node.pid.value_or(0);
    window.focused = node.focused;
    window.visible = node.visible;
    window.xwayland = node.xwayland;
    if (xwaylandView) window.x11Window = node.x11Window;
    if (node.xwayland) window.windowType = std::move(node.windowType);
    if (node.width && node.height) {
      window.width = node.width;
      window.height = saturatingAdd(*node.height, std::max<std::int64_t>(node.titleHeight, 0));
    }
    tree.windows.push_back(std::move(window));
  }
};

}  // namespace

std::optional<Tree> decodeTree(std::string text) {
  std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || text[first] != '{') return std::nullopt;
  linux_desktop::replaceIllFormedUtf8(text);
  TreeReader reader;
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text, &reader, Json::input_format_t::json, true);
  } catch (...) {
    parsed = false;
  }
  if (!parsed) return std::nullopt;
  Tree tree = std::move(reader.tree);
  if (reader.focusedNodes != 1) {
    tree.focusedPid.reset();
    tree.focusedXwayland = false;
    tree.focusedX11Window = 0;
  }
  return tree;
}

}  // namespace platform::sway

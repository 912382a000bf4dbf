// Each reply parsed whole (they are small), after a nesting check, then read field by field: a
// field of the wrong kind refuses the reply, never reads as a default.
#include "reply_decoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

#include "platform/linux_shared/utf8_repair.h"

namespace platform::hyprland {

namespace {

using Json = nlohmann::json;

// Hyprland's replies nest three levels; anything far deeper is refused before parsing.
constexpr int kMaxDepth = 32;

bool nestsWithin(const std::string& text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > maxDepth) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

std::optional<Json> parse(std::string text) {
  if (!nestsWithin(text, kMaxDepth)) return std::nullopt;
  linux_desktop::replaceIllFormedUtf8(text);
  Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

const Json* field(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<bool> readBool(const Json& object, const char* key) {
  const Json* v = field(object, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// Integers only: a float, or an unsigned past int64, says nothing.
std::optional<std::int64_t> readInt(const Json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

std::optional<std::int64_t> readInt(const Json& object, const char* key) {
  const Json* v = field(object, key);
  return v ? readInt(*v) : std::nullopt;
}

// The address when the workspace has one (0.57 on), else its id; an id of the wrong kind refuses
// either way.
std::optional<WorkspaceKey> workspaceKey(const Json& object, const char* key) {
  const Json* w = field(object, key);
  if (!w || !w->is_object()) return std::nullopt;
  std::optional<std::int64_t> id;
  if (const Json* v = field(*w, "id")) {
    id = readInt(*v);
    if (!id) return std::nullopt;
  }
  if (const Json* address = field(*w, "address")) {
    if (!address->is_string()) return std::nullopt;
    return WorkspaceKey{address->get<std::string>()};
  }
  if (!id) return std::nullopt;
  return WorkspaceKey{*id};
}

// A monitor's special workspace when none is open: id 0 before 0.57, an empty address from it.
bool namesNoWorkspace(const WorkspaceKey& key) {
  return key == WorkspaceKey{std::int64_t{0}} || key == WorkspaceKey{std::string()};
}

// An optional flag: absent is nothing, present of another kind refuses.
bool readOptionalBool(const Json& object, const char* key, std::optional<bool>& out) {
  if (!field(object, key)) return true;
  out = readBool(object, key);
  return out.has_value();
}

std::optional<Client> readClient(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  Client c;
  const Json* address = field(object, "address");
  auto mapped = readBool(object, "mapped");
  auto hidden = readBool(object, "hidden");
  auto xwayland = readBool(object, "xwayland");
  auto floating = readBool(object, "floating");
  auto pid = readInt(object, "pid");
  auto workspace = workspaceKey(object, "workspace");
  const Json* size = field(object, "size");
  if (!address || !address->is_string() || address->get_ref<const std::string&>().empty() ||
      !mapped || !hidden || !xwayland || !floating || !pid || !workspace || !size ||
      !size->is_array() || size->size() != 2)
    return std::nullopt;
  auto width = readInt((*size)[0]);
  auto height = readInt((*size)[1]);
  if (!width || !height) return std::nullopt;

  // pinned is newer than the rest; fullscreen was a flag before it was a mode (0 for none).
  std::optional<bool> pinned;
  if (!readOptionalBool(object, "pinned", pinned)) return std::nullopt;
  if (const Json* f = field(object, "fullscreen")) {
    if (f->is_boolean()) c.fullscreen = f->get<bool>();
    else if (auto mode = readInt(*f)) c.fullscreen = *mode != 0;
    else return std::nullopt;
  }
  if (!readOptionalBool(object, "visible", c.visible) ||
      !readOptionalBool(object, "acceptsInput", c.acceptsInput))
    return std::nullopt;

  c.address = address->get<std::string>();
  c.pid = *pid > 0 && *pid <= std::numeric_limits<std::int32_t>::max()
              ? static_cast<std::int32_t>(*pid)
              : 0;
  c.mapped = *mapped;
  c.hidden = *hidden;
  c.xwayland = *xwayland;
  c.floating = *floating;
  c.pinned = pinned.value_or(false);
  c.workspace = *workspace;
  c.width = std::max<std::int64_t>(*width, 0);
  c.height = std::max<std::int64_t>(*height, 0);
  return c;
}

}  // namespace

std::optional<Client> decodeActiveWindow(std::string text) {
  std::optional<Json> json = parse(std::move(text));
  if (!json) return std::nullopt;
  return readClient(*json);
}

std::optional<std::vector<Client>> decodeClients(std::string text) {
  std::optional<Json> json = parse(std::move(text));
  if (!json || !json->is_array()) return std::nullopt;
  std::vector<Client> clients;
  for (const Json& element : *json) {
    std::optional<Client> c = readClient(element);
    if (!c) return std::nullopt;
    clients.push_back(std::move(*c));
  }
  return clients;
}

std::optional<std::vector<WorkspaceKey>> decodeShownWorkspaces(std::string text) {
  std::optional<Json> json = parse(std::move(text));
  if (!json || !json->is_array()) return std::nullopt;
  std::vector<WorkspaceKey> shown;
  for (const Json& monitor : *json) {
    if (!monitor.is_object()) return std::nullopt;
    auto active = workspaceKey(monitor, "activeWorkspace");
    auto special = workspaceKey(monitor, "specialWorkspace");
    if (!active || !special) return std::nullopt;
    if (!namesNoWorkspace(*active)) shown.push_back(*active);
    if (!namesNoWorkspace(*special)) shown.push_back(*special);
  }
  return shown;
}

std::optional<Session> readSession(
    const std::optional<Client>& active, const std::optional<std::vector<Client>>& clients,
    const std::optional<std::vector<WorkspaceKey>>& shownWorkspaces) {
  if (!clients || !shownWorkspaces) return std::nullopt;
  Session session;
  for (const Client& c : *clients) {
    SessionWindow w;
    w.client = c;
    w.onScreen = c.mapped && !c.hidden &&
                 (c.pinned || std::ranges::find(*shownWorkspaces, c.workspace) !=
                                  shownWorkspaces->end());
    w.focused = active && c.address == active->address;
    session.windows.push_back(std::move(w));
  }
  // One address names one window; a list that repeats it proves nothing about the focus.
  auto focused = std::ranges::count_if(session.windows, [](const SessionWindow& w) { return w.focused; });
  if (focused != 1) {
    for (SessionWindow& w : session.windows) w.focused = false;
    return session;
  }
  const SessionWindow& f =
      *std::ranges::find_if(session.windows, [](const SessionWindow& w) { return w.focused; });
  if (!f.onScreen) return session;
  session.focusedXwayland = f.client.xwayland;
  // An Xwayland window's pid is only Hyprland's word: its owner comes from the X server.
  if (!f.client.xwayland && f.client.pid > 0) session.focusedPid = f.client.pid;
  return session;
}

}  // namespace platform::hyprland

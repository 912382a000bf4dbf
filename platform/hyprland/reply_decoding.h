// Hyprland's JSON replies (j/activewindow, j/clients, j/monitors) read into plain structs, and the
// three read together as one session: which process has the focus, and the windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::hyprland {

// A workspace as the replies name it: from Hyprland 0.57 on by its address (named and special
// workspaces have no id there any more), before that by its id. Both names come from one
// Hyprland, so they compare with each other; a name of one kind never equals one of the other.
using WorkspaceKey = std::variant<std::int64_t, std::string>;

// A client (a toplevel window) as Hyprland describes it.
struct Client {
  std::string address;   // Hyprland's own handle of the window, the same in every reply
  std::int32_t pid = 0;  // 0 when Hyprland names none; an Xwayland window's is only its word
  bool mapped = false;
  bool hidden = false;  // in a group behind another tab, or minimised by a plugin
  bool xwayland = false;
  bool floating = false;
  bool pinned = false;      // shown on every workspace of its monitor, above the others
  bool fullscreen = false;  // any fullscreen mode, maximised not counted
  // Hyprland's "visible": mapped, accepting input and not fully transparent; absent in versions
  // that do not say.
  std::optional<bool> visible;
  std::optional<bool> acceptsInput;
  WorkspaceKey workspace;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Nothing when the text is not one object with a client's fields of the right kinds: no active
// window ("{}") reads the same as a malformed reply.
std::optional<Client> decodeActiveWindow(std::string text);

// Nothing unless the text is one array whose every element is a client.
std::optional<std::vector<Client>> decodeClients(std::string text);

// The workspaces the monitors show: each one's active workspace, and its special workspace while
// that is open. Nothing unless the text is one array of monitors with those fields.
std::optional<std::vector<WorkspaceKey>> decodeShownWorkspaces(std::string text);

struct SessionWindow {
  Client client;
  bool focused = false;
  bool onScreen = false;  // mapped, not hidden, and on a workspace shown (pinned: on its monitor)
};

struct Session {
  // The active window's process: absent with no active window, one Hyprland's client list does not
  // hold (closed since), one not on screen, or one without a pid; an Xwayland one's is left to
  // withServerOwners().
  std::optional<std::int32_t> focusedPid;
  bool focusedXwayland = false;
  std::vector<SessionWindow> windows;  // in the client list's order
};

// The three replies read as one session; nothing when the client list or the monitors did not
// read. Hyprland answers each on its own connection, so they are checked against one another: the
// active window counts only when the client list holds it on screen.
std::optional<Session> readSession(const std::optional<Client>& active,
                                   const std::optional<std::vector<Client>>& clients,
                                   const std::optional<std::vector<WorkspaceKey>>& shownWorkspaces);

}  // namespace platform::hyprland

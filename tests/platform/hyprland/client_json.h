// A client object as Hyprland 0.56 writes it in j/clients and j/activewindow, with fields to
// change or drop; workspaces and monitors also as 0.57 writes them.
#pragma once

#include <map>
#include <string>

namespace hyprlandtest {

// Every field's JSON text by key; the object is written in this order.
using Fields = std::map<std::string, std::string>;

inline Fields clientFields(const std::string& address, int pid, int workspace = 1) {
  return {
      {"address", "\"" + address + "\""},
      {"mapped", "true"},
      {"hidden", "false"},
      {"visible", "true"},
      {"acceptsInput", "true"},
      {"at", "[10,40]"},
      {"size", "[640,480]"},
      {"workspace", "{\"id\":" + std::to_string(workspace) + ",\"name\":\"" +
                        std::to_string(workspace) + "\"}"},
      {"floating", "false"},
      {"pseudo", "false"},
      {"monitor", "0"},
      {"class", "\"foot\""},
      {"title", "\"~\""},
      {"initialClass", "\"foot\""},
      {"initialTitle", "\"foot\""},
      {"pid", std::to_string(pid)},
      {"xwayland", "false"},
      {"pinned", "false"},
      {"fullscreen", "0"},
      {"fullscreenClient", "0"},
      {"grouped", "[]"},
      {"tags", "[]"},
      {"swallowing", "\"0x0\""},
      {"focusHistoryID", "0"},
      {"inhibitingIdle", "false"},
  };
}

inline std::string object(const Fields& fields) {
  std::string out = "{";
  for (const auto& [key, value] : fields) out += (out.size() > 1 ? "," : "") + ("\"" + key + "\":" + value);
  return out + "}";
}

inline Fields with(Fields fields, const std::string& key, const std::string& value) {
  fields[key] = value;
  return fields;
}

inline Fields without(Fields fields, const std::string& key) {
  fields.erase(key);
  return fields;
}

// A workspace as 0.57 writes it: by address, the id only for a numbered one.
inline std::string workspaceByAddress(const std::string& address, const std::string& type,
                                      const std::string& idField = "") {
  return "{\"address\":\"" + address + "\"," + (idField.empty() ? "" : "\"id\":" + idField + ",") +
         "\"type\":\"" + type + "\",\"name\":\"" + address + "\"}";
}

// A monitor as 0.57 writes it: no special workspace open is one of empty address and type.
inline std::string monitorByAddress(const std::string& active, const std::string& special = "") {
  return "{\"id\":0,\"name\":\"Virtual-1\",\"activeWorkspace\":" +
         workspaceByAddress(active, "normal") + ",\"specialWorkspace\":" +
         workspaceByAddress(special, special.empty() ? "" : "special") + ",\"focused\":true}";
}

inline std::string monitor(int active, int special = 0) {
  return "{\"id\":0,\"name\":\"Virtual-1\",\"width\":1280,\"height\":720,\"activeWorkspace\":{\"id\":" +
         std::to_string(active) + ",\"name\":\"" + std::to_string(active) +
         "\"},\"specialWorkspace\":{\"id\":" + std::to_string(special) + ",\"name\":\"" +
         (special ? "special:magic" : "") + "\"},\"focused\":true}";
}

}  // namespace hyprlandtest

// The status as a Value, through the probe's JSON writer so both lines escape alike.
#include "status_line.h"

#include "activeprobe/report_line.h"
#include "platform/value.h"

namespace sightcheck {

using platform::Value;

std::string statusLine(const Status& status) {
  Value::List reasons(status.reasons.begin(), status.reasons.end());
  Value::Dict line = {
      {"platform", status.platform}, {"session", status.session},
      {"desktop", status.desktop},   {"probe", status.probe},
      {"sentry", status.sentry},     {"reasons", std::move(reasons)},
  };
  if (status.gnomeShell && isValidUtf8(*status.gnomeShell)) line["gnomeShell"] = *status.gnomeShell;
  if (status.extensionShellVersions) {
    Value::List versions;
    for (const std::string& v : *status.extensionShellVersions)
      if (isValidUtf8(v)) versions.emplace_back(v);
    line["extensionShellVersions"] = std::move(versions);
  }
  if (status.extensionError && isValidUtf8(*status.extensionError))
    line["extensionError"] = *status.extensionError;
  // Every value is a string or a list of them: the writer cannot refuse this.
  return encodeJson(Value(std::move(line))).value_or("{}") + "\n";
}

std::string refusalLine(const char* refused, const char* message, bool install) {
  Value::Dict line = {{"refused", refused}, {"message", message}};
  if (install) line["installed"] = false;
  return encodeJson(Value(std::move(line))).value_or("{}") + "\n";
}

}  // namespace sightcheck

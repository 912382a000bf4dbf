// The probe's run: state set once each in order app, pid, shown, out; one line, or none.
#include "probe_run.h"

#include <cstdio>
#include <optional>
#include <string>

#include "report_line.h"
#include "shown_window.h"

platform::AppRef app;
std::int32_t pid = -1;
bool shown = false;
platform::Value out;

int runProbe() {
  app = platform::frontmostApplication();
  pid = app ? platform::processIdentifier(*app) : -1;
  shown = false;
  if (pid > 0) shown = hasShownWindow(*app, pid);

  // The bundle is asked for only after the window test.
  std::string path;
  if (app) {
    if (auto bundle = platform::bundlePath(*app)) path = std::move(*bundle);
  }

  out = platform::Value(platform::Value::Dict{{"path", path}, {"shown", shown}});

  std::optional<std::string> text = encodeJson(out);
  if (!text || !isValidUtf8(*text)) return 0;
  text->push_back('\n');
  std::fwrite(text->data(), 1, text->size(), stdout);
  return 0;
}

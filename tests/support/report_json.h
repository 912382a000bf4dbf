// A strict reader of activeprobe's output: one compact JSON object with "path" and "shown", one LF.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

struct ReportLine {
  std::string path;  // decoded: the exact bytes of the application's path
  bool shown = false;
};

// Decodes a whole standard output. Anything but exactly one line holding exactly the two members,
// in compact form, with every "/" escaped and every control character escaped, in valid UTF-8,
// ended by a single line feed, is refused with the reason in *why.
std::optional<ReportLine> decodeReportOutput(std::string_view output, std::string* why);

// The line activeprobe prints for a path that holds no control characters.
std::string reportLineFor(std::string_view path, bool shown);

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isStrictUtf8(std::string_view bytes);

}  // namespace testsupport

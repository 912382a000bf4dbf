// Fuzzes the report line over any path bytes: the encoder's text, whenever it is UTF-8, must read
// back through an independent strict decoder to exactly the path and the flag; and it is UTF-8
// exactly when the path is.
#include <cstdint>
#include <string>

#include "activeprobe/report_line.h"
#include "fuzz_input.h"
#include "platform/value.h"
#include "tests/support/report_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  bool shown = in.u8() & 1;
  std::string path(in.rest());
  platform::Value out(platform::Value::Dict{{"path", path}, {"shown", shown}});

  auto text = encodeJson(out);
  if (!text) fuzz::broken();  // a string and a boolean can always be encoded
  bool utf8 = isValidUtf8(*text);
  if (utf8 != testsupport::isStrictUtf8(path)) fuzz::broken();
  if (isValidUtf8(path) != utf8) fuzz::broken();
  if (!utf8) return 0;

  std::string why;
  auto report = testsupport::decodeReportOutput(*text + "\n", &why);
  if (!report || report->path != path || report->shown != shown) fuzz::broken();
  return 0;
}

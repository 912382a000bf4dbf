// The strict report-line reader: written apart from the probe's encoder, so each checks the other.
#include "report_json.h"

#include <cstdint>

namespace testsupport {

namespace {

struct Reader {
  std::string_view text;
  std::size_t at = 0;
  std::string why;

  bool fail(const std::string& reason) {
    if (why.empty()) why = reason + " at byte " + std::to_string(at);
    return false;
  }
  bool atEnd() const { return at >= text.size(); }
  char peek() const { return atEnd() ? '\0' : text[at]; }
  bool expect(char c) {
    if (peek() != c) return fail(std::string("expected '") + c + "'");
    ++at;
    return true;
  }
  bool literal(std::string_view word) {
    if (text.substr(at, word.size()) != word) return fail("expected " + std::string(word));
    at += word.size();
    return true;
  }
};

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool hex4(Reader& r, std::uint32_t* value) {
  if (r.text.size() - r.at < 4) return r.fail("short \\u escape");
  *value = 0;
  for (int i = 0; i < 4; ++i) {
    char c = r.text[r.at++];
    std::uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else
      return r.fail("bad hex digit");
    *value = *value << 4 | digit;
  }
  return true;
}

bool readString(Reader& r, std::string* out) {
  if (!r.expect('"')) return false;
  out->clear();
  for (;;) {
    if (r.atEnd()) return r.fail("unterminated string");
    auto c = static_cast<unsigned char>(r.text[r.at]);
    if (c == '"') {
      ++r.at;
      return true;
    }
    if (c < 0x20) return r.fail("raw control character in string");
    if (c == '/') return r.fail("solidus not escaped");
    if (c != '\\') {
      *out += static_cast<char>(c);
      ++r.at;
      continue;
    }
    ++r.at;
    if (r.atEnd()) return r.fail("escape at end");
    char e = r.text[r.at++];
    switch (e) {
      case '"': *out += '"'; break;
      case '\\': *out += '\\'; break;
      case '/': *out += '/'; break;
      case 'b': *out += '\b'; break;
      case 'f': *out += '\f'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case 'u': {
        std::uint32_t cp;
        if (!hex4(r, &cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return r.fail("lone low surrogate");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          std::uint32_t low;
          if (!r.literal("\\u") || !hex4(r, &low)) return r.fail("high surrogate without a pair");
          if (low < 0xDC00 || low > 0xDFFF) return r.fail("high surrogate without a pair");
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(*out, cp);
        break;
      }
      default:
        return r.fail("unknown escape");
    }
  }
}

}  // namespace

bool isStrictUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    // Each lead byte with the range its first continuation byte may take (RFC 3629 table).
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (bytes.size() - i < len) return false;
    auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    if (b1 < lo || b1 > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      auto b = static_cast<unsigned char>(bytes[i + k]);
      if (b < 0x80 || b > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

std::optional<ReportLine> decodeReportOutput(std::string_view output, std::string* why) {
  auto refuse = [why](const std::string& reason) -> std::optional<ReportLine> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (output.empty()) return refuse("no output");
  if (output.back() != '\n') return refuse("output does not end with a line feed");
  std::string_view line = output.substr(0, output.size() - 1);
  if (line.find('\n') != std::string_view::npos) return refuse("more than one line");
  if (!isStrictUtf8(line)) return refuse("line is not valid UTF-8");
  if (line.substr(0, 3) == "\xEF\xBB\xBF") return refuse("byte-order mark");

  Reader r;
  r.text = line;
  ReportLine report;
  bool havePath = false, haveShown = false;
  if (!r.expect('{')) return refuse(r.why);
  for (int member = 0; member < 2; ++member) {
    if (member == 1 && !r.expect(',')) return refuse(r.why);
    std::string key;
    if (!readString(r, &key) || !r.expect(':')) return refuse(r.why);
    if (key == "path" && !havePath) {
      havePath = true;
      if (!readString(r, &report.path)) return refuse(r.why);
    } else if (key == "shown" && !haveShown) {
      haveShown = true;
      if (r.peek() == 't') {
        if (!r.literal("true")) return refuse(r.why);
        report.shown = true;
      } else if (!r.literal("false")) {
        return refuse(r.why);
      }
    } else {
      return refuse("unexpected or repeated member \"" + key + "\"");
    }
  }
  if (!r.expect('}')) return refuse(r.why);
  if (!r.atEnd()) return refuse("bytes after the object");
  return report;
}

std::string reportLineFor(std::string_view path, bool shown) {
  std::string line = "{\"path\":\"";
  for (char c : path) {
    if (c == '"' || c == '\\' || c == '/') line += '\\';
    line += c;
  }
  return line + "\",\"shown\":" + (shown ? "true" : "false") + "}\n";
}

}  // namespace testsupport

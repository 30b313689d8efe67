#include "lex/json/json_escape.h"

#include "lex/escape/string_escape.h"
#include "lex/text/byte_class_scan.h"
#include "lex/text/utf8.h"

namespace korvan::lex {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

std::string_view json_escape_error_message(JsonEscapeError error) {
  switch (error) {
    case JsonEscapeError::InputEnds:
      return "the input ends inside an escape";
    case JsonEscapeError::BadEscape:
      return "a backslash must be followed by one of `\"`, `\\`, `/`, `b`, `f`, `n`, `r`, `t` or "
             "`u`";
    case JsonEscapeError::BadHexDigits:
      return "`\\u` must be followed by four hexadecimal digits";
    case JsonEscapeError::LoneHighSurrogate:
      return "a high surrogate must be followed by a `\\u` low surrogate";
    case JsonEscapeError::LoneLowSurrogate:
      return "a low surrogate has no high surrogate before it";
  }
  return "";
}

[[nodiscard]] std::expected<uint16_t, JsonEscapeFault> json_parse_hex4(std::string_view bytes) {
  uint16_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (i >= bytes.size()) return std::unexpected(JsonEscapeFault{JsonEscapeError::InputEnds, i});
    int d = hex_digit_value(bytes[i]);
    if (d < 0) return std::unexpected(JsonEscapeFault{JsonEscapeError::BadHexDigits, i});
    value = static_cast<uint16_t>(value * 16 + d);
  }
  return value;
}

[[nodiscard]] std::expected<CowText, JsonEscapeFault> json_unescape(std::string_view content) {
  size_t bs = content.find('\\');
  if (bs == std::string_view::npos) return CowText::borrow(content);
  std::string out;
  out.reserve(content.size());
  size_t copied = 0;
  auto fault = [](JsonEscapeError e, size_t at) { return std::unexpected(JsonEscapeFault{e, at}); };
  while (bs != std::string_view::npos) {
    out.append(content, copied, bs - copied);
    if (bs + 1 >= content.size()) return fault(JsonEscapeError::InputEnds, bs);
    const char c = content[bs + 1];
    size_t next = bs + 2;
    if (std::optional<char> single = decode_single_char_escape(c, kEscapeSolidus)) {
      out.push_back(*single);
    } else if (c == 'u') {
      auto high = json_parse_hex4(content.substr(bs + 2));
      if (!high) return fault(high.error().error, bs + 2 + high.error().offset);
      next = bs + 6;
      char32_t cp = *high;
      if (cp >= 0xDC00 && cp <= 0xDFFF) return fault(JsonEscapeError::LoneLowSurrogate, bs + 2);
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (content.substr(next, 2) != "\\u") {
          return fault(JsonEscapeError::LoneHighSurrogate, next);
        }
        auto low = json_parse_hex4(content.substr(next + 2));
        if (!low) return fault(low.error().error, next + 2 + low.error().offset);
        if (*low < 0xDC00 || *low > 0xDFFF) {
          return fault(JsonEscapeError::LoneHighSurrogate, next);
        }
        cp = 0x10000 + (cp - 0xD800) * 0x400 + (*low - 0xDC00);
        next += 6;
      }
      utf8_append(out, cp);
    } else {
      return fault(JsonEscapeError::BadEscape, bs);
    }
    copied = next;
    bs = content.find('\\', next);
  }
  out.append(content, copied);
  return CowText::own(std::move(out));
}

void json_write_escaped_string(std::string_view content, std::string& out) {
  while (!content.empty()) {
    auto at = json_escape_find_special(content);
    if (!at) {
      out.append(content);
      return;
    }
    out.append(content.substr(0, *at));
    const unsigned char c = static_cast<unsigned char>(content[*at]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        out += "\\u00";
        out.push_back(kHexDigits[c >> 4]);
        out.push_back(kHexDigits[c & 0xF]);
        break;
    }
    content.remove_prefix(*at + 1);
  }
}

}  // namespace korvan::lex

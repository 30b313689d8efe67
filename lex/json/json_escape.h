// JSON string escapes: decoding them in string content (surrogate pairs checked) and writing
// content with escapes.
//
// Decoding returns the content itself when it holds no backslash. Writing escapes only what
// JSON requires: the double quote, the backslash and U+0000-U+001F (as \b \t \n \f \r or \u00xx
// with lower-case hex); the solidus, U+007F and every non-ASCII character are copied as they are.
//
//   auto text = json_unescape("caf\\u00e9");   // owned "café"
//   std::string out; json_write_escaped_string("a\"b\n", out);   // a\"b\n
#ifndef KORVAN_LEX_JSON_JSON_ESCAPE_H_
#define KORVAN_LEX_JSON_JSON_ESCAPE_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "lex/text/cow_text.h"

namespace korvan::lex {

// What is wrong with an escape, in this order.
enum class JsonEscapeError : uint8_t {
  InputEnds = 0,          // "the input ends inside an escape"
  BadEscape = 1,          // a backslash followed by a byte that starts no escape
  BadHexDigits = 2,       // "\u" not followed by four hexadecimal digits
  LoneHighSurrogate = 3,  // a high surrogate not followed by a "\u" low surrogate
  LoneLowSurrogate = 4,   // a low surrogate with no high surrogate before it
};

// The message of an escape error.
std::string_view json_escape_error_message(JsonEscapeError error);

// An escape error and its byte offset, relative to the start of the decoded content.
struct JsonEscapeFault {
  JsonEscapeError error;
  size_t offset;
};

// Four hexadecimal digits (either case) at the start of `bytes` as a 16-bit value. A bad digit
// gives BadHexDigits and its index 0-3; running out of input gives InputEnds and the index where
// it ran out.
[[nodiscard]] std::expected<uint16_t, JsonEscapeFault> json_parse_hex4(std::string_view bytes);

// Decodes the escapes of JSON string content (the bytes between the quotes). Returns the content
// itself (borrowed) when it holds no backslash, else the decoded text.
[[nodiscard]] std::expected<CowText, JsonEscapeFault> json_unescape(std::string_view content);

// Appends `content` with JSON escapes, without surrounding quotes.
void json_write_escaped_string(std::string_view content, std::string& out);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_JSON_JSON_ESCAPE_H_

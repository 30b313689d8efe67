// Quoted form of values taken from the input; see quote.h.
#include "lex/quote.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace korvan::lex {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "lex/internal/quote_table.inc"

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at the start of `s` (non-empty). Returns the character and the
// number of bytes it takes; a malformed sequence gives U+FFFD over its maximal invalid prefix
// (at least one byte), as the Unicode standard recommends for replacement.
std::pair<char32_t, size_t> decode_one(std::string_view s) {
  const auto b0 = static_cast<uint8_t>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  size_t need;
  char32_t c;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kReplacement, 1};
  }
  size_t i = 1;
  for (; i <= need; ++i) {
    if (i >= s.size()) return {kReplacement, i};
    const auto b = static_cast<uint8_t>(s[i]);
    const uint8_t l = i == 1 ? lo : 0x80;
    const uint8_t h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) return {kReplacement, i};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, i};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void append_code_point_escape(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u{";
  int shift = 28;
  while (shift > 0 && ((c >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
  out.push_back('}');
}

// Appends `c` as it stands inside quotation marks of kind `quote` ('"' or '\'').
void append_quoted_body_char(std::string& out, char32_t c, char quote) {
  switch (c) {
    case '\\':
      out += "\\\\";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case 0:
      out += "\\0";
      return;
    default:
      break;
  }
  if (c == static_cast<char32_t>(quote)) {
    out.push_back('\\');
    out.push_back(quote);
  } else if (quote_escapes_as_code_point(c)) {
    append_code_point_escape(out, c);
  } else {
    append_utf8(out, c);
  }
}

bool is_plain_ascii(uint8_t b) { return b >= 0x20 && b < 0x7F && b != '"' && b != '\\'; }

}  // namespace

bool quote_escapes_as_code_point(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return false;
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return true;
  const auto* end = std::end(kQuoteEscapedRanges);
  const auto* it = std::upper_bound(std::begin(kQuoteEscapedRanges), end, c,
                                    [](char32_t v, const CodePointRange& r) { return v < r.first; });
  if (it == std::begin(kQuoteEscapedRanges)) return false;
  --it;
  return c <= it->last;
}

void append_quoted_text(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    // Runs of printable ASCII without quote or backslash are copied in one piece.
    size_t run = i;
    while (run < text.size() && is_plain_ascii(static_cast<uint8_t>(text[run]))) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    auto [c, len] = decode_one(text.substr(i));
    append_quoted_body_char(out, c, '"');
    i += len;
  }
  out.push_back('"');
}

void append_quoted_char(std::string& out, char32_t c) {
  out.push_back('\'');
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    append_code_point_escape(out, c);
  } else {
    append_quoted_body_char(out, c, '\'');
  }
  out.push_back('\'');
}

std::string quote_text(std::string_view text) {
  std::string out;
  append_quoted_text(out, text);
  return out;
}

std::string quote_char(char32_t c) {
  std::string out;
  append_quoted_char(out, c);
  return out;
}

}  // namespace korvan::lex

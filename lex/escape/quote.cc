// Quoted form of values taken from the input; see quote.h.
#include "lex/escape/quote.h"

#include <algorithm>
#include <cstdint>

#include "lex/text/unicode_tables.h"
#include "lex/text/utf8.h"

namespace korvan::lex {
namespace {

#include "lex/escape/internal/quote_table.inc"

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
    utf8_append(out, c);
  }
}

bool is_plain_ascii(uint8_t b) { return b >= 0x20 && b < 0x7F && b != '"' && b != '\\'; }

}  // namespace

bool quote_escapes_as_code_point(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return false;
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return true;
  const auto* end = std::end(kQuoteEscapedRanges);
  const auto* it =
      std::upper_bound(std::begin(kQuoteEscapedRanges), end, c,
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
    const Utf8Decoded d = utf8_decode(text.substr(i));
    append_quoted_body_char(out, d.c, '"');
    i += d.length;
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

#include "lex/text/grammar_terminals.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "lex/text/utf8.h"

namespace korvan::lex {
namespace {

struct Range {
  char32_t lo;
  char32_t hi;
};

// PN_CHARS_BASE from U+00C0 upward, sorted.
constexpr Range kPnCharsBaseRanges[] = {
    {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x02FF}, {0x0370, 0x037D},
    {0x037F, 0x1FFF}, {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF},
    {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF},
};

// What PN_CHARS adds to PN_CHARS_U beyond "-" and the digits, sorted.
constexpr Range kPnCharsExtraRanges[] = {{0x00B7, 0x00B7}, {0x0300, 0x036F}, {0x203F, 0x2040}};

template <size_t N>
bool in_ranges(const Range (&ranges)[N], char32_t c) {
  // The last range whose low bound is at most c.
  const Range* it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                     [](char32_t v, const Range& r) { return v < r.lo; });
  return it != std::begin(ranges) && c <= (it - 1)->hi;
}

constexpr bool base_below_256(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || c >= 0xF8;
}

constexpr std::array<bool, 256> kPnCharsUTable = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = base_below_256(c) || c == '_';
  return t;
}();

constexpr std::array<bool, 256> kPnCharsTable = [] {
  std::array<bool, 256> t = kPnCharsUTable;
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  t['-'] = true;
  t[0xB7] = true;
  return t;
}();

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

enum class LabelWalk { kLabel, kPrefix, kNcName };

// The label grammars differ only in the first character (digits allowed or not) and in whether
// a final "." is allowed.
bool walk_label(std::string_view text, LabelWalk mode) {
  if (text.empty()) return mode == LabelWalk::kPrefix;
  Utf8Decoded first = utf8_decode(text);
  if (!first.valid) return false;
  if (!is_pn_chars_u(first.c) && !(mode != LabelWalk::kNcName && is_ascii_digit(first.c))) {
    return false;
  }
  char32_t last = first.c;
  for (size_t i = first.length; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      if (b != '.' && !kPnCharsTable[b]) return false;
      last = b;
      ++i;
      continue;
    }
    Utf8Decoded d = utf8_decode(text.substr(i));
    if (!d.valid || !is_pn_chars(d.c)) return false;
    last = d.c;
    i += d.length;
  }
  return mode != LabelWalk::kLabel || last != '.';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code point of `digits` hexadecimal digits at text[pos], or -1.
int64_t hex_code_point(std::string_view text, size_t pos, size_t digits) {
  if (text.size() - pos < digits) return -1;
  int64_t value = 0;
  for (size_t k = 0; k < digits; ++k) {
    int h = hex_value(text[pos + k]);
    if (h < 0) return -1;
    value = value * 16 + h;
  }
  return value;
}

}  // namespace

bool is_pn_chars_base(char32_t c) {
  if (c < 256) return c != '_' && kPnCharsUTable[c];
  return in_ranges(kPnCharsBaseRanges, c);
}

bool is_pn_chars_u(char32_t c) {
  if (c < 256) return kPnCharsUTable[c];
  return in_ranges(kPnCharsBaseRanges, c);
}

bool is_pn_chars(char32_t c) {
  if (c < 256) return kPnCharsTable[c];
  return in_ranges(kPnCharsExtraRanges, c) || in_ranges(kPnCharsBaseRanges, c);
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_xml_char(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool is_blank_node_label(std::string_view text) { return walk_label(text, LabelWalk::kLabel); }

bool is_blank_label_prefix(std::string_view text) { return walk_label(text, LabelWalk::kPrefix); }

bool xml_scan_ncname(std::string_view text) { return walk_label(text, LabelWalk::kNcName); }

bool is_xml_label_token(std::string_view text) {
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size();) {
    Utf8Decoded d = utf8_decode(text.substr(i));
    if (!d.valid || is_white_space(d.c) || !is_xml_char(d.c)) return false;
    i += d.length;
  }
  return true;
}

CowText unescape_uchar_sequences(std::string_view text) {
  std::string out;
  bool decoded = false;
  size_t run_start = 0;  // start of the input not yet copied
  for (size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i)) {
    const char kind = i + 1 < text.size() ? text[i + 1] : '\0';
    const size_t digits = kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
    const int64_t cp = digits == 0 ? -1 : hex_code_point(text, i + 2, digits);
    if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      ++i;  // the backslash stands for itself
      continue;
    }
    if (!decoded) {
      decoded = true;
      out.reserve(text.size());
    }
    out.append(text.substr(run_start, i - run_start));
    utf8_append(out, static_cast<char32_t>(cp));
    i += 2 + digits;
    run_start = i;
  }
  if (!decoded) return CowText::borrow(text);
  out.append(text.substr(run_start));
  return CowText::own(std::move(out));
}

}  // namespace korvan::lex

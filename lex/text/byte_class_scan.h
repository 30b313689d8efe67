// Scanners for the byte classes of JSON text: white space between tokens and the bytes that end
// a plain run inside a JSON string.
//
// Each scanner finds, in one call, the first byte of a slice that belongs to (or, for white
// space, falls outside) its class, testing sixteen bytes at a time with vector comparisons and
// the last few bytes with a 256-entry table of the same class. They know nothing of UTF-8, read
// nothing outside the slice and never allocate.
//
//   if (auto at = json_escape_find_special(content)) { ... content[*at] is ", \ or a control ... }
//   size_t next = lex_skip_whitespace_at(text, pos);   // first non-white-space byte at or after
//   pos
#ifndef KORVAN_LEX_TEXT_BYTE_CLASS_SCAN_H_
#define KORVAN_LEX_TEXT_BYTE_CLASS_SCAN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "lex/text/byte_scan_simd.h"

namespace korvan::lex {

// The JSON white-space bytes: space, tab, line feed and carriage return (nothing else: form
// feed, vertical tab, NUL, U+00A0 and U+FEFF are not white space).
inline constexpr bool is_json_whitespace(uint8_t b) {
  return b == 0x20 || b == 0x09 || b == 0x0A || b == 0x0D;
}

// The class of `json_escape_find_special` as a table: 0x00-0x1F, '"' and '\'.
extern const std::array<bool, 256> kJsonEscapeSpecial;

// The first byte that is not JSON white space. (Inline: the JSON reader calls these once per
// token.)
inline std::optional<size_t> lex_find_non_whitespace(std::string_view bytes) {
  const size_t at = simd::find_first<false>(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
      [](auto v) {
        // Tab and line feed are the range 0x09-0x0A.
        return simd::vnot(simd::vor(simd::vor(simd::eq(v, 0x20), simd::eq(v, 0x0D)),
                                    simd::in_range(v, 0x09, 0x0A)));
      },
      [](uint8_t b) { return !is_json_whitespace(b); });
  if (at == bytes.size()) return std::nullopt;
  return at;
}

// The first byte that is 0x00-0x1F, a double quote or a backslash.
inline std::optional<size_t> json_escape_find_special(std::string_view bytes) {
  const size_t at = simd::find_first<false>(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
      [](auto v) {
        return simd::vor(simd::le(v, 0x1F), simd::vor(simd::eq(v, '"'), simd::eq(v, '\\')));
      },
      [](uint8_t b) { return kJsonEscapeSpecial[b]; });
  if (at == bytes.size()) return std::nullopt;
  return at;
}

// The position of the first non-white-space byte at or after `start`, or the length of `input`
// when only white space follows. A start beyond the length is a broken invariant.
size_t lex_skip_whitespace_at(std::string_view input, size_t start);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_TEXT_BYTE_CLASS_SCAN_H_

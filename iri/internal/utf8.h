// Strict UTF-8 decoding of one character, for the character checks of the iri component.
#ifndef KORVAN_IRI_INTERNAL_UTF8_H_
#define KORVAN_IRI_INTERNAL_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvan::iri::internal {

struct Decoded {
  char32_t c;   // the character, or U+FFFD when the bytes are not well-formed UTF-8
  size_t len;   // bytes taken (at least 1)
  bool valid;
};

// Decodes the character at s[i] (i < s.size()). Overlong forms, surrogates, values above
// U+10FFFF and truncated sequences are not well-formed.
inline Decoded decode_utf8(std::string_view s, size_t i) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  size_t need;
  char32_t c;
  uint8_t lo = 0x80, hi = 0xBF;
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
    return {0xFFFD, 1, false};
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return {0xFFFD, k, false};
    const auto b = static_cast<uint8_t>(s[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {0xFFFD, k, false};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, need + 1, true};
}

}  // namespace korvan::iri::internal

#endif  // KORVAN_IRI_INTERNAL_UTF8_H_

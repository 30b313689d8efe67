// UTF-8 decoding and encoding; see utf8.h.
#include "lex/text/utf8.h"

#include <cstdint>

#include "lex/text/byte_scan_simd.h"

namespace korvan::lex {
namespace {

bool is_continuation(char b) { return (static_cast<uint8_t>(b) & 0xC0) == 0x80; }

}  // namespace

Utf8Decoded utf8_decode(std::string_view s) {
  const auto b0 = static_cast<uint8_t>(s[0]);
  if (b0 < 0x80) return {b0, 1, true};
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
    return {0xFFFD, 1, false};
  }
  size_t i = 1;
  for (; i <= need; ++i) {
    if (i >= s.size()) return {0xFFFD, i, false};
    const auto b = static_cast<uint8_t>(s[i]);
    const uint8_t l = i == 1 ? lo : 0x80;
    const uint8_t h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) return {0xFFFD, i, false};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, i, true};
}

size_t utf8_length(char32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

void utf8_append(std::string& out, char32_t c) {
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

bool utf8_is_valid(std::string_view s) { return utf8_valid_prefix(s) == s.size(); }

size_t utf8_valid_prefix(std::string_view s) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    i += simd::find_first<true>(
        bytes + i, n - i, [](auto v) { return simd::ge(v, 0x80); },
        [](uint8_t b) { return b >= 0x80; });
    while (i < n && bytes[i] >= 0x80) {
      const Utf8Decoded d = utf8_decode(s.substr(i));
      if (!d.valid) return i;
      i += d.length;
    }
  }
  return n;
}

size_t utf8_char_start(std::string_view s, size_t pos) {
  for (int k = 0; k < 3 && pos > 0 && pos < s.size() && is_continuation(s[pos]); ++k) --pos;
  return pos;
}

size_t utf8_next_char_start(std::string_view s, size_t pos) {
  while (pos < s.size() && is_continuation(s[pos])) ++pos;
  return pos;
}

}  // namespace korvan::lex

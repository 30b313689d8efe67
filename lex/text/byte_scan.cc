#include "lex/text/byte_scan.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "lex/text/byte_scan_simd.h"

namespace korvan::lex {
namespace {

using simd::bits;
using simd::eq;
using simd::find_first;
using simd::ge;
using simd::in_range;
using simd::le;
using simd::load16;
using simd::masked_eq;
using simd::vand;
using simd::vnot;
using simd::vor;

using ByteTable = std::array<bool, 256>;

constexpr ByteTable table_of(std::string_view members, int below = 0, int from = 256) {
  ByteTable t{};
  for (int b = 0; b < below; ++b) t[b] = true;
  for (int b = from; b < 256; ++b) t[b] = true;
  for (char c : members) t[static_cast<uint8_t>(c)] = true;
  return t;
}

constexpr ByteTable kXmlSpecial = table_of("\"&<>\xEF", 0x20);
constexpr ByteTable kPathEscape = table_of("\"#%<>?[\\]^`{|}", 0x21, 0x7F);
constexpr ByteTable kComponentEscape = table_of("\"#%<>?[\\]^`{|}/:@", 0x21, 0x7F);
constexpr ByteTable kNonUnreserved = [] {
  ByteTable t{};
  for (int b = 0; b < 256; ++b) {
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                            (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~';
    t[b] = !unreserved;
  }
  return t;
}();

inline auto xml_special_vec(auto v) {
  // (b & 0xFB) == 0x22 is '"' or '&'; (b & 0xFD) == 0x3C is '<' or '>'.
  return vor(vor(le(v, 0x1F), masked_eq(v, 0xFB, 0x22)),
             vor(masked_eq(v, 0xFD, 0x3C), eq(v, 0xEF)));
}

inline auto path_escape_vec(auto v) {
  // (b & 0xFE) == 0x22 is '"' or '#'; '[' '\' ']' '^' and '{' '|' '}' are ranges.
  auto controls_and_high = vor(le(v, 0x20), ge(v, 0x7F));
  auto punct = vor(vor(masked_eq(v, 0xFE, 0x22), eq(v, '%')),
                   vor(masked_eq(v, 0xFD, '<'), eq(v, '?')));
  auto brackets = vor(vor(in_range(v, '[', '^'), eq(v, '`')), in_range(v, '{', '}'));
  return vor(controls_and_high, vor(punct, brackets));
}

inline auto component_escape_vec(auto v) {
  return vor(path_escape_vec(v), vor(eq(v, '/'), vor(eq(v, ':'), eq(v, '@'))));
}

inline auto non_unreserved_vec(auto v) {
  auto letters = vor(in_range(v, 'A', 'Z'), in_range(v, 'a', 'z'));
  auto others = vor(vor(in_range(v, '0', '9'), in_range(v, '-', '.')), vor(eq(v, '_'), eq(v, '~')));
  return vnot(vor(letters, others));
}

std::optional<size_t> answer(size_t index, size_t size) {
  if (index == size) return std::nullopt;
  return index;
}

const uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The pair searches: position p matches when in_first(byte p) and in_second(byte p + d).
template <class VecFirst, class VecSecond, class ByteFirst, class ByteSecond>
std::optional<size_t> find_pair(std::string_view bytes, size_t d, VecFirst vec_first,
                                VecSecond vec_second, ByteFirst byte_first,
                                ByteSecond byte_second) {
  const size_t n = bytes.size();
  if (d >= n) return std::nullopt;
  const uint8_t* p = bytes_of(bytes);
  const size_t end = n - d;  // candidate positions are [0, end)
  size_t i = 0;
#if defined(KORVAN_LEX_SSE2)
  auto test = [&](size_t at) {
    return vand(vec_first(load16(p + at)), vec_second(load16(p + at + d)));
  };
  for (; i + 64 <= end; i += 64) {
    if (bits(vor(vor(test(i), test(i + 16)), vor(test(i + 32), test(i + 48)))) != 0) break;
  }
  for (; i + 16 <= end; i += 16) {
    unsigned m = bits(test(i));
    if (m != 0) return i + static_cast<size_t>(__builtin_ctz(m));
  }
#else
  (void)vec_first;
  (void)vec_second;
#endif
  for (; i < end; ++i) {
    if (byte_first(p[i]) && byte_second(p[i + d])) return i;
  }
  return std::nullopt;
}

bool in_byte_range(uint8_t b, uint8_t lo, uint8_t hi) {
  return static_cast<uint8_t>(b - lo) <= static_cast<uint8_t>(hi - lo);
}

}  // namespace

std::optional<size_t> scan_find_byte(std::string_view bytes, uint8_t b) {
  return answer(find_first<true>(
                    bytes_of(bytes), bytes.size(), [b](auto v) { return eq(v, b); },
                    [b](uint8_t x) { return x == b; }),
                bytes.size());
}

std::optional<size_t> scan_find_byte_pair(std::string_view bytes, uint8_t b1, uint8_t b2) {
  return answer(find_first<true>(
                    bytes_of(bytes), bytes.size(),
                    [=](auto v) { return vor(eq(v, b1), eq(v, b2)); },
                    [=](uint8_t x) { return x == b1 || x == b2; }),
                bytes.size());
}

std::optional<size_t> scan_find_any_byte(std::string_view bytes, std::span<const uint8_t> needles) {
  if (needles.empty()) return std::nullopt;
  return answer(find_first<true>(
                    bytes_of(bytes), bytes.size(),
                    [needles](auto v) {
                      auto m = eq(v, needles[0]);
                      for (size_t k = 1; k < needles.size(); ++k) m = vor(m, eq(v, needles[k]));
                      return m;
                    },
                    [needles](uint8_t x) {
                      for (uint8_t b : needles) {
                        if (x == b) return true;
                      }
                      return false;
                    }),
                bytes.size());
}

std::optional<size_t> scan_find_pair_at_distance(std::string_view bytes,
                                                 std::array<uint8_t, 2> first,
                                                 std::array<uint8_t, 2> second, size_t distance) {
  return find_pair(
      bytes, distance, [=](auto v) { return vor(eq(v, first[0]), eq(v, first[1])); },
      [=](auto v) { return vor(eq(v, second[0]), eq(v, second[1])); },
      [=](uint8_t x) { return x == first[0] || x == first[1]; },
      [=](uint8_t x) { return x == second[0] || x == second[1]; });
}

std::optional<size_t> scan_find_range_pair_at_distance(std::string_view bytes,
                                                       std::array<uint8_t, 4> first,
                                                       std::array<uint8_t, 4> second,
                                                       size_t distance) {
  auto vec_in = [](std::array<uint8_t, 4> r) {
    return [r](auto v) { return vor(in_range(v, r[0], r[1]), in_range(v, r[2], r[3])); };
  };
  auto byte_in = [](std::array<uint8_t, 4> r) {
    return [r](uint8_t x) { return in_byte_range(x, r[0], r[1]) || in_byte_range(x, r[2], r[3]); };
  };
  return find_pair(bytes, distance, vec_in(first), vec_in(second), byte_in(first),
                   byte_in(second));
}

std::optional<size_t> scan_xml_special(std::string_view bytes) {
  return answer(find_first<false>(
                    bytes_of(bytes), bytes.size(), [](auto v) { return xml_special_vec(v); },
                    [](uint8_t b) { return kXmlSpecial[b]; }),
                bytes.size());
}

std::optional<size_t> scan_path_escape(std::string_view bytes) {
  return answer(find_first<false>(
                    bytes_of(bytes), bytes.size(), [](auto v) { return path_escape_vec(v); },
                    [](uint8_t b) { return kPathEscape[b]; }),
                bytes.size());
}

std::optional<size_t> scan_component_escape(std::string_view bytes) {
  return answer(find_first<false>(
                    bytes_of(bytes), bytes.size(), [](auto v) { return component_escape_vec(v); },
                    [](uint8_t b) { return kComponentEscape[b]; }),
                bytes.size());
}

std::optional<size_t> scan_non_unreserved(std::string_view bytes) {
  return answer(find_first<false>(
                    bytes_of(bytes), bytes.size(), [](auto v) { return non_unreserved_vec(v); },
                    [](uint8_t b) { return kNonUnreserved[b]; }),
                bytes.size());
}

}  // namespace korvan::lex

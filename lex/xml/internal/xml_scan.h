// The byte-class scans of the XML reader: each finds the first byte of a slice that needs a
// closer look, sixteen bytes at a time, and finishes the tail with a 256-entry table of the same
// class.
//
//   kCharDataStops: the C0 controls other than tab and line feed (carriage return included),
//                   "&", "<", "]" and 0xEF (the lead byte of U+F000-U+FFFF);
//   kSpanStops:     0x00-0x08, 0x0B-0x1F and 0xEF;
//   kValueStops:    0x00-0x1F, the two quotes, "&", "<" and 0xEF.
#ifndef KORVAN_LEX_XML_INTERNAL_XML_SCAN_H_
#define KORVAN_LEX_XML_INTERNAL_XML_SCAN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvan::lex::xml_internal {

struct ScanClass {
  // Every control byte (0x00-0x1F) stops, except tab and line feed when `pass_tab_lf`.
  bool pass_tab_lf;
  // Up to four more bytes that stop (unused entries repeat the first).
  std::array<uint8_t, 4> bytes;
  std::array<bool, 256> table;
};

constexpr ScanClass make_scan_class(bool pass_tab_lf, std::array<uint8_t, 4> bytes) {
  ScanClass c{pass_tab_lf, bytes, {}};
  for (int b = 0; b < 0x20; ++b) c.table[b] = !(pass_tab_lf && (b == 0x09 || b == 0x0A));
  for (uint8_t b : bytes) c.table[b] = true;
  return c;
}

inline constexpr ScanClass kCharDataStops = make_scan_class(true, {'&', '<', ']', 0xEF});
inline constexpr ScanClass kSpanStops = make_scan_class(true, {0xEF, 0xEF, 0xEF, 0xEF});
inline constexpr ScanClass kValueStops = make_scan_class(false, {'"', '\'', '&', '<'});

// The value scan also stops at 0xEF; it has five extra bytes, so it checks 0xEF in its table
// loop and with one more vector compare.
inline size_t scan_stop(std::string_view text, size_t from, const ScanClass& c,
                        bool also_ef = false) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i ctl_max = _mm_set1_epi8(0x1F);
  const __m128i tab = _mm_set1_epi8(0x09);
  const __m128i lf = _mm_set1_epi8(0x0A);
  const __m128i b0 = _mm_set1_epi8(static_cast<char>(c.bytes[0]));
  const __m128i b1 = _mm_set1_epi8(static_cast<char>(c.bytes[1]));
  const __m128i b2 = _mm_set1_epi8(static_cast<char>(c.bytes[2]));
  const __m128i b3 = _mm_set1_epi8(static_cast<char>(c.bytes[3]));
  const __m128i ef = _mm_set1_epi8(static_cast<char>(0xEF));
  while (i + 16 <= n) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i ctl = _mm_cmpeq_epi8(_mm_max_epu8(x, ctl_max), ctl_max);
    if (c.pass_tab_lf) {
      ctl = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, lf)), ctl);
    }
    __m128i hit = _mm_or_si128(ctl, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, b0),
                                                              _mm_cmpeq_epi8(x, b1)),
                                                 _mm_or_si128(_mm_cmpeq_epi8(x, b2),
                                                              _mm_cmpeq_epi8(x, b3))));
    if (also_ef) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, ef));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  for (; i < n; ++i) {
    if (c.table[p[i]] || (also_ef && p[i] == 0xEF)) return i;
  }
  return n;
}

}  // namespace korvan::lex::xml_internal

#endif  // KORVAN_LEX_XML_INTERNAL_XML_SCAN_H_

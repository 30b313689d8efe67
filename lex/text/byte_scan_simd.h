// Building blocks of vectorised byte searches (lex's own scanners and the SPARQL tokenizer).
//
// `find_first` walks a byte range for the first byte of a set, testing 64 or 16 bytes at a time
// with the baseline SSE2 instructions of x86-64 and the remaining bytes one by one. The caller
// gives the set twice: as a vector test (a 16-byte compare mask, 0xFF where a byte belongs to
// the set) and as a byte test for the tail; both must describe exactly the same set. Without
// SSE2 the byte test alone runs over the whole range, so the answers are the same everywhere.
#ifndef KORVAN_LEX_TEXT_BYTE_SCAN_SIMD_H_
#define KORVAN_LEX_TEXT_BYTE_SCAN_SIMD_H_

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && !defined(KORVAN_LEX_NO_SIMD)
#include <emmintrin.h>
#define KORVAN_LEX_SSE2 1
#endif

namespace korvan::lex::simd {

#if defined(KORVAN_LEX_SSE2)

using Vec = __m128i;

inline Vec load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const Vec*>(p)); }
inline Vec splat(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
inline Vec vor(Vec a, Vec b) { return _mm_or_si128(a, b); }
inline Vec vand(Vec a, Vec b) { return _mm_and_si128(a, b); }
inline Vec vnot(Vec a) { return _mm_xor_si128(a, _mm_set1_epi8(-1)); }
inline unsigned bits(Vec m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }

// Byte equal to `b`.
inline Vec eq(Vec v, uint8_t b) { return _mm_cmpeq_epi8(v, splat(b)); }
// Byte at most `b`, unsigned.
inline Vec le(Vec v, uint8_t b) { return _mm_cmpeq_epi8(_mm_min_epu8(v, splat(b)), v); }
// Byte at least `b`, unsigned.
inline Vec ge(Vec v, uint8_t b) { return _mm_cmpeq_epi8(_mm_max_epu8(v, splat(b)), v); }
// Byte in the inclusive range lo..hi: the wrapping difference from lo is at most hi - lo.
inline Vec in_range(Vec v, uint8_t lo, uint8_t hi) {
  return le(_mm_sub_epi8(v, splat(lo)), static_cast<uint8_t>(hi - lo));
}
// Byte whose bits under `mask` equal `value`.
inline Vec masked_eq(Vec v, uint8_t mask, uint8_t value) {
  return _mm_cmpeq_epi8(_mm_and_si128(v, splat(mask)), splat(value));
}

#else

// Without SSE2 the vector tests are never run; these stand-ins let them compile.
struct Vec {};
inline Vec load16(const uint8_t*) { return {}; }
inline Vec vor(Vec, Vec) { return {}; }
inline Vec vand(Vec, Vec) { return {}; }
inline Vec vnot(Vec) { return {}; }
inline unsigned bits(Vec) { return 0; }
inline Vec eq(Vec, uint8_t) { return {}; }
inline Vec le(Vec, uint8_t) { return {}; }
inline Vec ge(Vec, uint8_t) { return {}; }
inline Vec in_range(Vec, uint8_t, uint8_t) { return {}; }
inline Vec masked_eq(Vec, uint8_t, uint8_t) { return {}; }

#endif

// Index of the first byte of p[0, n) in the set, or n when there is none. With kBlocks64 the
// vector stage first skips whole 64-byte blocks without a match.
template <bool kBlocks64, class VecTest, class ByteTest>
inline size_t find_first(const uint8_t* p, size_t n, VecTest vec_test, ByteTest byte_test) {
  size_t i = 0;
#if defined(KORVAN_LEX_SSE2)
  if constexpr (kBlocks64) {
    for (; i + 64 <= n; i += 64) {
      Vec m = vor(vor(vec_test(load16(p + i)), vec_test(load16(p + i + 16))),
                  vor(vec_test(load16(p + i + 32)), vec_test(load16(p + i + 48))));
      if (bits(m) != 0) break;  // the 16-byte stage finds the position inside this block
    }
  }
  for (; i + 16 <= n; i += 16) {
    unsigned m = bits(vec_test(load16(p + i)));
    if (m != 0) return i + static_cast<size_t>(__builtin_ctz(m));
  }
#else
  (void)vec_test;
#endif
  for (; i < n; ++i) {
    if (byte_test(p[i])) return i;
  }
  return n;
}

}  // namespace korvan::lex::simd

#endif  // KORVAN_LEX_TEXT_BYTE_SCAN_SIMD_H_

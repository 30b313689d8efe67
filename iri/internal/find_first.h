// Delimiter searches of the IRI parser: the first byte equal to one of up to four given bytes,
// sixteen bytes at a time.
#ifndef KORVAN_IRI_INTERNAL_FIND_FIRST_H_
#define KORVAN_IRI_INTERNAL_FIND_FIRST_H_

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvan::iri::internal {

// The index of the first byte in s[from, to) equal to a, b, c or d, or `to` when none is. Repeat
// a byte to search for fewer than four.
inline size_t find_first_of4(std::string_view s, size_t from, size_t to, char a, char b, char c,
                             char d) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c),
                vd = _mm_set1_epi8(d);
  for (; i + 16 <= to; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                                   _mm_or_si128(_mm_cmpeq_epi8(x, vc), _mm_cmpeq_epi8(x, vd)));
    const int mask = _mm_movemask_epi8(m);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < to; ++i) {
    const char x = s[i];
    if (x == a || x == b || x == c || x == d) return i;
  }
  return to;
}

}  // namespace korvan::iri::internal

#endif  // KORVAN_IRI_INTERNAL_FIND_FIRST_H_

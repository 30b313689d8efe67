// 128-bit helpers private to the XSD layer: powers of ten, decimal digits of magnitudes, and
// correctly rounded conversion of 128-bit integers to float and double.
#ifndef KORVAN_XSD_INTERNAL_INT128_H_
#define KORVAN_XSD_INTERNAL_INT128_H_

#include <cmath>
#include <cstdint>

#include "xsd/value.h"

namespace korvan::xsd::internal {

// 10^n as an unsigned 128-bit value, n = 0..38.
inline constexpr UInt128 pow10_u128(int n) {
  UInt128 r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

struct Pow10Table {
  UInt128 values[39];
  constexpr Pow10Table() : values() {
    UInt128 r = 1;
    for (int i = 0; i < 39; ++i) {
      values[i] = r;
      r *= 10;
    }
  }
};
inline constexpr Pow10Table kPow10{};

// 10^n for n = 0..38 (10^38 < 2^127, so every entry fits a signed 128-bit value).
inline Int128 pow10_i128(int n) { return static_cast<Int128>(kPow10.values[n]); }

inline UInt128 magnitude(Int128 v) {
  return v < 0 ? static_cast<UInt128>(0) - static_cast<UInt128>(v) : static_cast<UInt128>(v);
}

inline int sign_of(Int128 v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Writes the decimal digits of `v` backwards ending at `end`; returns the first digit's position.
// 40 bytes always suffice.
inline char* write_digits_backwards(UInt128 v, char* end) {
  do {
    *--end = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  return end;
}

inline int bit_width_u128(UInt128 v) {
  uint64_t hi = static_cast<uint64_t>(v >> 64);
  if (hi != 0) return 128 - __builtin_clzll(hi);
  uint64_t lo = static_cast<uint64_t>(v);
  return lo == 0 ? 0 : 64 - __builtin_clzll(lo);
}

// Nearest float/double to an unsigned 128-bit integer, ties to even: the top 64 bits with a
// sticky bit for everything below are converted once (64 bits leave room for the round and sticky
// bits of both formats), then scaled by the power of two that was cut off.
template <typename F>
inline F u128_to_float(UInt128 v) {
  int width = bit_width_u128(v);
  if (width <= 64) return static_cast<F>(static_cast<uint64_t>(v));
  int shift = width - 64;
  uint64_t top = static_cast<uint64_t>(v >> shift);
  if ((v & ((static_cast<UInt128>(1) << shift) - 1)) != 0) top |= 1;
  return std::ldexp(static_cast<F>(top), shift);
}

template <typename F>
inline F i128_to_float(Int128 v) {
  F m = u128_to_float<F>(magnitude(v));
  return v < 0 ? -m : m;
}

}  // namespace korvan::xsd::internal

#endif  // KORVAN_XSD_INTERNAL_INT128_H_

#include "xsd/decimal_convert.h"

#include <charconv>
#include <system_error>

#include "xsd/internal/int128.h"

namespace korvan::xsd {

namespace {

constexpr float kPow10F32[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr double kPow10F64[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Reads "<mantissa>e-<scale>" with the standard library's correctly rounded reader of the target
// type. The text fits a stack buffer, so nothing is allocated.
template <typename F>
F read_scientific(Int128 mantissa, uint8_t scale) {
  char buf[64];
  char* end = buf + sizeof(buf);
  char* p = end;
  int s = scale;
  do {
    *--p = static_cast<char>('0' + s % 10);
    s /= 10;
  } while (s != 0);
  *--p = '-';
  *--p = 'e';
  p = internal::write_digits_backwards(internal::magnitude(mantissa), p);
  F value = 0;
  auto [ptr, ec] = std::from_chars(p, end, value);
  // The magnitude is below 2^127 and at least 10^-255, so neither overflow nor a total underflow
  // can occur for the scales that reach here; a failed read gives zero.
  if (ec != std::errc() || ptr != end) value = 0;
  return mantissa < 0 ? -value : value;
}

template <typename F>
F decimal_to_float(Int128 mantissa, uint8_t scale, int fast_bits, int fast_max_scale,
                   const F* pow10) {
  if (mantissa == 0) return F(0);
  if (scale == 0) return internal::i128_to_float<F>(mantissa);
  UInt128 n = internal::magnitude(mantissa);
  if (n < (static_cast<UInt128>(1) << fast_bits) && scale <= fast_max_scale) {
    // Both operands are exact, so the one division rounds once.
    F m = static_cast<F>(static_cast<int64_t>(n));
    F q = m / pow10[scale];
    return mantissa < 0 ? -q : q;
  }
  return read_scientific<F>(mantissa, scale);
}

}  // namespace

float xsd_decimal_to_f32(Int128 mantissa, uint8_t scale) {
  return decimal_to_float<float>(mantissa, scale, 24, 10, kPow10F32);
}

double xsd_decimal_to_f64(Int128 mantissa, uint8_t scale) {
  return decimal_to_float<double>(mantissa, scale, 53, 22, kPow10F64);
}

Int128 xsd_decimal_trunc(Int128 mantissa, uint8_t scale) {
  if (scale == 0) return mantissa;
  return mantissa / internal::pow10_i128(scale);
}

}  // namespace korvan::xsd

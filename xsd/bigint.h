// `XsdBigInt`: an arbitrary-precision signed integer in base 10^9, for exact sums that must not
// overflow (numeric aggregates) and for the exact comparison of decimals with doubles.
//
//   XsdBigInt sum = xsd_bigint_from_i128(kInt128Max);
//   xsd_bigint_add(sum, xsd_bigint_from_i128(1));
//   xsd_bigint_to_text(sum);  // "170141183460469231731687303715884105728"
//
// Limbs are below 10^9, least significant first; no most-significant limb is zero, and zero has
// no limbs and is never negative. Decimal text is a direct print of the limbs; only the
// conversions to float and double change base.
#ifndef KORVAN_XSD_BIGINT_H_
#define KORVAN_XSD_BIGINT_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "xsd/value.h"

namespace korvan::xsd {

inline constexpr uint32_t kXsdBigIntBase = 1000000000;

struct XsdBigInt {
  std::vector<uint32_t> limbs;
  bool negative = false;

  friend bool operator==(const XsdBigInt&, const XsdBigInt&) = default;
};

XsdBigInt xsd_bigint_from_i128(Int128 value);
XsdBigInt xsd_bigint_from_u128(UInt128 magnitude, bool negative = false);

// self += other (signed).
void xsd_bigint_add(XsdBigInt& self, const XsdBigInt& other);

// A magnitude times a small factor (at most 2^29), trimmed.
std::vector<uint32_t> xsd_bigint_mul_small(std::span<const uint32_t> limbs, uint32_t factor);

// value × 2^n and value × 10^n, keeping the sign.
XsdBigInt xsd_bigint_mul_pow2(const XsdBigInt& value, uint32_t n);
XsdBigInt xsd_bigint_mul_pow10(const XsdBigInt& value, uint32_t n);

// The signed order of two values: −1, 0 or +1.
int xsd_bigint_cmp(const XsdBigInt& a, const XsdBigInt& b);

std::string xsd_bigint_to_text(const XsdBigInt& value);

// The nearest float or double (ties to even); magnitudes beyond the format give infinity.
float xsd_bigint_to_f32(const XsdBigInt& value);
double xsd_bigint_to_f64(const XsdBigInt& value);

}  // namespace korvan::xsd

#endif  // KORVAN_XSD_BIGINT_H_

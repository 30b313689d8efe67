// Conversion of exact decimals (mantissa × 10^−scale) to float and double, correctly rounded
// (nearest, ties to even), and the integer part of a decimal.
//
//   float f = xsd_decimal_to_f32(1, 1);    // the float nearest to 0.1
//   double d = xsd_decimal_to_f64(1, 1);   // the double nearest to 0.1
//   Int128 whole = xsd_decimal_trunc(-15, 1);  // -1
//
// A float is always produced straight from the decimal, never by way of a double, so no value is
// rounded twice.
#ifndef KORVAN_XSD_DECIMAL_CONVERT_H_
#define KORVAN_XSD_DECIMAL_CONVERT_H_

#include <cstdint>

#include "xsd/value.h"

namespace korvan::xsd {

float xsd_decimal_to_f32(Int128 mantissa, uint8_t scale);
double xsd_decimal_to_f64(Int128 mantissa, uint8_t scale);

// mantissa / 10^scale truncated toward zero; scale at most 38.
Int128 xsd_decimal_trunc(Int128 mantissa, uint8_t scale);

inline float xsd_decimal_to_f32(XsdDecimal d) { return xsd_decimal_to_f32(d.mantissa, d.scale); }
inline double xsd_decimal_to_f64(XsdDecimal d) { return xsd_decimal_to_f64(d.mantissa, d.scale); }

}  // namespace korvan::xsd

#endif  // KORVAN_XSD_DECIMAL_CONVERT_H_

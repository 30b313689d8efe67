// Comparison of XSD values by their value spaces.
//
//   xsd_value_partial_cmp(a, b)  // the comparison of SPARQL operators and value tests
//   xsd_value_order_cmp(a, b)    // the ordering of solutions: exact between decimals and floats
//
// Both answer less, equal, greater or incomparable. Incomparable arises from different kinds of
// value, a NaN, Gregorian or binary values of different datatypes, a timezoned and an untimezoned
// instant within 14 hours of each other, and durations whose months and seconds disagree.
// Nothing here fails; only the exact decimal-against-double fallback allocates.
#ifndef KORVAN_XSD_COMPARE_H_
#define KORVAN_XSD_COMPARE_H_

#include <cstdint>

#include "xsd/value.h"

namespace korvan::xsd {

enum class XsdOrdering : int8_t { Less = -1, Equal = 0, Greater = 1, Incomparable = 2 };

// The one-byte form: −1, 0, +1, or 254 for incomparable.
inline int xsd_ordering_code(XsdOrdering o) {
  return o == XsdOrdering::Incomparable ? 254 : static_cast<int>(o);
}

XsdOrdering xsd_value_partial_cmp(const XsdValue& left, const XsdValue& right);
XsdOrdering xsd_value_order_cmp(const XsdValue& left, const XsdValue& right);

// A point in time as local whole seconds, a fraction below one second and an optional offset.
struct XsdInstant {
  Int128 whole = 0;
  XsdDecimal fraction;
  XsdTimezone timezone;
};

// The instant of a dateTime, date, time or Gregorian value (Gregorian fields that are absent
// count as year 2000, month 1, day 1); nullopt for any other value.
std::optional<XsdInstant> xsd_value_instant(const XsdValue& v);

// Instants with both or neither timezone compare directly (in UTC or locally); a timezoned and an
// untimezoned instant compare only when they lie more than 14 hours apart.
XsdOrdering xsd_instant_cmp(const XsdInstant& a, const XsdInstant& b);

// The exact order of mantissa × 10^−scale against a binary64 value.
XsdOrdering xsd_decimal_double_cmp(Int128 mantissa, uint8_t scale, double x);

}  // namespace korvan::xsd

#endif  // KORVAN_XSD_COMPARE_H_

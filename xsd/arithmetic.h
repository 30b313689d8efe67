// The general arithmetic entry points on XSD values, numbers and temporal values alike: instants
// plus durations, differences of instants, duration sums, scaling and division. Numbers go to
// numeric.h; Gregorian values to gregorian_arith.h.
//
//   xsd_value_add(dateTime 2021-01-31T10:00:00, P1M)    // 2021-02-28T10:00:00
//   xsd_value_subtract(date 2020-03-01, date 2020-02-01)  // dayTimeDuration P29D
//   xsd_value_multiply(PT1H, integer 2)                 // PT2H
//   xsd_value_divide(P1Y, P1M)                          // decimal 12
//
// An instant's timezone is never changed. Failures are XsdError values; operands are untouched.
#ifndef KORVAN_XSD_ARITHMETIC_H_
#define KORVAN_XSD_ARITHMETIC_H_

#include "xsd/value.h"

namespace korvan::xsd {

[[nodiscard]] XsdResult<XsdValue> xsd_value_add(const XsdValue& left, const XsdValue& right);
[[nodiscard]] XsdResult<XsdValue> xsd_value_subtract(const XsdValue& left, const XsdValue& right);
[[nodiscard]] XsdResult<XsdValue> xsd_value_multiply(const XsdValue& left, const XsdValue& right);
[[nodiscard]] XsdResult<XsdValue> xsd_value_divide(const XsdValue& left, const XsdValue& right);

// The sum of two durations: a yearMonthDuration or dayTimeDuration when both are, else duration.
[[nodiscard]] XsdResult<XsdDuration> duration_add(const XsdDuration& left,
                                                  const XsdDuration& right);

// A duration times the exact number factor_mantissa × 10^−factor_scale.
[[nodiscard]] XsdResult<XsdDuration> duration_scale(const XsdDuration& duration,
                                                    Int128 factor_mantissa, uint8_t factor_scale);

// left − right for two dateTimes, two dates or two times, as a dayTimeDuration; `code` (20, 18
// or 19) names the operands in errors.
[[nodiscard]] XsdResult<XsdDuration> instant_subtract(const XsdValue& left, const XsdValue& right,
                                                      XsdDatatypeCode code);

// value × 10^−scale rounded to whole months, halves toward positive infinity.
[[nodiscard]] XsdResult<int64_t> round_months(Int128 value, uint8_t scale, XsdDatatypeCode code);

}  // namespace korvan::xsd

#endif  // KORVAN_XSD_ARITHMETIC_H_

// Adding a duration to a Gregorian value (gYear, gMonth, gDay, gYearMonth, gMonthDay). These are
// partial dates, so a duration is added only where the answer does not depend on the missing
// fields: the result is the one answer every completion of the value agrees on, or an error that
// says why there is none. The value's datatype and timezone are kept.
//
//   drive_gregorian(gYearMonth 2020-12, P1M)  // 2021-01
//   drive_gregorian(gDay ---31, P1D)          // ---01 (every month with a 31st is followed by a
//   1st) drive_gregorian(gDay ---30, P1D)          // TypeMismatch: depends on the month
#ifndef KORVAN_XSD_GREGORIAN_ARITH_H_
#define KORVAN_XSD_GREGORIAN_ARITH_H_

#include "xsd/value.h"

namespace korvan::xsd {

[[nodiscard]] XsdResult<XsdGregorian> drive_gregorian(const XsdGregorian& value,
                                                      const XsdDuration& duration);

}  // namespace korvan::xsd

#endif  // KORVAN_XSD_GREGORIAN_ARITH_H_

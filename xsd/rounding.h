// Numeric rounding (ABS, CEIL, FLOOR, ROUND) and timezone adjustment (ADJUST) of XSD values.
//
//   xsd_numeric_round(XsdDecimal{-25, 1});  // −2: halves go toward positive infinity
//   xsd_adjust_time(10:00:00-05:00, 36000); // 01:00:00+10:00 (the day change is dropped)
//
// CEIL, FLOOR and ROUND return integers unchanged; decimal results have scale 0. ABS of an integer
// is an xsd:integer whatever the operand's integer datatype, as for the arithmetic operators.
// Timezones arrive as optional seconds; absent means: remove the timezone.
#ifndef KORVAN_XSD_ROUNDING_H_
#define KORVAN_XSD_ROUNDING_H_

#include <cstdint>
#include <optional>

#include "xsd/value.h"

namespace korvan::xsd {

[[nodiscard]] XsdResult<XsdValue> xsd_numeric_abs(const XsdValue& value);
[[nodiscard]] XsdResult<XsdValue> xsd_numeric_ceil(const XsdValue& value);
[[nodiscard]] XsdResult<XsdValue> xsd_numeric_floor(const XsdValue& value);
[[nodiscard]] XsdResult<XsdValue> xsd_numeric_round(const XsdValue& value);

// Checks a timezone argument for a value of `code` (18, 19 or 20): the new offset in minutes, or
// nullopt to remove the timezone.
[[nodiscard]] XsdResult<std::optional<int32_t>> xsd_timezone_argument(
    XsdDatatypeCode code, std::optional<int64_t> seconds);

[[nodiscard]] XsdResult<XsdDate> xsd_adjust_date(const XsdDate& value,
                                                 std::optional<int64_t> timezone_seconds);
[[nodiscard]] XsdResult<XsdTime> xsd_adjust_time(const XsdTime& value,
                                                 std::optional<int64_t> timezone_seconds);
[[nodiscard]] XsdResult<XsdDateTime> xsd_adjust_datetime(const XsdDateTime& value,
                                                         std::optional<int64_t> timezone_seconds);

}  // namespace korvan::xsd

#endif  // KORVAN_XSD_ROUNDING_H_

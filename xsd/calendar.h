// Calendar point arithmetic: `CalendarPoint`, the working form of a date and a time of day on the
// proleptic Gregorian calendar with astronomical years, the civil day-number rule, and the two
// moves that date, dateTime and time arithmetic, ADJUST and the Gregorian driver share.
//
//   CalendarPoint p{{0, 0}, 2021, 1, 31, 10, 0};
//   auto q = calendar_point_add_duration(p, 1, {0, 0}, XsdDatatypeCode::DateTime);
//   // 2021-02-28T10:00:00: months first, the day clamped to the new month's length
//
// Failures are OutOfRange errors with the caller's datatype code and an empty lexical.
#ifndef KORVAN_XSD_CALENDAR_H_
#define KORVAN_XSD_CALENDAR_H_

#include <cstdint>

#include "xsd/value.h"

namespace korvan::xsd {

struct CalendarPoint {
  XsdDecimal seconds;  // seconds within the minute
  int64_t year = 0;
  uint8_t month = 1;
  uint8_t day = 1;
  uint8_t hour = 0;  // 0..24 on input, 0..23 after a seconds step
  uint8_t minute = 0;
};

// Days from 1970-01-01 to year-month-day (negative before), exact for every 64-bit year.
Int128 xsd_days_from_civil(Int128 year, unsigned month, unsigned day);

struct XsdCivilDate {
  Int128 year;
  uint8_t month;
  uint8_t day;
};
// The inverse of `xsd_days_from_civil`.
XsdCivilDate xsd_civil_from_days(Int128 days);

// Moves by months (day clamped to the new month), then by seconds. "year overflow" when the
// month step leaves the 64-bit year range or reaches −2^63.
[[nodiscard]] XsdResult<CalendarPoint> calendar_point_add_duration(const CalendarPoint& point,
                                                                   int64_t months,
                                                                   XsdDecimal seconds,
                                                                   XsdDatatypeCode code);

// Moves by a signed number of seconds with carries through days, months and years; the result
// has hour 0..23 and the larger of the two seconds scales. "datetime arithmetic overflow" when a
// 128-bit step overflows, "date overflow" when the year leaves the 64-bit range or is −2^63.
[[nodiscard]] XsdResult<CalendarPoint> calendar_point_add_seconds(const CalendarPoint& point,
                                                                  XsdDecimal shift,
                                                                  XsdDatatypeCode code);

// Floor division and the matching non-negative remainder.
inline Int128 xsd_floor_div(Int128 a, Int128 b) {
  Int128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
inline Int128 xsd_floor_mod(Int128 a, Int128 b) { return a - xsd_floor_div(a, b) * b; }

}  // namespace korvan::xsd

#endif  // KORVAN_XSD_CALENDAR_H_

#include "xsd/calendar.h"

#include "xsd/internal/int128.h"
#include "xsd/temporal_lexical.h"

namespace korvan::xsd {

namespace {

bool fits_year(Int128 year) { return year > INT64_MIN && year <= INT64_MAX; }

}  // namespace

Int128 xsd_days_from_civil(Int128 year, unsigned month, unsigned day) {
  Int128 y = month <= 2 ? year - 1 : year;
  Int128 era = xsd_floor_div(y, 400);
  Int128 yoe = y - era * 400;
  unsigned mp = month <= 2 ? month + 9 : month - 3;
  Int128 doy = (153 * mp + 2) / 5 + day - 1;
  Int128 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

XsdCivilDate xsd_civil_from_days(Int128 days) {
  Int128 z = days + 719468;
  Int128 era = xsd_floor_div(z, 146097);
  Int128 doe = z - era * 146097;
  Int128 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  Int128 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  Int128 mp = (5 * doy + 2) / 153;
  unsigned d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  unsigned m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  Int128 y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return XsdCivilDate{y, static_cast<uint8_t>(m), static_cast<uint8_t>(d)};
}

[[nodiscard]] XsdResult<CalendarPoint> calendar_point_add_duration(const CalendarPoint& point,
                                                                   int64_t months,
                                                                   XsdDecimal seconds,
                                                                   XsdDatatypeCode code) {
  CalendarPoint p = point;
  if (months != 0) {
    Int128 total = static_cast<Int128>(p.year) * 12 + (p.month - 1) + months;
    Int128 year = xsd_floor_div(total, 12);
    if (!fits_year(year)) {
      return std::unexpected(XsdError::out_of_range(code, "", "year overflow"));
    }
    p.year = static_cast<int64_t>(year);
    p.month = static_cast<uint8_t>(xsd_floor_mod(total, 12) + 1);
    uint8_t last = xsd_days_in_month(p.year, p.month);
    if (p.day > last) p.day = last;
  }
  if (seconds.mantissa != 0) return calendar_point_add_seconds(p, seconds, code);
  return p;
}

[[nodiscard]] XsdResult<CalendarPoint> calendar_point_add_seconds(const CalendarPoint& point,
                                                                  XsdDecimal shift,
                                                                  XsdDatatypeCode code) {
  auto overflow = [code] {
    return std::unexpected(XsdError::out_of_range(code, "", "datetime arithmetic overflow"));
  };
  int s = point.seconds.scale > shift.scale ? point.seconds.scale : shift.scale;
  Int128 unit = internal::pow10_i128(s);
  Int128 point_seconds;
  Int128 shift_seconds;
  if (__builtin_mul_overflow(point.seconds.mantissa, internal::pow10_i128(s - point.seconds.scale),
                             &point_seconds) ||
      __builtin_mul_overflow(shift.mantissa, internal::pow10_i128(s - shift.scale),
                             &shift_seconds)) {
    return overflow();
  }
  // Time of day in units of 10^-s seconds; at most 86400 · 10^18, far inside 128 bits.
  Int128 tod = (static_cast<Int128>(point.hour) * 3600 + point.minute * 60) * unit + point_seconds;
  Int128 sum;
  if (__builtin_add_overflow(tod, shift_seconds, &sum)) return overflow();
  Int128 day_units = 86400 * unit;
  Int128 days = xsd_floor_div(sum, day_units);
  Int128 rest = sum - days * day_units;
  Int128 second_of_day = rest / unit;
  CalendarPoint p;
  p.hour = static_cast<uint8_t>(second_of_day / 3600);
  p.minute = static_cast<uint8_t>((second_of_day % 3600) / 60);
  p.seconds = XsdDecimal{rest % (60 * unit), static_cast<uint8_t>(s)};
  Int128 day_number;
  if (__builtin_add_overflow(xsd_days_from_civil(point.year, point.month, point.day), days,
                             &day_number)) {
    return overflow();
  }
  // Day numbers beyond about ±3.4·10^21 lie outside every 64-bit year; stop before the inverse
  // rule could overflow its own intermediates.
  constexpr Int128 kDayLimit = static_cast<Int128>(1) << 100;
  if (day_number > kDayLimit || day_number < -kDayLimit) {
    return std::unexpected(XsdError::out_of_range(code, "", "date overflow"));
  }
  XsdCivilDate civil = xsd_civil_from_days(day_number);
  if (!fits_year(civil.year)) {
    return std::unexpected(XsdError::out_of_range(code, "", "date overflow"));
  }
  p.year = static_cast<int64_t>(civil.year);
  p.month = civil.month;
  p.day = civil.day;
  return p;
}

}  // namespace korvan::xsd

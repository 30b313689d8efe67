#include "xsd/gregorian_arith.h"

#include "base/internal_failure.h"
#include "base/try.h"
#include "xsd/calendar.h"
#include "xsd/internal/int128.h"
#include "xsd/temporal_lexical.h"

namespace korvan::xsd {

namespace {

// The duration's seconds as a whole number of days.
[[nodiscard]] XsdResult<int64_t> whole_days(const XsdDuration& d, XsdDatatypeCode code) {
  if (d.seconds.mantissa == 0) return 0;
  Int128 day_units = 86400 * internal::pow10_i128(d.seconds.scale);
  if (d.seconds.mantissa % day_units != 0) {
    return std::unexpected(XsdError::type_mismatch(
        "no Gregorian type has a time-of-day field: a duration's seconds component must be an "
        "exact whole number of days"));
  }
  Int128 days = d.seconds.mantissa / day_units;
  if (days < INT64_MIN || days > INT64_MAX) {
    return std::unexpected(XsdError::out_of_range(code, "", "gregorian day-count overflow"));
  }
  return static_cast<int64_t>(days);
}

// From year-month-day: add months (day clamped to the new month), then days.
XsdCivilDate shift(int64_t year, unsigned month, unsigned day, int64_t months, int64_t days) {
  Int128 total = static_cast<Int128>(year) * 12 + (month - 1) + months;
  int64_t y = static_cast<int64_t>(xsd_floor_div(total, 12));
  unsigned m = static_cast<unsigned>(xsd_floor_mod(total, 12) + 1);
  unsigned last = xsd_days_in_month(y, static_cast<uint8_t>(m));
  if (day > last) day = last;
  return xsd_civil_from_days(xsd_days_from_civil(y, m, day) + days);
}

[[nodiscard]] XsdResult<XsdGregorian> shift_day(const XsdGregorian& value,
                                                const XsdDuration& duration) {
  const auto days = KORVAN_TRY(whole_days(duration, value.datatype));
  if (duration.months == 0 && days == 0) return value;
  // 400 Gregorian years (4800 months, 146097 days) repeat exactly.
  int64_t months = static_cast<int64_t>(xsd_floor_mod(duration.months, 4800));
  int64_t n = static_cast<int64_t>(xsd_floor_mod(days, 146097));
  unsigned day = *value.day;
  std::optional<uint8_t> result;
  for (int64_t year = 2000; year < 2400; ++year) {
    for (unsigned month = 1; month <= 12; ++month) {
      if (day > xsd_days_in_month(year, static_cast<uint8_t>(month))) continue;
      XsdCivilDate c = shift(year, month, day, months, n);
      if (!result) {
        result = c.day;
      } else if (*result != c.day) {
        return std::unexpected(
            XsdError::type_mismatch("gDay: the shifted day depends on which month it starts in"));
      }
    }
  }
  if (!result) {
    base::throw_internal_failure(
        "every valid gDay day has at least one (year, month) anchor in a full 400-year Gregorian "
        "period");
  }
  XsdGregorian out = value;
  out.day = *result;
  return out;
}

[[nodiscard]] XsdResult<XsdGregorian> shift_month_day(const XsdGregorian& value,
                                                      const XsdDuration& duration) {
  const auto days = KORVAN_TRY(whole_days(duration, value.datatype));
  if (duration.months == 0 && days == 0) return value;
  int64_t months = static_cast<int64_t>(xsd_floor_mod(duration.months, 4800));
  int64_t n = static_cast<int64_t>(xsd_floor_mod(days, 146097));
  unsigned month = *value.month;
  unsigned day = *value.day;
  std::optional<XsdCivilDate> result;
  for (int64_t year = 2000; year < 2400; ++year) {
    if (day > xsd_days_in_month(year, static_cast<uint8_t>(month))) continue;
    XsdCivilDate c = shift(year, month, day, months, n);
    if (!result) {
      result = c;
    } else if (result->month != c.month || result->day != c.day) {
      return std::unexpected(XsdError::type_mismatch(
          "gMonthDay: the shifted (month, day) depends on which year it starts in"));
    }
  }
  if (!result) {
    base::throw_internal_failure(
        "every valid gMonthDay (month, day) source has at least one anchor in a full 400-year "
        "Gregorian period");
  }
  XsdGregorian out = value;
  out.month = result->month;
  out.day = result->day;
  return out;
}

}  // namespace

[[nodiscard]] XsdResult<XsdGregorian> drive_gregorian(const XsdGregorian& value,
                                                      const XsdDuration& duration) {
  if (value.datatype == XsdDatatypeCode::GDay) return shift_day(value, duration);
  if (value.datatype == XsdDatatypeCode::GMonthDay) return shift_month_day(value, duration);

  XsdGregorian out = value;
  if (duration.months != 0) {
    switch (value.datatype) {
      case XsdDatatypeCode::GYearMonth: {
        Int128 total = static_cast<Int128>(*value.year) * 12 + (*value.month - 1) + duration.months;
        Int128 year = xsd_floor_div(total, 12);
        if (year <= INT64_MIN || year > INT64_MAX) {
          return std::unexpected(XsdError::out_of_range(value.datatype, "", "year overflow"));
        }
        out.year = static_cast<int64_t>(year);
        out.month = static_cast<uint8_t>(xsd_floor_mod(total, 12) + 1);
        break;
      }
      case XsdDatatypeCode::GYear: {
        if (duration.months % 12 != 0) {
          return std::unexpected(XsdError::type_mismatch(
              "gYear has no month field: a duration's months component must be a whole number "
              "of years"));
        }
        int64_t year;
        if (__builtin_add_overflow(*value.year, duration.months / 12, &year) || year == INT64_MIN) {
          return std::unexpected(
              XsdError::out_of_range(value.datatype, "", "gYear arithmetic overflow"));
        }
        out.year = year;
        break;
      }
      default: {  // gMonth turns around a year it does not have.
        int64_t add = static_cast<int64_t>(xsd_floor_mod(duration.months, 12));
        out.month = static_cast<uint8_t>((*value.month - 1 + add) % 12 + 1);
        break;
      }
    }
  }
  if (duration.seconds.mantissa != 0) {
    KORVAN_TRY(whole_days(duration, value.datatype));
    return std::unexpected(XsdError::type_mismatch(
        "this Gregorian sort has no day field to receive a duration's seconds component"));
  }
  return out;
}

}  // namespace korvan::xsd

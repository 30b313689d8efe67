#include "xsd/rounding.h"

#include <cmath>
#include <string>

#include "base/try.h"
#include "lex/text/text_format.h"
#include "xsd/calendar.h"
#include "xsd/canonical.h"
#include "xsd/internal/int128.h"

namespace korvan::xsd {

namespace {

enum class Mode { Ceil, Floor, Round };

template <typename F>
F round_floating(Mode mode, F x) {
  switch (mode) {
    case Mode::Ceil:
      return std::ceil(x);
    case Mode::Floor:
      return std::floor(x);
    case Mode::Round:
      if (std::isnan(x) || std::isinf(x) || x == 0) return x;
      // Halves go toward positive infinity: −2.5 gives −2, 2.5 gives 3.
      if (x < 0 && x == std::floor(x) + F(0.5)) return std::ceil(x);
      return std::round(x);
  }
  return x;
}

[[nodiscard]] XsdResult<XsdValue> round_value(Mode mode, const XsdValue& value) {
  switch (xsd_value_tag(value)) {
    case XsdValueTag::Integer:
      return value;
    case XsdValueTag::Float:
      return XsdFloat{round_floating(mode, std::get<XsdFloat>(value).value)};
    case XsdValueTag::Double:
      return XsdDouble{round_floating(mode, std::get<XsdDouble>(value).value)};
    case XsdValueTag::Decimal: {
      const XsdDecimal& d = std::get<XsdDecimal>(value);
      if (d.scale == 0) return d;
      Int128 p = internal::pow10_i128(d.scale);
      Int128 q = d.mantissa / p;
      Int128 r = d.mantissa - q * p;
      int step = 0;
      std::string_view reason;
      switch (mode) {
        case Mode::Ceil:
          step = r > 0 ? 1 : 0;
          reason = "ceiling overflow";
          break;
        case Mode::Floor:
          step = r < 0 ? -1 : 0;
          reason = "floor overflow";
          break;
        case Mode::Round: {
          Int128 half = 5 * internal::pow10_i128(d.scale - 1);
          step = r >= half ? 1 : r < -half ? -1 : 0;
          reason = "round overflow";
          break;
        }
      }
      Int128 result;
      if (__builtin_add_overflow(q, static_cast<Int128>(step), &result)) {
        return std::unexpected(XsdError::out_of_range(XsdDatatypeCode::Decimal,
                                                      xsd_decimal_canonical_lexical(d), reason));
      }
      return XsdDecimal{result, 0};
    }
    default:
      return std::unexpected(
          XsdError::type_mismatch(mode == Mode::Ceil    ? "ceiling applied to non-numeric value"
                                  : mode == Mode::Floor ? "floor applied to non-numeric value"
                                                        : "round applied to non-numeric value"));
  }
}

// Moves a point's local fields from offset `old_tz` to offset `new_tz`.
[[nodiscard]] XsdResult<CalendarPoint> shift_point(const CalendarPoint& p, int32_t old_tz,
                                                   int32_t new_tz, XsdDatatypeCode code) {
  Int128 shift = (static_cast<Int128>(new_tz) - old_tz) * 60;
  return calendar_point_add_seconds(p, XsdDecimal{shift, 0}, code);
}

}  // namespace

[[nodiscard]] XsdResult<XsdValue> xsd_numeric_abs(const XsdValue& value) {
  switch (xsd_value_tag(value)) {
    case XsdValueTag::Integer: {
      const XsdInteger& i = std::get<XsdInteger>(value);
      if (i.value == kInt128Min) {
        return std::unexpected(
            XsdError::out_of_range(i.datatype, xsd_integer_canonical_lexical(i.value),
                                   "abs overflow (i128::MIN has no positive counterpart)"));
      }
      // The absolute value may leave the operand's derived range (−5 as negativeInteger gives
      // 5), so the result is an xsd:integer.
      return XsdInteger{i.value < 0 ? -i.value : i.value, XsdDatatypeCode::Integer};
    }
    case XsdValueTag::Decimal: {
      const XsdDecimal& d = std::get<XsdDecimal>(value);
      if (d.mantissa == kInt128Min) {
        return std::unexpected(XsdError::out_of_range(XsdDatatypeCode::Decimal,
                                                      xsd_decimal_canonical_lexical(d),
                                                      "abs overflow (mantissa is i128::MIN)"));
      }
      return XsdDecimal{d.mantissa < 0 ? -d.mantissa : d.mantissa, d.scale};
    }
    case XsdValueTag::Float:
      return XsdFloat{std::fabs(std::get<XsdFloat>(value).value)};
    case XsdValueTag::Double:
      return XsdDouble{std::fabs(std::get<XsdDouble>(value).value)};
    default:
      return std::unexpected(XsdError::type_mismatch("abs applied to non-numeric value"));
  }
}

[[nodiscard]] XsdResult<XsdValue> xsd_numeric_ceil(const XsdValue& value) {
  return round_value(Mode::Ceil, value);
}
[[nodiscard]] XsdResult<XsdValue> xsd_numeric_floor(const XsdValue& value) {
  return round_value(Mode::Floor, value);
}
[[nodiscard]] XsdResult<XsdValue> xsd_numeric_round(const XsdValue& value) {
  return round_value(Mode::Round, value);
}

[[nodiscard]] XsdResult<std::optional<int32_t>> xsd_timezone_argument(
    XsdDatatypeCode code, std::optional<int64_t> seconds) {
  if (!seconds) return std::optional<int32_t>();
  if (*seconds % 60 != 0) {
    return std::unexpected(XsdError::invalid_lexical(code, lex::decimal_string(*seconds),
                                                     "timezone must be a whole number of minutes"));
  }
  int64_t minutes = *seconds / 60;
  if (minutes > 840 || minutes < -840) {
    return std::unexpected(
        XsdError::invalid_lexical(code, lex::decimal_string(*seconds), "timezone exceeds ±14:00"));
  }
  return std::optional<int32_t>(static_cast<int32_t>(minutes));
}

[[nodiscard]] XsdResult<XsdDate> xsd_adjust_date(const XsdDate& value,
                                                 std::optional<int64_t> timezone_seconds) {
  const auto tz = KORVAN_TRY(xsd_timezone_argument(XsdDatatypeCode::Date, timezone_seconds));
  XsdDate out = value;
  out.timezone = tz;
  if (!tz || !value.timezone) return out;
  CalendarPoint p{{0, 0}, value.year, value.month, value.day, 0, 0};
  const auto moved = KORVAN_TRY(shift_point(p, *value.timezone, *tz, XsdDatatypeCode::Date));
  out.year = moved.year;
  out.month = moved.month;
  out.day = moved.day;
  return out;
}

[[nodiscard]] XsdResult<XsdTime> xsd_adjust_time(const XsdTime& value,
                                                 std::optional<int64_t> timezone_seconds) {
  const auto tz = KORVAN_TRY(xsd_timezone_argument(XsdDatatypeCode::Time, timezone_seconds));
  XsdTime out = value;
  out.timezone = tz;
  if (!tz || !value.timezone) return out;
  // On a reference day; the day change is dropped, so the time wraps around midnight.
  CalendarPoint p{value.seconds, 1972, 12, 31, value.hour, value.minute};
  const auto moved = KORVAN_TRY(shift_point(p, *value.timezone, *tz, XsdDatatypeCode::Time));
  out.hour = moved.hour;
  out.minute = moved.minute;
  out.seconds = moved.seconds;
  return out;
}

[[nodiscard]] XsdResult<XsdDateTime> xsd_adjust_datetime(const XsdDateTime& value,
                                                         std::optional<int64_t> timezone_seconds) {
  const auto tz = KORVAN_TRY(xsd_timezone_argument(XsdDatatypeCode::DateTime, timezone_seconds));
  XsdDateTime out = value;
  out.timezone = tz;
  if (!tz || !value.timezone) return out;
  CalendarPoint p{value.seconds, value.year, value.month, value.day, value.hour, value.minute};
  const auto moved = KORVAN_TRY(shift_point(p, *value.timezone, *tz, XsdDatatypeCode::DateTime));
  return XsdDateTime{moved.year,   moved.month,   moved.day, moved.hour,
                     moved.minute, moved.seconds, tz};
}

}  // namespace korvan::xsd

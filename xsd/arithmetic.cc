#include "xsd/arithmetic.h"

#include "base/try.h"
#include "xsd/calendar.h"
#include "xsd/gregorian_arith.h"
#include "xsd/internal/int128.h"
#include "xsd/numeric.h"

namespace korvan::xsd {

namespace {

using T = XsdValueTag;

bool has_no_arithmetic(T tag) { return tag == T::Boolean || tag == T::String || tag == T::Binary; }
bool is_instant_or_gregorian(T tag) {
  return tag == T::DateTime || tag == T::Date || tag == T::Time || tag == T::Gregorian;
}
bool is_exact_number(T tag) { return tag == T::Integer || tag == T::Decimal; }

XsdDecimal exact_decimal(const XsdValue& v) {
  if (const auto* i = std::get_if<XsdInteger>(&v)) return XsdDecimal{i->value, 0};
  return std::get<XsdDecimal>(v);
}

// Multiplies a 128-bit mantissa of scale s by m × 10^−c, reducing the scale to 18 by truncation.
std::optional<XsdDecimal> scale_decimal(XsdDecimal value, Int128 m, uint8_t c) {
  Int128 product;
  if (__builtin_mul_overflow(value.mantissa, m, &product)) return std::nullopt;
  int scale = value.scale + c;
  if (scale > kXsdMaxScale) {
    product /= internal::pow10_i128(scale - kXsdMaxScale);
    scale = kXsdMaxScale;
  }
  return XsdDecimal{product, static_cast<uint8_t>(scale)};
}

[[nodiscard]] XsdResult<XsdValue> add_duration_to(const XsdValue& instant, const XsdDuration& d) {
  switch (xsd_value_tag(instant)) {
    case T::DateTime: {
      const XsdDateTime& v = std::get<XsdDateTime>(instant);
      CalendarPoint p{v.seconds, v.year, v.month, v.day, v.hour, v.minute};
      const auto r = KORVAN_TRY(
          calendar_point_add_duration(p, d.months, d.seconds, XsdDatatypeCode::DateTime));
      return XsdDateTime{r.year, r.month, r.day, r.hour, r.minute, r.seconds, v.timezone};
    }
    case T::Date: {
      const XsdDate& v = std::get<XsdDate>(instant);
      CalendarPoint p{{0, 0}, v.year, v.month, v.day, 0, 0};
      const auto r =
          KORVAN_TRY(calendar_point_add_duration(p, d.months, d.seconds, XsdDatatypeCode::Date));
      return XsdDate{r.year, r.month, r.day, v.timezone};
    }
    case T::Time: {
      const XsdTime& v = std::get<XsdTime>(instant);
      if (d.months != 0) {
        return std::unexpected(XsdError::type_mismatch(
            "this temporal sort has no months field to receive a duration's months component"));
      }
      if (d.seconds.mantissa == 0) return v;
      CalendarPoint p{v.seconds, 2000, 1, 1, v.hour, v.minute};
      const auto r = KORVAN_TRY(calendar_point_add_seconds(p, d.seconds, XsdDatatypeCode::Time));
      return XsdTime{r.hour, r.minute, r.seconds, v.timezone};
    }
    case T::Gregorian: {
      return KORVAN_TRY(drive_gregorian(std::get<XsdGregorian>(instant), d));
    }
    case T::Duration: {
      return KORVAN_TRY(duration_add(std::get<XsdDuration>(instant), d));
    }
    default:
      return std::unexpected(XsdError::type_mismatch("add: unsupported temporal operand pair"));
  }
}

// Whole seconds × 10^scale plus the seconds, all in 128 bits.
struct InstantParts {
  Int128 day_number;
  unsigned hour;
  unsigned minute;
  XsdDecimal seconds;
  XsdTimezone timezone;
};

InstantParts instant_parts(const XsdValue& v) {
  switch (xsd_value_tag(v)) {
    case T::DateTime: {
      const XsdDateTime& t = std::get<XsdDateTime>(v);
      return {xsd_days_from_civil(t.year, t.month, t.day), t.hour, t.minute, t.seconds, t.timezone};
    }
    case T::Date: {
      const XsdDate& d = std::get<XsdDate>(v);
      return {xsd_days_from_civil(d.year, d.month, d.day), 0, 0, {0, 0}, d.timezone};
    }
    default: {
      const XsdTime& t = std::get<XsdTime>(v);
      return {0, t.hour, t.minute, t.seconds, t.timezone};
    }
  }
}

std::optional<Int128> instant_total(const InstantParts& p, int scale) {
  Int128 whole = p.day_number * 86400 + p.hour * 3600 + p.minute * 60;
  if (p.timezone) whole -= static_cast<Int128>(*p.timezone) * 60;
  Int128 total;
  Int128 seconds;
  if (__builtin_mul_overflow(whole, internal::pow10_i128(scale), &total) ||
      __builtin_mul_overflow(p.seconds.mantissa, internal::pow10_i128(scale - p.seconds.scale),
                             &seconds) ||
      __builtin_add_overflow(total, seconds, &total)) {
    return std::nullopt;
  }
  return total;
}

[[nodiscard]] XsdResult<XsdValue> divide_duration_by_number(const XsdDuration& d,
                                                            XsdDecimal divisor) {
  if (divisor.mantissa == 0) return std::unexpected(XsdError::division_by_zero(d.datatype));
  int64_t months = 0;
  XsdDecimal seconds{0, 0};
  if (d.datatype != XsdDatatypeCode::YearMonthDuration) {
    seconds = KORVAN_TRY(decimal_quotient(d.seconds, divisor));
  }
  if (d.datatype != XsdDatatypeCode::DayTimeDuration) {
    const auto q = KORVAN_TRY(decimal_quotient(XsdDecimal{d.months, 0}, divisor));
    months = KORVAN_TRY(round_months(q.mantissa, q.scale, d.datatype));
  }
  return KORVAN_TRY(xsd_make_duration(months, seconds, d.datatype));
}

[[nodiscard]] XsdResult<XsdValue> divide_durations(const XsdDuration& a, const XsdDuration& b) {
  if (b.months == 0 && b.seconds.mantissa == 0) {
    return std::unexpected(XsdError::division_by_zero(a.datatype));
  }
  if (a.months == 0 && a.seconds.mantissa == 0) return XsdDecimal{0, 0};
  bool a_months_only = a.seconds.mantissa == 0;
  bool b_months_only = b.seconds.mantissa == 0;
  bool a_seconds_only = a.months == 0;
  bool b_seconds_only = b.months == 0;
  if (a_months_only && b_months_only) {
    // |months| < 2^63, so months × 10^18 stays below 2^123.
    Int128 scaled = static_cast<Int128>(a.months) * internal::pow10_i128(kXsdMaxScale);
    return XsdDecimal{scaled / b.months, kXsdMaxScale};
  }
  if (a_seconds_only && b_seconds_only) {
    return KORVAN_TRY(decimal_quotient(a.seconds, b.seconds));
  }
  return std::unexpected(XsdError::indeterminate("incommensurable duration operands"));
}

}  // namespace

[[nodiscard]] XsdResult<int64_t> round_months(Int128 value, uint8_t scale, XsdDatatypeCode code) {
  Int128 result = value;
  if (scale != 0) {
    Int128 p = internal::pow10_i128(scale);
    Int128 q = value / p;
    Int128 r = value - q * p;
    Int128 half = 5 * internal::pow10_i128(scale - 1);
    result = r >= half ? q + 1 : r < -half ? q - 1 : q;
  }
  if (result < INT64_MIN || result > INT64_MAX) {
    return std::unexpected(XsdError::out_of_range(code, "", "duration months overflow"));
  }
  return static_cast<int64_t>(result);
}

[[nodiscard]] XsdResult<XsdDuration> duration_add(const XsdDuration& left,
                                                  const XsdDuration& right) {
  XsdDatatypeCode code = XsdDatatypeCode::Duration;
  if (left.datatype == right.datatype && left.datatype != XsdDatatypeCode::Duration) {
    code = left.datatype;
  }
  int64_t months;
  if (__builtin_add_overflow(left.months, right.months, &months)) {
    return std::unexpected(XsdError::out_of_range(code, "", "duration addition overflow (months)"));
  }
  auto seconds = xsd_decimal_checked_add(left.seconds, right.seconds);
  if (!seconds) {
    return std::unexpected(XsdError::out_of_range(code, "", "decimal addition overflow"));
  }
  return xsd_make_duration(months, *seconds, code);
}

[[nodiscard]] XsdResult<XsdDuration> duration_scale(const XsdDuration& duration,
                                                    Int128 factor_mantissa, uint8_t factor_scale) {
  XsdDatatypeCode code = duration.datatype;
  int64_t months = 0;
  XsdDecimal seconds{0, 0};
  if (code != XsdDatatypeCode::YearMonthDuration) {
    auto s = scale_decimal(duration.seconds, factor_mantissa, factor_scale);
    if (!s) {
      return std::unexpected(XsdError::out_of_range(
          code, "",
          code == XsdDatatypeCode::DayTimeDuration ? "dayTimeDuration multiplication overflow"
                                                   : "duration multiplication overflow (seconds)"));
    }
    seconds = *s;
  }
  if (code != XsdDatatypeCode::DayTimeDuration) {
    Int128 product;
    if (__builtin_mul_overflow(static_cast<Int128>(duration.months), factor_mantissa, &product)) {
      return std::unexpected(
          XsdError::out_of_range(code, "",
                                 code == XsdDatatypeCode::YearMonthDuration
                                     ? "yearMonthDuration multiplication overflow"
                                     : "duration multiplication overflow (months)"));
    }
    months = KORVAN_TRY(round_months(product, factor_scale, code));
  }
  return xsd_make_duration(months, seconds, code);
}

[[nodiscard]] XsdResult<XsdDuration> instant_subtract(const XsdValue& left, const XsdValue& right,
                                                      XsdDatatypeCode code) {
  InstantParts a = instant_parts(left);
  InstantParts b = instant_parts(right);
  if (a.timezone.has_value() != b.timezone.has_value()) {
    return std::unexpected(XsdError::indeterminate(
        "subtract: indeterminate timezone mix (one operand has a timezone, the other does not)"));
  }
  int scale = a.seconds.scale > b.seconds.scale ? a.seconds.scale : b.seconds.scale;
  std::optional<Int128> ta = instant_total(a, scale);
  std::optional<Int128> tb = instant_total(b, scale);
  Int128 difference;
  if (!ta || !tb || __builtin_sub_overflow(*ta, *tb, &difference)) {
    return std::unexpected(XsdError::out_of_range(code, "", "instant subtraction overflow"));
  }
  return XsdDuration{0, XsdDecimal{difference, static_cast<uint8_t>(scale)},
                     XsdDatatypeCode::DayTimeDuration};
}

[[nodiscard]] XsdResult<XsdValue> xsd_value_add(const XsdValue& left, const XsdValue& right) {
  T lt = xsd_value_tag(left);
  T rt = xsd_value_tag(right);
  if (xsd_value_is_numeric(left)) return numeric_add(left, right);
  if (has_no_arithmetic(lt)) {
    return std::unexpected(XsdError::type_mismatch("add: operand has no XSD arithmetic value"));
  }
  if (rt == T::Duration) return add_duration_to(left, std::get<XsdDuration>(right));
  if (lt == T::Duration && (is_instant_or_gregorian(rt))) {
    return add_duration_to(right, std::get<XsdDuration>(left));
  }
  return std::unexpected(XsdError::type_mismatch("add: unsupported temporal operand pair"));
}

[[nodiscard]] XsdResult<XsdValue> xsd_value_subtract(const XsdValue& left, const XsdValue& right) {
  T lt = xsd_value_tag(left);
  T rt = xsd_value_tag(right);
  if (xsd_value_is_numeric(left)) return numeric_sub(left, right);
  if (has_no_arithmetic(lt)) {
    return std::unexpected(XsdError::type_mismatch("sub: operand has no XSD arithmetic value"));
  }
  if (lt == rt && (lt == T::DateTime || lt == T::Date || lt == T::Time)) {
    XsdDatatypeCode code = lt == T::DateTime ? XsdDatatypeCode::DateTime
                           : lt == T::Date   ? XsdDatatypeCode::Date
                                             : XsdDatatypeCode::Time;
    return KORVAN_TRY(instant_subtract(left, right, code));
  }
  if (rt == T::Duration) {
    const auto negated = KORVAN_TRY(xsd_value_negate(right));
    return add_duration_to(left, std::get<XsdDuration>(negated));
  }
  return std::unexpected(XsdError::type_mismatch("sub: unsupported temporal operand pair"));
}

[[nodiscard]] XsdResult<XsdValue> xsd_value_multiply(const XsdValue& left, const XsdValue& right) {
  T lt = xsd_value_tag(left);
  T rt = xsd_value_tag(right);
  constexpr std::string_view kInexact =
      "duration scale factor must be xsd:integer or xsd:decimal (exact)";
  if (has_no_arithmetic(lt)) {
    return std::unexpected(
        XsdError::type_mismatch("multiply: operand has no XSD arithmetic value"));
  }
  if (is_instant_or_gregorian(lt)) {
    return std::unexpected(
        XsdError::type_mismatch("multiply: instant/Gregorian operands have no product"));
  }
  const XsdDuration* duration = nullptr;
  const XsdValue* factor = nullptr;
  if (lt == T::Duration) {
    duration = &std::get<XsdDuration>(left);
    factor = &right;
  } else if (rt == T::Duration) {
    duration = &std::get<XsdDuration>(right);
    factor = &left;
  }
  if (duration == nullptr) return numeric_mul(left, right);
  if (!is_exact_number(xsd_value_tag(*factor))) {
    return std::unexpected(XsdError::type_mismatch(kInexact));
  }
  XsdDecimal f = exact_decimal(*factor);
  return KORVAN_TRY(duration_scale(*duration, f.mantissa, f.scale));
}

[[nodiscard]] XsdResult<XsdValue> xsd_value_divide(const XsdValue& left, const XsdValue& right) {
  T lt = xsd_value_tag(left);
  T rt = xsd_value_tag(right);
  if (xsd_value_is_numeric(left)) return numeric_div(left, right);
  if (has_no_arithmetic(lt)) {
    return std::unexpected(XsdError::type_mismatch("divide: operand has no XSD arithmetic value"));
  }
  if (is_instant_or_gregorian(lt)) {
    return std::unexpected(
        XsdError::type_mismatch("divide: instant/Gregorian operands have no quotient"));
  }
  const XsdDuration& d = std::get<XsdDuration>(left);
  if (is_exact_number(rt)) return divide_duration_by_number(d, exact_decimal(right));
  if (rt == T::Duration) return divide_durations(d, std::get<XsdDuration>(right));
  return std::unexpected(XsdError::type_mismatch(
      "divide: duration divisor must be xsd:integer, xsd:decimal, or another duration"));
}

}  // namespace korvan::xsd

#include "xsd/compare.h"

#include <cmath>
#include <string_view>

#include "xsd/bigint.h"
#include "xsd/calendar.h"
#include "xsd/internal/int128.h"
#include "xsd/numeric.h"

namespace korvan::xsd {

namespace {

template <typename T>
XsdOrdering three_way(const T& a, const T& b) {
  return a < b ? XsdOrdering::Less : b < a ? XsdOrdering::Greater : XsdOrdering::Equal;
}

XsdOrdering from_int(int c) {
  return c < 0 ? XsdOrdering::Less : c > 0 ? XsdOrdering::Greater : XsdOrdering::Equal;
}

template <typename F>
XsdOrdering floating_cmp(F a, F b) {
  if (std::isnan(a) || std::isnan(b)) return XsdOrdering::Incomparable;
  return three_way(a, b);
}

XsdOrdering reverse(XsdOrdering o) {
  if (o == XsdOrdering::Less) return XsdOrdering::Greater;
  if (o == XsdOrdering::Greater) return XsdOrdering::Less;
  return o;
}

XsdDecimal exact_decimal(const XsdValue& v) {
  if (const auto* i = std::get_if<XsdInteger>(&v)) return XsdDecimal{i->value, 0};
  return std::get<XsdDecimal>(v);
}

bool is_exact(const XsdValue& v) { return v.index() <= 1; }

XsdOrdering numeric_partial_cmp(const XsdValue& a, const XsdValue& b) {
  if (a.index() == 0 && b.index() == 0) {
    return three_way(std::get<XsdInteger>(a).value, std::get<XsdInteger>(b).value);
  }
  if (is_exact(a) && is_exact(b))
    return from_int(xsd_decimal_cmp(exact_decimal(a), exact_decimal(b)));
  if (a.index() == 3 || b.index() == 3) {
    return floating_cmp(xsd_numeric_to_f64(a), xsd_numeric_to_f64(b));
  }
  return floating_cmp(xsd_numeric_to_f32(a), xsd_numeric_to_f32(b));
}

// (whole, fraction) pairs: whole seconds first, fractions when those are equal.
XsdOrdering seconds_cmp(Int128 a_whole, XsdDecimal a_fraction, Int128 b_whole,
                        XsdDecimal b_fraction) {
  if (a_whole != b_whole) return three_way(a_whole, b_whole);
  return from_int(xsd_decimal_cmp(a_fraction, b_fraction));
}

Int128 utc_whole(const XsdInstant& i) {
  return i.timezone ? i.whole - static_cast<Int128>(*i.timezone) * 60 : i.whole;
}

XsdInstant make_instant(Int128 day_number, unsigned hour, unsigned minute, XsdDecimal seconds,
                        XsdTimezone tz) {
  Int128 p = internal::pow10_i128(seconds.scale);
  Int128 whole = day_number * 86400 + hour * 3600 + minute * 60 + seconds.mantissa / p;
  return XsdInstant{whole, XsdDecimal{seconds.mantissa % p, seconds.scale}, tz};
}

XsdOrdering duration_cmp(const XsdDuration& a, const XsdDuration& b) {
  XsdOrdering s = from_int(xsd_decimal_cmp(a.seconds, b.seconds));
  if (a.months == b.months) return s;
  XsdOrdering m = three_way(a.months, b.months);
  if (s == XsdOrdering::Equal || s == m) return m;
  return XsdOrdering::Incomparable;
}

XsdOrdering bytes_cmp(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return from_int(c);
}

}  // namespace

std::optional<XsdInstant> xsd_value_instant(const XsdValue& v) {
  switch (xsd_value_tag(v)) {
    case XsdValueTag::DateTime: {
      const XsdDateTime& t = std::get<XsdDateTime>(v);
      return make_instant(xsd_days_from_civil(t.year, t.month, t.day), t.hour, t.minute, t.seconds,
                          t.timezone);
    }
    case XsdValueTag::Date: {
      const XsdDate& d = std::get<XsdDate>(v);
      return make_instant(xsd_days_from_civil(d.year, d.month, d.day), 0, 0, {0, 0}, d.timezone);
    }
    case XsdValueTag::Time: {
      const XsdTime& t = std::get<XsdTime>(v);
      return make_instant(0, t.hour, t.minute, t.seconds, t.timezone);
    }
    case XsdValueTag::Gregorian: {
      const XsdGregorian& g = std::get<XsdGregorian>(v);
      return make_instant(
          xsd_days_from_civil(g.year.value_or(2000), g.month.value_or(1), g.day.value_or(1)), 0, 0,
          {0, 0}, g.timezone);
    }
    default:
      return std::nullopt;
  }
}

XsdOrdering xsd_instant_cmp(const XsdInstant& a, const XsdInstant& b) {
  if (a.timezone.has_value() == b.timezone.has_value()) {
    return seconds_cmp(utc_whole(a), a.fraction, utc_whole(b), b.fraction);
  }
  constexpr Int128 kWindow = 50400;  // 14 hours, the largest offset
  if (a.timezone) {
    Int128 ua = utc_whole(a);
    if (seconds_cmp(ua, a.fraction, b.whole + kWindow, b.fraction) == XsdOrdering::Greater) {
      return XsdOrdering::Greater;
    }
    if (seconds_cmp(ua, a.fraction, b.whole - kWindow, b.fraction) == XsdOrdering::Less) {
      return XsdOrdering::Less;
    }
    return XsdOrdering::Incomparable;
  }
  return reverse(xsd_instant_cmp(b, a));
}

XsdOrdering xsd_decimal_double_cmp(Int128 mantissa, uint8_t scale, double x) {
  if (std::isnan(x)) return XsdOrdering::Incomparable;
  if (std::isinf(x)) return x > 0 ? XsdOrdering::Less : XsdOrdering::Greater;
  int sv = internal::sign_of(mantissa);
  int sx = x > 0 ? 1 : x < 0 ? -1 : 0;
  if (sv != sx) return sv < sx ? XsdOrdering::Less : XsdOrdering::Greater;
  if (sv == 0) return XsdOrdering::Equal;
  // Compare magnitudes |v| against |x|, then reverse for negative values.
  double ax = std::fabs(x);
  XsdOrdering magnitude_order;
  if (ax >= 0x1p128) {
    magnitude_order = XsdOrdering::Less;
  } else if (ax < 0x1p-60) {
    magnitude_order = XsdOrdering::Greater;
  } else {
    // ax = f · 2^e with an integer f below 2^53.
    int exp;
    double fr = std::frexp(ax, &exp);
    uint64_t f = static_cast<uint64_t>(std::ldexp(fr, 53));
    int e = exp - 53;
    UInt128 m = internal::magnitude(mantissa);
    UInt128 p = internal::kPow10.values[scale];
    // |v| = m / 10^scale against f · 2^e:  m · 2^−e  against  f · 10^scale   (e < 0)
    //                                      m         against  f · 2^e · 10^scale  (e >= 0)
    int left_bits = internal::bit_width_u128(m) + (e < 0 ? -e : 0);
    int right_bits = 64 + internal::bit_width_u128(p) + (e > 0 ? e : 0);
    if (left_bits <= 127 && right_bits <= 127) {
      UInt128 lhs = e < 0 ? m << -e : m;
      UInt128 rhs = static_cast<UInt128>(f) * p;
      if (e > 0) rhs <<= e;
      magnitude_order = three_way(lhs, rhs);
    } else {
      XsdBigInt lhs = xsd_bigint_from_u128(m);
      XsdBigInt rhs = xsd_bigint_mul_pow10(xsd_bigint_from_u128(f), scale);
      if (e < 0) {
        lhs = xsd_bigint_mul_pow2(lhs, static_cast<uint32_t>(-e));
      } else {
        rhs = xsd_bigint_mul_pow2(rhs, static_cast<uint32_t>(e));
      }
      magnitude_order = from_int(xsd_bigint_cmp(lhs, rhs));
    }
  }
  return sv < 0 ? reverse(magnitude_order) : magnitude_order;
}

XsdOrdering xsd_value_partial_cmp(const XsdValue& left, const XsdValue& right) {
  if (xsd_value_is_numeric(left) && xsd_value_is_numeric(right)) {
    return numeric_partial_cmp(left, right);
  }
  if (left.index() != right.index()) return XsdOrdering::Incomparable;
  switch (xsd_value_tag(left)) {
    case XsdValueTag::Boolean:
      return three_way(std::get<XsdBoolean>(left).value, std::get<XsdBoolean>(right).value);
    case XsdValueTag::String:
      return bytes_cmp(std::get<XsdString>(left).text, std::get<XsdString>(right).text);
    case XsdValueTag::Binary: {
      const XsdBinary& a = std::get<XsdBinary>(left);
      const XsdBinary& b = std::get<XsdBinary>(right);
      if (a.datatype != b.datatype) return XsdOrdering::Incomparable;
      return bytes_cmp(a.octets, b.octets);
    }
    case XsdValueTag::Gregorian:
      if (std::get<XsdGregorian>(left).datatype != std::get<XsdGregorian>(right).datatype) {
        return XsdOrdering::Incomparable;
      }
      [[fallthrough]];
    case XsdValueTag::DateTime:
    case XsdValueTag::Date:
    case XsdValueTag::Time:
      return xsd_instant_cmp(*xsd_value_instant(left), *xsd_value_instant(right));
    case XsdValueTag::Duration:
      return duration_cmp(std::get<XsdDuration>(left), std::get<XsdDuration>(right));
    default:
      return XsdOrdering::Incomparable;
  }
}

XsdOrdering xsd_value_order_cmp(const XsdValue& left, const XsdValue& right) {
  if (!xsd_value_is_numeric(left) || !xsd_value_is_numeric(right)) {
    return xsd_value_partial_cmp(left, right);
  }
  if (is_exact(left) && is_exact(right)) return numeric_partial_cmp(left, right);
  if (is_exact(left)) {
    XsdDecimal d = exact_decimal(left);
    return xsd_decimal_double_cmp(d.mantissa, d.scale, xsd_numeric_to_f64(right));
  }
  if (is_exact(right)) {
    XsdDecimal d = exact_decimal(right);
    return reverse(xsd_decimal_double_cmp(d.mantissa, d.scale, xsd_numeric_to_f64(left)));
  }
  // Floats widen to binary64 exactly.
  return floating_cmp(xsd_numeric_to_f64(left), xsd_numeric_to_f64(right));
}

}  // namespace korvan::xsd

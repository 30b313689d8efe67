#include "xsd/canonical.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "xsd/internal/hex.h"
#include "xsd/internal/int128.h"
#include "xsd/temporal_lexical.h"

namespace korvan::xsd {

namespace {

using internal::magnitude;

void append_u128(std::string& out, UInt128 v) {
  char buf[40];
  char* end = buf + sizeof(buf);
  char* p = internal::write_digits_backwards(v, end);
  out.append(p, end);
}

void append_two_digits(std::string& out, unsigned v) {
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

// A year of at least four digits, "-" before a negative one.
void append_year(std::string& out, Int128 year) {
  if (year < 0) out += '-';
  char buf[40];
  char* end = buf + sizeof(buf);
  char* p = internal::write_digits_backwards(magnitude(year), end);
  for (ptrdiff_t n = end - p; n < 4; ++n) out += '0';
  out.append(p, end);
}

void append_timezone(std::string& out, const XsdTimezone& tz) {
  if (!tz) return;
  if (*tz == 0) {
    out += 'Z';
    return;
  }
  out += *tz > 0 ? '+' : '-';
  unsigned a = static_cast<unsigned>(*tz > 0 ? *tz : -*tz);
  append_two_digits(out, a / 60);
  out += ':';
  append_two_digits(out, a % 60);
}

// The digits of a non-negative fraction `rest` at `scale`, trailing zeros removed (rest != 0).
void append_fraction_digits(std::string& out, UInt128 rest, uint8_t scale) {
  char buf[40];
  char* end = buf + sizeof(buf);
  char* p = internal::write_digits_backwards(rest, end);
  for (ptrdiff_t n = end - p; n < scale; ++n) *--p = '0';
  while (end > p && end[-1] == '0') --end;
  out.append(p, end);
}

// The seconds field of the temporal forms: two-digit whole seconds, then "." and the fraction
// without trailing zeros when it is not zero.
void append_seconds(std::string& out, XsdDecimal seconds) {
  UInt128 p = internal::kPow10.values[seconds.scale];
  UInt128 m = magnitude(seconds.mantissa);
  UInt128 whole = m / p;
  UInt128 rest = m % p;
  if (whole < 10) out += '0';
  append_u128(out, whole);
  if (rest != 0) {
    out += '.';
    append_fraction_digits(out, rest, seconds.scale);
  }
}

void append_time_of_day(std::string& out, uint8_t hour, uint8_t minute, XsdDecimal seconds) {
  append_two_digits(out, hour);
  out += ':';
  append_two_digits(out, minute);
  out += ':';
  append_seconds(out, seconds);
}

template <typename F>
void append_floating(std::string& out, F value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? "INF" : "-INF";
    return;
  }
  if (value == 0) {
    out += std::signbit(value) ? "-0.0E0" : "0.0E0";
    return;
  }
  // Shortest round-trip digits in scientific notation at the value's own width ("1.2345e+03").
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(end - buf));
  size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  out += mantissa;
  if (mantissa.find('.') == std::string_view::npos) out += ".0";
  out += 'E';
  int exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exp = text.substr(e + 1);
    bool negative = false;
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
      negative = exp[0] == '-';
      exp.remove_prefix(1);
    }
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    if (negative) exponent = -exponent;
  }
  char ebuf[16];
  auto [eend, eec] = std::to_chars(ebuf, ebuf + sizeof(ebuf), exponent);
  out.append(ebuf, eend);
}

void append_duration(std::string& out, const XsdDuration& d) {
  bool negative = d.months < 0 || d.seconds.mantissa < 0;
  if (negative) out += '-';
  out += 'P';
  size_t after_p = out.size();
  uint64_t months =
      d.months < 0 ? 0 - static_cast<uint64_t>(d.months) : static_cast<uint64_t>(d.months);
  uint64_t years = months / 12;
  months %= 12;
  UInt128 p = internal::kPow10.values[d.seconds.scale];
  UInt128 m = magnitude(d.seconds.mantissa);
  UInt128 whole = m / p;
  UInt128 fraction = m % p;
  UInt128 days = whole / 86400;
  unsigned rest = static_cast<unsigned>(whole % 86400);
  unsigned hours = rest / 3600;
  unsigned minutes = (rest % 3600) / 60;
  unsigned secs = rest % 60;
  if (years != 0) {
    append_u128(out, years);
    out += 'Y';
  }
  if (months != 0) {
    append_u128(out, months);
    out += 'M';
  }
  if (days != 0) {
    append_u128(out, days);
    out += 'D';
  }
  if (hours != 0 || minutes != 0 || secs != 0 || fraction != 0) {
    out += 'T';
    if (hours != 0) {
      append_u128(out, hours);
      out += 'H';
    }
    if (minutes != 0) {
      append_u128(out, minutes);
      out += 'M';
    }
    if (secs != 0 || fraction != 0) {
      append_u128(out, secs);
      if (fraction != 0) {
        out += '.';
        append_fraction_digits(out, fraction, d.seconds.scale);
      }
      out += 'S';
    }
  }
  if (out.size() == after_p) {
    out += d.datatype == XsdDatatypeCode::YearMonthDuration ? "0M" : "T0S";
  }
}

void append_base64(std::string& out, std::string_view octets) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const unsigned char* in = reinterpret_cast<const unsigned char*>(octets.data());
  size_t n = octets.size();
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t g = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    out += kAlphabet[g >> 18];
    out += kAlphabet[(g >> 12) & 63];
    out += kAlphabet[(g >> 6) & 63];
    out += kAlphabet[g & 63];
  }
  if (n - i == 1) {
    uint32_t g = uint32_t{in[i]} << 16;
    out += kAlphabet[g >> 18];
    out += kAlphabet[(g >> 12) & 63];
    out += "==";
  } else if (n - i == 2) {
    uint32_t g = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8);
    out += kAlphabet[g >> 18];
    out += kAlphabet[(g >> 12) & 63];
    out += kAlphabet[(g >> 6) & 63];
    out += '=';
  }
}

}  // namespace

void append_xsd_integer_canonical_lexical(std::string& out, Int128 value) {
  if (value < 0) out += '-';
  append_u128(out, magnitude(value));
}

void append_xsd_decimal_canonical_lexical(std::string& out, XsdDecimal value) {
  UInt128 m = magnitude(value.mantissa);
  if (value.mantissa < 0) out += '-';
  if (value.scale == 0) {
    append_u128(out, m);
    return;
  }
  UInt128 p = internal::kPow10.values[value.scale];
  append_u128(out, m / p);
  UInt128 rest = m % p;
  if (rest != 0) {
    out += '.';
    append_fraction_digits(out, rest, value.scale);
  }
}

void append_xsd_double_canonical_lexical(std::string& out, double value) {
  append_floating(out, value);
}

void append_xsd_float_canonical_lexical(std::string& out, float value) {
  append_floating(out, value);
}

void append_xsd_value_canonical_lexical(std::string& out, const XsdValue& value) {
  switch (xsd_value_tag(value)) {
    case XsdValueTag::Integer:
      append_xsd_integer_canonical_lexical(out, std::get<XsdInteger>(value).value);
      return;
    case XsdValueTag::Decimal:
      append_xsd_decimal_canonical_lexical(out, std::get<XsdDecimal>(value));
      return;
    case XsdValueTag::Float:
      append_floating(out, std::get<XsdFloat>(value).value);
      return;
    case XsdValueTag::Double:
      append_floating(out, std::get<XsdDouble>(value).value);
      return;
    case XsdValueTag::Boolean:
      out += std::get<XsdBoolean>(value).value ? "true" : "false";
      return;
    case XsdValueTag::String:
      out += std::get<XsdString>(value).text;
      return;
    case XsdValueTag::DateTime: {
      const XsdDateTime& v = std::get<XsdDateTime>(value);
      Int128 year = v.year;
      unsigned month = v.month;
      unsigned day = v.day;
      uint8_t hour = v.hour;
      if (hour == 24) {
        // 24:00:00 is the first instant of the next day.
        hour = 0;
        if (++day > xsd_days_in_month(v.year, v.month)) {
          day = 1;
          if (++month > 12) {
            month = 1;
            ++year;
          }
        }
      }
      append_year(out, year);
      out += '-';
      append_two_digits(out, month);
      out += '-';
      append_two_digits(out, day);
      out += 'T';
      append_time_of_day(out, hour, v.minute, v.seconds);
      append_timezone(out, v.timezone);
      return;
    }
    case XsdValueTag::Date: {
      const XsdDate& v = std::get<XsdDate>(value);
      append_year(out, v.year);
      out += '-';
      append_two_digits(out, v.month);
      out += '-';
      append_two_digits(out, v.day);
      append_timezone(out, v.timezone);
      return;
    }
    case XsdValueTag::Time: {
      const XsdTime& v = std::get<XsdTime>(value);
      append_time_of_day(out, v.hour == 24 ? 0 : v.hour, v.minute, v.seconds);
      append_timezone(out, v.timezone);
      return;
    }
    case XsdValueTag::Duration:
      append_duration(out, std::get<XsdDuration>(value));
      return;
    case XsdValueTag::Gregorian: {
      const XsdGregorian& v = std::get<XsdGregorian>(value);
      unsigned month = v.month.value_or(1);
      unsigned day = v.day.value_or(1);
      switch (v.datatype) {
        case XsdDatatypeCode::GYear:
          append_year(out, v.year.value_or(0));
          break;
        case XsdDatatypeCode::GMonth:
          out += "--";
          append_two_digits(out, month);
          break;
        case XsdDatatypeCode::GDay:
          out += "---";
          append_two_digits(out, day);
          break;
        case XsdDatatypeCode::GYearMonth:
          append_year(out, v.year.value_or(0));
          out += '-';
          append_two_digits(out, month);
          break;
        default:
          out += "--";
          append_two_digits(out, month);
          out += '-';
          append_two_digits(out, day);
          break;
      }
      append_timezone(out, v.timezone);
      return;
    }
    case XsdValueTag::Binary: {
      const XsdBinary& v = std::get<XsdBinary>(value);
      if (v.datatype == XsdDatatypeCode::Base64Binary) {
        append_base64(out, v.octets);
      } else {
        internal::hex_encode_upper(v.octets, out);
      }
      return;
    }
  }
}

std::string xsd_value_canonical_lexical(const XsdValue& value) {
  std::string out;
  append_xsd_value_canonical_lexical(out, value);
  return out;
}

std::string xsd_double_canonical_lexical(double value) {
  std::string out;
  append_floating(out, value);
  return out;
}

std::string xsd_float_canonical_lexical(float value) {
  std::string out;
  append_floating(out, value);
  return out;
}

std::string xsd_decimal_canonical_lexical(XsdDecimal value) {
  std::string out;
  append_xsd_decimal_canonical_lexical(out, value);
  return out;
}

std::string xsd_integer_canonical_lexical(Int128 value) {
  std::string out;
  append_xsd_integer_canonical_lexical(out, value);
  return out;
}

}  // namespace korvan::xsd

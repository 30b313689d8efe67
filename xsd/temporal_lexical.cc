#include "xsd/temporal_lexical.h"

#include "base/try.h"
#include "xsd/decimal_convert.h"
#include "xsd/internal/int128.h"
#include "xsd/internal/number_text.h"

namespace korvan::xsd {

namespace {

using internal::find_byte;
using internal::is_digit;

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// Reads a run of digits as a signed 64-bit year (negated when `negative`); nullopt when it does
// not fit. −2^63 fits.
std::optional<int64_t> read_year_digits(std::string_view digits, bool negative) {
  const uint64_t limit = static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0);
  uint64_t v = 0;
  for (char c : digits) {
    unsigned d = static_cast<unsigned>(c - '0');
    if (v > (limit - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  if (negative) return static_cast<int64_t>(0 - v);
  return static_cast<int64_t>(v);
}

struct TwoDigitField {
  std::string_view non_digit;
  std::string_view out_of_range;
  uint8_t max;
};
constexpr TwoDigitField kMonthField{"month must be exactly 2 digits", "month out of range (01-12)",
                                    12};
constexpr TwoDigitField kDayField{"day must be exactly 2 digits", "day out of range (01-31)", 31};

[[nodiscard]] XsdResult<uint8_t> parse_two_digit_field(XsdDatatypeCode code,
                                                       std::string_view lexical,
                                                       std::string_view two,
                                                       const TwoDigitField& field) {
  if (two.size() != 2 || !is_digit(two[0]) || !is_digit(two[1])) {
    return std::unexpected(XsdError::invalid_lexical(code, lexical, field.non_digit));
  }
  uint8_t v = static_cast<uint8_t>((two[0] - '0') * 10 + (two[1] - '0'));
  if (v < 1 || v > field.max) {
    return std::unexpected(XsdError::invalid_lexical(code, lexical, field.out_of_range));
  }
  return v;
}

// Day maxima of the year-less Gregorian types (February allows 29).
constexpr uint8_t kMonthDayMax[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

[[nodiscard]] XsdResult<XsdValue> parse_gregorian(std::string_view lexical, XsdDatatypeCode code) {
  const auto split = KORVAN_TRY(xsd_split_timezone(code, lexical, lexical));
  std::string_view body = split.body;
  XsdGregorian g;
  g.timezone = split.timezone;
  g.datatype = code;
  auto fail = [&](std::string_view reason) {
    return std::unexpected(XsdError::invalid_lexical(code, lexical, reason));
  };
  switch (code) {
    case XsdDatatypeCode::GYear: {
      const auto y = KORVAN_TRY(xsd_parse_year(code, lexical, body));
      if (!y.rest.empty()) return fail("unexpected content after gYear");
      g.year = y.year;
      break;
    }
    case XsdDatatypeCode::GYearMonth: {
      const auto y = KORVAN_TRY(xsd_parse_year(code, lexical, body));
      if (y.rest.empty() || y.rest[0] != '-') {
        return fail("gYearMonth: expected '-MM' after year");
      }
      if (y.rest.size() != 3) return fail("gYearMonth: month part must be 2 digits");
      const auto m =
          KORVAN_TRY(parse_two_digit_field(code, lexical, y.rest.substr(1), kMonthField));
      g.year = y.year;
      g.month = m;
      break;
    }
    case XsdDatatypeCode::GMonth: {
      if (!body.starts_with("--")) return fail("gMonth must start with '--'");
      if (body.size() != 4) return fail("gMonth must be '--MM'");
      g.month = KORVAN_TRY(parse_two_digit_field(code, lexical, body.substr(2, 2), kMonthField));
      break;
    }
    case XsdDatatypeCode::GDay: {
      if (!body.starts_with("---")) return fail("gDay must start with '---'");
      if (body.size() != 5) return fail("gDay must be '---DD'");
      g.day = KORVAN_TRY(parse_two_digit_field(code, lexical, body.substr(3, 2), kDayField));
      break;
    }
    default: {  // gMonthDay
      if (!body.starts_with("--")) return fail("gMonthDay must start with '--'");
      if (body.size() != 7 || body[4] != '-') return fail("gMonthDay must be '--MM-DD'");
      const auto m =
          KORVAN_TRY(parse_two_digit_field(code, lexical, body.substr(2, 2), kMonthField));
      const auto d = KORVAN_TRY(parse_two_digit_field(code, lexical, body.substr(5, 2), kDayField));
      if (d > kMonthDayMax[m - 1]) return fail("day out of range for month");
      g.month = m;
      g.day = d;
      break;
    }
  }
  return g;
}

// The duration grammar -?P(nY)?(nM)?(nD)?(T(nH)?(nM)?(n(.n)?S)?)? with at least one component, the
// designators in this order and each at most once, and a 'T' only before a time component.
[[nodiscard]] XsdResult<XsdValue> parse_duration(std::string_view lexical, XsdDatatypeCode code) {
  auto invalid = [&](std::string_view reason) {
    return std::unexpected(XsdError::invalid_lexical(code, lexical, reason));
  };
  auto out_of_range = [&](std::string_view reason) {
    return std::unexpected(XsdError::out_of_range(code, lexical, reason));
  };
  constexpr std::string_view kOrder = "duration designators out of order or repeated";
  std::string_view s = lexical;
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  if (s.empty() || s[0] != 'P') return invalid("duration must start with 'P'");
  s.remove_prefix(1);
  std::string_view date_part = s;
  std::string_view time_part;
  bool has_t = false;
  if (size_t t = find_byte(s, 'T'); t != std::string_view::npos) {
    has_t = true;
    date_part = s.substr(0, t);
    time_part = s.substr(t + 1);
  }
  if (code == XsdDatatypeCode::DayTimeDuration &&
      (find_byte(date_part, 'Y') != std::string_view::npos ||
       find_byte(date_part, 'M') != std::string_view::npos)) {
    return invalid("dayTimeDuration must not have a year or month component");
  }
  if (code == XsdDatatypeCode::YearMonthDuration &&
      (has_t || find_byte(date_part, 'D') != std::string_view::npos)) {
    return invalid("yearMonthDuration must not have a day or time component");
  }

  int64_t months = 0;
  Int128 whole_seconds = 0;
  bool any_component = false;
  bool any_time_component = false;

  // Date part: nY, nM, nD in this order.
  int last_rank = -1;
  size_t start = 0;
  for (size_t i = 0; i < date_part.size(); ++i) {
    char c = date_part[i];
    if (is_digit(c)) continue;
    std::string_view digits = date_part.substr(start, i - start);
    start = i + 1;
    if (digits.empty()) return invalid("bad duration number");
    std::optional<int64_t> v = internal::read_u63(digits);
    if (!v) return invalid("bad duration number");
    int rank = c == 'Y' ? 0 : c == 'M' ? 1 : c == 'D' ? 2 : -1;
    if (rank < 0) return invalid("bad duration date component");
    if (rank <= last_rank) return invalid(kOrder);
    last_rank = rank;
    if (c == 'Y') {
      int64_t add;
      if (__builtin_mul_overflow(*v, int64_t{12}, &add) ||
          __builtin_add_overflow(months, add, &months)) {
        return out_of_range("duration months overflow");
      }
    } else if (c == 'M') {
      if (__builtin_add_overflow(months, *v, &months)) {
        return out_of_range("duration months overflow");
      }
    } else {
      whole_seconds += static_cast<Int128>(*v) * 86400;
    }
    any_component = true;
  }
  if (start < date_part.size()) return invalid("dangling number in duration date part");

  // Time part: nH, nM, n(.n)?S in this order, 'S' last.
  XsdDecimal fraction{0, 0};
  last_rank = -1;
  start = 0;
  for (size_t i = 0; i < time_part.size(); ++i) {
    char c = time_part[i];
    if (is_digit(c) || c == '.') continue;
    std::string_view digits = time_part.substr(start, i - start);
    start = i + 1;
    if (c == 'H' || c == 'M') {
      std::optional<int64_t> v = internal::read_u63(digits);
      if (!v) return invalid(c == 'H' ? "bad hours" : "bad minutes");
      int rank = c == 'H' ? 0 : 1;
      if (rank <= last_rank) return invalid(kOrder);
      last_rank = rank;
      whole_seconds += static_cast<Int128>(*v) * (c == 'H' ? 3600 : 60);
    } else if (c == 'S') {
      auto d = internal::read_decimal(digits);
      if (!d) return invalid("bad seconds");
      if (i + 1 != time_part.size()) return invalid("'S' must be last");
      Int128 p = internal::pow10_i128(d->scale);
      whole_seconds += d->mantissa / p;
      fraction = XsdDecimal{d->mantissa % p, d->scale};
    } else {
      return invalid("bad duration time component");
    }
    any_component = true;
    any_time_component = true;
  }
  if (start < time_part.size()) return invalid("dangling number in duration time part");
  if (!any_component) return invalid("duration has no components");
  if (has_t && !any_time_component) {
    return invalid("duration 'T' must be followed by a time component");
  }

  Int128 mantissa;
  if (__builtin_mul_overflow(whole_seconds, internal::pow10_i128(fraction.scale), &mantissa) ||
      __builtin_add_overflow(mantissa, fraction.mantissa, &mantissa)) {
    return out_of_range("duration seconds overflow");
  }
  if (negative) {
    months = -months;
    mantissa = -mantissa;
  }
  // The typed rule's errors name no lexical; they pass through as they are.
  return KORVAN_TRY(xsd_make_duration(months, XsdDecimal{mantissa, fraction.scale}, code));
}

}  // namespace

bool xsd_is_leap_year(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

uint8_t xsd_days_in_month(int64_t year, uint8_t month) {
  static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && xsd_is_leap_year(year)) return 29;
  return kDays[month - 1];
}

[[nodiscard]] XsdResult<XsdTimezoneSplit> xsd_split_timezone(XsdDatatypeCode code,
                                                             std::string_view lexical,
                                                             std::string_view text) {
  if (text.empty()) return XsdTimezoneSplit{text, std::nullopt};
  if (text.back() == 'Z') return XsdTimezoneSplit{text.substr(0, text.size() - 1), 0};
  size_t n = text.size();
  if (n >= 6 && (text[n - 6] == '+' || text[n - 6] == '-') && text[n - 3] == ':') {
    char h1 = text[n - 5], h2 = text[n - 4], m1 = text[n - 2], m2 = text[n - 1];
    if (!is_digit(h1) || !is_digit(h2) || !is_digit(m1) || !is_digit(m2)) {
      return std::unexpected(
          XsdError::invalid_lexical(code, lexical, "timezone fields must be two digits"));
    }
    int hours = (h1 - '0') * 10 + (h2 - '0');
    int minutes = (m1 - '0') * 10 + (m2 - '0');
    if (hours > 14 || minutes >= 60) {
      return std::unexpected(XsdError::invalid_lexical(code, lexical, "timezone out of range"));
    }
    int offset = hours * 60 + minutes;
    if (offset > 840) {
      return std::unexpected(XsdError::invalid_lexical(code, lexical, "timezone exceeds ±14:00"));
    }
    if (text[n - 6] == '-') offset = -offset;
    return XsdTimezoneSplit{text.substr(0, n - 6), offset};
  }
  return XsdTimezoneSplit{text, std::nullopt};
}

[[nodiscard]] XsdResult<XsdDateFields> xsd_parse_date_fields(XsdDatatypeCode code,
                                                             std::string_view lexical,
                                                             std::string_view body) {
  auto fail = [&](std::string_view reason) {
    return std::unexpected(XsdError::invalid_lexical(code, lexical, reason));
  };
  bool negative = false;
  if (!body.empty() && body[0] == '-') {
    negative = true;
    body.remove_prefix(1);
  }
  size_t first = find_byte(body, '-');
  if (first == std::string_view::npos) return fail("expected YYYY-MM-DD");
  size_t second = find_byte(body, '-', first + 1);
  if (second == std::string_view::npos) return fail("expected YYYY-MM-DD");
  std::string_view year = body.substr(0, first);
  std::string_view month = body.substr(first + 1, second - first - 1);
  std::string_view day = body.substr(second + 1);
  if (find_byte(day, '-') != std::string_view::npos) return fail("expected YYYY-MM-DD");
  if (year.size() < 4 || month.size() != 2 || day.size() != 2) {
    return fail("bad date field widths");
  }
  if (!all_digits(year) || !all_digits(month) || !all_digits(day)) {
    return fail("date fields must be ASCII digits");
  }
  if (year.size() > 4 && year[0] == '0') {
    return fail("year wider than 4 digits must not have a leading zero");
  }
  std::optional<int64_t> y = read_year_digits(year, negative);
  if (!y) return fail("bad year");
  uint8_t m = static_cast<uint8_t>((month[0] - '0') * 10 + (month[1] - '0'));
  uint8_t d = static_cast<uint8_t>((day[0] - '0') * 10 + (day[1] - '0'));
  if (m < 1 || m > 12 || d < 1 || d > 31) return fail("month/day out of range");
  if (d > xsd_days_in_month(*y, m)) return fail("day out of range for month");
  return XsdDateFields{*y, m, d};
}

[[nodiscard]] XsdResult<XsdTimeFields> xsd_parse_time_fields(XsdDatatypeCode code,
                                                             std::string_view lexical,
                                                             std::string_view body) {
  auto fail = [&](std::string_view reason) {
    return std::unexpected(XsdError::invalid_lexical(code, lexical, reason));
  };
  size_t first = find_byte(body, ':');
  if (first == std::string_view::npos) return fail("expected hh:mm:ss");
  size_t second = find_byte(body, ':', first + 1);
  if (second == std::string_view::npos) return fail("expected hh:mm:ss");
  std::string_view hour = body.substr(0, first);
  std::string_view minute = body.substr(first + 1, second - first - 1);
  std::string_view seconds = body.substr(second + 1);
  if (find_byte(seconds, ':') != std::string_view::npos) return fail("expected hh:mm:ss");
  if (hour.size() != 2 || minute.size() != 2) return fail("bad time field widths");
  std::string_view whole_seconds = seconds.substr(0, find_byte(seconds, '.'));
  if (whole_seconds.size() != 2 || !all_digits(hour) || !all_digits(minute)) {
    return fail("time fields must be two ASCII digits");
  }
  if (body.ends_with('.')) return fail("seconds has trailing decimal point");
  if (seconds[0] == '+' || seconds[0] == '-') return fail("seconds must not have a sign");
  auto sec = internal::read_decimal(seconds);
  if (!sec) return fail("bad second");
  uint8_t h = static_cast<uint8_t>((hour[0] - '0') * 10 + (hour[1] - '0'));
  uint8_t m = static_cast<uint8_t>((minute[0] - '0') * 10 + (minute[1] - '0'));
  if (xsd_decimal_trunc(sec->mantissa, sec->scale) > 59) {
    return fail("seconds out of range (must be < 60)");
  }
  if (m >= 60) return fail("minute out of range");
  if (h >= 25) return fail("hour out of range");
  if (h == 24 && (m != 0 || sec->mantissa != 0)) return fail("hour 24 is only valid as 24:00:00");
  return XsdTimeFields{h, m, *sec};
}

[[nodiscard]] XsdResult<XsdYearSplit> xsd_parse_year(XsdDatatypeCode code, std::string_view lexical,
                                                     std::string_view text) {
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  size_t n = 0;
  while (n < text.size() && is_digit(text[n])) ++n;
  std::string_view digits = text.substr(0, n);
  if (n < 4) {
    return std::unexpected(
        XsdError::invalid_lexical(code, lexical, "year must be at least 4 digits"));
  }
  if (n > 4 && digits[0] == '0') {
    return std::unexpected(XsdError::invalid_lexical(
        code, lexical, "year wider than 4 digits must not have a leading zero"));
  }
  std::optional<int64_t> y = read_year_digits(digits, negative);
  if (!y) return std::unexpected(XsdError::invalid_lexical(code, lexical, "bad year digits"));
  return XsdYearSplit{*y, text.substr(n)};
}

[[nodiscard]] XsdResult<XsdValue> xsd_parse_temporal(std::string_view lexical,
                                                     XsdDatatypeCode code) {
  switch (code) {
    case XsdDatatypeCode::Date: {
      const auto split = KORVAN_TRY(xsd_split_timezone(code, lexical, lexical));
      const auto d = KORVAN_TRY(xsd_parse_date_fields(code, lexical, split.body));
      return XsdDate{d.year, d.month, d.day, split.timezone};
    }
    case XsdDatatypeCode::Time: {
      const auto split = KORVAN_TRY(xsd_split_timezone(code, lexical, lexical));
      const auto t = KORVAN_TRY(xsd_parse_time_fields(code, lexical, split.body));
      return XsdTime{t.hour, t.minute, t.seconds, split.timezone};
    }
    case XsdDatatypeCode::DateTime: {
      size_t t_pos = find_byte(lexical, 'T');
      if (t_pos == std::string_view::npos) {
        return std::unexpected(XsdError::invalid_lexical(code, lexical, "missing 'T'"));
      }
      const auto split = KORVAN_TRY(xsd_split_timezone(code, lexical, lexical.substr(t_pos + 1)));
      const auto d = KORVAN_TRY(xsd_parse_date_fields(code, lexical, lexical.substr(0, t_pos)));
      const auto t = KORVAN_TRY(xsd_parse_time_fields(code, lexical, split.body));
      return XsdDateTime{d.year, d.month, d.day, t.hour, t.minute, t.seconds, split.timezone};
    }
    case XsdDatatypeCode::Duration:
    case XsdDatatypeCode::DayTimeDuration:
    case XsdDatatypeCode::YearMonthDuration:
      return parse_duration(lexical, code);
    case XsdDatatypeCode::GYear:
    case XsdDatatypeCode::GMonth:
    case XsdDatatypeCode::GDay:
    case XsdDatatypeCode::GYearMonth:
    case XsdDatatypeCode::GMonthDay:
      return parse_gregorian(lexical, code);
    default:
      return std::unexpected(XsdError::invalid_lexical(code, lexical, "not a temporal datatype"));
  }
}

}  // namespace korvan::xsd

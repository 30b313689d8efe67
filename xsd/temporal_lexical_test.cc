#include "xsd/temporal_lexical.h"

#include <gtest/gtest.h>

#include "xsd/lexical.h"

namespace korvan::xsd {
namespace {

using C = XsdDatatypeCode;

struct BadCase {
  C code;
  std::string_view lexical;
  std::string_view reason;
  XsdErrorKind kind = XsdErrorKind::InvalidLexical;
};

void expect_bad(const BadCase& c) {
  auto v = xsd_parse_lexical(c.lexical, c.code);
  ASSERT_FALSE(v.has_value()) << c.lexical;
  EXPECT_EQ(v.error().reason, c.reason) << c.lexical;
  EXPECT_EQ(v.error().kind, c.kind) << c.lexical;
  EXPECT_EQ(v.error().datatype, c.code) << c.lexical;
}

XsdDate date(std::string_view lexical) {
  auto v = xsd_parse_lexical(lexical, C::Date);
  EXPECT_TRUE(v.has_value()) << lexical << (v ? "" : v.error().message());
  return v ? std::get<XsdDate>(*v) : XsdDate{};
}

TEST(XsdParseDate, ValidForms) {
  EXPECT_EQ(date("2024-02-29").day, 29);
  EXPECT_EQ(date("2000-02-29").year, 2000);
  EXPECT_EQ(date("0000-02-29").year, 0);
  EXPECT_EQ(date("-0004-02-29").year, -4);
  EXPECT_EQ(date("-0001-01-01").year, -1);
  EXPECT_EQ(date("12024-01-01").year, 12024);
  EXPECT_EQ(date("-9223372036854775808-01-01").year, INT64_MIN);
  EXPECT_EQ(date("2024-01-01+14:00").timezone, 840);
  EXPECT_EQ(date("2024-01-01-05:30").timezone, -330);
  EXPECT_EQ(date("2024-01-01Z").timezone, 0);
  EXPECT_EQ(date("2024-01-01-00:00").timezone, 0);
  EXPECT_FALSE(date("2024-01-01").timezone.has_value());
}

TEST(XsdParseDate, InvalidForms) {
  const BadCase cases[] = {
      {C::Date, "2023-02-29", "day out of range for month"},
      {C::Date, "1900-02-29", "day out of range for month"},
      {C::Date, "2024-04-31", "day out of range for month"},
      {C::Date, "2024-1-01", "bad date field widths"},
      {C::Date, "202-01-01", "bad date field widths"},
      {C::Date, "2024-01-", "bad date field widths"},
      {C::Date, "02024-01-01", "year wider than 4 digits must not have a leading zero"},
      {C::Date, "2024-13-01", "month/day out of range"},
      {C::Date, "2024-00-01", "month/day out of range"},
      {C::Date, "2024-01-01-", "expected YYYY-MM-DD"},
      {C::Date, "20240101", "expected YYYY-MM-DD"},
      {C::Date, "+2024-01-01", "date fields must be ASCII digits"},
      {C::Date, "99999999999999999999-01-01", "bad year"},
      {C::Date, "2024-01-01+14:30", "timezone exceeds ±14:00"},
      {C::Date, "2024-01-01+15:00", "timezone out of range"},
      {C::Date, "2024-01-01+10:60", "timezone out of range"},
      {C::Date, "2024-01-01+1a:00", "timezone fields must be two digits"},
      {C::Date, "2024-01-01z", "bad date field widths"},
      {C::Date, " 2024-01-01", "date fields must be ASCII digits"},
  };
  for (const BadCase& c : cases) expect_bad(c);
}

XsdTime time_of(std::string_view lexical) {
  auto v = xsd_parse_lexical(lexical, C::Time);
  EXPECT_TRUE(v.has_value()) << lexical << (v ? "" : v.error().message());
  return v ? std::get<XsdTime>(*v) : XsdTime{};
}

TEST(XsdParseTime, ValidForms) {
  EXPECT_EQ(time_of("24:00:00").hour, 24);
  EXPECT_EQ(time_of("24:00:00.000").hour, 24);
  XsdTime t = time_of("12:34:56.123456789012345678Z");
  EXPECT_EQ(t.seconds.scale, 18);
  EXPECT_EQ(t.seconds.mantissa, static_cast<Int128>(56) * 1000000000000000000 + 123456789012345678);
  EXPECT_EQ(t.timezone, 0);
  EXPECT_EQ(time_of("00:00:00").minute, 0);
}

TEST(XsdParseTime, InvalidForms) {
  const BadCase cases[] = {
      {C::Time, "24:00:01", "hour 24 is only valid as 24:00:00"},
      {C::Time, "24:01:00", "hour 24 is only valid as 24:00:00"},
      {C::Time, "25:00:00", "hour out of range"},
      {C::Time, "12:60:00", "minute out of range"},
      {C::Time, "23:59:60", "seconds out of range (must be < 60)"},
      {C::Time, "12:00:05.", "seconds has trailing decimal point"},
      {C::Time, "12:00:5", "time fields must be two ASCII digits"},
      {C::Time, "1a:00:05", "time fields must be two ASCII digits"},
      {C::Time, "12:00:+5", "seconds must not have a sign"},
      {C::Time, "12:00:ab", "bad second"},
      {C::Time, "12:00:00.1234567890123456789", "bad second"},
      {C::Time, "12:00", "expected hh:mm:ss"},
      {C::Time, "12:00:00:00", "expected hh:mm:ss"},
      {C::Time, "1:00:00", "bad time field widths"},
  };
  for (const BadCase& c : cases) expect_bad(c);
}

TEST(XsdParseDateTime, FormsAndErrorOrder) {
  auto v = xsd_parse_lexical("2024-01-01T00:00:00Z", C::DateTime);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(std::get<XsdDateTime>(*v).timezone, 0);
  auto w = xsd_parse_lexical("-0044-03-15T12:30:05.5-05:00", C::DateTime);
  ASSERT_TRUE(w.has_value());
  const XsdDateTime& dt = std::get<XsdDateTime>(*w);
  EXPECT_EQ(dt.year, -44);
  EXPECT_EQ(dt.minute, 30);
  EXPECT_EQ(dt.seconds.mantissa, 55);
  EXPECT_EQ(dt.timezone, -300);
  expect_bad({C::DateTime, "2024-01-01t00:00:00", "missing 'T'"});
  // The timezone is examined before the date.
  expect_bad({C::DateTime, "2024-13-01T00:00:00+15:00", "timezone out of range"});
  expect_bad({C::DateTime, "2024-13-01T00:00:00Z", "month/day out of range"});
}

TEST(XsdParseGregorian, ValidForms) {
  struct Case {
    C code;
    std::string_view lexical;
    std::optional<int64_t> year;
    std::optional<uint8_t> month;
    std::optional<uint8_t> day;
    XsdTimezone tz;
  };
  const Case cases[] = {
      {C::GYear, "2024", 2024, {}, {}, {}},
      {C::GYear, "-0001Z", -1, {}, {}, 0},
      {C::GYearMonth, "2024-02+01:00", 2024, 2, {}, 60},
      {C::GMonth, "--02", {}, 2, {}, {}},
      {C::GDay, "---31", {}, {}, 31, {}},
      {C::GMonthDay, "--02-29", {}, 2, 29, {}},
  };
  for (const Case& c : cases) {
    auto v = xsd_parse_lexical(c.lexical, c.code);
    ASSERT_TRUE(v.has_value()) << c.lexical;
    const XsdGregorian& g = std::get<XsdGregorian>(*v);
    EXPECT_EQ(g.datatype, c.code);
    EXPECT_EQ(g.year, c.year) << c.lexical;
    EXPECT_EQ(g.month, c.month) << c.lexical;
    EXPECT_EQ(g.day, c.day) << c.lexical;
    EXPECT_EQ(g.timezone, c.tz) << c.lexical;
  }
}

TEST(XsdParseGregorian, InvalidForms) {
  const BadCase cases[] = {
      {C::GYear, "024", "year must be at least 4 digits"},
      {C::GYear, "-", "year must be at least 4 digits"},
      {C::GYear, "02024", "year wider than 4 digits must not have a leading zero"},
      {C::GYear, "99999999999999999999", "bad year digits"},
      {C::GYear, "2024-01", "unexpected content after gYear"},
      {C::GYearMonth, "2024", "gYearMonth: expected '-MM' after year"},
      {C::GYearMonth, "2024-1", "gYearMonth: month part must be 2 digits"},
      {C::GYearMonth, "2024-13", "month out of range (01-12)"},
      {C::GYearMonth, "2024-1a", "month must be exactly 2 digits"},
      {C::GMonth, "-02", "gMonth must start with '--'"},
      {C::GMonth, "--02--", "gMonth must be '--MM'"},
      {C::GMonth, "--00", "month out of range (01-12)"},
      {C::GDay, "--31", "gDay must start with '---'"},
      {C::GDay, "---3", "gDay must be '---DD'"},
      {C::GDay, "---32", "day out of range (01-31)"},
      {C::GDay, "---x1", "day must be exactly 2 digits"},
      {C::GMonthDay, "-02-29", "gMonthDay must start with '--'"},
      {C::GMonthDay, "--02/29", "gMonthDay must be '--MM-DD'"},
      {C::GMonthDay, "--04-31", "day out of range for month"},
      {C::GMonthDay, "--02-30", "day out of range for month"},
  };
  for (const BadCase& c : cases) expect_bad(c);
}

XsdDuration duration(std::string_view lexical, C code = C::Duration) {
  auto v = xsd_parse_lexical(lexical, code);
  EXPECT_TRUE(v.has_value()) << lexical << (v ? "" : v.error().message());
  return v ? std::get<XsdDuration>(*v) : XsdDuration{};
}

TEST(XsdParseDuration, ValidForms) {
  XsdDuration d = duration("P1Y2M3DT4H5M6.5S");
  EXPECT_EQ(d.months, 14);
  EXPECT_EQ(d.seconds.mantissa, (3 * 86400 + 4 * 3600 + 5 * 60 + 6) * 10 + 5);
  EXPECT_EQ(d.seconds.scale, 1);
  EXPECT_EQ(duration("-P1D").seconds.mantissa, -86400);
  EXPECT_EQ(duration("-P1Y").months, -12);
  EXPECT_EQ(duration("PT36H", C::DayTimeDuration).seconds.mantissa, 36 * 3600);
  EXPECT_EQ(duration("P1Y2M", C::YearMonthDuration).months, 14);
  EXPECT_EQ(duration("PT0.000S").seconds.scale, 3);
  EXPECT_EQ(duration("P0D").seconds.mantissa, 0);
}

TEST(XsdParseDuration, InvalidForms) {
  constexpr std::string_view kOrder = "duration designators out of order or repeated";
  const BadCase cases[] = {
      {C::Duration, "", "duration must start with 'P'"},
      {C::Duration, "-", "duration must start with 'P'"},
      {C::Duration, "+P1D", "duration must start with 'P'"},
      {C::Duration, "P", "duration has no components"},
      {C::Duration, "PT", "duration has no components"},
      {C::Duration, "-P", "duration has no components"},
      {C::Duration, "P1.5D", "bad duration date component"},
      {C::Duration, "P1X", "bad duration date component"},
      {C::Duration, "PD", "bad duration number"},
      {C::Duration, "P99999999999999999999D", "bad duration number"},
      {C::Duration, "PT1.5H", "bad hours"},
      {C::Duration, "PTH", "bad hours"},
      {C::Duration, "PT1.5M", "bad minutes"},
      {C::Duration, "PT.S", "bad seconds"},
      {C::Duration, "PT1S2M", "'S' must be last"},
      {C::Duration, "PT1X", "bad duration time component"},
      {C::Duration, "P1", "dangling number in duration date part"},
      {C::Duration, "PT1", "dangling number in duration time part"},
      // Designators out of order or repeated, and a 'T' with no time component.
      {C::Duration, "P1D1Y", kOrder},
      {C::Duration, "P1M1Y", kOrder},
      {C::Duration, "P1Y1Y", kOrder},
      {C::Duration, "PT1M1H", kOrder},
      {C::Duration, "PT1H1H", kOrder},
      {C::Duration, "P1DT", "duration 'T' must be followed by a time component"},
      {C::YearMonthDuration, "P1Y1Y", kOrder},
      {C::DayTimeDuration, "P1Y", "dayTimeDuration must not have a year or month component"},
      {C::YearMonthDuration, "P1YT0S", "yearMonthDuration must not have a day or time component"},
      {C::YearMonthDuration, "P1D", "yearMonthDuration must not have a day or time component"},
      {C::Duration, "P768614336404564651Y", "duration months overflow", XsdErrorKind::OutOfRange},
  };
  for (const BadCase& c : cases) expect_bad(c);
}

TEST(XsdParseDuration, SecondsBeyondI128OverflowAfterScaling) {
  // Whole seconds near 2^66 with 18 fraction digits leave 128 bits.
  expect_bad({C::Duration, "P99999999999999999DT0.000000000000000001S", "duration seconds overflow",
              XsdErrorKind::OutOfRange});
}

}  // namespace
}  // namespace korvan::xsd

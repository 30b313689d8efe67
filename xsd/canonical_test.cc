#include "xsd/canonical.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "xsd/lexical.h"

namespace korvan::xsd {
namespace {

using C = XsdDatatypeCode;

std::string canon(std::string_view lexical, C code) {
  auto v = xsd_parse_lexical(lexical, code);
  EXPECT_TRUE(v.has_value()) << lexical << (v ? "" : v.error().message());
  return v ? xsd_value_canonical_lexical(*v) : "";
}

TEST(XsdCanonical, ParsedFormsByDatatype) {
  struct Case {
    C code;
    std::string_view lexical;
    std::string_view canonical;
  };
  const Case cases[] = {
      {C::Integer, "+007", "7"},
      {C::Integer, "-0", "0"},
      {C::Byte, "-0128", "-128"},
      {C::UnsignedInt, "-0", "0"},
      {C::Integer, "-170141183460469231731687303715884105728",
       "-170141183460469231731687303715884105728"},
      {C::Decimal, "1.0", "1"},
      {C::Decimal, "-0.0", "0"},
      {C::Decimal, "12.340", "12.34"},
      {C::Decimal, ".005", "0.005"},
      {C::Decimal, "-.005", "-0.005"},
      {C::Decimal, "+100", "100"},
      {C::Float, "16777216", "1.6777216E7"},
      {C::Float, "0.1", "1.0E-1"},
      {C::Float, "-0", "-0.0E0"},
      {C::Float, "1.4e-45", "1.0E-45"},
      {C::Float, "NaN", "NaN"},
      {C::Double, "1e21", "1.0E21"},
      {C::Double, "123456789012345680", "1.2345678901234568E17"},
      {C::Double, "1", "1.0E0"},
      {C::Double, "100", "1.0E2"},
      {C::Double, "-2.5", "-2.5E0"},
      {C::Double, "1234.5", "1.2345E3"},
      {C::Double, "0.1", "1.0E-1"},
      {C::Double, "4.9e-324", "5.0E-324"},
      {C::Double, "1.25e-7", "1.25E-7"},
      {C::Double, "+INF", "INF"},
      {C::Double, "-INF", "-INF"},
      {C::Double, "0", "0.0E0"},
      {C::Boolean, "1", "true"},
      {C::Boolean, "0", "false"},
      {C::String, " a ", " a "},
      {C::DateTime, "2024-01-01T00:00:03.0Z", "2024-01-01T00:00:03Z"},
      {C::DateTime, "2024-01-01T00:00:03.050+05:30", "2024-01-01T00:00:03.05+05:30"},
      {C::DateTime, "-0001-01-01T00:00:00", "-0001-01-01T00:00:00"},
      {C::DateTime, "10000-01-01T00:00:00-14:00", "10000-01-01T00:00:00-14:00"},
      {C::Date, "0005-01-01-00:00", "0005-01-01Z"},
      {C::Time, "12:00:00-14:00", "12:00:00-14:00"},
      {C::Time, "12:00:00+00:00", "12:00:00Z"},
      {C::Duration, "P14M", "P1Y2M"},
      {C::Duration, "PT90061.5S", "P1DT1H1M1.5S"},
      {C::Duration, "-P1M", "-P1M"},
      {C::Duration, "-PT0.5S", "-PT0.5S"},
      {C::Duration, "PT0S", "PT0S"},
      {C::Duration, "-P0D", "PT0S"},
      {C::DayTimeDuration, "PT24H", "P1D"},
      {C::DayTimeDuration, "PT0H", "PT0S"},
      {C::YearMonthDuration, "P0Y", "P0M"},
      {C::YearMonthDuration, "-P0Y", "P0M"},
      {C::GYear, "-0044Z", "-0044Z"},
      {C::GYearMonth, "2024-02", "2024-02"},
      {C::GMonth, "--02+05:00", "--02+05:00"},
      {C::GDay, "---09", "---09"},
      {C::GMonthDay, "--02-29", "--02-29"},
      {C::HexBinary, "0fb8", "0FB8"},
      {C::HexBinary, "", ""},
      {C::Base64Binary, "/w==", "/w=="},
      {C::Base64Binary, "YW Jj", "YWJj"},
      {C::Base64Binary, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(canon(c.lexical, c.code), c.canonical) << c.lexical;
}

TEST(XsdCanonical, HourTwentyFourIsNextDaysMidnight) {
  // Equal values print alike: 24:00:00 is 00:00:00 of the following day.
  EXPECT_EQ(canon("2024-01-01T24:00:00", C::DateTime), "2024-01-02T00:00:00");
  EXPECT_EQ(canon("2024-01-02T00:00:00", C::DateTime), "2024-01-02T00:00:00");
  EXPECT_EQ(canon("2023-12-31T24:00:00.000Z", C::DateTime), "2024-01-01T00:00:00Z");
  EXPECT_EQ(canon("2024-02-28T24:00:00", C::DateTime), "2024-02-29T00:00:00");
  EXPECT_EQ(canon("2023-02-28T24:00:00", C::DateTime), "2023-03-01T00:00:00");
  EXPECT_EQ(canon("-0001-12-31T24:00:00", C::DateTime), "0000-01-01T00:00:00");
  EXPECT_EQ(canon("9223372036854775807-12-31T24:00:00", C::DateTime),
            "9223372036854775808-01-01T00:00:00");
  EXPECT_EQ(canon("24:00:00+01:00", C::Time), "00:00:00+01:00");
}

TEST(XsdCanonical, SecondsAndDecimalFormatters) {
  EXPECT_EQ(xsd_value_canonical_lexical(XsdDateTime{2024, 1, 1, 0, 0, {30, 1}, {}}),
            "2024-01-01T00:00:03");
  EXPECT_EQ(xsd_value_canonical_lexical(XsdDateTime{2024, 1, 1, 0, 0, {305, 2}, {}}),
            "2024-01-01T00:00:03.05");
  EXPECT_EQ(xsd_value_canonical_lexical(XsdTime{1, 2, {5250, 3}, 330}), "01:02:05.25+05:30");
  EXPECT_EQ(xsd_decimal_canonical_lexical({10, 1}), "1");
  EXPECT_EQ(xsd_decimal_canonical_lexical({1200, 2}), "12");
  EXPECT_EQ(xsd_decimal_canonical_lexical({0, 4}), "0");
  EXPECT_EQ(xsd_decimal_canonical_lexical({1234, 2}), "12.34");
  EXPECT_EQ(xsd_decimal_canonical_lexical({kInt128Min, 18}),
            "-170141183460469231731.687303715884105728");
  EXPECT_EQ(xsd_integer_canonical_lexical(kInt128Min), "-170141183460469231731687303715884105728");
  EXPECT_EQ(xsd_integer_canonical_lexical(0), "0");
}

TEST(XsdCanonical, FloatingSpecialsAndRoundTrip) {
  EXPECT_EQ(xsd_double_canonical_lexical(-std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(xsd_float_canonical_lexical(std::numeric_limits<float>::signaling_NaN()), "NaN");
  EXPECT_EQ(xsd_double_canonical_lexical(std::numeric_limits<double>::max()),
            "1.7976931348623157E308");
  EXPECT_EQ(xsd_float_canonical_lexical(std::numeric_limits<float>::max()), "3.4028235E38");
  EXPECT_EQ(xsd_double_canonical_lexical(std::numeric_limits<double>::min()),
            "2.2250738585072014E-308");
  // Shortest digits at the value's own width: the float 0.1 is not printed as a widened double.
  EXPECT_EQ(xsd_value_canonical_lexical(XsdFloat{0.1f}), "1.0E-1");
  for (double d : {0.1, 1.0 / 3, 6.02214076e23, 5e-324, 123.456, -9.87654321e-100}) {
    std::string text = xsd_double_canonical_lexical(d);
    auto back = xsd_parse_double(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, d) << text;
  }
}

TEST(XsdCanonical, BinaryEncodings) {
  EXPECT_EQ(xsd_value_canonical_lexical(XsdBinary{"\xff", C::Base64Binary}), "/w==");
  EXPECT_EQ(xsd_value_canonical_lexical(XsdBinary{"abc", C::Base64Binary}), "YWJj");
  EXPECT_EQ(xsd_value_canonical_lexical(XsdBinary{"ab", C::Base64Binary}), "YWI=");
  EXPECT_EQ(xsd_value_canonical_lexical(XsdBinary{"\x0f\xb8", C::HexBinary}), "0FB8");
}

}  // namespace
}  // namespace korvan::xsd

#include "xsd/rounding.h"

#include <gtest/gtest.h>

#include <cmath>

#include "xsd/canonical.h"
#include "xsd/lexical.h"

namespace korvan::xsd {
namespace {

using C = XsdDatatypeCode;
using UnaryOp = XsdResult<XsdValue> (*)(const XsdValue&);

XsdValue v(std::string_view lexical, C code) {
  auto r = xsd_parse_lexical(lexical, code);
  EXPECT_TRUE(r.has_value()) << lexical;
  return r ? *r : XsdValue{};
}

TEST(XsdRounding, Results) {
  struct Case {
    UnaryOp op;
    XsdValue operand;
    std::string_view canonical;
  };
  const Case cases[] = {
      {xsd_numeric_abs, v("-5", C::Integer), "5"},
      {xsd_numeric_abs, v("-1.50", C::Decimal), "1.5"},
      {xsd_numeric_abs, v("-0", C::Double), "0.0E0"},
      {xsd_numeric_abs, v("-INF", C::Float), "INF"},
      {xsd_numeric_ceil, v("-1.5", C::Decimal), "-1"},
      {xsd_numeric_ceil, v("1.5", C::Decimal), "2"},
      {xsd_numeric_ceil, v("2.0", C::Decimal), "2"},
      {xsd_numeric_ceil, v("-0.5", C::Double), "-0.0E0"},
      {xsd_numeric_floor, v("-1.5", C::Decimal), "-2"},
      {xsd_numeric_floor, v("1.5", C::Float), "1.0E0"},
      {xsd_numeric_round, v("0.5", C::Decimal), "1"},
      {xsd_numeric_round, v("-0.5", C::Decimal), "0"},
      {xsd_numeric_round, v("1.45", C::Decimal), "1"},
      {xsd_numeric_round, v("2.5", C::Decimal), "3"},
      {xsd_numeric_round, v("-2.5", C::Decimal), "-2"},
      {xsd_numeric_round, v("-2.51", C::Decimal), "-3"},
      {xsd_numeric_round, v("2.49", C::Decimal), "2"},
      {xsd_numeric_round, v("7", C::Decimal), "7"},
      {xsd_numeric_round, v("-2.5", C::Double), "-2.0E0"},
      {xsd_numeric_round, v("-3.5", C::Double), "-3.0E0"},
      {xsd_numeric_round, v("2.5", C::Double), "3.0E0"},
      {xsd_numeric_round, v("-0.5", C::Double), "-0.0E0"},
      {xsd_numeric_round, v("-2.5", C::Float), "-2.0E0"},
      {xsd_numeric_round, v("NaN", C::Double), "NaN"},
      {xsd_numeric_round, v("-INF", C::Double), "-INF"},
      {xsd_numeric_round, v("5", C::Byte), "5"},
  };
  for (const Case& c : cases) {
    auto r = c.op(c.operand);
    ASSERT_TRUE(r.has_value()) << c.canonical;
    EXPECT_EQ(xsd_value_canonical_lexical(*r), c.canonical);
  }
  auto ceil = xsd_numeric_ceil(v("-1.5", C::Decimal));
  EXPECT_EQ(std::get<XsdDecimal>(*ceil).scale, 0);
  auto abs_zero = xsd_numeric_abs(v("-0.0", C::Decimal));
  EXPECT_EQ(std::get<XsdDecimal>(*abs_zero).mantissa, 0);
  EXPECT_EQ(std::get<XsdDecimal>(*abs_zero).scale, 1);
  EXPECT_EQ(std::get<XsdInteger>(*xsd_numeric_floor(v("5", C::Byte))).datatype, C::Byte);
}

TEST(XsdRounding, AbsOfDerivedIntegerIsInteger) {
  // −5 as negativeInteger has the absolute value 5, which negativeInteger cannot hold.
  auto r = xsd_numeric_abs(v("-5", C::NegativeInteger));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(std::get<XsdInteger>(*r).value, 5);
  EXPECT_EQ(std::get<XsdInteger>(*r).datatype, C::Integer);
  auto b = xsd_numeric_abs(v("-128", C::Byte));
  EXPECT_EQ(std::get<XsdInteger>(*b).value, 128);
  EXPECT_EQ(std::get<XsdInteger>(*b).datatype, C::Integer);
}

TEST(XsdRounding, Errors) {
  auto abs_min = xsd_numeric_abs(XsdInteger{kInt128Min, C::Long});
  EXPECT_EQ(abs_min.error().kind, XsdErrorKind::OutOfRange);
  EXPECT_EQ(abs_min.error().datatype, C::Long);
  EXPECT_EQ(abs_min.error().lexical, "-170141183460469231731687303715884105728");
  EXPECT_EQ(abs_min.error().reason, "abs overflow (i128::MIN has no positive counterpart)");
  auto abs_dec = xsd_numeric_abs(XsdDecimal{kInt128Min, 2});
  EXPECT_EQ(abs_dec.error().datatype, C::Decimal);
  EXPECT_EQ(abs_dec.error().reason, "abs overflow (mantissa is i128::MIN)");
  EXPECT_EQ(xsd_numeric_abs(XsdString{"1"}).error().reason, "abs applied to non-numeric value");
  EXPECT_EQ(xsd_numeric_ceil(XsdString{"1"}).error().reason,
            "ceiling applied to non-numeric value");
  EXPECT_EQ(xsd_numeric_floor(XsdString{"1"}).error().reason, "floor applied to non-numeric value");
  EXPECT_EQ(xsd_numeric_round(XsdBoolean{true}).error().reason,
            "round applied to non-numeric value");
}

TEST(XsdTimezoneArgument, Checks) {
  auto fraction = xsd_timezone_argument(C::Time, 90);
  EXPECT_EQ(fraction.error().kind, XsdErrorKind::InvalidLexical);
  EXPECT_EQ(fraction.error().lexical, "90");
  EXPECT_EQ(fraction.error().datatype, C::Time);
  EXPECT_EQ(fraction.error().reason, "timezone must be a whole number of minutes");
  auto wide = xsd_timezone_argument(C::Date, 50460);
  EXPECT_EQ(wide.error().reason, "timezone exceeds ±14:00");
  EXPECT_EQ(xsd_timezone_argument(C::Date, -50460).error().lexical, "-50460");
  EXPECT_EQ(**xsd_timezone_argument(C::Date, -50400), -840);
  EXPECT_FALSE(xsd_timezone_argument(C::Date, std::nullopt)->has_value());
}

TEST(XsdAdjust, MovesLocalFields) {
  auto date = std::get<XsdDate>(v("2002-03-07-05:00", C::Date));
  EXPECT_EQ(xsd_value_canonical_lexical(*xsd_adjust_date(date, -36000)), "2002-03-06-10:00");
  EXPECT_EQ(xsd_value_canonical_lexical(*xsd_adjust_date(date, std::nullopt)), "2002-03-07");
  auto time = std::get<XsdTime>(v("10:00:00-05:00", C::Time));
  EXPECT_EQ(xsd_value_canonical_lexical(*xsd_adjust_time(time, 36000)), "01:00:00+10:00");
  EXPECT_EQ(xsd_value_canonical_lexical(*xsd_adjust_time(time, std::nullopt)), "10:00:00");
  auto late = std::get<XsdTime>(v("23:00:00.50Z", C::Time));
  EXPECT_EQ(xsd_value_canonical_lexical(*xsd_adjust_time(late, 7200)), "01:00:00.5+02:00");
  auto local = std::get<XsdTime>(v("10:00:00", C::Time));
  EXPECT_EQ(xsd_value_canonical_lexical(*xsd_adjust_time(local, 3600)), "10:00:00+01:00");
  auto dt = std::get<XsdDateTime>(v("2024-01-01T00:30:00+01:00", C::DateTime));
  auto moved = xsd_adjust_datetime(dt, 0);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(xsd_value_canonical_lexical(*moved), "2023-12-31T23:30:00Z");
  EXPECT_EQ(xsd_adjust_datetime(dt, 61).error().reason,
            "timezone must be a whole number of minutes");
  auto far = std::get<XsdDateTime>(v("9223372036854775807-12-31T23:00:00-14:00", C::DateTime));
  auto overflow = xsd_adjust_datetime(far, 50400);
  EXPECT_EQ(overflow.error().reason, "date overflow");
  EXPECT_EQ(overflow.error().datatype, C::DateTime);
}

}  // namespace
}  // namespace korvan::xsd

#include "xsd/arithmetic.h"

#include <gtest/gtest.h>

#include "xsd/canonical.h"
#include "xsd/lexical.h"

namespace korvan::xsd {
namespace {

using C = XsdDatatypeCode;
using BinaryOp = XsdResult<XsdValue> (*)(const XsdValue&, const XsdValue&);

XsdValue v(std::string_view lexical, C code) {
  auto r = xsd_parse_lexical(lexical, code);
  EXPECT_TRUE(r.has_value()) << lexical;
  return r ? *r : XsdValue{};
}

struct Good {
  BinaryOp op;
  XsdValue left;
  XsdValue right;
  std::string_view canonical;
  C datatype;
};

void check(const Good& c, int line) {
  auto r = c.op(c.left, c.right);
  ASSERT_TRUE(r.has_value()) << "line " << line << ": " << r.error().message();
  EXPECT_EQ(xsd_value_canonical_lexical(*r), c.canonical) << "line " << line;
  EXPECT_EQ(xsd_value_datatype(*r), c.datatype) << "line " << line;
}
#define GOOD(...) check(Good{__VA_ARGS__}, __LINE__)

struct Bad {
  BinaryOp op;
  XsdValue left;
  XsdValue right;
  XsdErrorKind kind;
  std::string_view reason;
};

void check_bad(const Bad& c, int line) {
  auto r = c.op(c.left, c.right);
  ASSERT_FALSE(r.has_value()) << "line " << line << ": " << xsd_value_canonical_lexical(*r);
  EXPECT_EQ(r.error().kind, c.kind) << "line " << line;
  EXPECT_EQ(r.error().reason, c.reason) << "line " << line;
}
#define BAD(...) check_bad(Bad{__VA_ARGS__}, __LINE__)

TEST(XsdArithmetic, InstantPlusDuration) {
  GOOD(xsd_value_add, v("2021-01-31T10:00:00", C::DateTime), v("P1M", C::Duration),
       "2021-02-28T10:00:00", C::DateTime);
  GOOD(xsd_value_add, v("2020-02-29", C::Date), v("P1Y", C::Duration), "2021-02-28", C::Date);
  GOOD(xsd_value_subtract, v("2020-03-31", C::Date), v("P1M", C::Duration), "2020-02-29", C::Date);
  GOOD(xsd_value_add, v("2020-03-31", C::Date), v("-P1M", C::Duration), "2020-02-29", C::Date);
  GOOD(xsd_value_subtract, v("0000-03-01", C::Date), v("P1D", C::Duration), "0000-02-29", C::Date);
  GOOD(xsd_value_add, v("-0001-12-31", C::Date), v("P1D", C::Duration), "0000-01-01", C::Date);
  GOOD(xsd_value_add, v("2020-12-31T23:59:59.5", C::DateTime), v("PT0.75S", C::Duration),
       "2021-01-01T00:00:00.25", C::DateTime);
  GOOD(xsd_value_add, v("2020-01-02", C::Date), v("PT23H59M", C::DayTimeDuration), "2020-01-02",
       C::Date);
  GOOD(xsd_value_add, v("2020-01-02", C::Date), v("-PT1H", C::DayTimeDuration), "2020-01-01",
       C::Date);
  GOOD(xsd_value_subtract, v("2020-01-02Z", C::Date), v("PT1S", C::Duration), "2020-01-01Z",
       C::Date);
  GOOD(xsd_value_add, v("23:30:00Z", C::Time), v("PT1H", C::Duration), "00:30:00Z", C::Time);
  GOOD(xsd_value_add, v("P1D", C::Duration), v("2020-01-01", C::Date), "2020-01-02", C::Date);
  GOOD(xsd_value_add, v("2020-01-01T00:00:00+05:00", C::DateTime), v("P1Y", C::Duration),
       "2021-01-01T00:00:00+05:00", C::DateTime);
  GOOD(xsd_value_add, v("2020", C::GYear), v("P1Y", C::Duration), "2021", C::GYear);
  GOOD(xsd_value_add, v("P1Y", C::Duration), v("2020Z", C::GYear), "2021Z", C::GYear);
  GOOD(xsd_value_subtract, v("2020-12", C::GYearMonth), v("P13M", C::Duration), "2019-11",
       C::GYearMonth);
}

TEST(XsdArithmetic, InstantDifferences) {
  GOOD(xsd_value_subtract, v("2020-03-01", C::Date), v("2020-02-01", C::Date), "P29D",
       C::DayTimeDuration);
  GOOD(xsd_value_subtract, v("2020-01-01", C::Date), v("2019-01-01", C::Date), "P365D",
       C::DayTimeDuration);
  GOOD(xsd_value_subtract, v("2019-01-01", C::Date), v("2020-01-01", C::Date), "-P365D",
       C::DayTimeDuration);
  GOOD(xsd_value_subtract, v("10:00:00+01:00", C::Time), v("09:00:00Z", C::Time), "PT0S",
       C::DayTimeDuration);
  GOOD(xsd_value_subtract, v("2020-01-01T00:00:01.25", C::DateTime),
       v("2019-12-31T24:00:00", C::DateTime), "PT1.25S", C::DayTimeDuration);
  BAD(xsd_value_subtract, v("2020-01-01T00:00:00", C::DateTime),
      v("2020-01-01T00:00:00Z", C::DateTime), XsdErrorKind::Indeterminate,
      "subtract: indeterminate timezone mix (one operand has a timezone, the other does not)");
  BAD(xsd_value_subtract, v("2020-01-01", C::Date), v("2020-01-01T00:00:00", C::DateTime),
      XsdErrorKind::TypeMismatch, "sub: unsupported temporal operand pair");
  BAD(xsd_value_subtract, v("P1D", C::Duration), v("2020-01-01", C::Date),
      XsdErrorKind::TypeMismatch, "sub: unsupported temporal operand pair");
}

TEST(XsdArithmetic, DurationSumsScalingAndDivision) {
  GOOD(xsd_value_add, v("P1D", C::DayTimeDuration), v("P1M", C::YearMonthDuration), "P1M1D",
       C::Duration);
  GOOD(xsd_value_add, v("PT1H", C::DayTimeDuration), v("PT1H", C::DayTimeDuration), "PT2H",
       C::DayTimeDuration);
  GOOD(xsd_value_subtract, v("P1Y", C::YearMonthDuration), v("P1M", C::YearMonthDuration), "P11M",
       C::YearMonthDuration);
  GOOD(xsd_value_multiply, v("P1Y", C::YearMonthDuration), v("1.5", C::Decimal), "P1Y6M",
       C::YearMonthDuration);
  GOOD(xsd_value_multiply, v("P1M", C::YearMonthDuration), v("0.5", C::Decimal), "P1M",
       C::YearMonthDuration);
  GOOD(xsd_value_multiply, v("P1M", C::YearMonthDuration), v("-0.5", C::Decimal), "P0M",
       C::YearMonthDuration);
  GOOD(xsd_value_multiply, v("PT1S", C::DayTimeDuration), v("0.5", C::Decimal), "PT0.5S",
       C::DayTimeDuration);
  GOOD(xsd_value_multiply, v("2", C::Integer), v("PT1H", C::DayTimeDuration), "PT2H",
       C::DayTimeDuration);
  GOOD(xsd_value_multiply, v("P1MT1S", C::Duration), v("3", C::Integer), "P3MT3S", C::Duration);
  GOOD(xsd_value_multiply, v("3", C::Integer), v("4", C::Integer), "12", C::Integer);
  GOOD(xsd_value_divide, v("P1Y", C::YearMonthDuration), v("5", C::Integer), "P2M",
       C::YearMonthDuration);
  GOOD(xsd_value_divide, v("P1M", C::YearMonthDuration), v("2", C::Integer), "P1M",
       C::YearMonthDuration);
  GOOD(xsd_value_divide, v("PT1H", C::DayTimeDuration), v("0.5", C::Decimal), "PT2H",
       C::DayTimeDuration);
  GOOD(xsd_value_divide, v("P1Y", C::YearMonthDuration), v("P1M", C::YearMonthDuration), "12",
       C::Decimal);
  GOOD(xsd_value_divide, v("PT1H", C::DayTimeDuration), v("PT1M", C::DayTimeDuration), "60",
       C::Decimal);
  GOOD(xsd_value_divide, v("PT0S", C::DayTimeDuration), v("P1M", C::YearMonthDuration), "0",
       C::Decimal);
  GOOD(xsd_value_divide, v("7", C::Integer), v("2", C::Integer), "3.5", C::Decimal);
}

TEST(XsdArithmetic, Errors) {
  BAD(xsd_value_add, v("10:00:00", C::Time), v("P1M", C::Duration), XsdErrorKind::TypeMismatch,
      "this temporal sort has no months field to receive a duration's months component");
  BAD(xsd_value_add, XsdString{"a"}, v("1", C::Integer), XsdErrorKind::TypeMismatch,
      "add: operand has no XSD arithmetic value");
  BAD(xsd_value_subtract, v("true", C::Boolean), v("1", C::Integer), XsdErrorKind::TypeMismatch,
      "sub: operand has no XSD arithmetic value");
  BAD(xsd_value_add, v("2020-01-01", C::Date), v("2020-01-01", C::Date), XsdErrorKind::TypeMismatch,
      "add: unsupported temporal operand pair");
  BAD(xsd_value_add, v("P1D", C::Duration), v("1", C::Integer), XsdErrorKind::TypeMismatch,
      "add: unsupported temporal operand pair");
  BAD(xsd_value_add, v("P1M", C::Duration), v("-P1D", C::Duration), XsdErrorKind::OutOfRange,
      "duration months and seconds components have differing signs");
  BAD(xsd_value_add, v("P768614336404564650Y", C::Duration), v("P768614336404564650Y", C::Duration),
      XsdErrorKind::OutOfRange, "duration addition overflow (months)");
  BAD(xsd_value_multiply, v("PT1H", C::DayTimeDuration), v("2.5e0", C::Double),
      XsdErrorKind::TypeMismatch,
      "duration scale factor must be xsd:integer or xsd:decimal (exact)");
  BAD(xsd_value_multiply, v("2.5", C::Float), v("PT1H", C::DayTimeDuration),
      XsdErrorKind::TypeMismatch,
      "duration scale factor must be xsd:integer or xsd:decimal (exact)");
  BAD(xsd_value_multiply, v("PT1H", C::DayTimeDuration), v("PT1H", C::DayTimeDuration),
      XsdErrorKind::TypeMismatch,
      "duration scale factor must be xsd:integer or xsd:decimal (exact)");
  BAD(xsd_value_multiply, v("2020-01-01", C::Date), v("2", C::Integer), XsdErrorKind::TypeMismatch,
      "multiply: instant/Gregorian operands have no product");
  BAD(xsd_value_multiply, XsdString{"a"}, v("2", C::Integer), XsdErrorKind::TypeMismatch,
      "multiply: operand has no XSD arithmetic value");
  BAD(xsd_value_multiply, v("P1Y", C::YearMonthDuration),
      v("170141183460469231731687303715884105727", C::Integer), XsdErrorKind::OutOfRange,
      "yearMonthDuration multiplication overflow");
  BAD(xsd_value_multiply, v("P768614336404564650Y", C::YearMonthDuration), v("2", C::Integer),
      XsdErrorKind::OutOfRange, "duration months overflow");
  BAD(xsd_value_multiply, v("PT2S", C::DayTimeDuration),
      v("170141183460469231731687303715884105727", C::Integer), XsdErrorKind::OutOfRange,
      "dayTimeDuration multiplication overflow");
  BAD(xsd_value_multiply, v("P1MT2S", C::Duration),
      v("170141183460469231731687303715884105727", C::Integer), XsdErrorKind::OutOfRange,
      "duration multiplication overflow (seconds)");
  BAD(xsd_value_divide, v("2020-01-01", C::Date), v("2", C::Integer), XsdErrorKind::TypeMismatch,
      "divide: instant/Gregorian operands have no quotient");
  BAD(xsd_value_divide, XsdString{"a"}, v("2", C::Integer), XsdErrorKind::TypeMismatch,
      "divide: operand has no XSD arithmetic value");
  BAD(xsd_value_divide, v("P1M", C::YearMonthDuration), v("1.0", C::Double),
      XsdErrorKind::TypeMismatch,
      "divide: duration divisor must be xsd:integer, xsd:decimal, or another duration");
  BAD(xsd_value_divide, v("P1M", C::YearMonthDuration), v("PT1S", C::DayTimeDuration),
      XsdErrorKind::Indeterminate, "incommensurable duration operands");
  BAD(xsd_value_divide, v("P768614336404564650Y", C::YearMonthDuration),
      v("0.000000000000000001", C::Decimal), XsdErrorKind::OutOfRange,
      "decimal division intermediate overflow");
  BAD(xsd_value_divide, v("P1Y", C::YearMonthDuration), v("0.000000000000000001", C::Decimal),
      XsdErrorKind::OutOfRange, "duration months overflow");

  auto zero = xsd_value_divide(v("P1M", C::YearMonthDuration), v("0", C::Integer));
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error().kind, XsdErrorKind::DivisionByZero);
  EXPECT_EQ(zero.error().datatype, C::YearMonthDuration);
  auto zero_duration = xsd_value_divide(v("P1D", C::DayTimeDuration), v("PT0S", C::Duration));
  EXPECT_EQ(zero_duration.error().kind, XsdErrorKind::DivisionByZero);
  EXPECT_EQ(zero_duration.error().datatype, C::DayTimeDuration);
  auto far = xsd_value_add(v("9223372036854775807-12-31", C::Date), v("P1D", C::Duration));
  EXPECT_EQ(far.error().reason, "date overflow");
  EXPECT_EQ(far.error().datatype, C::Date);
  auto year =
      xsd_value_add(v("9223372036854775807-12-31T00:00:00", C::DateTime), v("P1M", C::Duration));
  EXPECT_EQ(year.error().reason, "year overflow");
  EXPECT_EQ(year.error().datatype, C::DateTime);
}

TEST(XsdArithmetic, RoundMonths) {
  EXPECT_EQ(*round_months(25, 1, C::Duration), 3);
  EXPECT_EQ(*round_months(-25, 1, C::Duration), -2);
  EXPECT_EQ(*round_months(-26, 1, C::Duration), -3);
  EXPECT_EQ(*round_months(7, 0, C::Duration), 7);
  EXPECT_EQ(
      round_months(static_cast<Int128>(INT64_MAX) + 1, 0, C::YearMonthDuration).error().reason,
      "duration months overflow");
}

}  // namespace
}  // namespace korvan::xsd

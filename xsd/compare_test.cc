#include "xsd/compare.h"

#include <gtest/gtest.h>

#include <limits>

#include "xsd/lexical.h"

namespace korvan::xsd {
namespace {

using C = XsdDatatypeCode;
using O = XsdOrdering;

XsdValue v(std::string_view lexical, C code) {
  auto r = xsd_parse_lexical(lexical, code);
  EXPECT_TRUE(r.has_value()) << lexical;
  return r ? *r : XsdValue{};
}

struct Case {
  XsdValue left;
  XsdValue right;
  O partial;
  O order;
};

void check(const Case& c, int line) {
  EXPECT_EQ(xsd_value_partial_cmp(c.left, c.right), c.partial) << "line " << line;
  EXPECT_EQ(xsd_value_order_cmp(c.left, c.right), c.order) << "line " << line;
  // Swapping the operands mirrors the answer.
  auto mirror = [](O o) { return o == O::Less ? O::Greater : o == O::Greater ? O::Less : o; };
  EXPECT_EQ(xsd_value_partial_cmp(c.right, c.left), mirror(c.partial)) << "line " << line;
  EXPECT_EQ(xsd_value_order_cmp(c.right, c.left), mirror(c.order)) << "line " << line;
}

#define CHECK_CMP(...) check(Case{__VA_ARGS__}, __LINE__)

TEST(XsdCompare, Numbers) {
  CHECK_CMP(v("1", C::Integer), v("1.0", C::Decimal), O::Equal, O::Equal);
  CHECK_CMP(v("1.50", C::Decimal), v("1.5", C::Decimal), O::Equal, O::Equal);
  CHECK_CMP(v("2", C::Integer), v("2.5", C::Double), O::Less, O::Less);
  CHECK_CMP(v("5", C::Byte), v("5", C::UnsignedLong), O::Equal, O::Equal);
  // The decimal rounds to the same binary64, but the binary64 nearest 0.1 is slightly larger.
  CHECK_CMP(v("0.1", C::Decimal), v("0.1", C::Double), O::Equal, O::Less);
  CHECK_CMP(v("-0.1", C::Decimal), v("-0.1", C::Double), O::Equal, O::Greater);
  CHECK_CMP(v("16777217", C::Integer), v("16777216", C::Float), O::Equal, O::Greater);
  CHECK_CMP(v("NaN", C::Double), v("NaN", C::Double), O::Incomparable, O::Incomparable);
  CHECK_CMP(v("1", C::Integer), v("NaN", C::Float), O::Incomparable, O::Incomparable);
  CHECK_CMP(v("-0", C::Float), v("0", C::Double), O::Equal, O::Equal);
  CHECK_CMP(v("0", C::Integer), v("-0", C::Double), O::Equal, O::Equal);
  CHECK_CMP(v("1", C::Float), v("INF", C::Double), O::Less, O::Less);
  CHECK_CMP(v("-170141183460469231731687303715884105728", C::Integer), v("-INF", C::Double),
            O::Greater, O::Greater);
  CHECK_CMP(v("0.1", C::Float), v("0.1", C::Double), O::Greater, O::Greater);
  // Exact against large and tiny doubles (the arbitrary-precision path and the quick bounds).
  CHECK_CMP(v("170141183460469231731687303715884105727", C::Integer), v("1.7e38", C::Double),
            O::Greater, O::Greater);
  CHECK_CMP(v("9007199254740993", C::Integer), v("9007199254740992", C::Double), O::Equal,
            O::Greater);
  CHECK_CMP(v("0.000000000000000001", C::Decimal), v("1e-18", C::Double), O::Equal, O::Less);
  CHECK_CMP(v("0.000000000000000001", C::Decimal), v("1e-30", C::Double), O::Greater, O::Greater);
  CHECK_CMP(v("1", C::Integer), v("1e40", C::Double), O::Less, O::Less);
  CHECK_CMP(v("123456789012345678.9", C::Decimal), v("123456789012345678.9", C::Double), O::Equal,
            O::Less);
}

TEST(XsdCompare, DecimalDoubleExact) {
  EXPECT_EQ(xsd_decimal_double_cmp(5, 1, 0.5), O::Equal);
  EXPECT_EQ(xsd_decimal_double_cmp(1, 1, 0.1), O::Less);
  EXPECT_EQ(xsd_decimal_double_cmp(-1, 0, -0.0), O::Less);
  EXPECT_EQ(xsd_decimal_double_cmp(0, 3, -0.0), O::Equal);
  EXPECT_EQ(xsd_decimal_double_cmp(1, 0, std::numeric_limits<double>::quiet_NaN()),
            O::Incomparable);
  EXPECT_EQ(xsd_decimal_double_cmp(kInt128Max, 0, 0x1p127), O::Less);
  EXPECT_EQ(xsd_decimal_double_cmp(kInt128Min, 0, -0x1p127), O::Equal);
  EXPECT_EQ(xsd_decimal_double_cmp(1, 18, 0x1p-70), O::Greater);
  EXPECT_EQ(xsd_ordering_code(O::Incomparable), 254);
  EXPECT_EQ(xsd_ordering_code(O::Less), -1);
}

TEST(XsdCompare, OtherKinds) {
  CHECK_CMP(v("1", C::Integer), v("true", C::Boolean), O::Incomparable, O::Incomparable);
  CHECK_CMP(XsdString{"1"}, v("1", C::Integer), O::Incomparable, O::Incomparable);
  CHECK_CMP(v("false", C::Boolean), v("true", C::Boolean), O::Less, O::Less);
  CHECK_CMP(XsdString{"ab"}, XsdString{"abc"}, O::Less, O::Less);
  CHECK_CMP(XsdString{"\xc3\xa9"}, XsdString{"z"}, O::Greater, O::Greater);
  CHECK_CMP(v("0A", C::HexBinary), v("Cg==", C::Base64Binary), O::Incomparable, O::Incomparable);
  CHECK_CMP(v("0A", C::HexBinary), v("0A00", C::HexBinary), O::Less, O::Less);
  CHECK_CMP(v("2024-01-01", C::Date), v("2024-01-01T00:00:00", C::DateTime), O::Incomparable,
            O::Incomparable);
}

TEST(XsdCompare, InstantsAndTimezones) {
  CHECK_CMP(v("2024-01-01T12:00:00Z", C::DateTime), v("2024-01-01T14:00:00+02:00", C::DateTime),
            O::Equal, O::Equal);
  CHECK_CMP(v("2024-01-01T00:00:00", C::DateTime), v("2024-01-01T15:00:00Z", C::DateTime), O::Less,
            O::Less);
  // Exactly on the 14-hour bound, and inside the window: incomparable.
  CHECK_CMP(v("2024-01-01T00:00:00", C::DateTime), v("2024-01-01T14:00:00Z", C::DateTime),
            O::Incomparable, O::Incomparable);
  CHECK_CMP(v("2024-01-01T00:00:00", C::DateTime), v("2024-01-01T10:00:00Z", C::DateTime),
            O::Incomparable, O::Incomparable);
  CHECK_CMP(v("2024-01-01T00:00:00", C::DateTime), v("2024-01-01T14:00:00.001Z", C::DateTime),
            O::Less, O::Less);
  CHECK_CMP(v("2024-01-02T00:00:00", C::DateTime), v("2024-01-01T09:59:59Z", C::DateTime),
            O::Greater, O::Greater);
  CHECK_CMP(v("2024-01-01T24:00:00", C::DateTime), v("2024-01-02T00:00:00", C::DateTime), O::Equal,
            O::Equal);
  CHECK_CMP(v("12:00:00.5", C::Time), v("12:00:00.25", C::Time), O::Greater, O::Greater);
  CHECK_CMP(v("2024-01-01-05:00", C::Date), v("2024-01-01Z", C::Date), O::Greater, O::Greater);
  CHECK_CMP(v("-0001-12-31", C::Date), v("0000-01-01", C::Date), O::Less, O::Less);
  CHECK_CMP(v("2024", C::GYear), v("2024-01", C::GYearMonth), O::Incomparable, O::Incomparable);
  CHECK_CMP(v("--02-29", C::GMonthDay), v("--02-28", C::GMonthDay), O::Greater, O::Greater);
  CHECK_CMP(v("---01", C::GDay), v("---01Z", C::GDay), O::Incomparable, O::Incomparable);
  CHECK_CMP(v("2023", C::GYear), v("2024Z", C::GYear), O::Less, O::Less);
}

TEST(XsdCompare, Durations) {
  CHECK_CMP(v("P1M", C::Duration), v("P30D", C::Duration), O::Incomparable, O::Incomparable);
  CHECK_CMP(v("P1Y", C::Duration), v("P12M", C::YearMonthDuration), O::Equal, O::Equal);
  CHECK_CMP(v("PT24H", C::DayTimeDuration), v("P1D", C::Duration), O::Equal, O::Equal);
  CHECK_CMP(v("P1Y1D", C::Duration), v("P1Y", C::Duration), O::Greater, O::Greater);
  CHECK_CMP(v("-P1D", C::Duration), v("PT1H", C::Duration), O::Less, O::Less);
  CHECK_CMP(v("P1Y1D", C::Duration), v("P2Y", C::Duration), O::Incomparable, O::Incomparable);
  CHECK_CMP(v("P2Y1D", C::Duration), v("P1Y", C::Duration), O::Greater, O::Greater);
}

}  // namespace
}  // namespace korvan::xsd

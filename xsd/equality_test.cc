#include "xsd/equality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "xsd/lexical.h"

namespace korvan::xsd {
namespace {

using C = XsdDatatypeCode;

XsdValue v(std::string_view lexical, C code) {
  auto r = xsd_parse_lexical(lexical, code);
  EXPECT_TRUE(r.has_value()) << lexical;
  return r ? *r : XsdValue{};
}

TEST(XsdValueEqual, DurationsByComponentsElseComparison) {
  EXPECT_TRUE(xsd_value_equal(v("P1D", C::DayTimeDuration), v("PT24H", C::Duration)));
  EXPECT_TRUE(xsd_value_equal(v("P1Y", C::Duration), v("P1Y", C::YearMonthDuration)));
  EXPECT_TRUE(xsd_value_equal(v("PT0S", C::Duration), v("P0M", C::YearMonthDuration)));
  EXPECT_FALSE(xsd_value_equal(v("P1M", C::Duration), v("P30D", C::Duration)));
  EXPECT_TRUE(xsd_value_equal(v("1", C::Integer), v("1.0", C::Double)));
  EXPECT_FALSE(xsd_value_equal(v("NaN", C::Double), v("NaN", C::Double)));
  EXPECT_FALSE(xsd_value_equal(v("2024-01-01T00:00:00", C::DateTime),
                               v("2024-01-01T00:00:00Z", C::DateTime)));
}

TEST(XsdDataValueEq, Families) {
  struct Case {
    XsdValue a;
    XsdValue b;
    bool equal;
  };
  const Case cases[] = {
      {v("1", C::Integer), v("1.0", C::Decimal), true},
      {v("1", C::Byte), v("1", C::UnsignedLong), true},
      {v("1", C::Integer), v("1", C::Double), false},
      {v("1", C::Float), v("1", C::Double), false},
      {XsdString{"abc"}, v("616263", C::HexBinary), false},
      {v("616263", C::HexBinary), v("YWJj", C::Base64Binary), false},
      {v("616263", C::HexBinary), v("616263", C::HexBinary), true},
      {v("NaN", C::Float), v("NaN", C::Float), true},
      {v("NaN", C::Float), v("NaN", C::Double), false},
      {v("0", C::Double), v("-0", C::Double), true},
      {v("12:00:00+01:00", C::Time), v("11:00:00Z", C::Time), true},
      {v("12:00:00", C::Time), v("12:00:00Z", C::Time), false},
      {v("23:00:00-01:00", C::Time), v("00:00:00Z", C::Time), false},
      {v("24:00:00", C::Time), v("00:00:00", C::Time), true},
      {v("12:00:00.50", C::Time), v("12:00:00.5", C::Time), true},
      {v("2024-01-01", C::Date), v("2024-01-01T00:00:00", C::DateTime), false},
      {v("P1Y", C::YearMonthDuration), v("P12M", C::Duration), true},
      {v("--02", C::GMonth), v("--02", C::GMonth), true},
      {v("2024", C::GYear), v("2024-01", C::GYearMonth), false},
      {v("true", C::Boolean), v("1", C::Boolean), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xsd_data_value_eq(c.a, c.b), c.equal) << &c - cases;
    EXPECT_EQ(xsd_data_value_eq(c.b, c.a), c.equal) << &c - cases;
  }
}

RangeBound bound(RangeBoundKind kind, double x) {
  return RangeBound{kind, XsdDecimal{static_cast<Int128>(x), 0}};
}
constexpr RangeBoundKind kIn = RangeBoundKind::Inclusive;
constexpr RangeBoundKind kEx = RangeBoundKind::Exclusive;
const RangeBound kUnbounded{RangeBoundKind::Unbounded, XsdDecimal{}};

TEST(XsdRangeBounds, UpperAndLowerOrder) {
  EXPECT_EQ(range_bound_cmp(bound(kIn, 5), bound(kEx, 5)), 1);
  EXPECT_EQ(range_bound_cmp(bound(kIn, 5), bound(kIn, 5)), 0);
  EXPECT_EQ(range_bound_cmp(kUnbounded, bound(kIn, 1000)), 1);
  EXPECT_EQ(range_bound_cmp(kUnbounded, kUnbounded), 0);
  EXPECT_EQ(range_bound_cmp(bound(kIn, 4), bound(kEx, 5)), -1);
  EXPECT_EQ(range_lower_bound_cmp(bound(kIn, 5), bound(kEx, 5)), -1);
  EXPECT_EQ(range_lower_bound_cmp(kUnbounded, bound(kIn, -1000)), -1);
  EXPECT_EQ(range_lower_bound_cmp(kUnbounded, kUnbounded), 0);
  // Families order before values; NaN counts as equal; exact decimals compare by value.
  RangeBound binary{kIn, 1.0};
  RangeBound large{kIn, uint64_t{1}};
  EXPECT_EQ(range_bound_cmp(bound(kIn, 100), binary), -1);
  EXPECT_EQ(range_bound_cmp(large, binary), 1);
  EXPECT_EQ(range_bound_cmp(RangeBound{kIn, std::nan("")}, binary), 0);
  EXPECT_EQ(
      range_bound_cmp(RangeBound{kIn, XsdDecimal{150, 2}}, RangeBound{kIn, XsdDecimal{15, 1}}), 0);
}

TEST(XsdRangeBounds, IntervalSort) {
  std::vector<RangeInterval> intervals = {
      {bound(kIn, 1), bound(kIn, 5)},
      {bound(kEx, 1), bound(kIn, 2)},
      {bound(kIn, 1), bound(kEx, 3)},
      {kUnbounded, bound(kIn, 0)},
  };
  xsd_sort_range_intervals(intervals);
  EXPECT_EQ(intervals[0].lower.kind, RangeBoundKind::Unbounded);
  EXPECT_EQ(range_interval_cmp(intervals[1], {bound(kIn, 1), bound(kEx, 3)}), 0);
  EXPECT_EQ(range_interval_cmp(intervals[2], {bound(kIn, 1), bound(kIn, 5)}), 0);
  EXPECT_EQ(range_interval_cmp(intervals[3], {bound(kEx, 1), bound(kIn, 2)}), 0);
}

}  // namespace
}  // namespace korvan::xsd

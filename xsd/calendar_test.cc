#include "xsd/calendar.h"

#include <gtest/gtest.h>

namespace korvan::xsd {
namespace {

using C = XsdDatatypeCode;

CalendarPoint point(int64_t y, int m, int d, int h = 0, int mi = 0, XsdDecimal s = {0, 0}) {
  return CalendarPoint{s,
                       y,
                       static_cast<uint8_t>(m),
                       static_cast<uint8_t>(d),
                       static_cast<uint8_t>(h),
                       static_cast<uint8_t>(mi)};
}

void expect_point(const XsdResult<CalendarPoint>& r, int64_t y, int m, int d, int h, int mi,
                  XsdDecimal s) {
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->year, y);
  EXPECT_EQ(r->month, m);
  EXPECT_EQ(r->day, d);
  EXPECT_EQ(r->hour, h);
  EXPECT_EQ(r->minute, mi);
  EXPECT_EQ(r->seconds.mantissa, s.mantissa);
  EXPECT_EQ(r->seconds.scale, s.scale);
}

TEST(XsdCivilDays, RoundTrip) {
  EXPECT_EQ(xsd_days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(xsd_days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(xsd_days_from_civil(0, 3, 1) - xsd_days_from_civil(0, 2, 28), 2);
  for (Int128 days : {Int128(-800000), Int128(-1), Int128(0), Int128(59), Int128(11016),
                      Int128(3000000000000LL)}) {
    XsdCivilDate c = xsd_civil_from_days(days);
    EXPECT_EQ(xsd_days_from_civil(c.year, c.month, c.day), days);
  }
  XsdCivilDate far = xsd_civil_from_days(xsd_days_from_civil(INT64_MAX, 12, 31));
  EXPECT_EQ(far.year, INT64_MAX);
  EXPECT_EQ(far.month, 12);
  EXPECT_EQ(far.day, 31);
}

TEST(XsdCalendarPoint, AddDuration) {
  expect_point(calendar_point_add_duration(point(2021, 1, 31, 10), 1, {0, 0}, C::DateTime), 2021, 2,
               28, 10, 0, {0, 0});
  expect_point(calendar_point_add_duration(point(2020, 1, 31), 1, {0, 0}, C::Date), 2020, 2, 29, 0,
               0, {0, 0});
  expect_point(calendar_point_add_duration(point(2020, 2, 29), 12, {0, 0}, C::Date), 2021, 2, 28, 0,
               0, {0, 0});
  expect_point(calendar_point_add_duration(point(2020, 3, 31), -1, {0, 0}, C::Date), 2020, 2, 29, 0,
               0, {0, 0});
  expect_point(calendar_point_add_duration(point(2020, 1, 1), -13, {0, 0}, C::Date), 2018, 12, 1, 0,
               0, {0, 0});
  // Nothing to add leaves hour 24 as it is.
  expect_point(calendar_point_add_duration(point(2020, 1, 1, 24), 0, {0, 0}, C::DateTime), 2020, 1,
               1, 24, 0, {0, 0});
  auto overflow = calendar_point_add_duration(point(INT64_MAX, 12, 1), 1, {0, 0}, C::DateTime);
  EXPECT_EQ(overflow.error().reason, "year overflow");
  EXPECT_EQ(overflow.error().datatype, C::DateTime);
  auto low = calendar_point_add_duration(point(INT64_MIN + 1, 1, 1), -12, {0, 0}, C::Date);
  EXPECT_EQ(low.error().reason, "year overflow");
}

TEST(XsdCalendarPoint, AddSeconds) {
  expect_point(calendar_point_add_seconds(point(0, 3, 1), {-86400, 0}, C::Date), 0, 2, 29, 0, 0,
               {0, 0});
  expect_point(calendar_point_add_seconds(point(-1, 12, 31), {86400, 0}, C::Date), 0, 1, 1, 0, 0,
               {0, 0});
  expect_point(
      calendar_point_add_seconds(point(2020, 12, 31, 23, 59, {595, 1}), {75, 2}, C::DateTime), 2021,
      1, 1, 0, 0, {25, 2});
  expect_point(calendar_point_add_seconds(point(2020, 1, 1, 24), {1, 0}, C::DateTime), 2020, 1, 2,
               0, 0, {1, 0});
  expect_point(calendar_point_add_seconds(point(2020, 1, 1, 0, 0), {-1, 0}, C::DateTime), 2019, 12,
               31, 23, 59, {59, 0});
  auto date_overflow =
      calendar_point_add_seconds(point(INT64_MAX, 12, 31, 23, 59, {59, 0}), {1, 0}, C::DateTime);
  EXPECT_EQ(date_overflow.error().reason, "date overflow");
  auto arithmetic_overflow =
      calendar_point_add_seconds(point(2020, 1, 1, 0, 0, {1, 18}), {kInt128Max, 0}, C::Time);
  EXPECT_EQ(arithmetic_overflow.error().reason, "datetime arithmetic overflow");
  EXPECT_EQ(arithmetic_overflow.error().datatype, C::Time);
  auto far = calendar_point_add_seconds(point(2020, 1, 1), {kInt128Max, 0}, C::DateTime);
  EXPECT_EQ(far.error().reason, "date overflow");
}

}  // namespace
}  // namespace korvan::xsd

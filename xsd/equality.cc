#include "xsd/equality.h"

#include <algorithm>
#include <cmath>

#include "xsd/compare.h"
#include "xsd/internal/int128.h"
#include "xsd/numeric.h"

namespace korvan::xsd {

const uint8_t kXsdValueFamily[kXsdDatatypeCount] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // integer family and decimal
    1, 2, 3, 4,                                // float, double, boolean, string
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,           // temporal
    4, 4,                                      // hexBinary, base64Binary
};
const uint8_t kXsdValueSubKind[kXsdDatatypeCount] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // integer family and decimal
    0, 0, 0, 0,                                // float, double, boolean, string
    1, 2, 0, 3, 3, 3, 4, 5, 6, 7, 8,           // date, time, dateTime, durations, g*
    1, 2,                                      // hexBinary, base64Binary
};

namespace {

bool durations_equal(const XsdDuration& a, const XsdDuration& b) {
  return a.months == b.months && xsd_decimal_cmp(a.seconds, b.seconds) == 0;
}

struct SecondOfDay {
  bool has_timezone;
  Int128 whole;
  XsdDecimal fraction;
};

SecondOfDay second_of_day(const XsdTime& t) {
  Int128 p = internal::pow10_i128(t.seconds.scale);
  Int128 whole = (t.hour == 24 ? 0 : t.hour) * 3600 + t.minute * 60 + t.seconds.mantissa / p;
  if (t.timezone) whole -= static_cast<Int128>(*t.timezone) * 60;
  return {t.timezone.has_value(), whole, XsdDecimal{t.seconds.mantissa % p, t.seconds.scale}};
}

int value_cmp(const RangeBound& a, const RangeBound& b) {
  if (a.value.index() != b.value.index()) return a.value.index() < b.value.index() ? -1 : 1;
  switch (a.value.index()) {
    case 0:
      return xsd_decimal_cmp(std::get<0>(a.value), std::get<0>(b.value));
    case 1: {
      double x = std::get<1>(a.value);
      double y = std::get<1>(b.value);
      return x < y ? -1 : x > y ? 1 : 0;  // an unordered pair counts as equal
    }
    default: {
      uint64_t x = std::get<2>(a.value);
      uint64_t y = std::get<2>(b.value);
      return x < y ? -1 : x > y ? 1 : 0;
    }
  }
}

}  // namespace

bool xsd_value_equal(const XsdValue& a, const XsdValue& b) {
  if (a.index() == static_cast<size_t>(XsdValueTag::Duration) && a.index() == b.index()) {
    return durations_equal(std::get<XsdDuration>(a), std::get<XsdDuration>(b));
  }
  return xsd_value_partial_cmp(a, b) == XsdOrdering::Equal;
}

bool xsd_data_value_eq(const XsdValue& a, const XsdValue& b) {
  uint8_t ca = static_cast<uint8_t>(xsd_value_datatype(a));
  uint8_t cb = static_cast<uint8_t>(xsd_value_datatype(b));
  uint8_t family = kXsdValueFamily[ca];
  if (family != kXsdValueFamily[cb]) return false;
  if ((family == 4 || family == 5) && kXsdValueSubKind[ca] != kXsdValueSubKind[cb]) return false;
  switch (xsd_value_tag(a)) {
    case XsdValueTag::Float: {
      float x = std::get<XsdFloat>(a).value;
      float y = std::get<XsdFloat>(b).value;
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    case XsdValueTag::Double: {
      double x = std::get<XsdDouble>(a).value;
      double y = std::get<XsdDouble>(b).value;
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    case XsdValueTag::Time: {
      // No wrap at midnight: 23:00:00-01:00 is second 86400, not 0.
      SecondOfDay x = second_of_day(std::get<XsdTime>(a));
      SecondOfDay y = second_of_day(std::get<XsdTime>(b));
      return x.has_timezone == y.has_timezone && x.whole == y.whole &&
             xsd_decimal_cmp(x.fraction, y.fraction) == 0;
    }
    case XsdValueTag::Duration:
      return durations_equal(std::get<XsdDuration>(a), std::get<XsdDuration>(b));
    default:
      return xsd_value_partial_cmp(a, b) == XsdOrdering::Equal;
  }
}

int range_bound_cmp(const RangeBound& a, const RangeBound& b) {
  bool ua = a.kind == RangeBoundKind::Unbounded;
  bool ub = b.kind == RangeBoundKind::Unbounded;
  if (ua || ub) return ua == ub ? 0 : ua ? 1 : -1;
  if (int c = value_cmp(a, b); c != 0) return c;
  if (a.kind == b.kind) return 0;
  return a.kind == RangeBoundKind::Exclusive ? -1 : 1;
}

int range_lower_bound_cmp(const RangeBound& a, const RangeBound& b) {
  bool ua = a.kind == RangeBoundKind::Unbounded;
  bool ub = b.kind == RangeBoundKind::Unbounded;
  if (ua || ub) return ua == ub ? 0 : ua ? -1 : 1;
  if (int c = value_cmp(a, b); c != 0) return c;
  if (a.kind == b.kind) return 0;
  return a.kind == RangeBoundKind::Inclusive ? -1 : 1;
}

int range_interval_cmp(const RangeInterval& a, const RangeInterval& b) {
  if (int c = range_lower_bound_cmp(a.lower, b.lower); c != 0) return c;
  return range_bound_cmp(a.upper, b.upper);
}

void xsd_sort_range_intervals(std::span<RangeInterval> intervals) {
  std::sort(intervals.begin(), intervals.end(), [](const RangeInterval& a, const RangeInterval& b) {
    return range_interval_cmp(a, b) < 0;
  });
}

}  // namespace korvan::xsd

// When two XSD values are the same, and how data-range bounds and intervals are ordered.
//
//   xsd_value_equal(a, b)    // value equality: durations by components, else comparison == 0
//   xsd_data_value_eq(a, b)  // identity of data values within a value-space family
//   std::sort-like: xsd_sort_range_intervals(intervals) orders intervals for merging
//
// Within the numeric family every integer type meets decimal (1 as xsd:byte is 1.0 as
// xsd:decimal); float and double are families of their own, in which NaN equals NaN.
#ifndef KORVAN_XSD_EQUALITY_H_
#define KORVAN_XSD_EQUALITY_H_

#include <cstdint>
#include <span>
#include <variant>

#include "xsd/value.h"

namespace korvan::xsd {

bool xsd_value_equal(const XsdValue& a, const XsdValue& b);
bool xsd_data_value_eq(const XsdValue& a, const XsdValue& b);

// Value-space family and sub-kind of each datatype code, indexed by the code.
extern const uint8_t kXsdValueFamily[kXsdDatatypeCount];
extern const uint8_t kXsdValueSubKind[kXsdDatatypeCount];

enum class RangeBoundKind : uint8_t { Unbounded = 0, Inclusive = 1, Exclusive = 2 };

// One end of an interval. The value's family is its variant index: 0 an exact number, 1 a
// binary64 number, 2 an unsigned 64-bit number.
struct RangeBound {
  RangeBoundKind kind = RangeBoundKind::Unbounded;
  std::variant<XsdDecimal, double, uint64_t> value;
};

struct RangeInterval {
  RangeBound lower;
  RangeBound upper;
};

// The order of two upper bounds (−1, 0, +1): unbounded is greatest; at equal values an exclusive
// bound is below an inclusive one.
int range_bound_cmp(const RangeBound& a, const RangeBound& b);
// The order of two lower bounds: unbounded is least; at equal values inclusive comes first.
int range_lower_bound_cmp(const RangeBound& a, const RangeBound& b);
// Intervals by lower bound, then by upper bound.
int range_interval_cmp(const RangeInterval& a, const RangeInterval& b);
// Sorts ascending by `range_interval_cmp` (unstable).
void xsd_sort_range_intervals(std::span<RangeInterval> intervals);

}  // namespace korvan::xsd

#endif  // KORVAN_XSD_EQUALITY_H_

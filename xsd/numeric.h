// Numeric arithmetic on XSD values: the four binary operations with type promotion (integer <
// decimal < float < double), unary minus on numbers and durations, the exact decimal quotient,
// and the exact order of two decimals.
//
//   numeric_add(XsdInteger{2, XsdDatatypeCode::Byte}, XsdInteger{3, XsdDatatypeCode::Byte});
//     // XsdInteger{5, Integer}: results of exact arithmetic are xsd:integer
//   numeric_div(XsdInteger{7}, XsdInteger{2});  // XsdDecimal{3500000000000000000, 18}
//   xsd_decimal_cmp({150, 2}, {15, 1});          // 0
//
// Exact results stay in 128-bit integers and mantissas; a result that does not fit is an
// OutOfRange error, never a wrap. Floating results follow IEEE 754 (infinities and NaN are not
// errors); a float operation is done in binary32 with operands converted straight to binary32.
// Nothing allocates on success.
#ifndef KORVAN_XSD_NUMERIC_H_
#define KORVAN_XSD_NUMERIC_H_

#include "xsd/value.h"

namespace korvan::xsd {

[[nodiscard]] XsdResult<XsdValue> numeric_add(const XsdValue& left, const XsdValue& right);
[[nodiscard]] XsdResult<XsdValue> numeric_sub(const XsdValue& left, const XsdValue& right);
[[nodiscard]] XsdResult<XsdValue> numeric_mul(const XsdValue& left, const XsdValue& right);
[[nodiscard]] XsdResult<XsdValue> numeric_div(const XsdValue& left, const XsdValue& right);

// Unary minus of a number or a duration. The negation of an integer of any integer datatype is
// an xsd:integer, as for the binary operations.
[[nodiscard]] XsdResult<XsdValue> xsd_value_negate(const XsdValue& operand);

// dividend ÷ divisor at scale 18, truncated toward zero; the divisor must not be zero.
[[nodiscard]] XsdResult<XsdDecimal> decimal_quotient(XsdDecimal dividend, XsdDecimal divisor);

// The order of two decimal values: −1, 0 or +1. Never fails.
int xsd_decimal_cmp(XsdDecimal a, XsdDecimal b);

// Exact decimal sum and difference (scales aligned to the larger); nullopt on 128-bit overflow.
std::optional<XsdDecimal> xsd_decimal_checked_add(XsdDecimal a, XsdDecimal b);
std::optional<XsdDecimal> xsd_decimal_checked_sub(XsdDecimal a, XsdDecimal b);

// A numeric value (tags 0 to 3) converted to binary32 or binary64 with correct rounding.
float xsd_numeric_to_f32(const XsdValue& v);
double xsd_numeric_to_f64(const XsdValue& v);

}  // namespace korvan::xsd

#endif  // KORVAN_XSD_NUMERIC_H_

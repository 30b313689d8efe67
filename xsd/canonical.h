// Canonical lexical forms of XSD values: the one text of each value, so that equal values print
// alike. Also the stand-alone formatters for doubles, floats, decimals and 128-bit integers.
//
//   xsd_value_canonical_lexical(XsdDecimal{1200, 2});  // "12"
//   xsd_double_canonical_lexical(100.0);               // "1.0E2"
//   xsd_integer_canonical_lexical(-42);                // "-42"
//
// Floats and doubles print their shortest round-trip digits at their own width (a float is never
// widened first) as mantissa "E" exponent. A time of 24:00:00 prints as 00:00:00, and a dateTime
// at 24:00:00 as 00:00:00 of the next day, so equal values print alike. The append_ forms write
// into a caller's buffer. None of the writers fails.
#ifndef KORVAN_XSD_CANONICAL_H_
#define KORVAN_XSD_CANONICAL_H_

#include <string>

#include "xsd/value.h"

namespace korvan::xsd {

std::string xsd_value_canonical_lexical(const XsdValue& value);
std::string xsd_double_canonical_lexical(double value);
std::string xsd_float_canonical_lexical(float value);
std::string xsd_decimal_canonical_lexical(XsdDecimal value);
std::string xsd_integer_canonical_lexical(Int128 value);

void append_xsd_value_canonical_lexical(std::string& out, const XsdValue& value);
void append_xsd_double_canonical_lexical(std::string& out, double value);
void append_xsd_float_canonical_lexical(std::string& out, float value);
void append_xsd_decimal_canonical_lexical(std::string& out, XsdDecimal value);
void append_xsd_integer_canonical_lexical(std::string& out, Int128 value);

}  // namespace korvan::xsd

#endif  // KORVAN_XSD_CANONICAL_H_

// Lexical parsing of typed XSD literals: `xsd_parse_lexical` turns the lexical form of any of the
// 31 supported datatypes into an `XsdValue`, or into an `XsdError` that says why the form is not
// in the datatype's lexical space. Numbers, booleans, strings and binary values are parsed here;
// the temporal datatypes are dispatched to temporal_lexical.h.
//
//   XsdResult<XsdValue> v = xsd_parse_lexical("1.50", XsdDatatypeCode::Decimal);  // (150, 2)
//   auto t = xsd_parse_typed_literal("5", "http://www.w3.org/2001/XMLSchema#byte");
//   if (!t) { /* not a supported XSD datatype */ }
//
// Forms are read exactly as written: no whitespace facet applies, except that base64Binary drops
// tabs, line breaks and spaces wherever they stand. Parsing allocates only for owned results
// (string and binary payloads, the lexical copy inside an error): integers, decimals, floats and
// doubles parse without allocating.
#ifndef KORVAN_XSD_LEXICAL_H_
#define KORVAN_XSD_LEXICAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xsd/value.h"

namespace korvan::xsd {

[[nodiscard]] XsdResult<XsdValue> xsd_parse_lexical(std::string_view lexical, XsdDatatypeCode code);

// As `xsd_parse_lexical`, except that float and double refuse the XSD 1.1 spelling "+INF".
[[nodiscard]] XsdResult<XsdValue> xsd_parse_lexical_xsd10(std::string_view lexical,
                                                          XsdDatatypeCode code);
[[nodiscard]] XsdResult<float> xsd_parse_float_xsd10(std::string_view lexical);
[[nodiscard]] XsdResult<double> xsd_parse_double_xsd10(std::string_view lexical);

// Parses against a full datatype IRI. Answers nullopt when the IRI is not one of the 31 supported
// XSD datatypes, else the value or the error of `xsd_parse_lexical`.
std::optional<XsdResult<XsdValue>> xsd_parse_typed_literal(std::string_view lexical,
                                                           std::string_view datatype_iri);

// The one-byte form of a typed-literal outcome: the value tag 0..11, 254 for an error, 255 for a
// datatype that is not supported.
inline constexpr uint8_t kXsdOutcomeError = 254;
inline constexpr uint8_t kXsdOutcomeUnsupported = 255;
uint8_t xsd_typed_literal_outcome_tag(const std::optional<XsdResult<XsdValue>>& outcome);

// The parsers of single datatypes.
[[nodiscard]] XsdResult<XsdInteger> xsd_parse_integer(std::string_view lexical,
                                                      XsdDatatypeCode code);
[[nodiscard]] XsdResult<XsdDecimal> xsd_parse_decimal(std::string_view lexical);
[[nodiscard]] XsdResult<float> xsd_parse_float(std::string_view lexical);
[[nodiscard]] XsdResult<double> xsd_parse_double(std::string_view lexical);
[[nodiscard]] XsdResult<bool> xsd_parse_boolean(std::string_view lexical);

// Binary lexical forms to octets (held in a std::string).
[[nodiscard]] XsdResult<std::string> parse_hex(std::string_view lexical);
[[nodiscard]] XsdResult<std::string> parse_base64(std::string_view lexical);
// Dispatches hexBinary and base64Binary; any other code is an InvalidLexical error.
[[nodiscard]] XsdResult<std::string> parse_binary(std::string_view lexical, XsdDatatypeCode code);

// The decimal grammar without range limits: optional sign, digits with at most one point, at least
// one digit on one side.
bool xsd_decimal_lexical_is_valid(std::string_view lexical);

// Index 0..15 of the first tab, line feed or carriage return among 16 bytes, or 16 if none.
int find_tab_or_line_break16(const char* block);

}  // namespace korvan::xsd

#endif  // KORVAN_XSD_LEXICAL_H_

// Canonical JSON numbers and the native JSON value of an rdf:JSON literal.
//
// `json_number_canonicalize` rewrites every number of a JSON value to its canonical lexeme: an
// integer in the signed or unsigned 64-bit range as plain decimal digits ("-0" becomes "0"),
// anything else as the shortest text that reads back to its nearest binary64 value ("1.50"
// becomes "1.5", "1E2" becomes "100.0", 1e20 becomes "1e+20"). Reading turns an "@json" value into
// the lexical form of an rdf:JSON literal with it; writing uses `jsonld_json_literal_value` to
// write such a literal as native JSON only when its lexical form is already canonical, so that
// reading the output back gives the same literal byte for byte.
//
//   auto v = json_number_canonicalize(*lex::json_parse_str("[1.50, -0]", {}));  // [1.5, 0]
//   jsonld_json_literal_value("{\"a\":1}");   // the object: the text is canonical
//   jsonld_json_literal_value("{\"a\": 1}");  // nothing: a space makes it non-canonical
#ifndef KORVAN_RDF_JSONLD_CANONICAL_JSON_H_
#define KORVAN_RDF_JSONLD_CANONICAL_JSON_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "lex/json/json_value.h"

namespace korvan::rdf {

// The canonical lexeme of one JSON number lexeme, or the lexeme itself as the failure when its
// value exceeds the binary64 range.
[[nodiscard]] std::expected<std::string, std::string> json_number_canonical_lexeme(
    std::string_view lexeme);

// A copy with every number canonical, or the first lexeme whose value is not a finite binary64.
[[nodiscard]] std::expected<lex::JsonValue, std::string> json_number_canonicalize(
    const lex::JsonValue& value);

// The native JSON value of an rdf:JSON lexical form when that form is canonical (sorted
// members, canonical numbers, compact), else nothing.
std::optional<lex::JsonValue> jsonld_json_literal_value(std::string_view lexical_form);

// The nearest binary64 value of a JSON number lexeme (an underflow gives a signed zero), or
// nothing when the magnitude exceeds the binary64 range.
std::optional<double> json_lexeme_to_double(std::string_view lexeme);

// Decimal digits of a signed 64-bit integer.
std::string i64_to_decimal(int64_t value);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_CANONICAL_JSON_H_

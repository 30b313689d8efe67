// The failures of JSON-LD and YAML-LD reading, context compilation, the options document and
// JSON-LD writing: one `RdfDiagnostic` of severity error with a code and a message, never a
// location or a detail.
//
// The codes name families; the message is the specific sentence of the step that failed:
//
//   jsonld_diagnostic_new(kJsonLdContextInvalid, "JSON-LD @base must be a string or null");
//   // renders "error jsonld-context-invalid: JSON-LD @base must be a string or null"
//
// IRI errors and language-tag failures keep their own codes when they pass through.
#ifndef KORVAN_RDF_JSONLD_JSONLD_DIAGNOSTIC_H_
#define KORVAN_RDF_JSONLD_JSONLD_DIAGNOSTIC_H_

#include <expected>
#include <string>
#include <string_view>

#include "lex/diagnostic.h"

namespace korvan::rdf {

// A JSON text handed to JSON-LD is too long or the JSON reader refused it.
inline constexpr std::string_view kJsonLdJsonInput = "jsonld-json-input";
// A context, a term definition, a context-supplied IRI or an options member breaks a rule.
inline constexpr std::string_view kJsonLdContextInvalid = "jsonld-context-invalid";
// A bound of context compilation or of the options document was exceeded.
inline constexpr std::string_view kJsonLdContextLimit = "jsonld-context-limit";
// A document breaks a rule of JSON-LD reading, or the writer's input exceeds its bounds.
inline constexpr std::string_view kJsonLdDecode = "native-jsonld-decode";
// A term cannot be written in its position, or expanded statements cannot be frozen.
inline constexpr std::string_view kJsonLdParse = "native-jsonld-parse";
// A JSON-LD output that needs a piece this build does not hold.
inline constexpr std::string_view kJsonLdUnsupported = "native-jsonld-unsupported";

template <class T>
using JsonLdResult = std::expected<T, lex::RdfDiagnostic>;

// Severity error, the code and the message; no detail, location or presentation.
lex::RdfDiagnostic jsonld_diagnostic_new(std::string_view code, std::string message);

// A "jsonld-context-limit" diagnostic with an already formatted message.
lex::RdfDiagnostic jsonld_limit_diagnostic(std::string message);

// Shorthands for the three most common codes.
inline std::unexpected<lex::RdfDiagnostic> decode_failure(std::string message) {
  return std::unexpected(jsonld_diagnostic_new(kJsonLdDecode, std::move(message)));
}
inline std::unexpected<lex::RdfDiagnostic> context_invalid(std::string message) {
  return std::unexpected(jsonld_diagnostic_new(kJsonLdContextInvalid, std::move(message)));
}
inline std::unexpected<lex::RdfDiagnostic> context_limit(std::string message) {
  return std::unexpected(jsonld_limit_diagnostic(std::move(message)));
}

// The text with a backtick on each side, the way messages quote values: "`" + text + "`".
std::string backticked(std::string_view text);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_JSONLD_DIAGNOSTIC_H_

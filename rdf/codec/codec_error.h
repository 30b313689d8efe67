// The errors of the RDF codec layer: one `RdfDiagnostic` of severity error whose code begins
// "native-codec-", most of them with a presentation (message id, parameters, English text) from
// which a host can render the message again.
//
//   codec_parse_error_named("HexTuples", "line 3: expected 6 fields, found 5");
//   // code "native-codec-parse", message "HexTuples: line 3: expected 6 fields, found 5",
//   // message id "native-codec-parse.named", parameters codec and detail
//
// Every template here is fixed text, so a template that does not agree with its parameters is
// a broken invariant (InternalFailure).
#ifndef KORVAN_RDF_CODEC_CODEC_ERROR_H_
#define KORVAN_RDF_CODEC_CODEC_ERROR_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lex/diagnostic.h"
#include "rdf/statements/parsed_statements.h"

namespace korvan::rdf {

// "{codec}: {detail}" under `code` and `message_id`.
lex::RdfDiagnostic codec_error_named(std::string_view codec, std::string_view code,
                                     std::string_view message_id, std::string detail);
// codec_error_named with "native-codec-parse" / "native-codec-parse.named".
lex::RdfDiagnostic codec_parse_error_named(std::string_view codec, std::string detail);
// codec_error_named with "native-codec-serialize" / "native-codec-serialize.named".
lex::RdfDiagnostic codec_serialize_error(std::string_view codec, std::string detail);

// The term at `index` of a statement set's term list, or "native-codec-serialize" with the
// message "{codec}: term id {term} is out of range for the serialization graph".
[[nodiscard]] std::expected<const StatementTerm*, lex::RdfDiagnostic> codec_term_at(
    std::string_view codec, const std::vector<StatementTerm>& terms, uint64_t index);
// The value text of a term, or codec_serialize_error with "term is missing its value".
[[nodiscard]] std::expected<std::string_view, lex::RdfDiagnostic> codec_term_value(
    std::string_view codec, const StatementTerm& term);

// The syntax error of the text parsers: code "native-codec-parse", message id
// "native-codec-parse.detail", template "{detail}"; the message is `message` itself. Callers
// attach the location.
lex::RdfDiagnostic codec_parse_error(std::string message);

// A plain codec error (no presentation) with a code and a message.
lex::RdfDiagnostic codec_plain_error(std::string_view code, std::string message);

// The error of bytes that are not UTF-8: "incomplete utf-8 byte sequence from index {index}"
// when `length` is absent (the input ends inside a sequence), else "invalid utf-8 sequence of
// {length} bytes from index {index}".
lex::RdfDiagnostic utf8_error_diagnostic(uint64_t index, std::optional<uint64_t> length);

// A diagnostic with a (line, column) location; column 0 leaves the column out.
lex::RdfDiagnostic located(lex::RdfDiagnostic diagnostic, uint64_t line, uint32_t column);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_CODEC_CODEC_ERROR_H_

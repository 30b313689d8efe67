#include "rdf/codec/codec_error.h"

#include <vector>

#include "base/internal_failure.h"

namespace korvan::rdf {
namespace {

lex::RdfDiagnostic render(std::string_view code, std::string message_id,
                          std::string_view message_template,
                          std::vector<lex::DiagnosticParameter> parameters,
                          std::string_view invariant) {
  auto presentation = lex::diagnostic_presentation_new(std::move(message_id), message_template,
                                                       std::move(parameters));
  if (!presentation) base::throw_internal_failure(invariant);
  lex::RdfDiagnostic d(lex::DiagnosticSeverity::Error, std::string(code));
  d.with_presentation(std::move(*presentation));
  return d;
}

}  // namespace

lex::RdfDiagnostic codec_error_named(std::string_view codec, std::string_view code,
                                     std::string_view message_id, std::string detail) {
  return render(code, std::string(message_id), "{codec}: {detail}",
                {{"codec", std::string(codec)}, {"detail", std::move(detail)}},
                "named codec template agrees with its arguments");
}

lex::RdfDiagnostic codec_parse_error_named(std::string_view codec, std::string detail) {
  return codec_error_named(codec, "native-codec-parse", "native-codec-parse.named",
                           std::move(detail));
}

lex::RdfDiagnostic codec_serialize_error(std::string_view codec, std::string detail) {
  return codec_error_named(codec, "native-codec-serialize", "native-codec-serialize.named",
                           std::move(detail));
}

[[nodiscard]] std::expected<const StatementTerm*, lex::RdfDiagnostic> codec_term_at(
    std::string_view codec, const std::vector<StatementTerm>& terms, uint64_t index) {
  if (index < terms.size()) return &terms[index];
  return std::unexpected(
      render("native-codec-serialize", "native-codec-serialize.term-out-of-range",
             "{codec}: term id {term} is out of range for the serialization graph",
             {{"codec", std::string(codec)}, {"term", index}},
             "term refusal template agrees with its arguments"));
}

[[nodiscard]] std::expected<std::string_view, lex::RdfDiagnostic> codec_term_value(
    std::string_view codec, const StatementTerm& term) {
  if (!term.value)
    return std::unexpected(codec_serialize_error(codec, "term is missing its value"));
  return std::string_view(*term.value);
}

lex::RdfDiagnostic codec_parse_error(std::string message) {
  return render("native-codec-parse", "native-codec-parse.detail", "{detail}",
                {{"detail", std::move(message)}}, "codec detail template agrees with its argument");
}

lex::RdfDiagnostic codec_plain_error(std::string_view code, std::string message) {
  lex::RdfDiagnostic d(lex::DiagnosticSeverity::Error, std::string(code));
  d.message = std::move(message);
  return d;
}

lex::RdfDiagnostic utf8_error_diagnostic(uint64_t index, std::optional<uint64_t> length) {
  if (!length) {
    return render("native-codec-utf8", "native-codec-utf8.incomplete",
                  "incomplete utf-8 byte sequence from index {index}", {{"index", index}},
                  "UTF-8 template agrees with its typed arguments");
  }
  return render("native-codec-utf8", "native-codec-utf8.invalid",
                "invalid utf-8 sequence of {length} bytes from index {index}",
                {{"index", index}, {"length", *length}},
                "UTF-8 template agrees with its typed arguments");
}

lex::RdfDiagnostic located(lex::RdfDiagnostic diagnostic, uint64_t line, uint32_t column) {
  lex::RdfLocation location;
  location.line = line;
  if (column != 0) location.column = column;
  diagnostic.set_location(std::move(location));
  return diagnostic;
}

}  // namespace korvan::rdf

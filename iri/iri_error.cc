// Codes, messages and diagnostics of IRI errors; see iri_error.h.
//
// Each kind has one message template with typed parameters. The diagnostic's presentation and
// the one-line message are both rendered from that template, so the two always say the same
// thing in the same words.
#include "iri/iri_error.h"

#include <string>
#include <vector>

#include "base/internal_failure.h"
#include "lex/diagnostic.h"

namespace korvan::iri {
namespace {

using lex::DiagnosticParameter;

constexpr std::string_view kCodes[] = {
    "iri-empty",
    "iri-missing-scheme",
    "iri-bad-scheme",
    "iri-bad-percent-encoding",
    "iri-disallowed-char",
    "iri-bad-authority",
    "iri-non-absolute-base",
    "iri-relative-no-base",
    "iri-not-absolute-by-grammar",
};

constexpr std::string_view kNonAbsoluteBaseHint =
    "supply a base IRI that has a scheme, e.g. `http://example.org/base/`";
constexpr std::string_view kRelativeNoBaseHint =
    "add a base to the document (`@base`/`BASE` in Turtle-family syntaxes, `xml:base` in "
    "RDF/XML) or pass a base IRI to the API";
constexpr std::string_view kNotAbsoluteByGrammarHint =
    "write the IRI in absolute form; this syntax admits no relative IRI reference, so supplying "
    "a base will not help";

// The message identifier, template, parameters and hint of one error.
struct MessageParts {
  std::string_view message_id;
  std::string_view message_template;
  std::vector<DiagnosticParameter> parameters;
  std::string_view hint;  // empty: none
};

DiagnosticParameter text_parameter(std::string name, const std::string& value) {
  return {std::move(name), value};
}

MessageParts message_parts(const IriError& e) {
  const std::string_view code = iri_error_code(e.kind);
  switch (e.kind) {
    case IriErrorKind::Empty:
      return {code, "empty IRI/URI string", {}, {}};
    case IriErrorKind::MissingScheme:
      return {code, "missing scheme", {}, "write the IRI in absolute form, with a scheme"};
    case IriErrorKind::BadScheme:
      return {code, "malformed scheme: {scheme:?}", {text_parameter("scheme", e.text)}, {}};
    case IriErrorKind::BadPercentEncoding:
      return {code, "malformed percent-encoding at byte {offset}", {{"offset", e.offset}}, {}};
    case IriErrorKind::DisallowedChar:
      return {code,
              "disallowed character {character:?} at byte {offset}",
              {{"character", e.character}, {"offset", e.offset}},
              {}};
    case IriErrorKind::BadAuthority:
      return {code, "malformed authority: {reason}", {text_parameter("reason", e.text)}, {}};
    case IriErrorKind::NonAbsoluteBase:
      return {code,
              "base IRI is not absolute (no scheme): {base:?}",
              {text_parameter("base", e.text)},
              kNonAbsoluteBaseHint};
    case IriErrorKind::RelativeNoBase:
      return {code,
              "relative IRI reference {reference:?} cannot be resolved: no base IRI is in scope",
              {text_parameter("reference", e.text)},
              kRelativeNoBaseHint};
    case IriErrorKind::NotAbsoluteByGrammar:
      break;
  }
  if (!e.context) {
    return {"iri-not-absolute-by-grammar.absent",
            "relative IRI reference {reference:?} is not permitted by this syntax (no base IRI "
            "is in scope)",
            {text_parameter("reference", e.text)},
            kNotAbsoluteByGrammarHint};
  }
  std::vector<DiagnosticParameter> parameters = {text_parameter("reference", e.text),
                                                 text_parameter("base", e.context->base)};
  switch (e.context->source.kind) {
    case BaseSourceKind::CallerSupplied:
      return {"iri-not-absolute-by-grammar.caller",
              "relative IRI reference {reference:?} is not permitted by this syntax (the "
              "caller-supplied base, <{base}>, is in scope but is never applied here)",
              std::move(parameters), kNotAbsoluteByGrammarHint};
    case BaseSourceKind::Directive:
      parameters.push_back({"line", e.context->source.line});
      parameters.push_back({"column", uint64_t{e.context->source.column}});
      return {"iri-not-absolute-by-grammar.directive",
              "relative IRI reference {reference:?} is not permitted by this syntax (the `@base` "
              "at line {line} column {column}, <{base}>, is in scope but is never applied here)",
              std::move(parameters), kNotAbsoluteByGrammarHint};
    case BaseSourceKind::EnclosingScope:
      break;
  }
  return {"iri-not-absolute-by-grammar.enclosing",
          "relative IRI reference {reference:?} is not permitted by this syntax (the enclosing "
          "scope's base, <{base}>, is in scope but is never applied here)",
          std::move(parameters), kNotAbsoluteByGrammarHint};
}

lex::DiagnosticPresentation presentation_of(const IriError& e) {
  MessageParts parts = message_parts(e);
  auto presentation = lex::diagnostic_presentation_new(
      std::string(parts.message_id), parts.message_template, std::move(parts.parameters));
  if (!presentation) {
    base::throw_internal_failure("IRI templates and typed argument sets agree");
  }
  if (!parts.hint.empty()) {
    presentation->english += "; ";
    presentation->english += parts.hint;
  }
  return *std::move(presentation);
}

void append_base_source(std::string& out, const BaseSource& source) {
  switch (source.kind) {
    case BaseSourceKind::CallerSupplied:
      out += "the caller-supplied base";
      return;
    case BaseSourceKind::Directive:
      out += "the `@base` at line ";
      out += std::to_string(source.line);
      out += " column ";
      out += std::to_string(source.column);
      return;
    case BaseSourceKind::EnclosingScope:
      out += "the enclosing scope's base";
      return;
  }
}

}  // namespace

std::string_view iri_error_code(IriErrorKind kind) { return kCodes[static_cast<size_t>(kind)]; }

std::string_view IriError::code() const { return iri_error_code(kind); }

std::string base_context_display(const std::optional<BaseContext>& context) {
  if (!context) return "no base IRI is in scope";
  std::string out;
  append_base_source(out, context->source);
  out += ", <";
  out += context->base;
  out += ">, is in scope";
  return out;
}

std::string IriError::message() const { return presentation_of(*this).english; }

lex::RdfDiagnostic iri_error_to_diagnostic(const IriError& error) {
  lex::RdfDiagnostic diagnostic(lex::DiagnosticSeverity::Error, std::string(error.code()));
  diagnostic.with_presentation(presentation_of(error));
  return diagnostic;
}

}  // namespace korvan::iri

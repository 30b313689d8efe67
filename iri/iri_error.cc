// Codes and messages of IRI errors; see iri_error.h.
#include "iri/iri_error.h"

#include <string>

#include "lex/quote.h"

namespace korvan::iri {
namespace {

constexpr std::string_view kCodes[] = {
    "iri-empty",           "iri-missing-scheme",   "iri-bad-scheme",
    "iri-bad-percent-encoding", "iri-disallowed-char", "iri-bad-authority",
    "iri-non-absolute-base", "iri-relative-no-base", "iri-not-absolute-by-grammar",
};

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

std::string IriError::message() const {
  std::string out;
  switch (kind) {
    case IriErrorKind::Empty:
      out = "empty IRI/URI string";
      break;
    case IriErrorKind::MissingScheme:
      out = "missing scheme; write the IRI in absolute form, with a scheme";
      break;
    case IriErrorKind::BadScheme:
      out = "malformed scheme: ";
      lex::append_quoted_text(out, text);
      break;
    case IriErrorKind::BadPercentEncoding:
      out = "malformed percent-encoding at byte " + std::to_string(offset);
      break;
    case IriErrorKind::DisallowedChar:
      out = "disallowed character ";
      lex::append_quoted_char(out, character);
      out += " at byte " + std::to_string(offset);
      break;
    case IriErrorKind::BadAuthority:
      out = "malformed authority: " + text;
      break;
    case IriErrorKind::NonAbsoluteBase:
      out = "base IRI is not absolute (no scheme): ";
      lex::append_quoted_text(out, text);
      out += "; supply a base IRI that has a scheme, e.g. `http://example.org/base/`";
      break;
    case IriErrorKind::RelativeNoBase:
      out = "relative IRI reference ";
      lex::append_quoted_text(out, text);
      out +=
          " cannot be resolved: no base IRI is in scope; add a base to the document "
          "(`@base`/`BASE` in Turtle-family syntaxes, `xml:base` in RDF/XML) or pass a base IRI "
          "to the API";
      break;
    case IriErrorKind::NotAbsoluteByGrammar:
      out = "relative IRI reference ";
      lex::append_quoted_text(out, text);
      out += " is not permitted by this syntax (";
      if (context) {
        out += base_context_display(context);
        out += " but is never applied here)";
      } else {
        out += "no base IRI is in scope)";
      }
      out +=
          "; write the IRI in absolute form; this syntax admits no relative IRI reference, so "
          "supplying a base will not help";
      break;
  }
  return out;
}

}  // namespace korvan::iri

// The error of IRI parsing and resolution, and the base context it may name.
//
// `IriError` is a plain value: a kind (whose order fixes the diagnostic codes "iri-empty" to
// "iri-not-absolute-by-grammar") and the payload of that kind. Its `message()` is the one-line
// English text shown to people, with a repair hint after "; " for the kinds that have one; values
// taken from the input appear in the quoted form of lex/quote.h. `iri_error_to_diagnostic` gives
// the same text as an `RdfDiagnostic` (lex/diagnostic.h) with a stable code, a message identifier
// and typed parameters.
//
//   IriError e = IriError::disallowed_char(10, U' ');
//   e.code();     // "iri-disallowed-char"
//   e.message();  // "disallowed character ' ' at byte 10"
#ifndef KORVAN_IRI_IRI_ERROR_H_
#define KORVAN_IRI_IRI_ERROR_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvan::lex {
struct RdfDiagnostic;
}  // namespace korvan::lex

namespace korvan::iri {

// Where the base of a scope came from.
enum class BaseSourceKind : uint8_t {
  CallerSupplied = 0,  // the base passed in by the caller of a parse
  Directive = 1,       // a base directive of the document (`@base`, `BASE`, `xml:base`)
  EnclosingScope = 2,  // inherited from the scope around the current one
};

struct BaseSource {
  BaseSourceKind kind = BaseSourceKind::CallerSupplied;
  uint64_t line = 0;    // 1-based line of the directive (Directive only)
  uint32_t column = 0;  // 1-based column of the directive (Directive only)

  static BaseSource caller_supplied() { return {BaseSourceKind::CallerSupplied, 0, 0}; }
  static BaseSource directive(uint64_t line, uint32_t column) {
    return {BaseSourceKind::Directive, line, column};
  }
  static BaseSource enclosing_scope() { return {BaseSourceKind::EnclosingScope, 0, 0}; }

  friend bool operator==(const BaseSource&, const BaseSource&) = default;
};

// The base IRI in scope where a relative reference was refused. An absent context
// (std::nullopt) means no base was in scope.
struct BaseContext {
  std::string base;
  BaseSource source;

  friend bool operator==(const BaseContext&, const BaseContext&) = default;
};

// "no base IRI is in scope" for an absent context, else e.g. "the caller-supplied base,
// <http://e/>, is in scope".
std::string base_context_display(const std::optional<BaseContext>& context);

enum class IriErrorKind : uint8_t {
  Empty = 0,
  MissingScheme = 1,
  BadScheme = 2,
  BadPercentEncoding = 3,
  DisallowedChar = 4,
  BadAuthority = 5,
  NonAbsoluteBase = 6,
  RelativeNoBase = 7,
  NotAbsoluteByGrammar = 8,
};

struct IriError {
  IriErrorKind kind = IriErrorKind::Empty;
  // BadScheme: the scheme; BadAuthority: the reason; NonAbsoluteBase: the base;
  // RelativeNoBase and NotAbsoluteByGrammar: the reference.
  std::string text;
  // BadPercentEncoding and DisallowedChar: byte offset from the start of the input.
  uint64_t offset = 0;
  // DisallowedChar: the refused character.
  char32_t character = 0;
  // NotAbsoluteByGrammar: the base in scope, if any.
  std::optional<BaseContext> context;

  static IriError empty() { return {}; }
  static IriError missing_scheme() { return make(IriErrorKind::MissingScheme); }
  static IriError bad_scheme(std::string_view scheme) {
    return make(IriErrorKind::BadScheme, std::string(scheme));
  }
  static IriError bad_percent_encoding(uint64_t offset) {
    return make(IriErrorKind::BadPercentEncoding, {}, offset);
  }
  static IriError disallowed_char(uint64_t offset, char32_t c) {
    return make(IriErrorKind::DisallowedChar, {}, offset, c);
  }
  static IriError bad_authority(std::string reason) {
    return make(IriErrorKind::BadAuthority, std::move(reason));
  }
  static IriError non_absolute_base(std::string_view base) {
    return make(IriErrorKind::NonAbsoluteBase, std::string(base));
  }
  static IriError relative_no_base(std::string_view reference) {
    return make(IriErrorKind::RelativeNoBase, std::string(reference));
  }
  static IriError not_absolute_by_grammar(std::string_view reference,
                                          std::optional<BaseContext> context) {
    IriError e = make(IriErrorKind::NotAbsoluteByGrammar, std::string(reference));
    e.context = std::move(context);
    return e;
  }

  // The kebab-case code of the kind, "iri-empty" to "iri-not-absolute-by-grammar".
  std::string_view code() const;
  // The one-line English message, with "; " and the repair hint for the kinds that have one.
  std::string message() const;

  friend bool operator==(const IriError&, const IriError&) = default;

 private:
  static IriError make(IriErrorKind kind, std::string text = {}, uint64_t offset = 0,
                       char32_t character = 0) {
    IriError e;
    e.kind = kind;
    e.text = std::move(text);
    e.offset = offset;
    e.character = character;
    return e;
  }
};

// The code of a kind, as IriError::code().
std::string_view iri_error_code(IriErrorKind kind);

// The error as a diagnostic: severity error, the kind's code, no detail and no location (callers
// attach the source position with rdf_diagnostic_set_location), and a presentation with the
// message identifier ("iri-not-absolute-by-grammar.caller" and so on for the kinds that depend on
// the base context) and the typed parameters of the message; the message is message().
lex::RdfDiagnostic iri_error_to_diagnostic(const IriError& error);

}  // namespace korvan::iri

#endif  // KORVAN_IRI_IRI_ERROR_H_

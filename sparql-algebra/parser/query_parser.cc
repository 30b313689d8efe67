// The parse entry, the parse state's start and the prologue (BASE, PREFIX, VERSION).
#include "sparql-algebra/parser/query_parser.h"

#include "base/try.h"
#include "lex/text/source_position.h"
#include "sparql-algebra/parser/internal/parser.h"

namespace korvan::sparql_algebra {

using internal::Parser;
using internal::Result;

namespace {

SparqlParseError invalid_iri(std::string_view text, const iri::IriError& error) {
  SparqlParseError e;
  e.kind = SparqlParseErrorKind::InvalidIri;
  e.iri = std::string(text);
  e.message = std::string(error.code()) + ": " + error.message();
  return e;
}

}  // namespace

[[nodiscard]] SparqlBaseInput sparql_base_scope(std::optional<std::string_view> base_iri) {
  iri::BaseStack bases;
  if (!base_iri) return bases;
  if (auto set = iri::iri_scope_set_base(bases, *base_iri, iri::BaseSource::caller_supplied());
      !set) {
    return std::unexpected(invalid_iri(*base_iri, set.error()));
  }
  return bases;
}

[[nodiscard]] std::expected<ParsedQuery, SparqlParseError> parse_sparql_query(
    std::string_view text, const SparqlBaseInput& base, const SparqlParseContext& context) {
  Parser parser(text, context);
  KORVAN_TRY(parser.init(base));
  KORVAN_TRY(parser.parse_prologue());
  const uint64_t body_offset = parser.here();
  Query query = KORVAN_TRY(parser.parse_query_form());
  KORVAN_TRY(parser.refuse_trailing_token());
  return ParsedQuery{parser.dataset_clause_span(), std::move(query), body_offset};
}

[[nodiscard]] std::expected<Query, SparqlParseError> parse_sparql_query_fresh(
    std::string_view text, const SparqlBaseInput& base) {
  const SparqlParseContext empty;
  ParsedQuery parsed = KORVAN_TRY(parse_sparql_query(text, base, empty));
  return std::move(parsed.query);
}

namespace internal {

[[nodiscard]] Result<void> Parser::init(const SparqlBaseInput& base) {
  bases_ = KORVAN_TRY(base);
  KORVAN_TRY(sparql_tokenize_into(text_, /*allow_slash_in_local=*/false, tokens_));
  // Labels of anonymous blank nodes are this prefix and a counter; the prefix grows until no
  // label written in the query begins with it, so the two never collide.
  anon_prefix_ = "__korvan_anon_";
  for (bool clash = true; clash;) {
    clash = false;
    for (const SparqlToken& token : tokens_) {
      if (token.kind == SparqlTokenKind::BlankNodeLabel &&
          token.text.view().starts_with(anon_prefix_)) {
        anon_prefix_.insert(anon_prefix_.begin(), '_');
        clash = true;
        break;
      }
    }
  }
  return {};
}

[[nodiscard]] Result<void> Parser::parse_prologue() {
  std::optional<lex::LineIndex> lines;
  for (;;) {
    if (at_keyword("BASE")) {
      advance();
      const SparqlToken* iri = peek();
      if (iri != nullptr) advance();
      if (iri == nullptr || iri->kind != SparqlTokenKind::Iri) {
        return std::unexpected(
            syntax("expected IRIREF, found " + sparql_token_debug_fmt_optional(iri)));
      }
      if (!lines) lines = lex::line_index_new(text_);
      const lex::SourcePosition at = lex::line_index_locate_checked(*lines, text_, iri->start);
      if (auto set = iri::iri_scope_set_base(bases_, iri->text.view(),
                                             iri::BaseSource::directive(at.line, at.column));
          !set) {
        return std::unexpected(invalid_iri(iri->text.view(), set.error()));
      }
    } else if (at_keyword("PREFIX")) {
      advance();
      const SparqlToken* name = peek();
      if (name != nullptr) advance();
      if (name == nullptr || name->kind != SparqlTokenKind::PrefixedName) {
        return std::unexpected(
            syntax("expected prefix declaration, found " + sparql_token_debug_fmt_optional(name)));
      }
      if (!name->text.view().empty()) {
        return std::unexpected(syntax("PREFIX declaration must be a bare namespace, found " +
                                      std::string(name->prefix) + ":" +
                                      std::string(name->text.view())));
      }
      const SparqlToken* iri = peek();
      if (iri != nullptr) advance();
      if (iri == nullptr || iri->kind != SparqlTokenKind::Iri) {
        return std::unexpected(
            syntax("expected IRIREF, found " + sparql_token_debug_fmt_optional(iri)));
      }
      SharedStr ns = KORVAN_TRY(resolve_iri_reference(iri->text.view()));
      // A namespace whose path, query or fragment is under way takes plain local names as they
      // are; any other is checked whole with each name.
      auto positions = iri::iri_parse_components(ns.view());
      const bool open_tail =
          positions.has_value() && positions->scheme.has_value() &&
          (positions->fragment || positions->query || positions->path.size() != 0);
      prefixes_.insert_or_assign(std::string(name->prefix), PrefixNamespace{ns.str(), open_tail});
    } else if (at_keyword("VERSION")) {
      advance();
      const SparqlToken* version = peek();
      if (version != nullptr) advance();
      if (version == nullptr || version->kind != SparqlTokenKind::StringLit) {
        return std::unexpected(syntax("expected a version string after VERSION, found " +
                                      sparql_token_debug_fmt_optional(version)));
      }
      version_ = VersionDecl::from_text(version->text.view());
    } else {
      return {};
    }
  }
}

[[nodiscard]] Result<void> Parser::refuse_trailing_token() {
  if (at_end()) return {};
  return std::unexpected(syntax("unexpected trailing token " + found()));
}

}  // namespace internal
}  // namespace korvan::sparql_algebra

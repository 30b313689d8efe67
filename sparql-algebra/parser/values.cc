// VALUES data blocks, inline in a group or after a whole query.
#include "base/try.h"
#include "sparql-algebra/parser/internal/parser.h"

namespace korvan::sparql_algebra::internal {

[[nodiscard]] Result<std::optional<GroundTerm>> Parser::read_values_cell() {
  if (at_keyword("UNDEF")) {
    advance();
    return std::nullopt;
  }
  struct OpenTriple {
    bool parenthesised = false;
    std::optional<GroundTerm> subject;
    SharedStr predicate;
  };
  std::vector<OpenTriple> open;
  for (;;) {
    while (at(SparqlTokenKind::TripleOpen)) {
      advance();
      const bool parenthesised = at(SparqlTokenKind::LParen);
      if (parenthesised) advance();
      open.push_back(OpenTriple{parenthesised, std::nullopt, {}});
    }
    GroundTerm term;
    if (at(SparqlTokenKind::Iri) || at(SparqlTokenKind::PrefixedName)) {
      term = NamedNode{KORVAN_TRY(read_iri_token())};
    } else {
      term = KORVAN_TRY(read_literal());
    }
    for (;;) {
      if (open.empty()) return term;
      OpenTriple& triple = open.back();
      if (!triple.subject) {
        if (term.kind() != GroundTermKind::NamedNode) {
          return std::unexpected(
              syntax("a literal or nested triple term may not be the subject of a triple term"));
        }
        triple.subject = std::move(term);
        if (at_exact_word("a")) {
          advance();
          triple.predicate = SharedStr(kRdfType);
        } else {
          triple.predicate = KORVAN_TRY(read_iri_token());
        }
        break;
      }
      if (triple.parenthesised) KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
      KORVAN_TRY(expect_token(SparqlTokenKind::TripleClose));
      term = GroundTerm::Triple(
          GroundTriple{std::move(*triple.subject), std::move(triple.predicate), std::move(term)});
      open.pop_back();
    }
  }
}

[[nodiscard]] Result<GraphPattern> Parser::read_values_block() {
  KORVAN_TRY(expect_keyword("VALUES"));
  GraphPattern::Values values;
  if (at(SparqlTokenKind::LParen)) {
    advance();
    hash::FlatHashSet<std::string> seen;
    while (at(SparqlTokenKind::Variable)) {
      SharedStr name = KORVAN_TRY(read_variable_token());
      if (!seen.insert(name.str()).second) {
        return std::unexpected(syntax("duplicate variable ?" + name.str() + " in VALUES clause"));
      }
      values.variables.push_back(std::move(name));
    }
    KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
    KORVAN_TRY(expect_token(SparqlTokenKind::LBrace));
    while (at(SparqlTokenKind::LParen)) {
      advance();
      std::vector<std::optional<GroundTerm>> row;
      while (!at(SparqlTokenKind::RParen)) row.push_back(KORVAN_TRY(read_values_cell()));
      advance();
      if (row.size() != values.variables.size()) {
        return std::unexpected(syntax("VALUES row has " + std::to_string(row.size()) +
                                      " cells for " + std::to_string(values.variables.size()) +
                                      " variable(s)"));
      }
      values.bindings.push_back(std::move(row));
    }
    KORVAN_TRY(expect_token(SparqlTokenKind::RBrace));
  } else {
    values.variables.push_back(KORVAN_TRY(read_variable_token()));
    KORVAN_TRY(expect_token(SparqlTokenKind::LBrace));
    while (!at(SparqlTokenKind::RBrace)) {
      std::vector<std::optional<GroundTerm>> row;
      row.push_back(KORVAN_TRY(read_values_cell()));
      values.bindings.push_back(std::move(row));
    }
    advance();
  }
  return GraphPattern(std::move(values));
}

}  // namespace korvan::sparql_algebra::internal

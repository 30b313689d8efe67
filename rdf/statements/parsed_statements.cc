#include "rdf/statements/parsed_statements.h"

#include <algorithm>

namespace korvan::rdf {

ParsedTerm::ParsedTerm(const ParsedTerm& other)
    : kind(other.kind),
      value(other.value),
      language(other.language),
      direction(other.direction),
      datatype(other.datatype) {
  // Nesting is bounded by the parsers' depth limit, so the copy of the parts may recurse.
  if (other.triple) triple = std::make_unique<ParsedTriple>(*other.triple);
}

ParsedTerm& ParsedTerm::operator=(const ParsedTerm& other) {
  if (this != &other) *this = ParsedTerm(other);
  return *this;
}

ParsedTerm::~ParsedTerm() = default;

ParsedTerm ParsedTerm::make_triple(ParsedTerm s, ParsedTerm p, ParsedTerm o) {
  const uint32_t height =
      1 + std::max({s.triple_height(), p.triple_height(), o.triple_height()});
  ParsedTerm t;
  t.kind = ParsedTermKind::Triple;
  t.triple = std::make_unique<ParsedTriple>(
      ParsedTriple{std::move(s), std::move(p), std::move(o), height});
  return t;
}

uint32_t ParsedTerm::triple_height() const { return triple ? triple->height : 0; }

std::string_view statement_term_kind_name(StatementTermKind kind) {
  switch (kind) {
    case StatementTermKind::Iri:
      return "Iri";
    case StatementTermKind::Bnode:
      return "Bnode";
    case StatementTermKind::Literal:
      return "Literal";
    case StatementTermKind::Triple:
      return "Triple";
  }
  return "Iri";
}

}  // namespace korvan::rdf

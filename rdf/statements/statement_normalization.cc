#include "rdf/statements/statement_normalization.h"

#include <utility>

#include "base/internal_failure.h"
#include "lex/escape/ntriples_escape.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/statements/owned_statements.h"
#include "rdf-core/terms/term_ntriples.h"

namespace korvan::rdf {
namespace {

using rdf_core::QuadTerm;
using rdf_core::TermKind;

QuadTerm normalize_leaf(const QuadTerm& term) {
  if (term.is_literal()) {
    const rdf_core::QuadTermLiteral& literal = term.as_literal();
    if (!literal.language && literal.datatype && *literal.datatype == lex::kXsdString) {
      return QuadTerm::literal({literal.lexical_form, std::nullopt, std::nullopt, std::nullopt});
    }
  }
  return term;
}

QuadTerm pop_term(std::vector<QuadTerm>& values, const char* invariant) {
  if (values.empty()) base::throw_internal_failure(invariant);
  QuadTerm t = std::move(values.back());
  values.pop_back();
  return t;
}

}  // namespace

[[nodiscard]] std::expected<std::vector<rdf_core::OwnedQuadRecord>, lex::RdfDiagnostic>
parse_turtle_statements(std::string_view bytes) {
  auto parsed = native_codecs_parse_bytes(bytes, "text/turtle", std::nullopt);
  if (!parsed) {
    lex::RdfDiagnostic d(lex::DiagnosticSeverity::Error, "statements-turtle-parse");
    d.message = parsed.error().to_string();
    return std::unexpected(std::move(d));
  }
  return dataset_into_owned_statements(**parsed);
}

QuadTerm normalize_owned_term(const QuadTerm& term) {
  struct Frame {
    const QuadTerm* term;
    bool expanded;
  };
  std::vector<Frame> stack{{&term, false}};
  std::vector<QuadTerm> values;
  while (!stack.empty()) {
    Frame frame = stack.back();
    stack.pop_back();
    if (!frame.term->is_triple()) {
      values.push_back(normalize_leaf(*frame.term));
      continue;
    }
    const rdf_core::QuadTermTriple& triple = frame.term->as_triple();
    if (!frame.expanded) {
      stack.push_back({frame.term, true});
      stack.push_back({&triple.object, false});
      stack.push_back({&triple.subject, false});
      continue;
    }
    QuadTerm object = pop_term(values, "a triple term's object is normalized");
    QuadTerm subject = pop_term(values, "a triple term's subject is normalized");
    values.push_back(QuadTerm::triple(std::move(subject), triple.predicate, std::move(object)));
  }
  if (values.size() != 1) {
    base::throw_internal_failure("the term's own normalization is the last one made");
  }
  return std::move(values.back());
}

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> structural_slot_set(
    std::optional<QuadTerm>& slot, QuadTerm value, const QuadTerm& subject,
    std::string_view property) {
  if (!slot) {
    slot = std::move(value);
    return {};
  }
  if (*slot == value) return {};
  lex::RdfDiagnostic d(lex::DiagnosticSeverity::Error, "statements-conflicting-structural");
  d.message = rdf_core::term_to_ntriples_string(subject) + " has conflicting " + std::string(property) +
              " triples (one subject carries two different values)";
  return std::unexpected(std::move(d));
}

lex::RdfDiagnostic malformed_axiom_error(const QuadTerm& axiom, std::string_view property) {
  lex::RdfDiagnostic d(lex::DiagnosticSeverity::Error, "statements-malformed-axiom");
  d.message = "owl:Axiom " + rdf_core::term_to_ntriples_string(normalize_owned_term(axiom)) + " lacks " +
              std::string(property);
  return d;
}

std::string_view owned_term_kind_name(const QuadTerm& term) {
  switch (term.kind()) {
    case TermKind::Iri:
      return "Iri";
    case TermKind::Blank:
      return "BlankNode";
    case TermKind::Literal:
      return "Literal";
    case TermKind::Triple:
      return "Triple";
  }
  return "Iri";
}

void write_triple_term_text(std::string& out, const QuadTerm& subject, std::string_view predicate,
                            const QuadTerm& object) {
  out += "<<( ";
  rdf_core::push_term_ntriples(normalize_owned_term(subject), out);
  out += ' ';
  lex::write_iri_ref_escaped(predicate, out);
  out += ' ';
  rdf_core::push_term_ntriples(normalize_owned_term(object), out);
  out += " )>>";
}

}  // namespace korvan::rdf

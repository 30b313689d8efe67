#include "rdf/jsonld/writer/writer_terms.h"

#include "base/internal_failure.h"
#include "base/try.h"

namespace korvan::rdf {
namespace {

const std::string kXsdStringIri = std::string(kXsdNamespace) + "string";

std::unexpected<lex::RdfDiagnostic> parse_failure(std::string message) {
  return std::unexpected(jsonld_diagnostic_new(kJsonLdParse, std::move(message)));
}

std::unexpected<lex::RdfDiagnostic> row_overflow() {
  return decode_failure("JSON-LD materialized carrier row count overflow");
}
std::unexpected<lex::RdfDiagnostic> text_overflow() {
  return decode_failure("JSON-LD materialized carrier text count overflow");
}

}  // namespace

const StatementTerm& WriterTerms::term(uint64_t index) const {
  if (index >= set.terms.size()) {
    base::throw_internal_failure("a statement-set term index is within the term table");
  }
  return set.terms[index];
}

[[nodiscard]] JsonLdResult<std::string> jsonld_node_id(const WriterTerms& terms, uint64_t index) {
  const StatementTerm& t = terms.term(index);
  switch (t.kind) {
    case StatementTermKind::Iri:
      // A text-less IRI would merge with every other one; a statement set never holds it.
      if (!t.value) base::throw_internal_failure("an IRI of a statement set has its text");
      return *t.value;
    case StatementTermKind::Bnode:
      if (!t.value) base::throw_internal_failure("a blank node of a statement set has its label");
      return "_:" + *t.value;
    case StatementTermKind::Literal:
      return parse_failure("expected IRI or blank node, got literal");
    case StatementTermKind::Triple:
      return parse_failure("expected IRI or blank node, got triple term");
  }
  base::throw_internal_failure("a statement-set term has one of four kinds");
}

[[nodiscard]] JsonLdResult<CarrierTermBody> jsonld_term_value(const WriterTerms& terms,
                                                              uint64_t index) {
  const StatementTerm& t = terms.term(index);
  if (t.kind == StatementTermKind::Triple) {
    return parse_failure(
        "term_to_value does not handle triple terms; caller should use build_value_object");
  }
  if (t.kind != StatementTermKind::Literal) {
    return CarrierTermBody::id(KORVAN_TRY(jsonld_node_id(terms, index)));
  }
  LiteralBody lit;
  lit.value = t.value.value_or(std::string());
  std::string candidate;
  if (t.datatype) {
    candidate = terms.term(*t.datatype).value.value_or(std::string());
  } else if (t.language && t.direction) {
    candidate = std::string(kRdfDirLangStringIri);
  } else if (t.language) {
    candidate = std::string(kRdfLangStringIri);
  } else {
    candidate = kXsdStringIri;
  }
  lit.language = t.language;
  lit.direction = t.direction;
  if (!t.language && candidate != kXsdStringIri && candidate != kRdfLangStringIri &&
      candidate != kRdfDirLangStringIri) {
    lit.datatype = std::move(candidate);
  }
  return CarrierTermBody::literal(std::move(lit));
}

[[nodiscard]] JsonLdResult<CarrierTermBody> jsonld_value_body(const WriterTerms& terms,
                                                              uint64_t index) {
  const StatementTerm& t = terms.term(index);
  if (t.kind != StatementTermKind::Triple) return jsonld_term_value(terms, index);
  auto found = t.triple_key ? terms.components.find(*t.triple_key) : terms.components.end();
  if (found == terms.components.end()) return parse_failure("triple term with no components");
  const auto& [s, p, o] = found->second;
  return jsonld_triple_value(terms, s, p, o);
}

[[nodiscard]] JsonLdResult<CarrierTermBody> jsonld_triple_value(const WriterTerms& terms,
                                                                uint64_t subject,
                                                                uint64_t predicate,
                                                                uint64_t object) {
  // Depth first with an explicit stack: a triple's subject is built completely, then its object,
  // then its predicate is checked, so failures come in that order at every level.
  struct Step {
    enum class Kind : uint8_t { Body, CheckPredicate } kind;
    uint64_t index;
    CarrierTermBody* slot;
    CarrierTriple* triple;
  };
  CarrierTermBody root =
      CarrierTermBody::triple(std::string(), CarrierTermBody(), CarrierTermBody());
  CarrierTriple* top = root.if_triple();
  std::vector<Step> stack;
  stack.push_back({Step::Kind::CheckPredicate, predicate, nullptr, top});
  stack.push_back({Step::Kind::Body, object, &top->object, nullptr});
  stack.push_back({Step::Kind::Body, subject, &top->subject, nullptr});
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    if (step.kind == Step::Kind::CheckPredicate) {
      const StatementTerm& p = terms.term(step.index);
      if (!p.value) return parse_failure("triple-term predicate missing IRI");
      step.triple->predicate = *p.value;
      continue;
    }
    const StatementTerm& t = terms.term(step.index);
    if (t.kind != StatementTermKind::Triple) {
      *step.slot = KORVAN_TRY(jsonld_term_value(terms, step.index));
      continue;
    }
    auto found = t.triple_key ? terms.components.find(*t.triple_key) : terms.components.end();
    if (found == terms.components.end()) return parse_failure("triple term with no components");
    const auto [s, p, o] = found->second;
    *step.slot = CarrierTermBody::triple(std::string(), CarrierTermBody(), CarrierTermBody());
    CarrierTriple* inner = step.slot->if_triple();
    stack.push_back({Step::Kind::CheckPredicate, p, nullptr, inner});
    stack.push_back({Step::Kind::Body, o, &inner->object, nullptr});
    stack.push_back({Step::Kind::Body, s, &inner->subject, nullptr});
  }
  return root;
}

[[nodiscard]] JsonLdResult<CarrierNode> jsonld_annotated_node(const WriterTerms& terms,
                                                              uint64_t reifier, GraphKey graph) {
  CarrierNode node;
  node.id = KORVAN_TRY(jsonld_node_id(terms, reifier));
  auto it = terms.annotations.find({reifier, graph});
  if (it != terms.annotations.end()) {
    for (const auto& [p, o] : it->second) {
      const StatementTerm& predicate = terms.term(p);
      if (!predicate.value) return parse_failure("annotation predicate missing IRI");
      CarrierTermBody body = KORVAN_TRY(jsonld_value_body(terms, o));
      node.properties[*predicate.value].push_back(CarrierTerm(std::move(body)));
    }
  }
  carrier_node_normalize(node);
  return node;
}

// ---- Estimate ----

[[nodiscard]] JsonLdResult<void> estimate_add_row(EstimateState& state) {
  if (state.total.rows == UINT64_MAX) return row_overflow();
  ++state.total.rows;
  return {};
}

[[nodiscard]] JsonLdResult<void> jsonld_estimate_term(EstimateState& state,
                                                      const WriterTerms& terms, uint64_t index) {
  // Post-order over the datatype and triple components with an explicit stack. A term's own
  // estimate includes everything it refers to; each is computed once and kept in the memo.
  struct Frame {
    uint64_t index;
    uint8_t phase;  // 0 enter, 1 components, 2 exit
  };
  // Terms entered and not yet left: exactly the ancestors of the frame being processed.
  hash::FlatHashSet<uint64_t> visiting;
  std::vector<Frame> stack{{index, 0}};
  // The own cost of every term still open.
  hash::FlatHashMap<uint64_t, CarrierEstimate> open;
  auto add_into = [](CarrierEstimate& into, const CarrierEstimate& part) -> JsonLdResult<void> {
    if (__builtin_add_overflow(into.rows, part.rows, &into.rows)) return row_overflow();
    if (__builtin_add_overflow(into.text, part.text, &into.text)) return text_overflow();
    return {};
  };
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    if (f.phase == 0) {
      if (state.memo.find(f.index) != state.memo.end()) continue;
      if (!visiting.insert(f.index).second) {
        return decode_failure("cyclic RDF triple term cannot be materialized as JSON-LD");
      }
      if (f.index >= terms.set.terms.size()) {
        return decode_failure("JSON-LD carrier term index " + std::to_string(f.index) +
                              " is out of range");
      }
      const StatementTerm& t = terms.set.terms[f.index];
      CarrierEstimate own{1, 0};
      for (const std::optional<std::string>* s : {&t.value, &t.language, &t.direction}) {
        if (*s && __builtin_add_overflow(own.text, (*s)->size(), &own.text)) return text_overflow();
      }
      if (t.kind == StatementTermKind::Bnode && __builtin_add_overflow(own.text, 2, &own.text)) {
        return text_overflow();
      }
      open[f.index] = own;
      stack.push_back({f.index, 2});
      stack.push_back({f.index, 1});
      if (t.datatype) stack.push_back({*t.datatype, 0});
      continue;
    }
    if (f.phase == 1) {
      const StatementTerm& t = terms.set.terms[f.index];
      if (t.kind != StatementTermKind::Triple) continue;
      auto found = t.triple_key ? terms.components.find(*t.triple_key) : terms.components.end();
      if (found == terms.components.end()) {
        return decode_failure("RDF triple term has no component binding");
      }
      const auto& [s, p, o] = found->second;
      stack.push_back({o, 0});
      stack.push_back({p, 0});
      stack.push_back({s, 0});
      continue;
    }
    // Exit: own cost plus the memoized costs of the datatype and the components.
    CarrierEstimate e = open[f.index];
    const StatementTerm& t = terms.set.terms[f.index];
    auto memo_of = [&state](uint64_t term) -> const CarrierEstimate& {
      auto it = state.memo.find(term);
      if (it == state.memo.end())
        base::throw_internal_failure("a part is estimated before its term");
      return it->second;
    };
    if (t.datatype) KORVAN_TRY(add_into(e, memo_of(*t.datatype)));
    if (t.kind == StatementTermKind::Triple) {
      const std::array<uint64_t, 3> parts = terms.components.find(*t.triple_key)->second;
      for (uint64_t c : parts) KORVAN_TRY(add_into(e, memo_of(c)));
    }
    visiting.erase(f.index);
    open.erase(f.index);
    state.memo[f.index] = e;
  }
  const CarrierEstimate e = state.memo.find(index)->second;
  if (__builtin_add_overflow(state.total.rows, e.rows, &state.total.rows)) return row_overflow();
  if (__builtin_add_overflow(state.total.text, e.text, &state.total.text)) return text_overflow();
  return {};
}

[[nodiscard]] JsonLdResult<void> jsonld_estimate_pairs(EstimateState& state,
                                                       const WriterTerms& terms, uint64_t subject,
                                                       GraphKey graph) {
  auto it = terms.annotations.find({subject, graph});
  if (it == terms.annotations.end()) return {};
  for (const auto& [p, o] : it->second) {
    KORVAN_TRY(estimate_add_row(state));
    KORVAN_TRY(jsonld_estimate_term(state, terms, p));
    KORVAN_TRY(jsonld_estimate_term(state, terms, o));
  }
  return {};
}

}  // namespace korvan::rdf

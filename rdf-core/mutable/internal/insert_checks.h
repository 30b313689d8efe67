// The checks an insert makes before it changes a mutable dataset, shared by the single-quad edit
// and the batch inserts: the positions of a quad (`check_quad_positions`) and everything a term
// the state does not hold yet must satisfy (`check_new_term`, over the nodes of an owned term
// with `owned_nodes` or of a reader's table). Each refusal carries the "rdf-ir-*" diagnostic
// that freezing the state would have reported.
//
//   if (auto bad = check_quad_positions(s.kind(), p.kind(), std::nullopt)) return *bad;
#ifndef KORVAN_RDF_CORE_MUTABLE_INTERNAL_INSERT_CHECKS_H_
#define KORVAN_RDF_CORE_MUTABLE_INTERNAL_INSERT_CHECKS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "iri/base_scope.h"
#include "iri/iri_error.h"
#include "iri/literal_shape.h"
#include "lex/walk.h"
#include "rdf-core/dataset/dataset_validation.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core::internal {

// The datatype IRI a literal is stored with (rdf:langString or rdf:dirLangString for a tagged
// one).
inline std::string_view effective_datatype(const RdfLiteral& l) {
  return effective_literal_datatype(l.datatype, l.language.has_value(), l.direction);
}

// A refusal with a diagnostic code and its message.
MutableDatasetError refused(std::string_view code, std::string message);

// The subject position of a quad or of a triple term: an IRI or a blank node.
inline std::optional<MutableDatasetError> check_subject(TermKind kind, std::string_view where,
                                                        std::string_view triple_reason) {
  if (kind == TermKind::Literal) {
    return refused("rdf-ir-literal-subject", std::string(where) + " must not be a literal");
  }
  if (kind == TermKind::Triple) {
    return refused("rdf-ir-triple-subject", std::string(where) + " must be an IRI or blank node; " +
                                                std::string(triple_reason));
  }
  return std::nullopt;
}

inline std::optional<MutableDatasetError> check_predicate(TermKind kind, std::string_view where) {
  if (kind == TermKind::Iri) return std::nullopt;
  return refused("rdf-ir-predicate-not-iri", std::string(where) +
                                                 " must be an IRI, but resolves to " +
                                                 std::string(term_kind_article_name(kind)));
}

// The position checks of one quad, which hold whether or not its terms are known.
inline std::optional<MutableDatasetError> check_quad_positions(TermKind s, TermKind p,
                                                               std::optional<TermKind> g) {
  if (auto bad = check_subject(s, "quad subject", kAssertedTripleReason)) return bad;
  if (auto bad = check_predicate(p, "quad predicate")) return bad;
  if (g && *g != TermKind::Iri && *g != TermKind::Blank) {
    return refused("rdf-ir-graph-name-invalid",
                   "quad graph must be an IRI or blank node, but resolves to " +
                       std::string(term_kind_article_name(*g)));
  }
  return std::nullopt;
}

// The parts of a literal that its shape check reads.
struct LiteralShape {
  std::string_view datatype;
  std::optional<std::string_view> language;
  std::optional<BaseDirection> direction;
};

// Everything a new term must satisfy to be stored: absolute IRIs (the term itself, literal
// datatypes, inside triple terms), well-shaped literals, triple terms with an IRI or blank-node
// subject and an IRI predicate, nesting at most the validator's limit. Adds to `nodes` an upper
// bound of the table rows the term can add. `Nodes` reads the term's nodes (kind, literal
// shape, triple parts) and answers the IRI check of an IRI node and of a literal's datatype,
// skipping IRIs the state already holds (they were checked when they were added).
template <typename Nodes>
std::optional<MutableDatasetError> check_new_term(Nodes& nodes_of, typename Nodes::Node root,
                                                  uint64_t& nodes) {
  using Node = typename Nodes::Node;
  struct Entry {
    Node node;
    uint32_t depth;  // triple terms enclosing this node
  };
  lex::WalkStack<Entry, 16> stack;
  stack.push({root, 0});
  while (std::optional<Entry> e = stack.pop()) {
    const Node n = e->node;
    ++nodes;
    switch (nodes_of.kind(n)) {
      case TermKind::Iri:
        if (auto bad = nodes_of.iri_error(n, e->depth == 0)) return MutableDatasetError{*bad};
        break;
      case TermKind::Blank:
        break;
      case TermKind::Literal: {
        if (auto bad = nodes_of.datatype_error(n)) return MutableDatasetError{*bad};
        const LiteralShape l = nodes_of.literal_shape(n);
        std::optional<iri::BaseDirection> direction;
        if (l.direction) {
          direction = *l.direction == BaseDirection::Ltr ? iri::BaseDirection::kLtr
                                                         : iri::BaseDirection::kRtl;
        }
        if (auto finding = iri::literal_check_shape(l.datatype, l.language, direction)) {
          return refused(finding->code, std::string(finding->message));
        }
        ++nodes;  // the datatype IRI
        break;
      }
      case TermKind::Triple: {
        if (e->depth + 1 > kTripleNestingLimit) {
          return refused("rdf-ir-triple-nesting-limit",
                         "triple-term nesting depth exceeds the limit of " +
                             std::to_string(kTripleNestingLimit));
        }
        const std::array<Node, 3> parts = nodes_of.triple_parts(n);
        if (auto bad = check_subject(nodes_of.kind(parts[0]), "triple term subject",
                                     kNestedTripleReason)) {
          return bad;
        }
        if (auto bad = check_predicate(nodes_of.kind(parts[1]), "triple term predicate")) {
          return bad;
        }
        stack.push({parts[2], e->depth + 1});
        stack.push({parts[1], e->depth + 1});
        stack.push({parts[0], e->depth + 1});
        break;
      }
    }
  }
  return std::nullopt;
}

// The nodes of an owned term. `KnownIri(text)` says whether the state holds an IRI; the root of
// a check is a term the state does not hold, so a root IRI is never looked up again.
template <typename KnownIri>
struct OwnedNodes {
  using Node = const RdfTerm*;
  KnownIri known_iri;

  static TermKind kind(Node n) { return n->kind(); }
  std::optional<iri::IriError> iri_error(Node n, bool root) {
    const std::string_view text = n->as_iri().text;
    if (!root && known_iri(text)) return std::nullopt;
    return iri::iri_absolute_error(text);
  }
  std::optional<iri::IriError> datatype_error(Node n) {
    const std::string_view datatype = effective_datatype(n->as_literal());
    if (known_iri(datatype)) return std::nullopt;
    return iri::iri_absolute_error(datatype);
  }
  static LiteralShape literal_shape(Node n) {
    const RdfLiteral& l = n->as_literal();
    LiteralShape shape{effective_datatype(l), std::nullopt, l.direction};
    if (l.language) shape.language = *l.language;
    return shape;
  }
  static std::array<Node, 3> triple_parts(Node n) {
    const RdfTriple& t = n->as_triple();
    return {&t.subject(), &t.predicate(), &t.object()};
  }
};

template <typename KnownIri>
OwnedNodes<KnownIri> owned_nodes(KnownIri known_iri) {
  return OwnedNodes<KnownIri>{std::move(known_iri)};
}

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_MUTABLE_INTERNAL_INSERT_CHECKS_H_

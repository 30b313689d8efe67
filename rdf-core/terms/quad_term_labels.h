// Blank-node label operations on QuadTerms for node expressions: collecting the labels of a
// term, renaming them under a prefix, and copying a term.
//
//   std::vector<std::string> labels;
//   quad_term_blank_labels(term, labels);                 // "a", "b" for << _:a :p _:b >>
//   QuadTerm renamed = quad_term_prefix_blank_labels(term, "x");  // << _:xa :p _:xb >>
//
// Nested triple terms are walked over explicit stacks, subject before object; predicates are
// IRIs and hold no blank node.
#ifndef KORVAN_RDF_CORE_TERMS_QUAD_TERM_LABELS_H_
#define KORVAN_RDF_CORE_TERMS_QUAD_TERM_LABELS_H_

#include <string>
#include <string_view>
#include <vector>

#include "rdf-core/terms/quad_term.h"

namespace korvan::rdf_core {

// Appends a copy of the label of every blank node of `term`, in order.
void quad_term_blank_labels(const QuadTerm& term, std::vector<std::string>& labels);

// A copy of `term` in which every blank-node label is `prefix` followed by the old label.
QuadTerm quad_term_prefix_blank_labels(const QuadTerm& term, std::string_view prefix);

// A deep copy of `term`.
QuadTerm quad_term_clone(const QuadTerm& term);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_QUAD_TERM_LABELS_H_

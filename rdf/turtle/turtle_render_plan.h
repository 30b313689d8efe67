// The rendering plan of canonical Turtle: everything the document writer needs to lay out a
// dataset, computed once from the graph alone.
//
// The plan merges the statements of every graph (quads, the reifier rows read as rdf:reifies
// statements, the annotation rows) and groups them by subject and predicate, puts each object
// set in a fixed order (IRIs, then literals, then blank nodes, then triple terms, each by a key
// derived from the graph), decides which blank nodes are written inline and which get a label,
// and gives the labels "_:b0", "_:b1", ... in an order derived from the graph. Ties the graph
// cannot break fall back to term ids.
//
// A blank node referenced exactly once is written inline where it is referenced, with two
// exceptions that would otherwise lose or split it: a node that occurs inside a triple term
// (Turtle writes only labels there, and a triple term may be written more than once), and one
// node of every ring of such nodes that only reference one another (nothing else would ever
// write them). Both get labels and blocks of their own.
//
//   TurtleRenderPlan plan = turtle_plan_build(dataset, std::move(sorted_prefixes));
//   for (TermId s : plan.subjects()) for (const PredicateObjects& po : *plan.predicates_of(s)) ...
#ifndef KORVAN_RDF_TURTLE_TURTLE_RENDER_PLAN_H_
#define KORVAN_RDF_TURTLE_TURTLE_RENDER_PLAN_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hash/flat_hash_map.h"
#include "iri/curie.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf {

// (prefix name, namespace IRI).
using PrefixPair = std::pair<std::string, std::string>;

// Stable; the longer namespace first, equal lengths by prefix name.
void prefix_list_sort(std::vector<PrefixPair>& pairs);

// The sort key of one object: kind class (0 IRI, 1 literal, 2 blank node, 3 triple term), key
// text, term id. Blank nodes and triple terms leave the key text empty: they order by their
// memoized signatures, which the plan compares in its own store while it sorts.
struct ObjectOrderKey {
  uint8_t kind_class = 0;
  std::string key;
  rdf_core::TermId id = rdf_core::kNoTerm;
};

// One predicate of a subject with its ordered, duplicate-free objects.
struct PredicateObjects {
  rdf_core::TermId predicate = rdf_core::kNoTerm;
  std::vector<ObjectOrderKey> objects;
};

class TurtleRenderPlan {
 public:
  std::vector<PrefixPair> prefixes;  // sorted with prefix_list_sort
  std::shared_ptr<const rdf_core::RdfDataset> dataset;
  iri::PrefixMap prefix_map;
  std::set<std::string> used_prefixes;  // grows while the writer runs
  rdf_core::TermId rdf_type = rdf_core::kNoTerm;
  rdf_core::TermId rdf_reifies = rdf_core::kNoTerm;
  rdf_core::TermId rdf_rest = rdf_core::kNoTerm;

  // Subjects in ascending id order.
  const std::vector<rdf_core::TermId>& subjects() const { return subjects_; }
  // The predicates of a subject in ascending id order, or nullptr when it is no subject.
  const std::vector<PredicateObjects>* predicates_of(rdf_core::TermId subject) const;
  // The number of statements whose object is `blank` (0 when none).
  uint64_t reference_count(rdf_core::TermId blank) const;
  // The label of a blank node ("_:b3"), or nullptr.
  const std::string* label_of(rdf_core::TermId blank) const;
  // A blank node whose reference count is exactly 1.
  bool is_single_reference_blank(rdf_core::TermId term) const;
  // A blank node written where it is referenced: referenced exactly once and given no label.
  bool is_inline_blank(rdf_core::TermId term) const;

 private:
  friend TurtleRenderPlan turtle_plan_build(std::shared_ptr<const rdf_core::RdfDataset>,
                                            std::vector<PrefixPair>);

  std::vector<rdf_core::TermId> subjects_;
  std::vector<std::vector<PredicateObjects>> predicates_;  // parallel to subjects_
  hash::FlatHashMap<rdf_core::TermId, uint32_t> subject_index_;
  hash::FlatHashMap<rdf_core::TermId, uint64_t> reference_counts_;
  hash::FlatHashMap<rdf_core::TermId, std::string> labels_;
};

// Builds the plan of `dataset` with a prefix list already sorted by `prefix_list_sort`.
// A dataset with reifier rows but no rdf:reifies term is a broken invariant (InternalFailure).
TurtleRenderPlan turtle_plan_build(std::shared_ptr<const rdf_core::RdfDataset> dataset,
                                   std::vector<PrefixPair> sorted_prefixes);

// The refinement hash of a term: FNV-1a of an IRI, of a literal's lexical form (from 0x10000001),
// 0 for a blank node, a mix of the parts for a triple term up to depth 8.
uint64_t refinement_term_hash(const rdf_core::TermTable& terms, rdf_core::TermId term,
                              uint32_t depth = 0);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_TURTLE_TURTLE_RENDER_PLAN_H_

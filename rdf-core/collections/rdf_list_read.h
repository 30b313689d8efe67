// Reading an RDF collection for the RDF-list functions of the expression machine: the members of
// the list at a head term, read from a frozen dataset within the active graph scope and, when the
// dataset does not hold the list, from the evaluation's extra triples.
//
//   RdfListReadContext ctx{&dataset, ActiveGraphScope::any(), extra_triples};
//   auto list = rdf_list_read(ctx, head);
//   if (!list) return eval_error(list.error().message);   // malformed, or a failed export
//   if (!*list) ...                                        // the head is no list
//   for (const RdfTerm& member : **list) ...
//
// The walk (rdf_list_walk.h) checks every cell: exactly one rdf:first and one rdf:rest (the same
// object in several rows or graphs counts once), an rdf:nil without links of its own, and no
// cycle. A malformed list yields "malformed rdf:List: {reason} (at {cell}, after {n} member(s))"
// and no members; a head without rdf:first is no list, which the caller interprets. The reader
// of layered views (rdf_list_members.h) shares the error record and the context triples.
#ifndef KORVAN_RDF_CORE_COLLECTIONS_RDF_LIST_READ_H_
#define KORVAN_RDF_CORE_COLLECTIONS_RDF_LIST_READ_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rdf-core/dataset/quad_index.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/collections/rdf_list_defect.h"
#include "rdf-core/collections/rdf_list_members.h"
#include "rdf-core/collections/rdf_list_walk.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

// The graphs an evaluation reads: one graph mode (any graph, the default graph, or the named
// graph `graph`), or a list of named graphs whose objects are pooled.
struct ActiveGraphScope {
  GraphMode mode = GraphMode::AllGraphs;
  TermId graph = kNoTerm;                         // mode OneGraph
  std::optional<std::span<const TermId>> graphs;  // when present, these graphs instead

  static ActiveGraphScope any() { return {}; }
  static ActiveGraphScope default_graph() { return {GraphMode::DefaultOnly, kNoTerm, {}}; }
  static ActiveGraphScope named(TermId g) { return {GraphMode::OneGraph, g, {}}; }
  static ActiveGraphScope pooled(std::span<const TermId> gs) {
    return {GraphMode::AllGraphs, kNoTerm, gs};
  }
};

// What the reader takes from the evaluation context: the dataset, the active graph scope and
// the extra triples (owned subject, predicate and object).
struct RdfListReadContext {
  const RdfDataset* dataset = nullptr;
  ActiveGraphScope scope;
  std::span<const ContextTriple> extra_triples;
};

// The objects of (cell, predicate) within the scope, as distinct TermIds; stops at the second
// distinct object. A predicate of 0 (a term the dataset lacks) has no objects.
SoleObject<TermId> rdf_list_sole_object(const ActiveGraphScope& scope, const RdfDataset& dataset,
                                        TermId cell, TermId predicate);

// A defect of a walk over owned triples, with the cell where it was found (borrowed from the
// triples or the head).
struct ContextListDefect {
  RdfListDefect defect = RdfListDefect::Cycle;
  const RdfTerm* cell = nullptr;
  uint64_t members = 0;
};

// The list at `head` over owned triples: the members (cloned) in chain order, no value when the
// head has no rdf:first there, or the defect. The rdf:first and rdf:rest triples are indexed by
// the hash of their subject first, so each cell costs one binary search.
[[nodiscard]] std::expected<std::optional<std::vector<RdfTerm>>, ContextListDefect>
rdf_list_walk_triples(std::span<const ContextTriple> triples, const RdfTerm& head);

// The members of the list at `head` in chain order, no value when the head is no list, or the
// error: kind Data for a malformed list, SourceRead (`kExportListFailure`) for a member that
// cannot be exported. A head equal to the IRI rdf:nil is the empty list at once. A head the dataset
// holds is walked there first (cells written as "TermId(n)"); a head it lacks, or one without
// rdf:first in it, is walked over the extra triples (cells written as the owned term's debug text,
// members cloned).
[[nodiscard]] std::expected<std::optional<std::vector<RdfTerm>>, RdfListError> rdf_list_read(
    const RdfListReadContext& ctx, const RdfTerm& head);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_COLLECTIONS_RDF_LIST_READ_H_

// Translating a dataset's TermIds into the numbers of a columnar term dictionary.
//
// The columnar export writes a dataset as a term dictionary (every term once, numbered in term
// order) and a quad table that names terms by dictionary number. It first builds two ordered
// maps: the resolved closure, from each source TermId to its owned term, and the dictionary, from
// each owned term to its number. The steps here read those maps: the owned terms of a list of
// ids, the dictionary numbers of quads, and the number of a graph. Each stops at the first id it
// cannot translate; since both maps are the export's own, such a failure means they are
// incomplete, and the export reports it with its message and context.
//
//   // A failure reads e.g. {"source id was not resolved", "term closure"}.
//   const auto rows = KORVAN_TRY(columnar_quad_row(closure, dictionary, dataset.quads()));
#ifndef KORVAN_RDF_CORE_OUTPUT_COLUMNAR_TERM_IDS_H_
#define KORVAN_RDF_CORE_OUTPUT_COLUMNAR_TERM_IDS_H_

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rdf-core/dataset/quad_row.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

// The columnar export's error record: what went wrong and where.
struct ColumnarError {
  std::string message;
  std::string context;

  friend bool operator==(const ColumnarError&, const ColumnarError&) = default;
};

// Source TermId -> owned term, ordered by id.
using ColumnarClosure = std::map<TermId, RdfTerm>;
// Owned term -> dictionary number, ordered by the canonical term order.
using ColumnarDictionary = std::map<RdfTerm, uint64_t>;

// One quad in dictionary numbers; no graph number for the default graph.
struct ColumnarQuadRef {
  uint64_t subject = 0;
  uint64_t predicate = 0;
  uint64_t object = 0;
  std::optional<uint64_t> graph;

  friend bool operator==(const ColumnarQuadRef&, const ColumnarQuadRef&) = default;
};

// Copies of the owned terms of `ids`, in order. An id missing from the closure fails with
// "source id was not resolved" / "term closure".
[[nodiscard]] std::expected<std::vector<RdfTerm>, ColumnarError> columnar_closure_terms(
    const ColumnarClosure& closure, std::span<const TermId> ids);

// The dictionary number of one id: an id missing from the closure fails as above; a term
// missing from the dictionary fails with "value is absent from dictionary" / "term reference".
[[nodiscard]] std::expected<uint64_t, ColumnarError> columnar_term_ref(
    const ColumnarClosure& closure, const ColumnarDictionary& dictionary, TermId id);

// No number for graph 0 (the default graph), else the graph term's number.
[[nodiscard]] std::expected<std::optional<uint64_t>, ColumnarError> columnar_graph_ref(
    const ColumnarClosure& closure, const ColumnarDictionary& dictionary, TermId graph);

// The quads in dictionary numbers, in order: subject, predicate, object, then graph of each;
// the first failure ends the sequence.
[[nodiscard]] std::expected<std::vector<ColumnarQuadRef>, ColumnarError> columnar_quad_row(
    const ColumnarClosure& closure, const ColumnarDictionary& dictionary,
    std::span<const QuadRow> quads);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_OUTPUT_COLUMNAR_TERM_IDS_H_

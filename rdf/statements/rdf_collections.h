// RDF collections: reading a chain of rdf:first / rdf:rest cells out of a frozen dataset.
//
// The shared walk of rdf-core/rdf_list_walk.h validates every cell (exactly one rdf:first and one
// rdf:rest value, where the same statement in several graphs is one value) and finds cycles with
// Brent's method, in constant memory besides the member list. `rdf_list_members` reads a collection of the default graph;
// the canonical Turtle writer runs the same walk over all graphs to decide whether a blank node
// can be written in the parenthesised collection form.
//
//   auto members = rdf_list_members(dataset, head);   // member ids, or a shape error
#ifndef KORVAN_RDF_STATEMENTS_RDF_COLLECTIONS_H_
#define KORVAN_RDF_STATEMENTS_RDF_COLLECTIONS_H_

#include <cstdint>
#include <expected>
#include <vector>

#include "lex/rdf_list_error.h"
#include "rdf-core/dataset/quad_index.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf {

// How a walk from a head ended.
enum class RdfListWalkEnd : uint8_t {
  ReachedNil,
  NilCarriesStatements,  // rdf:nil has an rdf:first or rdf:rest of its own
  MissingFirst,
  SeveralFirsts,
  MissingRest,
  SeveralRests,
  Cycle,
};

struct RdfListWalk {
  std::vector<rdf_core::TermId> members;  // in order; for a cycle each distinct cell once
  RdfListWalkEnd end = RdfListWalkEnd::ReachedNil;
  rdf_core::TermId cell = rdf_core::kNoTerm;  // the cell the walk stopped at (failures)
  bool cell_has_rest = false;                 // MissingFirst: the cell has an rdf:rest value
};

// Walks the chain from `head`, reading quads of the default graph (`DefaultOnly`) or of every
// graph (`AllGraphs`).
RdfListWalk rdf_list_walk(const rdf_core::RdfDataset& dataset, rdf_core::TermId head,
                          rdf_core::GraphMode scope);

// The members of the collection at `head` in the default graph. A node that is no cell at all
// reads as the empty collection; a chain that ends early, or cycles, gives the members it has.
[[nodiscard]] std::expected<std::vector<rdf_core::TermId>, lex::RdfListShapeError> rdf_list_members(
    const rdf_core::RdfDataset& dataset, rdf_core::TermId head);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_STATEMENTS_RDF_COLLECTIONS_H_

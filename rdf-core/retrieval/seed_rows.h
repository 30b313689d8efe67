// The seed index of a nearest-neighbour producer: one owned term per seed row, found again by
// term. A seed names each term once; a term claimed by two rows makes the seed ambiguous and is
// refused when the index is built.
//
//   std::expected<SeedRowsIndex, SeedRowsError> index = seed_rows_index(std::move(rows));
//   std::optional<uint64_t> row = seed_rows_find(*index, RdfTerm::iri("http://e/x"));
#ifndef KORVAN_RDF_CORE_RETRIEVAL_SEED_ROWS_H_
#define KORVAN_RDF_CORE_RETRIEVAL_SEED_ROWS_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "rdf-core/terms/rdf_term.h"

namespace korvan::rdf_core {

// The rows' terms and the row numbers sorted by term (the canonical term order).
struct SeedRowsIndex {
  std::vector<RdfTerm> rows;
  std::vector<uint64_t> order;
};

// A refused seed: the message names the term claimed twice.
struct SeedRowsError {
  std::string message;
};

// Builds the index, or refuses rows in which one term occurs twice with "the term {term} is
// bound to two different rows; a query seed names a term, so a term claimed by two rows makes
// the seed ambiguous" ({term} in its N-Triples form).
[[nodiscard]] std::expected<SeedRowsIndex, SeedRowsError> seed_rows_index(
    std::vector<RdfTerm> rows);

// The row holding `term`, by bisection over the sorted row numbers; nothing when no row does.
std::optional<uint64_t> seed_rows_find(const SeedRowsIndex& index, const RdfTerm& term);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_RETRIEVAL_SEED_ROWS_H_

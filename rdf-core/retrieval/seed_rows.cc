#include "rdf-core/retrieval/seed_rows.h"

#include <algorithm>
#include <numeric>

#include "rdf-core/terms/term_ntriples.h"
#include "rdf-core/terms/term_ops.h"

namespace korvan::rdf_core {

[[nodiscard]] std::expected<SeedRowsIndex, SeedRowsError> seed_rows_index(
    std::vector<RdfTerm> rows) {
  std::vector<uint64_t> order(rows.size());
  std::iota(order.begin(), order.end(), uint64_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&rows](uint64_t a, uint64_t b) { return rdf_term_cmp(rows[a], rows[b]) < 0; });
  for (size_t i = 1; i < order.size(); ++i) {
    const RdfTerm& term = rows[order[i - 1]];
    if (rdf_term_eq_nonrecursive(term, rows[order[i]])) {
      return std::unexpected(SeedRowsError{
          "the term " + term_to_ntriples_string(term) +
          " is bound to two different rows; a query seed names a term, so a term claimed by two "
          "rows makes the seed ambiguous"});
    }
  }
  return SeedRowsIndex{std::move(rows), std::move(order)};
}

std::optional<uint64_t> seed_rows_find(const SeedRowsIndex& index, const RdfTerm& term) {
  auto found = std::lower_bound(index.order.begin(), index.order.end(), term,
                                [&index](uint64_t row, const RdfTerm& sought) {
                                  return rdf_term_cmp(index.rows[row], sought) < 0;
                                });
  if (found == index.order.end() || !rdf_term_eq_nonrecursive(index.rows[*found], term)) {
    return std::nullopt;
  }
  return *found;
}

}  // namespace korvan::rdf_core

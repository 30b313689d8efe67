#include "rdf-core/mutable/internal/batch_steps.h"

#include <string>

namespace korvan::rdf_core::internal {

void batch_position_out_of_range(uint32_t position, size_t terms) {
  base::throw_internal_failure("index out of bounds: a batch row names term " +
                               std::to_string(position) + " of " + std::to_string(terms));
}

std::vector<uint32_t> first_uses(std::span<const QuadRow> rows, size_t term_count) {
  std::vector<uint8_t> queued(term_count + 1, 0);
  std::vector<uint32_t> order;
  for (const QuadRow& r : rows) {
    for (uint32_t position : {r.s, r.p, r.o, r.g}) {
      if (position == 0 || position > term_count || queued[position]) continue;
      queued[position] = 1;
      order.push_back(position);
    }
  }
  return order;
}

}  // namespace korvan::rdf_core::internal

#include "rdf-core/dataset/scan_vocabulary.h"

#include <array>

#include "base/internal_failure.h"

namespace korvan::rdf_core {
namespace {

// For each key, the order among SPOG, POS, OSP, GSPO, GPOS, GOSP whose leading axes are
// exactly the bound positions; the prefix is the number of bound positions.
std::array<IndexPlan, 16> build_plan_table() {
  std::array<IndexPlan, 16> table{};
  for (unsigned key = 0; key < 16; ++key) {
    const QuadIndexChoice choice =
        choose_quad_index((key & 1) != 0, (key & 2) != 0, (key & 4) != 0,
                          (key & 8) != 0 ? GraphMode::OneGraph : GraphMode::AllGraphs);
    table[key] = {choice.prefix_len, choice.order};
  }
  return table;
}

}  // namespace

IndexPlan composite_view_index_plan(unsigned key) {
  static const std::array<IndexPlan, 16> table = build_plan_table();  // one-time guarded
  if (key >= table.size()) {
    base::throw_internal_failure(
        "index out of bounds: the plan table has 16 entries but the key is " + std::to_string(key));
  }
  return table[key];
}

}  // namespace korvan::rdf_core

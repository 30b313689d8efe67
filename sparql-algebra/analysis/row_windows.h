// Row windows: how LIMIT reaches down a plan.
//
// A node's row window is the number of leading rows of its output that can ever be consumed.
// Under LIMIT n OFFSET k the inner pattern needs at most k + n rows, and GRAPH, BIND and
// projection, which turn each input row into exactly one output row, pass the bound on.
// `build_row_window_table` computes the windows below one Slice node:
//
//   RowWindowTable table = build_row_window_table(slice);
//   if (auto window = row_window_of(table, node)) ...  // at most *window rows are read
#ifndef KORVAN_SPARQL_ALGEBRA_ANALYSIS_ROW_WINDOWS_H_
#define KORVAN_SPARQL_ALGEBRA_ANALYSIS_ROW_WINDOWS_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "hash/flat_hash_map.h"
#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_algebra {

// A fresh number from the process-wide counter that row-window tables and plan surveys share, so
// that state cached against one of them is never mistaken for another's.
uint64_t next_plan_serial();

struct RowWindowTable {
  // One entry per pattern node visited, in visit order; absent: no bound.
  std::vector<std::optional<uint64_t>> entries;
  uint64_t serial = 0;
  // The nodes that got a window (by address) and their ids: positions in `entries`.
  hash::FlatHashMap<uintptr_t, uint32_t> ids;
  uint32_t base_id = 0;
};

// The windows of the patterns below `slice` (a Slice node), EXISTS patterns included.
RowWindowTable build_row_window_table(const GraphPattern& slice);

// The entries of the walk from `start`, which inherits `window` (no bound: UINT64_MAX), in visit
// order, with the addresses of the nodes that got a window and their positions; the plan survey
// numbers the same walk with its own ids.
struct RowWindowEntries {
  std::vector<std::optional<uint64_t>> entries;
  std::vector<std::pair<uintptr_t, uint32_t>> windowed;
};
RowWindowEntries row_window_walk(const GraphPattern& start, uint64_t window);

// The window of `node` in `table`, when it has one.
std::optional<uint64_t> row_window_of(const RowWindowTable& table, const GraphPattern& node);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_ANALYSIS_ROW_WINDOWS_H_

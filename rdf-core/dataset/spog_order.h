// Visiting or sorting quad rows in subject-predicate-object-graph order without a full sort.
//
// Bulk copies (freezing a mutable dataset, building a delta view's dataset) hand a builder many
// rows whose subjects are ids of one table. The rows are grouped by subject in time linear in
// rows plus ids, and only each subject's few rows are sorted; a builder that is then given the
// rows in order finds them sorted and does not sort them again. `for_each_in_spog_order` groups
// through a counting pass and a table of positions (four bytes a row); `sort_in_spog_order`
// moves the rows themselves through a scratch buffer in a few sequential radix passes, which is
// much faster on large inputs, and runs on the worker pool.
//
//   for_each_in_spog_order(rows, table.size(), [&](const QuadRow& q) { builder.append(q); });
//   sort_in_spog_order(rows, scratch, table.size());
#ifndef KORVAN_RDF_CORE_DATASET_SPOG_ORDER_H_
#define KORVAN_RDF_CORE_DATASET_SPOG_ORDER_H_

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "rdf-core/dataset/quad_row.h"

namespace korvan::rdf_core {

// Calls `fn(row)` for every row of `rows`, ascending by (s, p, o, g). Every subject must be an id
// from 1 to `max_id`.
template <typename Fn>
void for_each_in_spog_order(std::span<const QuadRow> rows, uint32_t max_id, Fn&& fn) {
  // Runs and positions are counted in 32 bits.
  const uint32_t n = base::to_u32_or_fail(rows.size(), "dataset quad count exceeds u32::MAX");
  // start[s] .. start[s + 1] is the run of subject s in `order`.
  std::vector<uint32_t> start(size_t{max_id} + 2, 0);
  for (const QuadRow& r : rows) {
    if (r.s == 0 || r.s > max_id) {
      base::throw_internal_failure("a copied row's subject is an id of its table");
    }
    ++start[r.s + 1];
  }
  for (size_t s = 1; s < start.size(); ++s) start[s] += start[s - 1];
  std::vector<uint32_t> order(n);
  {
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (uint32_t i = 0; i < n; ++i) order[next[rows[i].s]++] = i;
  }
  std::vector<QuadRow> run;
  for (size_t s = 1; s <= max_id; ++s) {
    const uint32_t begin = start[s];
    const uint32_t end = start[s + 1];
    if (end - begin == 1) {
      fn(rows[order[begin]]);
      continue;
    }
    if (begin == end) continue;
    run.clear();
    for (uint32_t i = begin; i < end; ++i) run.push_back(rows[order[i]]);
    std::sort(run.begin(), run.end());
    for (const QuadRow& r : run) fn(r);
  }
}

// Sorts `rows` ascending by (s, p, o, g). `scratch` holds at least as many rows; its contents
// are overwritten. Every subject must be an id from 1 to `max_id`. The rows are spread by the
// leading bits of their subject (at most 12, so each pass writes to a few thousand places at
// once), then every such bucket is grouped by the remaining subject bits in radix passes and each
// subject's run is sorted. Large inputs are sorted on the worker pool; the result is the one
// ascending order of the rows whatever the number of threads.
void sort_in_spog_order(std::span<QuadRow> rows, std::span<QuadRow> scratch, uint32_t max_id);

// The same sort from `from` into `to`, which holds exactly as many rows; `from` is overwritten.
// A copy that must place its rows in a new array anyway needs no third one.
void sort_in_spog_order_into(std::span<QuadRow> from, std::span<QuadRow> to, uint32_t max_id);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_DATASET_SPOG_ORDER_H_

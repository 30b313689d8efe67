// The chunking rule of the engine's data-parallel operators.
//
// An operator splits its rows over the worker pool only above `kParallelRowThreshold` rows and
// when its context does not stay sequential; the rows are cut into chunks of
// max(16, n / (4 x threads)) rows, the last taking the remainder, and the chunks' outputs are
// concatenated in chunk order, so results never depend on scheduling.
//
//   if (run_in_parallel(ctx, rows.size())) {
//     for_each_chunk(rows.size(), [&](size_t begin, size_t end, size_t chunk) { ... });
//   }
#ifndef KORVAN_SPARQL_EVAL_ENGINE_PARALLEL_H_
#define KORVAN_SPARQL_EVAL_ENGINE_PARALLEL_H_

#include <algorithm>
#include <cstddef>

#include "base/for_each_block.h"
#include "base/worker_pool.h"
#include "sparql-eval/engine/eval_ctx.h"

namespace korvan::sparql_eval {

inline constexpr size_t kParallelRowThreshold = 1024;

inline size_t pool_threads() { return static_cast<size_t>(base::max_concurrency()); }

// Whether `rows` rows go to the worker pool.
inline bool run_in_parallel(const EvalCtx& ctx, size_t rows) {
  return rows > kParallelRowThreshold && !ctx.sequential && base::several_threads();
}

inline size_t parallel_chunk_size(size_t rows) {
  return std::max<size_t>(16, rows / (4 * pool_threads()));
}

inline size_t parallel_chunk_count(size_t rows) {
  const size_t chunk = parallel_chunk_size(rows);
  return (rows + chunk - 1) / chunk;
}

// Calls `fn(begin, end, chunk)` for every chunk of `rows`, on the worker pool.
template <typename Fn>
void for_each_chunk(size_t rows, Fn&& fn) {
  base::for_each_block(rows, parallel_chunk_size(rows), std::forward<Fn>(fn));
}

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_ENGINE_PARALLEL_H_

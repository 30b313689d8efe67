// The inner join of two evaluated row sets, and the row machinery every binary join shares: the
// join layout of two schemas, the join key of a row, the index over the right rows and the merge
// of two compatible rows.
//
//   JoinLayout layout = join_layout(*left.schema, *right.schema);
//   std::vector<Row> rows = hash_join_kernel(left.rows, right.rows, layout, ctx);
//
// The output schema is the left schema followed by the right variables the left lacks. Output
// order is fixed: left-row order; within one left row, the right rows of its key bucket in
// ascending position, then the right rows whose key is unbound that are compatible with it; a
// left row unbound in a shared column is compared with every right row in order. Above 1024
// left rows (and outside a governed intermediate-cells budget) the left rows are joined in
// parallel chunks whose outputs are concatenated in order.
#ifndef KORVAN_SPARQL_EVAL_OPERATORS_HASH_JOIN_H_
#define KORVAN_SPARQL_EVAL_OPERATORS_HASH_JOIN_H_

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "sparql-eval/engine/eval_ctx.h"
#include "sparql-eval/solution/solutions.h"

namespace korvan::sparql_eval {

struct JoinLayout {
  SchemaRef output;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // (left column, right column), left order
  std::vector<uint32_t> right_to_out;                // the output column of each right column
  size_t width = 0;
};

JoinLayout join_layout(const SolutionSchema& left, const SolutionSchema& right);

// Whether two rows agree on every shared column (an unbound side agrees with anything).
bool rows_compatible(const Row& left, const Row& right,
                     std::span<const std::pair<uint32_t, uint32_t>> pairs);

// The left row padded to the output width with the right row's values written where it is
// still unbound (`join_concat_rows`).
Row join_concat_rows(const Row& left, const Row& right, std::span<const uint32_t> right_to_out,
                     size_t width);

// The joined rows (`hash_join_kernel`). Under a governor with an intermediate-cells limit, at
// most limit / width rows are produced; reaching that cap records the reading and stops.
std::vector<Row> hash_join_kernel(const std::vector<Row>& left, const std::vector<Row>& right,
                                  const JoinLayout& layout, EvalCtx& ctx);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_OPERATORS_HASH_JOIN_H_

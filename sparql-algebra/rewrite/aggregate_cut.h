// Taking the aggregates of a `Group` node apart, so that a rewrite can visit the expressions
// inside them like any other expression, and putting them together again.
//
// An aggregate holds expressions in two places: its arguments and the keys of its ORDER BY (FOLD).
// `group_aggregate_cut` moves those expressions out as a flat list of pieces and leaves COUNT(*)
// in the aggregate's place; the cut record keeps what is needed to rebuild it:
//
//   std::vector<AggregateCut> cuts;
//   std::vector<Expression> pieces;
//   group_aggregate_cut(group, cuts, pieces, /*take_all=*/true, nullptr);
//   ... rewrite each piece ...
//   aggregate_reassemble(group, cuts[0], rewritten_pieces_of_the_first_cut);
#ifndef KORVAN_SPARQL_ALGEBRA_REWRITE_AGGREGATE_CUT_H_
#define KORVAN_SPARQL_ALGEBRA_REWRITE_AGGREGATE_CUT_H_

#include <cstddef>
#include <span>
#include <vector>

#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_algebra {

// What remains of an aggregate taken apart, besides its expressions.
struct AggregateCut {
  AggregateFunction function;
  std::vector<ScalarVal> scalarvals;
  std::vector<OrderDirection> directions;  // one per ORDER BY key, in key order
  size_t position = 0;                     // among the Group node's aggregates
  size_t argument_count = 0;
  bool distinct = false;

  // The number of pieces the aggregate gave: its arguments, then its ORDER BY expressions.
  size_t piece_count() const { return argument_count + directions.size(); }
};

// Whether an expression holds something a rewrite must visit.
using ExpressionTest = bool (*)(const Expression& expression);

// For every aggregate of a `Group` node, counting positions from 0: when `take_all` is set, or
// when one of its argument or ORDER BY expressions passes `needs_rewrite` (arguments tested
// first), the aggregate is replaced by COUNT(*), its record is appended to `cuts` and its
// arguments, then its ORDER BY expressions, to `pieces`. Any other node gives nothing.
void group_aggregate_cut(GraphPattern& node, std::vector<AggregateCut>& cuts,
                         std::vector<Expression>& pieces, bool take_all,
                         ExpressionTest needs_rewrite);

// Rebuilds the aggregate of `cut` from its pieces (`cut.piece_count()` of them, in the order they
// were cut) and puts it back at its position in the `Group` node.
void aggregate_reassemble(GraphPattern& group, AggregateCut cut, std::span<Expression> pieces);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_REWRITE_AGGREGATE_CUT_H_

// Join planning of the positive regions of a pattern.
//
// `join_plan_region` reshapes one tree of `Join` nodes whose subtree holds only `Bgp`, `Join` and
// `Union` nodes and at least one `Union` (the regions the positive plan evaluates): it gathers
// the join tree's operands, pools the triple patterns of its basic graph patterns, splits them
// into groups connected by shared variables or blank nodes, keeps apart the groups that touch no
// variable of the unions, and chains all operands again as a left-deep join in which each
// operand, where possible, shares a variable with one already joined.
//
// `rewrite_marked_joins` runs it over every pattern of a tree, from the topmost `Join` of each
// join tree down; the joins inside the arms of a union are planned on their own:
//
//   const JoinMarks marks = mark_joins(pattern);
//   GraphPattern planned = rewrite_marked_joins(std::move(pattern), marks);
#ifndef KORVAN_SPARQL_ALGEBRA_REWRITE_JOIN_PLANNING_H_
#define KORVAN_SPARQL_ALGEBRA_REWRITE_JOIN_PLANNING_H_

#include "sparql-algebra/ast/algebra.h"
#include "sparql-algebra/rewrite/join_marks.h"

namespace korvan::sparql_algebra {

// The hook of the rewrite walk. With `in_join` set, or on a node that is not a `Join`, nothing
// changes and the answer is whether the node is a `Join`; a `Join` whose marks are not both set
// is left alone (answer false); one whose marks are both set is planned (answer true, unless the
// region came down to a single non-join operand). The answer is the `in_join` flag of the node's
// children.
bool join_plan_region(const JoinMarks& marks, GraphPattern& node, bool in_join);

// Plans every marked positive join region of `pattern` (consumed); `marks` must be those of the
// very tree given.
GraphPattern rewrite_marked_joins(GraphPattern pattern, const JoinMarks& marks);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_REWRITE_JOIN_PLANNING_H_

// Restructuring the joins over unions inside the positive parts of a pattern (parts built only
// from `Bgp`, `Join` and `Union`) before the pattern is planned.
//
// `rewrite_positive_joins` decides whether there is anything to do (a pattern without any
// `Union` returns nothing at once, without a copy), marks every `Join` of a private copy of the
// pattern with two facts about its subtree, hands copy and marks to the join planner
// (`rewrite_marked_joins`, rewrite/join_planning.h), and returns the rewritten pattern only when
// it differs from the input:
//
//   if (std::optional<GraphPattern> planned = rewrite_positive_joins(pattern)) {
//     pattern = std::move(*planned);
//   }
#ifndef KORVAN_SPARQL_ALGEBRA_REWRITE_JOIN_MARKS_H_
#define KORVAN_SPARQL_ALGEBRA_REWRITE_JOIN_MARKS_H_

#include <cstdint>
#include <optional>
#include <utility>

#include "hash/flat_hash_map.h"
#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_algebra {

// The facts of one `Join`: its subtree holds only `Bgp`, `Join` and `Union` patterns (positive),
// and it holds a `Union` reachable through `Join` and `Union` nodes only (has union).
struct JoinMark {
  bool positive = false;
  bool has_union = false;
};

// A `Join` is known by the addresses of its two operand nodes, which stay where they are while
// the node itself is moved about. Marks hold only for the tree they were computed on.
using JoinIdentity = std::pair<uintptr_t, uintptr_t>;
using JoinMarks = hash::FlatHashMap<JoinIdentity, JoinMark>;

JoinIdentity join_identity(const GraphPattern::Join& join);

// The marks of every `Join` of `pattern`.
JoinMarks mark_joins(const GraphPattern& pattern);

// The planned form of `pattern` when planning its positive joins over unions changes it;
// nothing otherwise. The input is only read.
std::optional<GraphPattern> rewrite_positive_joins(const GraphPattern& pattern);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_REWRITE_JOIN_MARKS_H_

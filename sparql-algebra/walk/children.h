// The children of one algebra node, in the order of the node's fields.
//
// Walks that visit every node of a tree keep their own stack and ask for one node's children at
// a time:
//
//   std::vector<AlgebraNodeRef> stack{AlgebraNodeRef(pattern)};
//   while (!stack.empty()) {
//     AlgebraNodeRef node = stack.back();
//     stack.pop_back();
//     ...
//     append_algebra_children(node, stack);
//   }
//
// The children are those of the event walk (walk/structural_eq.h): the sub-patterns of a
// pattern, its expressions, paths, triple patterns, the present cells of VALUES rows as ground
// terms, sort conditions and aggregates; the operands and arguments of an expression and the
// pattern of EXISTS; the steps of a path; the terms of a triple pattern; the parts of triple
// terms; the argument lists of property-function calls.
#ifndef KORVAN_SPARQL_ALGEBRA_WALK_CHILDREN_H_
#define KORVAN_SPARQL_ALGEBRA_WALK_CHILDREN_H_

#include <vector>

#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_algebra {

// Appends the children of `node` to `out`, first field first. Returns how many it appended.
size_t append_algebra_children(AlgebraNodeRef node, std::vector<AlgebraNodeRef>& out);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_WALK_CHILDREN_H_

// Read-only questions about the variables of patterns, each answered by an explicit-stack walk.
//
//  - `collect_in_scope_variables`: the variables a graph pattern puts in scope, in the order of
//    their first appearance (SELECT *, the scope checks of the parser, the writers). Minus
//    contributes its left side only, Project its projected variables, Group its keys and
//    aggregate outputs; expressions contribute nothing. Non-distinguished variables are never
//    reported.
//  - `term_pattern_variable_names`: the variable names of a term pattern, triple terms included.
//  - `term_pattern_triple_depth`: how deeply triple terms nest inside a term pattern.
//
//   InScopeVariables vars;
//   collect_in_scope_variables(pattern, vars);
//   for (const SharedStr& name : vars.names()) ...
#ifndef KORVAN_SPARQL_ALGEBRA_WALK_PATTERN_VARIABLES_H_
#define KORVAN_SPARQL_ALGEBRA_WALK_PATTERN_VARIABLES_H_

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_algebra {

// An insertion-ordered set of variable names.
class InScopeVariables {
 public:
  // Appends `name` unless it is non-distinguished or already present; true when appended.
  bool add(const SharedStr& name);
  bool contains(const SharedStr& name) const { return seen_.contains(name); }

  const std::vector<SharedStr>& names() const { return names_; }
  // Takes the ordered list out, leaving the set empty.
  std::vector<SharedStr> take_names();

 private:
  std::vector<SharedStr> names_;
  std::set<SharedStr> seen_;
};

// Adds the in-scope variables of `pattern` to `out` (names already there are not added again).
void collect_in_scope_variables(const GraphPattern& pattern, InScopeVariables& out);

// Adds a copy of every variable name of `term` to `names`: a variable's own name; for a triple
// term, the predicate when it is a variable and the names of subject and object at any depth.
void term_pattern_variable_names(const TermPattern& term, std::set<std::string>& names);

// 0 for a term that is not a triple term; otherwise 1 plus the larger depth of its subject and
// object.
size_t term_pattern_triple_depth(const TermPattern& term);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_WALK_PATTERN_VARIABLES_H_

#include "sparql-algebra/rewrite/join_marks.h"

#include <vector>

#include "base/internal_failure.h"
#include "lex/small_vector.h"
#include "sparql-algebra/owned/owned_copy.h"
#include "sparql-algebra/rewrite/join_planning.h"
#include "sparql-algebra/walk/children.h"
#include "sparql-algebra/walk/structural_eq.h"

namespace korvan::sparql_algebra {

namespace {

// Whether a `Union` pattern lies anywhere in the tree, EXISTS patterns included.
bool holds_union(const GraphPattern& pattern) {
  std::vector<AlgebraNodeRef> stack{AlgebraNodeRef(pattern)};
  while (!stack.empty()) {
    const AlgebraNodeRef node = stack.back();
    stack.pop_back();
    if (node.kind == AlgebraNodeKind::Pattern &&
        node.as<GraphPattern>().kind() == GraphPatternKind::Union) {
      return true;
    }
    append_algebra_children(node, stack);
  }
  return false;
}

struct MarkStep {
  AlgebraNodeRef node;
  bool exit = false;
  size_t children = 0;  // exit steps: the children pushed at the enter step
};

}  // namespace

JoinIdentity join_identity(const GraphPattern::Join& join) {
  return {reinterpret_cast<uintptr_t>(&*join.left), reinterpret_cast<uintptr_t>(&*join.right)};
}

JoinMarks mark_joins(const GraphPattern& pattern) {
  JoinMarks marks;
  lex::SmallVector<MarkStep, 32> steps;
  lex::SmallVector<JoinMark, 16> values;
  std::vector<AlgebraNodeRef> children;
  steps.push_back(MarkStep{AlgebraNodeRef(pattern)});
  while (!steps.empty()) {
    const MarkStep step = steps.back();
    steps.pop_back();
    if (!step.exit) {
      children.clear();
      const size_t count = append_algebra_children(step.node, children);
      steps.push_back(MarkStep{step.node, true, count});
      for (const AlgebraNodeRef child : children) steps.push_back(MarkStep{child});
      continue;
    }
    // The children's values, all positive and any with a union.
    bool all_positive = true;
    bool any_union = false;
    for (size_t i = 0; i < step.children; ++i) {
      if (values.empty()) base::throw_internal_failure("a child's value is computed");
      all_positive = all_positive && values.back().positive;
      any_union = any_union || values.back().has_union;
      values.pop_back();
    }
    JoinMark value;
    if (step.node.kind == AlgebraNodeKind::Pattern) {
      const GraphPattern& p = step.node.as<GraphPattern>();
      switch (p.kind()) {
        case GraphPatternKind::Bgp:
          value = JoinMark{true, false};
          break;
        case GraphPatternKind::Join:
          value = JoinMark{all_positive, any_union};
          marks.insert_or_assign(join_identity(p.as<GraphPattern::Join>()), value);
          break;
        case GraphPatternKind::Union:
          value = JoinMark{all_positive, true};
          break;
        default:
          break;
      }
    }
    values.push_back(value);
  }
  if (values.empty()) base::throw_internal_failure("the root's value is the last one computed");
  return marks;
}

std::optional<GraphPattern> rewrite_positive_joins(const GraphPattern& pattern) {
  if (!holds_union(pattern)) return std::nullopt;
  GraphPattern copy = copy_graph_pattern(pattern);
  const JoinMarks marks = mark_joins(copy);
  GraphPattern planned = rewrite_marked_joins(std::move(copy), marks);
  if (algebra_structural_eq(planned, pattern)) return std::nullopt;
  return planned;
}

}  // namespace korvan::sparql_algebra

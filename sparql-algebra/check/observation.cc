#include "sparql-algebra/check/observation.h"

#include <string>
#include <vector>

#include "sparql-algebra/walk/children.h"

namespace korvan::sparql_algebra {

namespace {

[[nodiscard]] std::expected<void, SparqlParseError> refuse_observed(std::string_view name) {
  if (!is_non_distinguished(name)) return {};
  return std::unexpected(algebra_refusal(std::string(kObservedNonDistinguished)));
}

}  // namespace

SparqlParseError algebra_refusal(std::string message) {
  return SparqlParseError::syntax(std::move(message), 0);
}

[[nodiscard]] std::expected<void, SparqlParseError> check_node_observation(AlgebraNodeRef node) {
  if (node.kind == AlgebraNodeKind::Expression) {
    const Expression& e = node.as<Expression>();
    if (const auto* v = e.get_if<Variable>()) return refuse_observed(v->name.view());
    if (const auto* b = e.get_if<Expression::Bound>()) return refuse_observed(b->name.view());
    return {};
  }
  if (node.kind != AlgebraNodeKind::Pattern) return {};
  const GraphPattern& p = node.as<GraphPattern>();
  if (const auto* extend = p.get_if<GraphPattern::Extend>()) {
    return refuse_observed(extend->variable.view());
  }
  if (const auto* project = p.get_if<GraphPattern::Project>()) {
    for (const SharedStr& name : project->variables) {
      if (auto checked = refuse_observed(name.view()); !checked) return checked;
    }
    return {};
  }
  if (const auto* group = p.get_if<GraphPattern::Group>()) {
    for (const SharedStr& name : group->variables) {
      if (auto checked = refuse_observed(name.view()); !checked) return checked;
    }
    for (const GroupAggregate& aggregate : group->aggregates) {
      if (auto checked = refuse_observed(aggregate.variable.view()); !checked) return checked;
    }
    return {};
  }
  if (const auto* unfold = p.get_if<GraphPattern::Unfold>()) {
    if (auto checked = refuse_observed(unfold->element.view()); !checked) return checked;
    if (unfold->companion) return refuse_observed(unfold->companion->view());
  }
  return {};
}

[[nodiscard]] std::expected<void, SparqlParseError> algebra_check_serializable(
    const GraphPattern& pattern) {
  std::vector<AlgebraNodeRef> stack{AlgebraNodeRef(pattern)};
  while (!stack.empty()) {
    const AlgebraNodeRef node = stack.back();
    stack.pop_back();
    if (auto checked = check_node_observation(node); !checked) return checked;
    append_algebra_children(node, stack);
  }
  return {};
}

SharedStr non_distinguished_variable_name(std::string_view label) {
  std::string name(kNonDistinguishedPrefix);
  name += "blank:";
  name += label;
  return SharedStr(name);
}

}  // namespace korvan::sparql_algebra

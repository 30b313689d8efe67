#include "sparql-algebra/analysis/subpatterns.h"

#include <algorithm>
#include <variant>
#include <vector>

namespace korvan::sparql_algebra {

namespace {

// An item of the expression walk: an expression to expand, or a pattern found inside one.
using ExpressionItem = std::variant<const Expression*, const GraphPattern*>;
using ExpressionStack = lex::SmallVector<ExpressionItem, 16>;

// Pushes the operands of `expression` so that the first is expanded first; an EXISTS pushes its
// pattern.
void push_operands(const Expression& expression, ExpressionStack& stack) {
  const size_t before = stack.size();
  std::visit(
      [&stack](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (requires { e.operands; }) {
          for (const Expression& operand : e.operands) stack.push_back(&operand);
        } else if constexpr (std::is_same_v<T, Expression::FunctionCall>) {
          for (const Expression& arg : e.args) stack.push_back(&arg);
        } else if constexpr (requires { e.left; }) {
          stack.push_back(&*e.left);
          stack.push_back(&*e.right);
        } else if constexpr (std::is_same_v<T, Expression::Arithmetic>) {
          stack.push_back(&*e.first);
          for (const ArithmeticStep& step : e.rest) stack.push_back(&step.operand);
        } else if constexpr (std::is_same_v<T, Expression::In>) {
          stack.push_back(&*e.operand);
          for (const Expression& candidate : e.candidates) stack.push_back(&candidate);
        } else if constexpr (std::is_same_v<T, Expression::If>) {
          stack.push_back(&*e.condition);
          stack.push_back(&*e.then_branch);
          stack.push_back(&*e.else_branch);
        } else if constexpr (std::is_same_v<T, Expression::Exists>) {
          stack.push_back(&*e.pattern);
        } else if constexpr (requires { e.operand; }) {
          stack.push_back(&*e.operand);
        }
      },
      expression.node);
  std::reverse(stack.begin() + before, stack.end());
}

// The children of a pattern node in the order of the soundness walk, EXISTS patterns of its
// expressions in place of the expressions.
using PatternChildren = lex::SmallVector<const GraphPattern*, 4>;

void pattern_children(const GraphPattern& pattern, PatternChildren& out) {
  SubpatternList found;
  auto expression = [&found](const Expression& e) { enumerate_subpatterns(e, found); };
  auto child = [&found](const GraphPattern& p) { enumerate_subpatterns(p, {}, found); };
  for_each_operand(pattern, child, expression);
  for (const SubpatternItem& item : found) out.push_back(item.pattern);
}

}  // namespace

void enumerate_subpatterns(const GraphPattern& child, SubpatternContext context,
                           SubpatternList& out) {
  out.push_back(SubpatternItem{&child, context});
}

void enumerate_subpatterns(const Expression& child, SubpatternList& out) {
  ExpressionStack stack;
  stack.push_back(&child);
  while (!stack.empty()) {
    const ExpressionItem item = stack.back();
    stack.pop_back();
    if (const auto* pattern = std::get_if<const GraphPattern*>(&item)) {
      out.push_back(SubpatternItem{*pattern, kExistsContext});
    } else {
      push_operands(*std::get<const Expression*>(item), stack);
    }
  }
}

void map_copy_to_source(const GraphPattern& source, const GraphPattern& copy, CopyMap& map) {
  std::vector<std::pair<const GraphPattern*, const GraphPattern*>> stack{{&source, &copy}};
  PatternChildren from;
  PatternChildren to;
  while (!stack.empty()) {
    const auto [o, c] = stack.back();
    stack.pop_back();
    map.insert_or_assign(reinterpret_cast<uintptr_t>(c), CopySource{o, true});
    from.clear();
    to.clear();
    pattern_children(*o, from);
    pattern_children(*c, to);
    const size_t pairs = std::min(from.size(), to.size());
    for (size_t i = pairs; i > 0; --i) stack.emplace_back(from[i - 1], to[i - 1]);
  }
}

bool has_variable_service_endpoint(const GraphPattern& pattern) {
  ExpressionStack stack;
  stack.push_back(&pattern);
  while (!stack.empty()) {
    const ExpressionItem item = stack.back();
    stack.pop_back();
    if (const auto* expression = std::get_if<const Expression*>(&item)) {
      push_operands(**expression, stack);
      continue;
    }
    const GraphPattern& p = *std::get<const GraphPattern*>(item);
    if (const auto* service = p.get_if<GraphPattern::Service>()) {
      if (service->name.is_variable()) return true;
      continue;
    }
    std::visit(
        [&stack](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, GraphPattern::LeftJoin>) {
            stack.push_back(&*n.left);
            stack.push_back(&*n.right);
            if (n.expression) stack.push_back(&*n.expression);
          } else if constexpr (requires { n.left; }) {
            stack.push_back(&*n.left);
            stack.push_back(&*n.right);
          } else if constexpr (std::is_same_v<T, GraphPattern::Filter>) {
            stack.push_back(&*n.inner);
            stack.push_back(&n.expr);
          } else if constexpr (std::is_same_v<T, GraphPattern::Extend> ||
                               std::is_same_v<T, GraphPattern::Unfold>) {
            stack.push_back(&*n.inner);
            stack.push_back(&n.expression);
          } else if constexpr (std::is_same_v<T, GraphPattern::Union>) {
            for (const GraphPattern& arm : n.arms) stack.push_back(&arm);
          } else if constexpr (std::is_same_v<T, GraphPattern::OrderBy>) {
            stack.push_back(&*n.inner);
            for (const OrderExpression& key : n.expression) stack.push_back(&key.expression);
          } else if constexpr (std::is_same_v<T, GraphPattern::Group>) {
            stack.push_back(&*n.inner);
            for (const GroupAggregate& entry : n.aggregates) {
              for (const Expression& arg : entry.aggregate.args) stack.push_back(&arg);
              for (const OrderExpression& key : entry.aggregate.order_by) {
                stack.push_back(&key.expression);
              }
            }
          } else if constexpr (requires { n.inner; }) {
            stack.push_back(&*n.inner);
          }
        },
        p.node);
  }
  return false;
}

}  // namespace korvan::sparql_algebra

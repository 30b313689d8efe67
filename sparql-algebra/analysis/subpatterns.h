// Three small walks over algebra trees that the plan survey, the row-window table, the
// evaluation walk and the evaluation of EXISTS share. Each keeps its work on explicit stacks and
// treats the pattern of an EXISTS inside an expression as a child pattern of the node that holds
// the expression.
//
//  - `enumerate_subpatterns` lists the direct sub-patterns of one child slot of a pattern node:
//    a pattern child itself, or every EXISTS pattern inside an expression child (the patterns
//    nested inside an EXISTS pattern are not entered).
//  - `map_copy_to_source` pairs a pattern with a structurally equal copy of it and records, for
//    every node of the copy, the source node it came from, so that lookups keyed by source nodes
//    work on the copy.
//  - `has_variable_service_endpoint` answers whether a SERVICE with a variable endpoint is
//    reachable from a pattern.
//
//   SubpatternList found;
//   enumerate_subpatterns(filter.expr, found);  // the EXISTS patterns, context (1, 2)
#ifndef KORVAN_SPARQL_ALGEBRA_ANALYSIS_SUBPATTERNS_H_
#define KORVAN_SPARQL_ALGEBRA_ANALYSIS_SUBPATTERNS_H_

#include <cstdint>
#include <type_traits>
#include <variant>

#include "hash/flat_hash_map.h"
#include "lex/small_vector.h"
#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_algebra {

// The caller's codes for a child slot; an EXISTS pattern found in an expression gets (1, 2).
struct SubpatternContext {
  uint16_t code16 = 0;
  uint8_t code8 = 0;
  friend bool operator==(const SubpatternContext&, const SubpatternContext&) = default;
};
inline constexpr SubpatternContext kExistsContext{1, 2};

struct SubpatternItem {
  const GraphPattern* pattern = nullptr;
  SubpatternContext context;
};
using SubpatternList = lex::SmallVector<SubpatternItem, 4>;

// A pattern child: appends it with its context.
void enumerate_subpatterns(const GraphPattern& child, SubpatternContext context,
                           SubpatternList& out);
// An expression child: appends its EXISTS patterns in operand order, each with `kExistsContext`.
void enumerate_subpatterns(const Expression& child, SubpatternList& out);

// The source node of a node of a copy; `origin` is true for the entries the copy-map walk makes
// (an owner may add entries of its own with false).
struct CopySource {
  const GraphPattern* source = nullptr;
  bool origin = false;
};
// Keyed by the address of the copy's node.
using CopyMap = hash::FlatHashMap<uintptr_t, CopySource>;

// Fills `map` for every node pair of the two trees, paired child by child; when one node has more
// children than the other, its extra trailing children are ignored.
void map_copy_to_source(const GraphPattern& source, const GraphPattern& copy, CopyMap& map);

// True when a SERVICE whose endpoint is a variable is reachable from `pattern` (a SERVICE with an
// IRI endpoint is not looked into).
bool has_variable_service_endpoint(const GraphPattern& pattern);

// Calls `on_pattern` for each direct sub-pattern of `pattern` and `on_expression` for each of its
// expressions (filters, join conditions, bound and unfolded expressions, sort keys, aggregate
// arguments and their sort keys), in the order of the node's fields. The walks that look one
// level down (sub-pattern enumeration, row windows, plan surveys) share this one list.
template <typename OnPattern, typename OnExpression>
void for_each_operand(const GraphPattern& pattern, OnPattern&& on_pattern,
                      OnExpression&& on_expression) {
  std::visit(
      [&](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, GraphPattern::LeftJoin>) {
          on_pattern(*p.left);
          on_pattern(*p.right);
          if (p.expression) on_expression(*p.expression);
        } else if constexpr (requires { p.left; }) {
          on_pattern(*p.left);
          on_pattern(*p.right);
        } else if constexpr (std::is_same_v<T, GraphPattern::Filter>) {
          on_pattern(*p.inner);
          on_expression(p.expr);
        } else if constexpr (std::is_same_v<T, GraphPattern::Extend> ||
                             std::is_same_v<T, GraphPattern::Unfold>) {
          on_pattern(*p.inner);
          on_expression(p.expression);
        } else if constexpr (std::is_same_v<T, GraphPattern::Union>) {
          for (const GraphPattern& arm : p.arms) on_pattern(arm);
        } else if constexpr (std::is_same_v<T, GraphPattern::OrderBy>) {
          on_pattern(*p.inner);
          for (const OrderExpression& key : p.expression) on_expression(key.expression);
        } else if constexpr (std::is_same_v<T, GraphPattern::Group>) {
          on_pattern(*p.inner);
          for (const GroupAggregate& entry : p.aggregates) {
            for (const Expression& arg : entry.aggregate.args) on_expression(arg);
            for (const OrderExpression& key : entry.aggregate.order_by) {
              on_expression(key.expression);
            }
          }
        } else if constexpr (requires { p.inner; }) {
          on_pattern(*p.inner);
        }
      },
      pattern.node);
}

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_ANALYSIS_SUBPATTERNS_H_

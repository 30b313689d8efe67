#include "sparql-algebra/rewrite/aggregate_cut.h"

#include <gtest/gtest.h>

#include "sparql-algebra/owned/owned_copy.h"
#include "sparql-algebra/testing/parsed_queries.h"
#include "sparql-algebra/walk/structural_eq.h"

namespace korvan::sparql_algebra {
namespace {

// The `Group` node of a parsed aggregate query.
GraphPattern group_of(std::string_view text) {
  GraphPattern pattern = testing::parsed(text);
  GraphPattern* at = &pattern;
  while (!at->is<GraphPattern::Group>()) {
    GraphPattern* next = nullptr;
    std::visit(
        [&next](auto& n) {
          if constexpr (requires { n.inner; }) next = &*n.inner;
        },
        at->node);
    if (next == nullptr) break;
    at = next;
  }
  return std::exchange(*at, GraphPattern::Bgp{});
}

bool is_variable_w(const Expression& e) {
  const auto* v = e.get_if<Variable>();
  return v != nullptr && v->name.view() == "w";
}

TEST(AggregateCut, OtherNodesAndGroupsWithoutAggregatesGiveNothing) {
  std::vector<GraphPattern> nodes;
  nodes.push_back(group_of("SELECT ?s { ?s :p ?o } GROUP BY ?s"));
  nodes.push_back(GraphPattern::Bgp{});
  for (GraphPattern& node : nodes) {
    std::vector<AggregateCut> cuts;
    std::vector<Expression> pieces;
    group_aggregate_cut(node, cuts, pieces, true, nullptr);
    EXPECT_TRUE(cuts.empty());
    EXPECT_TRUE(pieces.empty());
  }
}

TEST(AggregateCut, PiecesRecordsAndReassembly) {
  GraphPattern node = group_of(
      "SELECT (COUNT(*) AS ?c) (SUM(?o) AS ?s) (FOLD(?o, ?w ORDER BY DESC(?w)) AS ?f) "
      "(GROUP_CONCAT(DISTINCT ?o; SEPARATOR=\",\") AS ?g) { ?x :p ?o, ?w }");
  const GraphPattern original = copy_graph_pattern(node);

  std::vector<AggregateCut> cuts;
  std::vector<Expression> pieces;
  group_aggregate_cut(node, cuts, pieces, /*take_all=*/true, nullptr);
  ASSERT_EQ(cuts.size(), 4u);
  EXPECT_EQ(cuts[0].argument_count, 0u);  // COUNT(*): no pieces
  EXPECT_TRUE(cuts[0].directions.empty());
  EXPECT_EQ(cuts[2].position, 2u);
  EXPECT_EQ(cuts[2].argument_count, 2u);
  EXPECT_EQ(cuts[2].directions, std::vector<OrderDirection>{OrderDirection::Desc});
  EXPECT_TRUE(cuts[3].distinct);
  EXPECT_EQ(cuts[3].scalarvals.size(), 1u);
  // SUM's argument, FOLD's two arguments and its sort key, GROUP_CONCAT's argument.
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_TRUE(is_variable_w(pieces[2]));
  EXPECT_TRUE(is_variable_w(pieces[3]));
  for (const GroupAggregate& left : node.as<GraphPattern::Group>().aggregates) {
    EXPECT_EQ(left.aggregate.function.kind, AggregateFunctionKind::Count);
    EXPECT_TRUE(left.aggregate.args.empty());
  }

  size_t at = 0;
  for (AggregateCut& cut : cuts) {
    const size_t count = cut.piece_count();
    aggregate_reassemble(node, std::move(cut), std::span(pieces).subspan(at, count));
    at += count;
  }
  EXPECT_TRUE(algebra_structural_eq(node, original));
}

TEST(AggregateCut, WithoutTakeAllOnlyAggregatesThatNeedIt) {
  GraphPattern node =
      group_of("SELECT (SUM(?o) AS ?s) (MAX(?w) AS ?m) (MIN(?o) AS ?n) { ?x :p ?o, ?w }");
  std::vector<AggregateCut> cuts;
  std::vector<Expression> pieces;
  group_aggregate_cut(node, cuts, pieces, /*take_all=*/false, is_variable_w);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].position, 1u);
  ASSERT_EQ(pieces.size(), 1u);
  const auto& aggregates = node.as<GraphPattern::Group>().aggregates;
  EXPECT_EQ(aggregates[0].aggregate.function.kind, AggregateFunctionKind::Sum);
  EXPECT_EQ(aggregates[1].aggregate.function.kind, AggregateFunctionKind::Count);
  EXPECT_EQ(aggregates[2].aggregate.function.kind, AggregateFunctionKind::Min);
}

}  // namespace
}  // namespace korvan::sparql_algebra

#include "datalog/plan.h"

#include <gtest/gtest.h>

namespace korvan::datalog {
namespace {

DatalogTerm v(const char* name) { return DatalogTerm::var(name); }
DatalogAtom a(const char* p, DatalogTerm s, DatalogTerm o) {
  return datalog_atom_triple(std::move(s), p, std::move(o));
}
DatalogRule rule(std::vector<DatalogAtom> body) {
  return datalog_rule_single_head(a("h", v("?a"), v("?a")), std::move(body));
}

RulePlan plan_of(DatalogRule r) { return datalog_plan_rules(std::vector<DatalogRule>{std::move(r)}).front(); }

TEST(Planning, GreedyOrderOperatorsAndTranspositions) {
  const RulePlan plan = plan_of(datalog_rule_single_head(
      a("h", v("?x"), v("?y")), {a("p", v("?x"), v("?y")), a("q", v("?y"), DatalogTerm::iri("c"))}));
  EXPECT_EQ(plan.variables, (std::vector<std::string>{"?x", "?y"}));
  ASSERT_EQ(plan.operators.size(), 2u);
  const PhysicalOperator& q = plan.operators[0];
  EXPECT_EQ(q.position, 1u);
  EXPECT_EQ(q.subject, OperatorTerm::fresh(1));
  EXPECT_EQ(q.predicate, OperatorTerm::constant("<q>"));
  EXPECT_EQ(q.object, OperatorTerm::constant("<c>"));
  EXPECT_EQ(q.graph, OperatorTerm::constant(""));
  EXPECT_EQ(q.access, AccessMode::ObjectBound);
  const PhysicalOperator& p = plan.operators[1];
  EXPECT_EQ(p.subject, OperatorTerm::fresh(0));
  EXPECT_EQ(p.object, OperatorTerm::bound(1));
  EXPECT_EQ(p.access, AccessMode::ObjectBound);
  EXPECT_EQ(plan.transpositions, (Transpositions{{0, 1}}));
  EXPECT_FALSE(plan.groups.has_value());
}

TEST(Planning, RepeatedVariablesGoFirstAtEqualScores) {
  const RulePlan plan =
      plan_of(rule({a("p", v("?a"), v("?b")), a("p", v("?c"), v("?d")), a("q", v("?a"), v("?a"))}));
  EXPECT_EQ(plan.operators[0].position, 2u);
  EXPECT_EQ(plan.operators[0].equal_positions, (std::vector<std::pair<uint8_t, uint8_t>>{{0, 2}}));
  EXPECT_EQ(plan.operators[0].subject, OperatorTerm::fresh(0));
  EXPECT_EQ(plan.operators[0].object, OperatorTerm::fresh(0));
  EXPECT_EQ(plan.operators[0].access, AccessMode::NeitherBound);
  // Then the atom sharing ?a, then the last by body order.
  EXPECT_EQ(plan.operators[1].position, 0u);
  EXPECT_EQ(plan.operators[2].position, 1u);
}

TEST(Planning, SlotsComeFromBodyGuardsThenHead) {
  DatalogAtom negated = a("n", v("?z"), v("?x"));
  negated.negated = true;
  DatalogRule r = datalog_rule_single_head(a("h", v("?o"), v("?k")), {a("p", v("?x"), v("?y")), negated});
  r.guards.push_back(datalog_guard_new("g", {"?x"}, {"?o"}, false));
  r.head.front().front().object = v("?h");
  const RulePlan plan = plan_of(r);
  EXPECT_EQ(plan.variables, (std::vector<std::string>{"?x", "?y", "?z", "?o", "?h"}));
  EXPECT_EQ(plan.positive, (std::vector<uint64_t>{0}));
  EXPECT_EQ(plan.negated, (std::vector<uint64_t>{1}));
  // A body of negated atoms only: nothing to join.
  DatalogAtom only = a("n", DatalogTerm::iri("c"), DatalogTerm::iri("d"));
  only.negated = true;
  const RulePlan empty = plan_of(datalog_rule_single_head(a("h", DatalogTerm::iri("c"), DatalogTerm::iri("d")), {only}));
  EXPECT_TRUE(empty.positive.empty() && empty.operators.empty() && empty.transpositions.empty());
  EXPECT_EQ(empty.negated, (std::vector<uint64_t>{0}));
}

TEST(Planning, TranspositionsPutJoinOrderBackInBodyOrder) {
  EXPECT_TRUE(datalog_plan_transpositions(std::vector<uint64_t>{0, 1, 2}).empty());
  const std::vector<uint64_t> order = {2, 0, 3, 1};
  const Transpositions pairs = datalog_plan_transpositions(order);
  std::vector<uint64_t> laid_out = order;  // entry i holds the positive position of join step i
  for (const auto& [i, k] : pairs) std::swap(laid_out[i], laid_out[k]);
  EXPECT_EQ(laid_out, (std::vector<uint64_t>{0, 1, 2, 3}));
}

TEST(CyclicGroups, TrianglesSquaresAndBridges) {
  const auto groups_of = [](std::vector<DatalogAtom> body) {
    const RulePlan plan = plan_of(rule(std::move(body)));
    return plan.groups ? plan.groups->steps : std::vector<PlanStep>{};
  };
  // The triangle: one group, ranks ?a 0, ?b 1, ?c 3.
  const auto triangle = groups_of({a("p", v("?a"), v("?b")), a("q", v("?b"), v("?c")), a("r", v("?c"), v("?a"))});
  ASSERT_EQ(triangle.size(), 1u);
  ASSERT_TRUE(triangle[0].is_group);
  EXPECT_EQ(triangle[0].group.members,
            (std::vector<std::pair<uint64_t, uint64_t>>{{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_EQ(triangle[0].group.variables, (std::vector<std::string>{"?a", "?b", "?c"}));
  EXPECT_EQ(triangle[0].group.slots, (std::vector<uint64_t>{0, 1, 2}));
  // A bridge s(?c, ?d) stays a single step.
  const auto bridged = groups_of({a("p", v("?a"), v("?b")), a("q", v("?b"), v("?c")),
                                  a("r", v("?c"), v("?a")), a("s", v("?c"), v("?d"))});
  ASSERT_EQ(bridged.size(), 2u);
  EXPECT_TRUE(bridged[0].is_group);
  EXPECT_FALSE(bridged[1].is_group);
  EXPECT_EQ(bridged[1].position, 3u);
  // Two triangles sharing ?b: one group of six edges, ?b (degree 4) first.
  const auto bowtie = groups_of({a("p", v("?a"), v("?b")), a("p", v("?b"), v("?c")), a("p", v("?c"), v("?a")),
                                 a("p", v("?b"), v("?d")), a("p", v("?d"), v("?e")), a("p", v("?e"), v("?b"))});
  ASSERT_EQ(bowtie.size(), 1u);
  EXPECT_EQ(bowtie[0].group.variables.front(), "?b");
  // The square: one group of four members.
  const auto square = groups_of({a("p", v("?a"), v("?b")), a("q", v("?b"), v("?c")), a("r", v("?c"), v("?d")),
                                 a("s", v("?d"), v("?a"))});
  ASSERT_EQ(square.size(), 1u);
  EXPECT_EQ(square[0].group.variables, (std::vector<std::string>{"?a", "?b", "?c", "?d"}));
  // A variable predicate breaks an edge; so does a repeated variable.
  DatalogAtom wild{v("?c"), v("?p"), v("?a"), DatalogTerm::default_graph(), false};
  EXPECT_TRUE(groups_of({a("p", v("?a"), v("?b")), a("q", v("?b"), v("?c")), wild}).empty());
  EXPECT_TRUE(groups_of({a("p", v("?a"), v("?a")), a("q", v("?a"), v("?b")), a("r", v("?b"), v("?a"))}).empty());
  // Two atoms realising one edge are both members.
  const auto doubled = groups_of({a("p", v("?a"), v("?b")), a("q", v("?b"), v("?a")), a("r", v("?b"), v("?c")),
                                  a("s", v("?c"), v("?a"))});
  ASSERT_EQ(doubled.size(), 1u);
  EXPECT_EQ(doubled[0].group.members.size(), 4u);
}

TEST(CyclicGroups, DisjointTrianglesAreOrderedBySmallestName) {
  SlotMap slots;
  std::vector<std::string> table;
  for (const char* name : {"?x", "?y", "?z", "?a", "?b", "?c"}) datalog_plan_slot_of(slots, table, name);
  const std::vector<DatalogAtom> body = {a("p", v("?x"), v("?y")), a("p", v("?y"), v("?z")), a("p", v("?z"), v("?x")),
                                         a("p", v("?a"), v("?b")), a("p", v("?b"), v("?c")), a("p", v("?c"), v("?a"))};
  const std::vector<uint64_t> positive = {0, 1, 2, 3, 4, 5};
  const auto groups = datalog_plan_cyclic_groups(body, positive, slots);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].variables, (std::vector<std::string>{"?a", "?b", "?c"}));
  EXPECT_EQ(groups[0].slots, (std::vector<uint64_t>{3, 4, 5}));
  EXPECT_EQ(groups[1].variables, (std::vector<std::string>{"?x", "?y", "?z"}));
}

}  // namespace
}  // namespace korvan::datalog

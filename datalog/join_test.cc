#include "datalog/join.h"

#include <gtest/gtest.h>

#include "datalog/cyclic_join.h"
#include "datalog/plan.h"

namespace korvan::datalog {
namespace {

DatalogTerm v(const char* name) { return DatalogTerm::var(name); }

// The operator of the single positive atom of a rule with body `atom`.
PhysicalOperator operator_of(DatalogAtom atom) {
  std::vector<DatalogRule> rules{datalog_rule_single_head(
      datalog_atom_triple(DatalogTerm::iri("c"), "h", DatalogTerm::iri("c")), {std::move(atom)})};
  return datalog_plan_rules(rules).front().operators.front();
}

std::vector<uint32_t> serials_of(const std::vector<BindingRow>& rows) {
  std::vector<uint32_t> out;
  for (const BindingRow& row : rows) out.push_back(row.premises.back().serial);
  return out;
}

TEST(JoinKernel, RolesRestrictFactsToTheWindow) {
  DatalogStore store;
  for (const char* s : {"a", "b", "c"}) (void)store.insert_fact(s, "<p>", "x", "");
  const PhysicalOperator op = operator_of(datalog_atom_triple(v("?s"), "p", v("?o")));
  const std::vector<BindingRow> one{binding_row_new(2)};
  const auto run = [&](DeltaRole role, uint64_t lo, uint64_t hi) {
    JoinStepCounter counter{100, 0};
    return serials_of(datalog_join_positive_atom(op, store, lo, hi, role, one, counter));
  };
  EXPECT_EQ(run(DeltaRole::Delta, 1, 3), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(run(DeltaRole::Old, 1, 3), (std::vector<uint32_t>{1}));
  EXPECT_EQ(run(DeltaRole::Full, 1, 3), (std::vector<uint32_t>{1, 2, 3}));
  // The window bounds: serial lo + 1 is a delta fact, serial hi + 1 is not.
  EXPECT_EQ(run(DeltaRole::Delta, 0, 1), (std::vector<uint32_t>{1}));
  EXPECT_TRUE(run(DeltaRole::Delta, 2, 2).empty());
  EXPECT_EQ(run(DeltaRole::Old, 2, 2), (std::vector<uint32_t>{1, 2, 3}));
}

TEST(JoinKernel, BindsCountsAndStopsAtTheBudget) {
  DatalogStore store;
  for (int i = 0; i < 5; ++i) (void)store.insert_fact("s" + std::to_string(i), "<p>", "s" + std::to_string(i % 2), "");
  (void)store.insert_fact("s1", "<p>", "s1", "g");
  // ?x p ?x binds only facts whose subject equals their object.
  const PhysicalOperator same = operator_of(datalog_atom_triple(v("?x"), "p", v("?x")));
  JoinStepCounter counter{100, 0};
  const std::vector<BindingRow> rows = datalog_join_positive_atom(
      same, store, 0, 0, DeltaRole::Full, std::vector<BindingRow>{binding_row_new(1)}, counter);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].slots[0], store.ids().lookup("s0"));
  EXPECT_EQ(counter.used, 2u);
  // With room for two more steps, exactly the first two matches are emitted.
  const PhysicalOperator any = operator_of(datalog_atom_triple(v("?x"), "p", v("?y")));
  JoinStepCounter tight{7, 5};
  EXPECT_EQ(datalog_join_positive_atom(any, store, 0, 0, DeltaRole::Full,
                                       std::vector<BindingRow>{binding_row_new(2)}, tight)
                .size(),
            2u);
  EXPECT_EQ(tight.used, 7u);
  // Exhausted at entry: nothing.
  EXPECT_TRUE(datalog_join_positive_atom(any, store, 0, 0, DeltaRole::Full,
                                         std::vector<BindingRow>{binding_row_new(2)}, tight)
                  .empty());
  // A constant the store lacks, or a bound slot holding 0: nothing, and no step.
  JoinStepCounter unused{100, 0};
  EXPECT_TRUE(datalog_join_positive_atom(operator_of(datalog_atom_triple(v("?x"), "absent", v("?y"))),
                                         store, 0, 0, DeltaRole::Full,
                                         std::vector<BindingRow>{binding_row_new(2)}, unused)
                  .empty());
  EXPECT_EQ(unused.used, 0u);
}

TEST(JoinKernel, VariablePredicateVisitsRelationsByName) {
  DatalogStore store;
  (void)store.insert_fact("a", "q", "b", "");
  (void)store.insert_fact("a", "p", "b", "g");
  (void)store.insert_fact("a", "p", "b", "");
  const PhysicalOperator op =
      operator_of(DatalogAtom{v("?s"), v("?p"), v("?o"), DatalogTerm::default_graph(), false});
  JoinStepCounter counter{100, 0};
  const auto rows = datalog_join_positive_atom(op, store, 0, 0, DeltaRole::Full,
                                               std::vector<BindingRow>{binding_row_new(3)}, counter);
  ASSERT_EQ(rows.size(), 2u);  // (p, "") then (q, ""): the named graph is filtered out
  EXPECT_EQ(store.ids().name(rows[0].slots[1]), "p");
  EXPECT_EQ(store.ids().name(rows[1].slots[1]), "q");
}

TEST(JoinKernel, DeltaReadsSkipRunsOutsideTheWindow) {
  // 192 old rows in one run, then 64 delta rows in a second run.
  DatalogStore store;
  for (int i = 0; i < 256; ++i) (void)store.insert_fact("s", "<p>", "o" + std::to_string(i), "");
  const DatalogRelation& relation = store.relation(0);
  ASSERT_EQ(relation.runs().size(), 2u);
  const PhysicalOperator op = operator_of(datalog_atom_triple(v("?s"), "p", DatalogTerm::iri("x")));
  // An object-bound read of the delta must not touch the old run (it would build its
  // permutation).
  PhysicalOperator by_object = op;
  by_object.object = OperatorTerm::bound(1);
  by_object.access = AccessMode::ObjectBound;
  BindingRow row = binding_row_new(2);
  row.slots[1] = store.ids().lookup("o250");
  JoinStepCounter counter{100, 0};
  const auto rows = datalog_join_positive_atom(by_object, store, 192, 256, DeltaRole::Delta,
                                               std::vector<BindingRow>{row}, counter);
  EXPECT_EQ(serials_of(rows), (std::vector<uint32_t>{251}));
  EXPECT_FALSE(relation.runs()[0]->has_object_permutation());
  EXPECT_TRUE(relation.runs()[1]->has_object_permutation());
}

TEST(CyclicGroupJoin, TriangleRotationsInVariableOrder) {
  DatalogStore store;
  for (const auto& [s, o] : std::vector<std::pair<const char*, const char*>>{
           {"a", "b"}, {"b", "c"}, {"c", "a"}, {"a", "c"}}) {
    (void)store.insert_fact(s, "<p>", o, "");
  }
  std::vector<DatalogRule> rules{datalog_rule_single_head(
      datalog_atom_triple(v("?x"), "h", v("?y")),
      {datalog_atom_triple(v("?x"), "p", v("?y")), datalog_atom_triple(v("?y"), "p", v("?z")),
       datalog_atom_triple(v("?z"), "p", v("?x"))})};
  const RulePlan plan = datalog_plan_rules(rules).front();
  ASSERT_TRUE(plan.groups.has_value());
  const PhysicalGroup& group = plan.groups->steps.front().group;
  EXPECT_EQ(group.variables, (std::vector<std::string>{"?x", "?y", "?z"}));
  BindingRow row = binding_row_new(plan.variables.size());
  std::vector<BindingRow> out;
  JoinStepCounter counter{100, 0};
  cyclic_group_join(group, plan, store, 2, DeltaWindow{0, 4}, row, out, counter);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(counter.used, 3u);
  for (size_t i = 1; i < out.size(); ++i) EXPECT_LT(out[i - 1].slots[0], out[i].slots[0]);
  for (const BindingRow& r : out) EXPECT_EQ(r.premises.size(), 3u);
  EXPECT_TRUE(std::all_of(row.slots.begin(), row.slots.end(), [](uint32_t s) { return s == 0; }));
  // With room for one solution, exactly one row and used equal to the limit.
  std::vector<BindingRow> one;
  JoinStepCounter tight{1, 0};
  cyclic_group_join(group, plan, store, 2, DeltaWindow{0, 4}, row, one, tight);
  EXPECT_EQ(one.size(), 1u);
  EXPECT_EQ(tight.used, 1u);
  // A member's fact outside the delta window is not emitted: only c->a (serial 3) is delta.
  std::vector<BindingRow> windowed;
  JoinStepCounter counter2{100, 0};
  cyclic_group_join(group, plan, store, 2, DeltaWindow{2, 3}, row, windowed, counter2);
  ASSERT_EQ(windowed.size(), 1u);
  EXPECT_EQ(windowed[0].premises[2].serial, 3u);
  // A bound group variable: only its value is tried.
  BindingRow bound = binding_row_new(plan.variables.size());
  bound.slots[0] = store.ids().lookup("b");
  std::vector<BindingRow> from_b;
  JoinStepCounter counter3{100, 0};
  cyclic_group_join(group, plan, store, 2, DeltaWindow{0, 4}, bound, from_b, counter3);
  ASSERT_EQ(from_b.size(), 1u);
  EXPECT_EQ(from_b[0].slots[1], store.ids().lookup("c"));
}

}  // namespace
}  // namespace korvan::datalog

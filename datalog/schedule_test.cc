#include "datalog/schedule.h"

#include <gtest/gtest.h>

#include "base/internal_failure.h"

namespace korvan::datalog {
namespace {

DatalogTerm v(const char* name) { return DatalogTerm::var(name); }
DatalogAtom a(const char* p, const char* s = "?x", const char* o = "?y") {
  return datalog_atom_triple(v(s), p, v(o));
}
DatalogAtom not_a(const char* p, const char* s = "?x", const char* o = "?y") {
  DatalogAtom atom = a(p, s, o);
  atom.negated = true;
  return atom;
}
DatalogRule rule(DatalogAtom head, std::vector<DatalogAtom> body) {
  return datalog_rule_single_head(std::move(head), std::move(body));
}

std::string message(std::vector<DatalogRule> rules) {
  auto scheduled = datalog_schedule_program(std::move(rules));
  return scheduled ? "scheduled" : scheduled.error().message();
}

TEST(Stratification, StrataFromRelaxation) {
  // p from q; r from p and not s: two strata.
  const std::vector<DatalogRule> rules = {rule(a("p"), {a("q")}),
                                          rule(a("r"), {a("p"), not_a("s")})};
  const auto strata = datalog_stratify_predicates(rules);
  ASSERT_TRUE(strata.has_value());
  EXPECT_EQ(*strata, (PredicateStrata{{"<p>", 0}, {"<q>", 0}, {"<r>", 1}, {"<s>", 0}}));
  const auto program = datalog_schedule_program(rules);
  ASSERT_TRUE(program.has_value());
  EXPECT_EQ(program->strata, (Strata{{0}, {1}}));
  EXPECT_EQ(program->head_keys, (PredicateKeySet{"<p>", "<r>"}));
  // p from not q alone: the first stratum is empty.
  EXPECT_EQ(datalog_schedule_program({rule(a("p"), {a("z"), not_a("q")})})->strata,
            (Strata{{}, {0}}));
  // A positive cycle stays in stratum 0; two rules of one head share it.
  EXPECT_EQ(datalog_schedule_program({rule(a("p"), {a("q")}), rule(a("q"), {a("p")}),
                                      rule(a("p"), {a("r")})})
                ->strata,
            (Strata{{0, 1, 2}}));
  // No rules: one empty stratum, no plans, no head keys.
  const auto empty = datalog_schedule_program({});
  EXPECT_EQ(empty->strata, (Strata{{}}));
  EXPECT_TRUE(empty->plans.empty());
  EXPECT_TRUE(empty->head_keys.empty());
}

TEST(Stratification, KeysAndWildcards) {
  DatalogAtom literal = a("t");
  literal.predicate = DatalogTerm::literal("t");
  EXPECT_EQ(datalog_predicate_key(a("t")), "<t>");
  EXPECT_EQ(datalog_predicate_key(literal), "t");
  DatalogAtom wild{v("?x"), v("?p"), v("?y"), DatalogTerm::default_graph(), false};
  EXPECT_EQ(datalog_predicate_key(wild), "*");
  // A body atom with a variable predicate puts the rule's head above every named predicate.
  const std::vector<DatalogRule> rules = {rule(a("q"), {wild}), rule(a("r"), {a("s"), not_a("s")})};
  const DependencyGraph graph = datalog_dependency_graph(rules);
  EXPECT_EQ(graph.edges.back(), (DependencyEdge{"*", "<s>", false}));
  // A rule that negates q closes a cycle through the wildcard.
  EXPECT_EQ(message({rule(a("q"), {wild}), rule(a("r"), {a("s"), not_a("q")})}),
            "program is not stratifiable: the negated dependency <r> -> not <q> lies inside the "
            "cycle <r> -> <q> -> * -> <r>");
}

TEST(Scheduling, Refusals) {
  const DatalogAtom head = a("p");
  DatalogRule guarded = rule(a("h"), {a("p")});
  guarded.guards.push_back(datalog_guard_new("g", {"?x"}, {"?o"}, true));
  const struct {
    std::vector<DatalogRule> rules;
    const char* message;
  } cases[] = {
      {{datalog_rule_new({}, {}, {a("q")}), datalog_rule_new({{head}, {a("r", "?z")}}, {"?z"}, {})},
       "clause 0 has an empty (false) head: the semi-naive evaluator runs Datalog clauses (one "
       "head atom, no existential) only"},
      {{rule(head, {a("q")}), datalog_rule_new({{head, head}}, {}, {a("q")})},
       "clause 1 has a conjunctive head: the semi-naive evaluator runs Datalog clauses (one head "
       "atom, no existential) only"},
      // Every head form is checked before any guard.
      {{guarded, datalog_rule_new({{a("r", "?x", "?z")}}, {"?z"}, {a("q")})},
       "clause 1 has an existential head: the semi-naive evaluator runs Datalog clauses (one "
       "head atom, no existential) only"},
      {{rule(a("q"), {a("p")}), guarded},
       "rule 1 carries a guard that reads the evaluation model, which the stratified fixpoint "
       "cannot place; evaluate it under an ordered schedule"},
      {{rule(a("p"), {a("q"), not_a("p")})},
       "program is not stratifiable: the negated dependency <p> -> not <p> lies inside the cycle "
       "<p> -> <p>"},
      {{rule(a("p"), {a("z"), not_a("q")}), rule(a("q"), {a("p")})},
       "program is not stratifiable: the negated dependency <p> -> not <q> lies inside the cycle "
       "<p> -> <q> -> <p>"},
      // The witness comes from the earlier rule; negated atoms before negated-group atoms.
      {{rule(a("q"), {a("z"), not_a("p")}), rule(a("p"), {a("z"), not_a("q")})},
       "program is not stratifiable: the negated dependency <q> -> not <p> lies inside the cycle "
       "<q> -> <p> -> <q>"},
      {{rule(a("p", "?x", "?w"), {a("q"), not_a("r", "?x", "?w")})},
       "rule 0 is not range-restricted: head variable ?w is not bound by any positive body atom"},
      {{rule(DatalogAtom{v("?x"), DatalogTerm::iri("p"), v("?y"), v("?g"), false}, {a("q")}),
        rule(a("p", "?u", "?u"), {a("q")})},
       "rule 0 is not range-restricted: head variable ?g is not bound by any positive body atom"},
  };
  for (const auto& c : cases) EXPECT_EQ(message(c.rules), c.message);
}

TEST(Scheduling, GroupAtomsCountAsNegatedDependencies) {
  DatalogRule r0 = rule(a("p"), {a("z")});
  r0.negated_groups.push_back(datalog_negated_group_new({a("q", "?x", "?l")}, {}));
  EXPECT_EQ(message({r0, rule(a("q"), {a("p")})}),
            "program is not stratifiable: the negated dependency <p> -> not <q> lies inside the "
            "cycle <p> -> <q> -> <p>");
  // A guard output binds a head variable.
  DatalogRule safe = rule(a("p", "?x", "?o"), {a("z")});
  safe.guards.push_back(datalog_guard_new("g", {"?x"}, {"?o"}, false));
  EXPECT_EQ(message({safe}), "scheduled");
}

TEST(Admission, ParsedAndRangeRestriction) {
  auto parsed = Parsed::create({rule(a("p"), {a("q")}), datalog_rule_new({{a("p")}}, {}, {})});
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->size(), 2u);
  const auto refused = Parsed::create({datalog_rule_new({{a("p")}, {a("p", "?x", "?z")}}, {"?z"}, {})});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(non_datalog_clause_debug(refused.error()),
            "NonDatalogClause { clause: 0, form: Existential, guarded: false }");
  EXPECT_TRUE(datalog_check_range_restriction({}).has_value());
  EXPECT_EQ(datalog_bound_variables(rule(a("p"), {a("q", "?a", "?b"), not_a("r", "?c", "?d")})),
            (VariableSet{"?a", "?b"}));
}

TEST(RuleGraph, EdgesOrFlagsAndRefuseOutsiders) {
  RuleDependencyGraph graph{3, {}};
  rule_graph_add_edge(graph, 0, 2, 1);
  rule_graph_add_edge(graph, 0, 2, 2);
  EXPECT_EQ(graph.edges.at({0, 2}), 3);
  try {
    rule_graph_add_edge(graph, 3, 0, 1);
    ADD_FAILURE();
  } catch (const base::InternalFailure& e) {
    EXPECT_EQ(e.message(), "dependency edge 3 -> 0 outside a 3-rule graph");
  }
}

TEST(StratumLayers, VisitsListedStrata) {
  StratumLayerIterator it;
  it.rule_count = 4;
  it.rule_strata = {0, 2, 2, 2};
  it.run_once = {0, 1, 0, 1};
  it.visit = {2, 3};
  it.next = 0;
  it.last = 3;
  const auto first = stratum_layers_next(it);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->run_once, (std::vector<std::vector<uint64_t>>{{1}, {3}}));
  EXPECT_EQ(first->other, (std::vector<std::vector<uint64_t>>{{2}}));
  const auto second = stratum_layers_next(it);  // stratum 3 holds no rule
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->run_once.empty() && second->other.empty());
  EXPECT_FALSE(stratum_layers_next(it).has_value());
  EXPECT_FALSE(stratum_layers_next(it).has_value());
}

}  // namespace
}  // namespace korvan::datalog

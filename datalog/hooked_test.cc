#include "datalog/hooked.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvan::datalog {
namespace {

DatalogTerm v(const char* name) { return DatalogTerm::var(name); }
DatalogAtom a(const char* p, DatalogTerm s, DatalogTerm o) {
  return datalog_atom_triple(std::move(s), p, std::move(o));
}
FactStrings f(const char* s, const char* p, const char* o) { return {s, p, o, ""}; }

LayeredProgram layered(std::vector<DatalogRule> rules, std::vector<EvalLayer> layers) {
  LayeredProgram program;
  program.join_plans = datalog_plan_rules(rules);
  for (size_t i = 0; i < rules.size(); ++i) {
    program.firing_plans.push_back(datalog_build_firing_plan(rules[i], program.join_plans[i]));
  }
  program.layers = std::move(layers);
  program.rules = std::make_shared<const std::vector<DatalogRule>>(std::move(rules));
  return program;
}

// Hooks answering from lambdas and recording what they were given.
class Hooks final : public DatalogLayerHooks {
 public:
  std::function<HookFacts(uint64_t, const EvalState&)> start = [](uint64_t, const EvalState&) {
    return HookFacts(std::vector<FactStrings>{});
  };
  std::function<HookFacts(const EvalState&)> end = [](const EvalState&) {
    return HookFacts(std::vector<FactStrings>{});
  };
  std::vector<std::vector<FactStrings>> unconfirmed;
  int ends = 0;

  [[nodiscard]] HookFacts layer_start(uint64_t layer, const EvalState& state) override {
    return start(layer, state);
  }
  [[nodiscard]] HookFacts layer_end(const EvalState&, std::span<const FactStrings> facts) override {
    unconfirmed.emplace_back(facts.begin(), facts.end());
    return std::vector<FactStrings>{};
  }
  [[nodiscard]] HookFacts evaluation_end(const EvalState& state) override {
    ++ends;
    return end(state);
  }
};

DatalogStore edges() {
  DatalogStore store;
  (void)store.insert_fact("<a>", "<e>", "<b>", "");
  (void)store.insert_fact("<b>", "<e>", "<c>", "");
  return store;
}

TEST(HookedEvaluation, HookFactsSurviveOnlyWhenARuleDerivesThem) {
  const LayeredProgram program = layered(
      {datalog_rule_single_head(a("h", v("?x"), v("?y")), {a("e", v("?x"), v("?y"))})},
      {EvalLayer{{{0}}, {}}});
  Hooks hooks;
  hooks.start = [](uint64_t, const EvalState&) {
    return HookFacts(std::vector<FactStrings>{f("<a>", "<h>", "<b>"), f("<z>", "<h>", "<z>"),
                                              f("<a>", "<e>", "<b>")});
  };
  DefaultGuardEvaluator guards;
  auto outcome = datalog_run_with_hook(program, edges(), guards, hooks, {});
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  EXPECT_EQ(hooks.unconfirmed, (std::vector<std::vector<FactStrings>>{{f("<z>", "<h>", "<z>")}}));
  EXPECT_EQ(datalog_store_export(outcome->store()),
            (std::vector<FactStrings>{f("<a>", "<e>", "<b>"), f("<a>", "<h>", "<b>"),
                                      f("<b>", "<e>", "<c>"), f("<b>", "<h>", "<c>")}));
  // The confirmed hook fact carries the rule's derivation; the new one its own.
  EXPECT_EQ(outcome->derivation_log(),
            (std::vector<DerivationRecord>{{f("<a>", "<h>", "<b>"), {f("<a>", "<e>", "<b>")}, 0, 1},
                                           {f("<b>", "<h>", "<c>"), {f("<b>", "<e>", "<c>")}, 0, 1}}));
  EXPECT_EQ(hooks.ends, 1);
}

TEST(HookedEvaluation, OnceGroupsFireOnceAndFixpointGroupsIterate) {
  std::vector<DatalogRule> rules = {
      datalog_rule_single_head(a("h", v("?x"), v("?y")), {a("e", v("?x"), v("?y"))}),
      datalog_rule_single_head(a("k", v("?x"), v("?y")), {a("h", v("?x"), v("?y"))})};
  Hooks hooks;
  DefaultGuardEvaluator guards;
  // One round for the group {0, 1}: rule 1 does not see what rule 0 adds in that round.
  auto once = datalog_run_with_hook(layered(rules, {EvalLayer{{{0, 1}}, {}}}), edges(), guards,
                                    hooks, {});
  ASSERT_TRUE(once.has_value());
  EXPECT_EQ(once->store().fact_count(), 4u);
  // As fixpoint groups the second group sees the first's facts in the same pass.
  auto fixpoint = datalog_run_with_hook(layered(rules, {EvalLayer{{}, {{0}, {1}}}}), edges(),
                                        guards, hooks, {});
  ASSERT_TRUE(fixpoint.has_value());
  EXPECT_EQ(fixpoint->store().fact_count(), 6u);
}

TEST(HookedEvaluation, WithdrawalsRenumberOnlyWhenAStoredFactGoes) {
  const LayeredProgram program = layered({}, {EvalLayer{}, EvalLayer{}, EvalLayer{}});
  Hooks hooks;
  hooks.start = [&](uint64_t, const EvalState&) {
    return HookFacts(std::vector<FactStrings>{f("<q>", "<e>", "<r>")});  // unconfirmed: withdrawn
  };
  hooks.end = [](const EvalState&) {
    return HookFacts(std::vector<FactStrings>{f("<a>", "<e>", "<b>"), f("<x>", "<e>", "<y>")});
  };
  DefaultGuardEvaluator guards;
  DatalogStore store = edges();
  (void)store.insert_fact("<b>", "<e>", "<a>", "");
  auto outcome = datalog_run_with_hook(program, std::move(store), guards, hooks, {});
  ASSERT_TRUE(outcome.has_value());
  // Each layer added and withdrew one unconfirmed fact.
  EXPECT_EQ(hooks.unconfirmed,
            (std::vector<std::vector<FactStrings>>(3, {f("<q>", "<e>", "<r>")})));
  // The end withdrawal removed a stored fact: serials 1..2 in the old order, ids afresh in order
  // of first use (<e>, "", <b>, <c>, <a>).
  const auto by_serial = datalog_store_export_by_serial(outcome->store());
  EXPECT_EQ(by_serial, (std::vector<SerialFactStrings>{{1, f("<b>", "<e>", "<c>")},
                                                       {2, f("<b>", "<e>", "<a>")}}));
  EXPECT_EQ(outcome->store().ids().name(3), "<b>");
  EXPECT_EQ(outcome->store().term_count(), 5u);
}

TEST(HookedEvaluation, WithdrawingNothingStoredKeepsTheStore) {
  const LayeredProgram program = layered({}, {EvalLayer{}, EvalLayer{}});
  Hooks hooks;
  std::vector<const char*> arenas;
  hooks.start = [&](uint64_t, const EvalState& state) {
    arenas.push_back(state.store.ids().name(1).data());
    return HookFacts(std::vector<FactStrings>{});
  };
  hooks.end = [&](const EvalState& state) {
    arenas.push_back(state.store.ids().name(1).data());
    return HookFacts(std::vector<FactStrings>{f("<not>", "<held>", "<x>")});
  };
  DefaultGuardEvaluator guards;
  auto outcome = datalog_run_with_hook(program, edges(), guards, hooks, {});
  ASSERT_TRUE(outcome.has_value());
  ASSERT_EQ(arenas.size(), 3u);
  EXPECT_EQ(arenas[0], arenas[1]);
  EXPECT_EQ(arenas[1], arenas[2]);
  EXPECT_EQ(outcome->store().ids().name(1).data(), arenas[0]);
}

TEST(HookedEvaluation, HookFailuresAndMalformedPrograms) {
  DefaultGuardEvaluator guards;
  Hooks failing_start;
  failing_start.start = [](uint64_t, const EvalState&) { return HookFacts(std::unexpected("no")); };
  auto start = datalog_run_with_hook(layered({}, {EvalLayer{}}), edges(), guards, failing_start, {});
  ASSERT_FALSE(start.has_value());
  EXPECT_EQ(start.error().message(), "the layer hook of layer 0 failed: no");
  Hooks failing_end;
  failing_end.end = [](const EvalState&) { return HookFacts(std::unexpected("late")); };
  auto end = datalog_run_with_hook(layered({}, {}), edges(), guards, failing_end, {});
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error().message(), "the end-of-evaluation hook failed: late");
  LayeredProgram broken = layered(
      {datalog_rule_single_head(a("h", v("?x"), v("?y")), {a("e", v("?x"), v("?y"))})}, {});
  broken.firing_plans.clear();
  Hooks hooks;
  auto malformed = datalog_run_with_hook(broken, edges(), guards, hooks, {});
  ASSERT_FALSE(malformed.has_value());
  EXPECT_EQ(malformed.error().message(),
            "malformed schedule: the layered program holds 1 rules, 1 join plans and 0 firing "
            "plans");
}

}  // namespace
}  // namespace korvan::datalog

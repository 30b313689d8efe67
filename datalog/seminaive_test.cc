#include "datalog/seminaive.h"

#include <gtest/gtest.h>

#include "datalog/round.h"
#include "datalog/schedule.h"

namespace korvan::datalog {
namespace {

DatalogTerm v(const char* name) { return DatalogTerm::var(name); }
DatalogTerm c(const char* name) { return DatalogTerm::iri(name); }
DatalogAtom a(const char* p, DatalogTerm s, DatalogTerm o) {
  return datalog_atom_triple(std::move(s), p, std::move(o));
}
DatalogAtom no(DatalogAtom atom) {
  atom.negated = true;
  return atom;
}

std::vector<DatalogRule> closure() {
  std::vector<DatalogRule> rules;
  rules.push_back(
      datalog_rule_single_head(a("path", v("?x"), v("?y")), {a("e", v("?x"), v("?y"))}));
  rules.push_back(datalog_rule_single_head(
      a("path", v("?x"), v("?z")), {a("path", v("?x"), v("?y")), a("e", v("?y"), v("?z"))}));
  return rules;
}

DatalogStore chain(int n) {
  DatalogStore store;
  for (int i = 0; i < n; ++i) {
    (void)store.insert_fact("<n" + std::to_string(i) + ">", "<e>",
                            "<n" + std::to_string(i + 1) + ">", "");
  }
  return store;
}

[[nodiscard]] std::expected<EvalOutcome, DatalogError> run(
    std::vector<DatalogRule> rules, DatalogStore store, const EvalOptions& options = {},
    const DatalogStopSignal* stop = nullptr) {
  auto program = datalog_schedule_program(std::move(rules));
  EXPECT_TRUE(program.has_value());
  DefaultGuardEvaluator guards;
  return datalog_run_seminaive(*program, std::move(store), stop, guards, options);
}

TEST(Seminaive, ChainClosureRunsUntilARoundDerivesNothing) {
  const int n = 40;
  auto outcome = run(closure(), chain(n));
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  EXPECT_EQ(outcome->store().fact_count(), uint64_t(n + n * (n + 1) / 2));
  ASSERT_EQ(outcome->derivation_count(), size_t(n * (n + 1) / 2));
  // The log is in fact order; path(n0, n40) has depth 40 and its premises in body order.
  const auto log = outcome->derivation_log();
  EXPECT_TRUE(std::is_sorted(log.begin(), log.end(), derivation_record_less));
  const auto it = std::find_if(log.begin(), log.end(), [](const DerivationRecord& r) {
    return r.fact == FactStrings{"<n0>", "<path>", "<n40>", ""};
  });
  ASSERT_NE(it, log.end());
  EXPECT_EQ(it->depth, 40u);
  EXPECT_EQ(it->rule_index, 1u);
  EXPECT_EQ(it->premises, (std::vector<FactStrings>{{"<n0>", "<path>", "<n39>", ""},
                                                    {"<n39>", "<e>", "<n40>", ""}}));
}

TEST(Seminaive, EmptyProgramAndRulesWithoutPositiveAtoms) {
  auto nothing = run({}, chain(3));
  ASSERT_TRUE(nothing.has_value());
  EXPECT_EQ(nothing->store().fact_count(), 3u);
  EXPECT_EQ(nothing->derivation_count(), 0u);
  EXPECT_EQ(nothing->usage().join_steps, 0u);
  // A stratum of rules without positive atoms runs one round: depth 1, no premises.
  std::vector<DatalogRule> rules;
  rules.push_back(
      datalog_rule_single_head(a("fact", c("a"), c("b")), {no(a("e", c("x"), c("y")))}));
  auto ground = run(std::move(rules), chain(2));
  ASSERT_TRUE(ground.has_value());
  ASSERT_EQ(ground->derivation_count(), 1u);
  EXPECT_EQ(ground->derivation(0), (DerivationRecord{{"<a>", "<fact>", "<b>", ""}, {}, 0, 1}));
}

TEST(Seminaive, LimitsTripBeforeTheFirstRoundOrAtACommit) {
  const auto error_of = [](std::expected<EvalOutcome, DatalogError> r) {
    return r.has_value() ? std::string("no error") : r.error().message();
  };
  EXPECT_EQ(
      error_of(run(closure(), chain(5), EvalOptions{}.with_max_stored_facts(4))),
      "evaluation exceeded the stored-fact limit: 5 facts observed, 4 permitted (the caller's "
      "limit); raise it with EvalOptions::with_max_stored_facts");
  // A join-step limit of 0: the round's budget is 1, and the one step it spends is too many.
  EXPECT_EQ(error_of(run(closure(), chain(5), EvalOptions{}.with_max_join_steps(0))),
            "evaluation exceeded the join-step limit: 1 join steps observed, 0 permitted (the "
            "caller's limit); raise it with EvalOptions::with_max_join_steps");
  // The commit's pre-check counts the winners before inserting them: 5 input facts, 5 new.
  EXPECT_EQ(
      error_of(run(closure(), chain(5), EvalOptions{}.with_max_stored_facts(9))),
      "evaluation exceeded the stored-fact limit: 10 facts observed, 9 permitted (the caller's "
      "limit); raise it with EvalOptions::with_max_stored_facts");
  DatalogStore big;
  const std::string long_name(1 << 20, 'x');
  for (int i = 0; i < 17; ++i)
    (void)big.insert_fact(long_name + std::to_string(i), "<e>", "<o>", "");
  EXPECT_EQ(error_of(run(closure(), std::move(big))).substr(0, 55),
            "evaluation exceeded the fixed term arena bytes ceiling:");
  StopFlag stop;
  stop.raise();
  EXPECT_EQ(
      error_of(run(closure(), chain(5), {}, &stop)),
      "evaluation was stopped by the caller's stop signal after 0 join steps, holding 5 facts: "
      "no least model was computed");
}

// Answers every guard with its input followed by a prime: a text the store lacks until the
// round that derives it commits.
class PrimeGuard final : public DatalogEvalHook {
 public:
  [[nodiscard]] GuardAnswer evaluate_guard(const GuardCall& call) override {
    return GuardRows{{std::string(call.inputs[0]).insert(call.inputs[0].size() - 1, "'")}};
  }
};

TEST(Seminaive, TermGenerationLimitsTripAtTheCommitPastThem) {
  // e(?y, ?z) :- e(?x, ?y), prime(?y) -> ?z: every round mints one term, forever.
  DatalogRule rule = datalog_rule_single_head(a("e", v("?y"), v("?z")), {a("e", v("?x"), v("?y"))});
  rule.guards.push_back(datalog_guard_new("prime", {"?y"}, {"?z"}, false));
  auto program = datalog_schedule_program({rule});
  ASSERT_TRUE(program.has_value());
  PrimeGuard guards;
  const auto error_of = [&](const EvalOptions& options) {
    auto outcome = datalog_run_seminaive(*program, chain(1), nullptr, guards, options);
    return outcome.has_value() ? std::string("no error") : outcome.error().message();
  };
  EXPECT_EQ(error_of(EvalOptions{}.with_max_term_generating_rounds(3)),
            "evaluation exceeded the term-generating round limit: 4 rounds committed a term the "
            "store did not hold, past the limit of 3 (the caller's limit); rule(s) 0 generated a "
            "term in the last round; if the rule set terminates, raise it with "
            "EvalOptions::with_max_term_generating_rounds");
  EXPECT_EQ(error_of(EvalOptions{}.with_max_generated_terms(5)),
            "evaluation exceeded the generated-term budget: 6 terms were added to the store beyond "
            "its 4 input terms, past the budget of 5 (the caller's budget); rule(s) 0 generated a "
            "term in the last round; if the rule set terminates, raise it with "
            "EvalOptions::with_max_generated_terms");
}

TEST(Seminaive, StateDefaults) {
  DatalogStore store;
  for (int i = 0; i < 20000; ++i) store.mutable_ids().intern("t" + std::to_string(i));
  const EvalState state = datalog_eval_state_new(std::move(store), EvalOptions{});
  const EvalUsage usage = state.usage();
  EXPECT_EQ(usage.join_step_limit, 1048576u);
  EXPECT_EQ(usage.stored_fact_limit, 4194304u);
  EXPECT_EQ(usage.term_generating_round_limit, 16384u);
  EXPECT_EQ(usage.generated_term_limit, 80000u);
  EXPECT_EQ(usage.limit_sources, 0u);
  const EvalState small =
      datalog_eval_state_new(chain(3), EvalOptions{}.with_max_generated_terms(7));
  EXPECT_EQ(small.usage().generated_term_limit, 7u);
  EXPECT_EQ(small.usage().limit_sources, kGeneratedTermsFromCaller);
  EXPECT_EQ(datalog_eval_state_new(chain(3), {}).usage().generated_term_limit, 65536u);
}

TEST(Seminaive, RoundBudget) {
  EXPECT_EQ(datalog_round_budget(10, 4), 7u);
  EXPECT_EQ(datalog_round_budget(10, 11), 1u);
  EXPECT_EQ(datalog_round_budget(UINT64_MAX, 0), UINT64_MAX);
}

TEST(Seminaive, WinnersEnterTheStoreInSurfaceOrder) {
  // Two new subjects in one round: the bytewise-smaller fact gets the lower id and serial.
  std::vector<DatalogRule> rules;
  rules.push_back(
      datalog_rule_single_head(a("made", c("zz"), v("?x")), {a("e", v("?x"), v("?y"))}));
  rules.push_back(
      datalog_rule_single_head(a("made", c("aa"), v("?x")), {a("e", v("?x"), v("?y"))}));
  auto outcome = run(std::move(rules), chain(1));
  ASSERT_TRUE(outcome.has_value());
  const DatalogStore& store = outcome->store();
  EXPECT_LT(store.ids().lookup("<aa>"), store.ids().lookup("<zz>"));
  EXPECT_EQ(datalog_store_export_by_serial(store)[1].fact,
            (FactStrings{"<aa>", "<made>", "<n0>", ""}));
  // Head constants the store lacked are not generated terms of a term-generating round.
  EXPECT_EQ(outcome->usage().term_generating_rounds, 0u);
  EXPECT_EQ(outcome->usage().generated_terms, 3u);  // <made>, <aa>, <zz>
}

TEST(Seminaive, LeastDerivationWins) {
  // Two rules derive every fact from the same premise at the same depth: the lower rule index
  // wins.
  std::vector<DatalogRule> rules;
  rules.push_back(datalog_rule_single_head(a("r", v("?x"), v("?y")), {a("e", v("?x"), v("?y"))}));
  rules.push_back(datalog_rule_single_head(a("r", v("?x"), v("?y")), {a("e", v("?x"), v("?y"))}));
  auto outcome = run(std::move(rules), chain(2));
  ASSERT_TRUE(outcome.has_value());
  for (const DerivationRecord& r : outcome->derivation_log()) EXPECT_EQ(r.rule_index, 0u);
}

TEST(Seminaive, NegatedGroupSearchSpendsJoinSteps) {
  // not { e(?l1, ?l2), e(?l3, ?l4), absent(?l2, ?l4) }: the group can never match, but finding
  // that out binds |e|^2 facts for every row. Each bound fact is a join step, so the search ends
  // at the budget instead of running past every limit.
  DatalogRule rule =
      datalog_rule_single_head(a("keep", v("?x"), v("?y")), {a("e", v("?x"), v("?y"))});
  rule.negated_groups.push_back(datalog_negated_group_new(
      {a("e", v("?l1"), v("?l2")), a("e", v("?l3"), v("?l4")), a("q", v("?l2"), v("?l4"))}, {}));
  std::vector<DatalogRule> rules{rule};
  auto outcome = run(rules, chain(300), EvalOptions{}.with_max_join_steps(5000));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind(), DatalogErrorKind::LimitExceeded);
  EXPECT_EQ(outcome.error().as<DatalogError::LimitExceeded>().kind, LimitKind::JoinSteps);
  // With a small relation the same rule runs to its model.
  auto small = run(rules, chain(5));
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->derivation_count(), 5u);
}

TEST(Seminaive, GuardsNeedAnEvaluator) {
  DatalogRule rule = datalog_rule_single_head(a("h", v("?x"), v("?o")), {a("e", v("?x"), v("?y"))});
  rule.guards.push_back(datalog_guard_new("g", {"?x"}, {"?o"}, false));
  auto outcome = run({rule}, chain(2));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().message(),
            "rule 0's body guard 0 (g) could not be evaluated: rule 0 carries guard g, but the "
            "evaluation was given no guard evaluator");
}

class WideGuard final : public DatalogEvalHook {
 public:
  [[nodiscard]] GuardAnswer evaluate_guard(const GuardCall&) override {
    return GuardRows{{"<a>", "<b>", "<c>"}, {"<a>", "<b>"}};
  }
};

TEST(Seminaive, GuardRowsOfTheWrongWidthAreRefused) {
  DatalogRule rule =
      datalog_rule_single_head(a("h", v("?x"), v("?o1")), {a("e", v("?x"), v("?y"))});
  rule.guards.push_back(datalog_guard_new("g", {"?x"}, {"?o1", "?o2", "?o3"}, false));
  auto program = datalog_schedule_program({rule});
  ASSERT_TRUE(program.has_value());
  WideGuard guards;
  auto outcome = datalog_run_seminaive(*program, chain(2), nullptr, guards, {});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().message(),
            "rule 0's body guard 0 (g) could not be evaluated: the evaluator answered a row of 2 "
            "values for 3 outputs");
}

}  // namespace
}  // namespace korvan::datalog

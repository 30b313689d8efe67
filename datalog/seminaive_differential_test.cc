// The engine against a naive evaluator on seeded random programs, and one thread against all.
// KORVAN_DATALOG_SEEDS raises the number of seeds (CI runs the default).
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <cstdlib>

#include "base/try.h"
#include "datalog/round.h"
#include "datalog/schedule.h"
#include "datalog/seminaive.h"
#include "datalog/testing/naive_eval.h"
#include "datalog/testing/random_program.h"

namespace korvan::datalog {
namespace {

using testing::naive_evaluate;
using testing::random_program;
using testing::RandomProgramOptions;
using testing::store_of;
using testing::TestGuards;

uint64_t seed_count(uint64_t fallback) {
  if (const char* env = std::getenv("KORVAN_DATALOG_SEEDS")) return std::strtoull(env, nullptr, 10);
  return fallback;
}

EvalOptions roomy() {
  return EvalOptions{}
      .with_max_join_steps(uint64_t{1} << 40)
      .with_max_stored_facts(uint64_t{1} << 30)
      .with_max_generated_terms(uint64_t{1} << 30);
}

std::vector<std::string> names_of(const DatalogStore& store) {
  std::vector<std::string> names;
  for (uint64_t id = 1; id <= store.term_count(); ++id) {
    names.emplace_back(store.ids().name(static_cast<uint32_t>(id)));
  }
  return names;
}

TEST(SeminaiveDifferential, AgreesWithTheNaiveEvaluator) {
  const uint64_t seeds = seed_count(200);
  uint64_t compared = 0;
  for (uint64_t seed = 0; seed < seeds; ++seed) {
    RandomProgramOptions options;
    options.guards = seed % 3 == 0;
    options.facts = 400 + seed % 7 * 150;
    options.nodes = options.facts / 3;
    const testing::RandomProgram program = random_program(seed, options);
    auto scheduled = datalog_schedule_program(program.rules);
    ASSERT_TRUE(scheduled.has_value()) << "seed " << seed << ": " << scheduled.error().message();
    TestGuards guards(options.nodes);
    auto outcome =
        datalog_run_seminaive(*scheduled, store_of(program.facts), nullptr, guards, roomy());
    ASSERT_TRUE(outcome.has_value()) << "seed " << seed << ": " << outcome.error().message();
    const testing::NaiveResult naive =
        naive_evaluate(program.rules, scheduled->strata, program.facts, guards);

    const auto by_serial = datalog_store_export_by_serial(outcome->store());
    ASSERT_EQ(by_serial.size(), naive.facts.size()) << "seed " << seed;
    for (size_t i = 0; i < by_serial.size(); ++i) {
      ASSERT_EQ(by_serial[i].serial, i + 1);
      ASSERT_EQ(by_serial[i].fact, naive.facts[i]) << "seed " << seed << " serial " << i + 1;
    }
    ASSERT_EQ(names_of(outcome->store()), naive.names) << "seed " << seed;
    ASSERT_EQ(outcome->derivation_log(), naive.log) << "seed " << seed;
    ++compared;
  }
  EXPECT_EQ(compared, seeds);
}

// The driver's rounds with no level counts carried between them: every pass enumerates its
// atoms in join order.
[[nodiscard]] std::expected<EvalOutcome, DatalogError> run_without_level_counts(
    const ScheduledProgram& program, DatalogStore store, DatalogEvalHook& evaluator,
    const EvalOptions& options) {
  const std::vector<FiringPlan> firing = datalog_build_firing_plans(program);
  EvalState state = datalog_eval_state_new(std::move(store), options);
  KORVAN_TRY(datalog_check_limits(state));
  state.store.refresh_name_order();
  for (const std::vector<uint64_t>& stratum : program.strata) {
    bool first = true;
    uint64_t lo = 0;
    uint64_t hi = state.store.fact_count();
    while (true) {
      std::vector<RoundJob> jobs;
      for (const uint64_t r : stratum) {
        if (!first && program.plans[r].positive.empty()) continue;
        jobs.push_back(RoundJob{&program.rules[r], &program.plans[r], &firing[r], r, lo, hi});
      }
      if (jobs.empty()) break;
      auto output = KORVAN_TRY(
          run_round(jobs, RoundContext{&state, {}},
                    datalog_round_budget(state.join_step_limit, state.join_steps), evaluator));
      if (!output.has_candidates()) {
        state.join_steps += output.join_steps;
        KORVAN_TRY(datalog_check_limits(state));
        break;
      }
      lo = state.store.fact_count();
      KORVAN_TRY(commit_round(state, std::move(output)));
      hi = state.store.fact_count();
      first = false;
    }
  }
  return datalog_eval_finish(std::move(state));
}

TEST(SeminaiveDifferential, PassesFromTheDeltaAtomChangeNothing) {
  // Random programs over a few thousand facts: later passes start from their delta facts where
  // that pays, and must give the same store, log and join steps as passes that read every atom
  // in join order, and the same refusal where a limit stops the run.
  const uint64_t seeds = seed_count(200) / 2;
  for (uint64_t seed = 2000; seed < 2000 + seeds; ++seed) {
    RandomProgramOptions options;
    options.guards = seed % 5 == 0;
    options.facts = 2000;
    options.nodes = 400;
    const testing::RandomProgram program = random_program(seed, options);
    auto scheduled = datalog_schedule_program(program.rules);
    ASSERT_TRUE(scheduled.has_value()) << "seed " << seed << ": " << scheduled.error().message();
    const uint64_t join_steps[] = {uint64_t{1} << 24, 3000, 40000};
    const EvalOptions limits = EvalOptions{}
                                   .with_max_join_steps(join_steps[seed % 3])
                                   .with_max_stored_facts(uint64_t{1} << 20)
                                   .with_max_generated_terms(uint64_t{1} << 20);
    TestGuards guards(options.nodes), same_guards(options.nodes);
    auto carried =
        datalog_run_seminaive(*scheduled, store_of(program.facts), nullptr, guards, limits);
    auto plain = run_without_level_counts(*scheduled, store_of(program.facts), same_guards, limits);
    ASSERT_EQ(carried.has_value(), plain.has_value()) << "seed " << seed;
    if (!carried) {
      EXPECT_EQ(carried.error().message(), plain.error().message()) << "seed " << seed;
      continue;
    }
    EXPECT_EQ(datalog_store_export_by_serial(carried->store()),
              datalog_store_export_by_serial(plain->store()))
        << "seed " << seed;
    EXPECT_EQ(carried->derivation_log(), plain->derivation_log()) << "seed " << seed;
    EXPECT_EQ(carried->usage(), plain->usage()) << "seed " << seed;
  }
}

TEST(SeminaiveDifferential, OneThreadAgreesWithThePool) {
  const uint64_t seeds = seed_count(200) / 2;
  for (uint64_t seed = 1000; seed < 1000 + seeds; ++seed) {
    RandomProgramOptions options;
    options.guards = seed % 4 == 0;
    options.facts = 2000;
    options.nodes = 400;
    const testing::RandomProgram program = random_program(seed, options);
    auto scheduled = datalog_schedule_program(program.rules);
    ASSERT_TRUE(scheduled.has_value()) << "seed " << seed << ": " << scheduled.error().message();
    const auto run = [&] {
      TestGuards guards(options.nodes);
      return datalog_run_seminaive(*scheduled, store_of(program.facts), nullptr, guards, roomy());
    };
    tbb::task_arena single(1);
    auto alone = single.execute(run);
    auto pooled = run();
    ASSERT_TRUE(alone.has_value() && pooled.has_value()) << "seed " << seed;
    EXPECT_EQ(datalog_store_export_by_serial(alone->store()),
              datalog_store_export_by_serial(pooled->store()))
        << "seed " << seed;
    EXPECT_EQ(names_of(alone->store()), names_of(pooled->store())) << "seed " << seed;
    EXPECT_EQ(alone->derivation_log(), pooled->derivation_log()) << "seed " << seed;
    EXPECT_EQ(alone->usage(), pooled->usage()) << "seed " << seed;
  }
}

}  // namespace
}  // namespace korvan::datalog

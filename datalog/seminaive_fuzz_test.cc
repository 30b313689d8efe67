// The random program generator as a fuzzer: hostile programs (unsafe and non-atomic heads,
// negation cycles, wildcard head predicates, guards that fail or answer rows of the wrong
// width), random limits, stop signals and failing hooks. Every run must end in a model or a
// refusal, never in a crash or an internal error. KORVAN_DATALOG_FUZZ_SEEDS raises the number of
// seeds (run it for minutes in the sanitizer build).
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/internal_failure.h"
#include "datalog/hooked.h"
#include "datalog/schedule.h"
#include "datalog/seminaive.h"
#include "datalog/testing/random_program.h"

namespace korvan::datalog {
namespace {

using testing::Rng;

uint64_t fuzz_seeds() {
  if (const char* env = std::getenv("KORVAN_DATALOG_FUZZ_SEEDS")) {
    return std::strtoull(env, nullptr, 10);
  }
  return 300;
}

EvalOptions random_limits(Rng& rng) {
  EvalOptions options;
  const uint64_t joins[] = {0, 10, 1000, 1u << 20, 1ull << 40};
  const uint64_t facts[] = {0, 50, 100000, 1ull << 30};
  if (rng.chance(60)) options = options.with_max_join_steps(joins[rng.below(5)]);
  if (rng.chance(60)) options = options.with_max_stored_facts(facts[rng.below(4)]);
  if (rng.chance(30)) options = options.with_max_term_generating_rounds(rng.below(3));
  if (rng.chance(30)) options = options.with_max_generated_terms(rng.below(20));
  return options;
}

class RandomHooks final : public DatalogLayerHooks {
 public:
  explicit RandomHooks(uint64_t seed) : rng_(seed) {}
  [[nodiscard]] HookFacts layer_start(uint64_t, const EvalState&) override {
    if (rng_.chance(5)) return std::unexpected(std::string("start refused"));
    std::vector<FactStrings> facts;
    for (uint64_t i = rng_.below(4); i > 0; --i) {
      facts.push_back({"<c" + std::to_string(rng_.below(20)) + ">",
                       "<p" + std::to_string(rng_.below(6)) + ">",
                       "<c" + std::to_string(rng_.below(20)) + ">", ""});
    }
    return facts;
  }
  [[nodiscard]] HookFacts layer_end(const EvalState& state, std::span<const FactStrings>) override {
    if (rng_.chance(5)) return std::unexpected(std::string("end refused"));
    std::vector<FactStrings> facts;
    if (state.store.fact_count() > 0 && rng_.chance(40)) {
      facts.push_back(datalog_store_serial_fact_strings(
          state.store, static_cast<uint32_t>(1 + rng_.below(state.store.fact_count()))));
    }
    return facts;
  }
  [[nodiscard]] HookFacts evaluation_end(const EvalState& state) override {
    return layer_end(state, {});
  }

 private:
  Rng rng_;
};

TEST(SeminaiveFuzz, HostileProgramsEndInAModelOrARefusal) {
  const uint64_t seeds = fuzz_seeds();
  for (uint64_t seed = 0; seed < seeds; ++seed) {
    Rng rng(seed ^ 0x5eed);
    testing::RandomProgramOptions options;
    options.guards = true;
    options.hostile = true;
    options.facts = 100 + rng.below(600);
    options.nodes = 20 + rng.below(60);
    const testing::RandomProgram program = testing::random_program(seed, options);
    try {
      auto scheduled = datalog_schedule_program(program.rules);
      if (!scheduled) {
        EXPECT_FALSE(scheduled.error().message().empty());
        continue;
      }
      testing::TestGuards guards(options.nodes);
      StopFlag stop;
      if (rng.chance(5)) stop.raise();
      auto outcome = datalog_run_seminaive(*scheduled, testing::store_of(program.facts), &stop,
                                           guards, random_limits(rng));
      if (outcome) {
        EXPECT_EQ(
            outcome->derivation_count() + program.facts.size() >= outcome->store().fact_count(),
            true);
      } else {
        EXPECT_FALSE(outcome.error().message().empty());
      }
      // The same rules through the hooked evaluation, one layer per stratum.
      LayeredProgram layered;
      layered.join_plans = scheduled->plans;
      layered.firing_plans = datalog_build_firing_plans(*scheduled);
      layered.rules = scheduled->rules.shared();
      for (const auto& stratum : scheduled->strata) {
        EvalLayer layer;
        if (rng.chance(30)) {
          layer.once_groups.push_back(stratum);
        } else {
          layer.fixpoint_groups.push_back(stratum);
        }
        layered.layers.push_back(std::move(layer));
      }
      RandomHooks hooks(seed);
      auto hooked = datalog_run_with_hook(layered, testing::store_of(program.facts), guards, hooks,
                                          random_limits(rng));
      if (!hooked) {
        EXPECT_FALSE(hooked.error().message().empty());
      }
    } catch (const base::InternalFailure& e) {
      ADD_FAILURE() << "seed " << seed << ": " << e.message();
    }
  }
}

}  // namespace
}  // namespace korvan::datalog

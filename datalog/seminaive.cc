#include "datalog/seminaive.h"

#include "base/internal_failure.h"
#include "base/try.h"
#include "datalog/round.h"

namespace korvan::datalog {
namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

}  // namespace

std::vector<FiringPlan> datalog_build_firing_plans(const ScheduledProgram& program) {
  if (program.plans.size() != program.rules.size()) {
    base::throw_internal_failure("index out of bounds: every scheduled rule has a join plan");
  }
  std::vector<FiringPlan> plans;
  plans.reserve(program.rules.size());
  for (size_t i = 0; i < program.rules.size(); ++i) {
    plans.push_back(datalog_build_firing_plan(program.rules[i], program.plans[i]));
  }
  return plans;
}

[[nodiscard]] std::expected<EvalOutcome, DatalogError> datalog_run_seminaive(
    const ScheduledProgram& program, DatalogStore store, const DatalogStopSignal* stop,
    DatalogEvalHook& evaluator, const EvalOptions& options) {
  const std::vector<FiringPlan> firing = datalog_build_firing_plans(program);
  EvalState state = datalog_eval_state_new(std::move(store), options);
  KORVAN_TRY(datalog_check_limits(state));
  state.store.refresh_name_order();

  std::vector<RoundJob> jobs;
  // Each round's window holds exactly what the previous round committed, so a rule's firings
  // can carry their level counts from round to round.
  std::vector<LevelCounts> counts(program.rules.size());
  for (const std::vector<uint64_t>& stratum : program.strata) {
    if (stratum.empty()) continue;
    for (const uint64_t r : stratum) {
      if (r >= program.rules.size()) {
        base::throw_internal_failure("index out of bounds: a stratum names a rule of the program");
      }
    }
    bool first = true;
    uint64_t lo = 0;
    uint64_t hi = state.store.fact_count();
    while (true) {
      if (stop != nullptr && stop->stop_requested()) {
        return std::unexpected(DatalogError::Stopped{state.usage()});
      }
      jobs.clear();
      for (const uint64_t r : stratum) {
        if (!first && program.plans[r].positive.empty()) continue;
        jobs.push_back(
            RoundJob{&program.rules[r], &program.plans[r], &firing[r], r, lo, hi, &counts[r]});
      }
      if (jobs.empty()) break;
      const RoundContext context{&state, {}};
      auto output = KORVAN_TRY(run_round(
          jobs, context, datalog_round_budget(state.join_step_limit, state.join_steps), evaluator));
      if (output.has_candidates()) {
        const uint64_t before = state.store.fact_count();
        KORVAN_TRY(commit_round(state, std::move(output)));
        lo = before;
        hi = state.store.fact_count();
        first = false;
        continue;
      }
      state.join_steps = saturating_add(state.join_steps, output.join_steps);
      KORVAN_TRY(datalog_check_limits(state));
      break;
    }
  }
  return datalog_eval_finish(std::move(state));
}

}  // namespace korvan::datalog

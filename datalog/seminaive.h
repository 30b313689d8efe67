// The semi-naive evaluation driver: the least model of a scheduled program over a fact store.
//
//   DatalogStore store;
//   datalog_store_insert_fact(store, "<a>", "<edge>", "<b>", "");
//   ScheduledProgram program = *datalog_schedule_program(std::move(rules));
//   DefaultGuardEvaluator guards;
//   std::expected<EvalOutcome, DatalogError> outcome =
//       datalog_run_seminaive(program, std::move(store), nullptr, guards, EvalOptions{});
//   std::vector<FactStrings> facts = datalog_store_export(outcome->store());
//
// The strata run in order; inside a stratum, rounds run until one derives nothing. The first
// round of a stratum fires every rule over the whole store; later rounds fire the rules with a
// positive atom over the facts the last round committed. The stop signal is read before every
// round; the limits are checked before the first round, at every commit and after a round that
// derived nothing. An evaluation that fails drops its store.
#ifndef KORVAN_DATALOG_SEMINAIVE_H_
#define KORVAN_DATALOG_SEMINAIVE_H_

#include <atomic>
#include <expected>

#include "datalog/error.h"
#include "datalog/eval_state.h"
#include "datalog/firing.h"
#include "datalog/guard.h"
#include "datalog/schedule.h"
#include "datalog/store.h"

namespace korvan::datalog {

// The caller's stop signal: `stop_requested` answers true when the evaluation must end.
class DatalogStopSignal {
 public:
  virtual ~DatalogStopSignal() = default;
  virtual bool stop_requested() const = 0;
};

// A stop signal any thread may raise; raising it cannot be undone.
class StopFlag final : public DatalogStopSignal {
 public:
  void raise() { raised_.store(true, std::memory_order_release); }
  bool stop_requested() const override { return raised_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> raised_ = false;
};

// The firing plans of every rule of a scheduled program, in rule order.
std::vector<FiringPlan> datalog_build_firing_plans(const ScheduledProgram& program);

[[nodiscard]] std::expected<EvalOutcome, DatalogError> datalog_run_seminaive(
    const ScheduledProgram& program, DatalogStore store, const DatalogStopSignal* stop,
    DatalogEvalHook& evaluator, const EvalOptions& options);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_SEMINAIVE_H_

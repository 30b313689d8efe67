// Parallel rounds: one semi-naive round fires its jobs (on the worker pool when that is allowed),
// merges their outputs so that every new fact keeps its least derivation, and commits the
// winners to the store in byte order of their surfaces.
//
//   RoundOutput out = KORVAN_TRY(run_round(jobs, context, budget, evaluator));
//   KORVAN_TRY(commit_round(state, std::move(out)));
//
// A round gives the same result whatever the number of threads: winners are least under a
// total order, outputs merge in job order, and the winners enter the store sorted by their
// surfaces, so new term ids and fact serials follow that order. Jobs run in parallel only when
// there are at least two, the pool has at least two threads, and no job's rule has guards or
// negated groups (so the guard evaluator is only ever called from the calling thread). One
// rule's firing is never divided among workers.
#ifndef KORVAN_DATALOG_ROUND_H_
#define KORVAN_DATALOG_ROUND_H_

#include <cstdint>
#include <expected>
#include <span>

#include "datalog/candidates.h"
#include "datalog/error.h"
#include "datalog/eval_state.h"
#include "datalog/firing.h"
#include "datalog/guard.h"

namespace korvan::datalog {

// The join-step allowance of each job of a round: the limit minus the steps used, plus 1; 1 when
// more steps were used than allowed; all ones when the sum wraps to 0.
uint64_t datalog_round_budget(uint64_t limit, uint64_t used);

// The number of threads the worker pool runs jobs on.
size_t datalog_pool_threads();

[[nodiscard]] std::expected<RoundOutput, DatalogError> run_round(std::span<const RoundJob> jobs,
                                                                 const RoundContext& context,
                                                                 uint64_t budget,
                                                                 DatalogEvalHook& evaluator);

// Adds the round's join steps, checks the limits, and inserts the winners in surface order,
// each with its depth and its derivation record; checks the limits again after the inserts.
[[nodiscard]] std::expected<void, DatalogError> commit_round(EvalState& state,
                                                             RoundOutput accumulator);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_ROUND_H_

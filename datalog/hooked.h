// The hooked evaluation: a layered program evaluated with the caller's guard evaluator and its
// layer hooks, as the rules language applies a lowered rule set.
//
// Each layer runs some rule groups once and iterates others to a fixpoint, semi-naively, between
// two hook calls: `layer_start` may add facts, which survive the layer only when a rule of the
// layer derives them; `layer_end` names further facts to withdraw with the unconfirmed ones.
// `evaluation_end` names facts to withdraw from the final store.
//
//   MyHooks hooks;         // a DatalogLayerHooks
//   MyGuards guards;       // a DatalogEvalHook
//   std::expected<EvalOutcome, DatalogError> outcome =
//       datalog_run_with_hook(program, std::move(store), guards, hooks, EvalOptions{});
//
// A withdrawal that removes stored facts renumbers the store: the kept facts get serials 1 to n
// in their old order and their terms are interned afresh in order of first use. One that
// removes no stored fact leaves the store as it is.
#ifndef KORVAN_DATALOG_HOOKED_H_
#define KORVAN_DATALOG_HOOKED_H_

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "datalog/clause.h"
#include "datalog/error.h"
#include "datalog/eval_state.h"
#include "datalog/firing.h"
#include "datalog/guard.h"
#include "datalog/plan.h"

namespace korvan::datalog {

// One layer: groups of rule indices run in one round each, then groups iterated together until
// none adds a fact.
struct EvalLayer {
  std::vector<std::vector<uint64_t>> once_groups;
  std::vector<std::vector<uint64_t>> fixpoint_groups;
};

// A program of the hooked evaluation; rule index i names entry i of the rules and both plan
// lists.
struct LayeredProgram {
  std::vector<RulePlan> join_plans;
  std::vector<FiringPlan> firing_plans;
  std::vector<EvalLayer> layers;
  std::shared_ptr<const std::vector<DatalogRule>> rules;
};

using HookFacts = std::expected<std::vector<FactStrings>, std::string>;

// The layer hooks of the rules language. Each answers facts, or an error message that the
// evaluation reports as the hook's failure.
class DatalogLayerHooks {
 public:
  virtual ~DatalogLayerHooks() = default;
  // The facts to add at the start of layer `layer` (counted from 0).
  [[nodiscard]] virtual HookFacts layer_start(uint64_t layer, const EvalState& state) = 0;
  // Further facts to withdraw, given the layer's unconfirmed facts in ascending serial order.
  [[nodiscard]] virtual HookFacts layer_end(const EvalState& state,
                                            std::span<const FactStrings> unconfirmed) = 0;
  // The facts to withdraw from the final store.
  [[nodiscard]] virtual HookFacts evaluation_end(const EvalState& state) = 0;
};

[[nodiscard]] std::expected<EvalOutcome, DatalogError> datalog_run_with_hook(
    const LayeredProgram& program, DatalogStore store, DatalogEvalHook& evaluator,
    DatalogLayerHooks& hooks, const EvalOptions& options);

// Removes `facts` (those the store holds) from the evaluation state, with their depths and
// derivation records.
void withdraw_facts(EvalState& state, std::vector<FactStrings> facts);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_HOOKED_H_

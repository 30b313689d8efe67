// Rule firing: one rule, fired once inside one semi-naive round.
//
// A firing enumerates the body solutions that use at least one fact of the round's delta window
// (one pass per positive atom that can see a delta fact, that atom restricted to the window,
// those before it unrestricted and those after it to facts outside it), filters them through the
// rule's guards, negated atoms and negated groups, and offers each surviving solution's head as
// a candidate fact with its derivation. It never writes the store: the round commits the winners
// afterwards.
//
//   FiringPlan firing = datalog_build_firing_plan(rule, plan);
//   RoundJob job{&rule, &plan, &firing, rule_index, lo, hi};
//   std::expected<RoundOutput, DatalogError> out =
//       datalog_fire_rule(job, RoundContext{&state, {}}, budget, evaluator);
//
// The body is joined depth first, one fact at a time, in the order the join plan gives; every
// fact a positive atom matches and every guard answer row is one join step, and the firing stops
// extending rows once its budget is spent.
#ifndef KORVAN_DATALOG_FIRING_H_
#define KORVAN_DATALOG_FIRING_H_

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "datalog/admission.h"
#include "datalog/candidates.h"
#include "datalog/clause.h"
#include "datalog/error.h"
#include "datalog/eval_state.h"
#include "datalog/guard.h"
#include "datalog/plan.h"

namespace korvan::datalog {

// A head or negated-atom term resolved for firing: a constant by its surface, or a frame slot.
struct FiringTerm {
  bool is_constant = false;
  std::string surface;
  uint64_t slot = 0;

  friend bool operator==(const FiringTerm&, const FiringTerm&) = default;
};

using FiringAtom = std::array<FiringTerm, 4>;

struct GuardPlan {
  std::vector<uint64_t> input_slots;
  std::vector<uint64_t> output_slots;

  friend bool operator==(const GuardPlan&, const GuardPlan&) = default;
};

// A term of a negated group: a slot of the enclosing rule, a local of the group (a variable
// that occurs only inside it), or a constant.
struct GroupTerm {
  enum class Kind : uint8_t { OuterSlot, Local, Constant };
  Kind kind = Kind::Constant;
  uint64_t index = 0;  // OuterSlot: frame slot; Local: local index
  std::string surface;

  friend bool operator==(const GroupTerm&, const GroupTerm&) = default;
};

struct GroupGuardPlan {
  std::vector<GroupTerm> guard_inputs;
  std::vector<uint64_t> output_locals;

  friend bool operator==(const GroupGuardPlan&, const GroupGuardPlan&) = default;
};

struct NegatedGroupPlan {
  std::vector<std::array<GroupTerm, 4>> group_atoms;
  std::vector<GroupGuardPlan> group_guards;
  uint64_t group_index = 0;
  uint64_t local_count = 0;

  friend bool operator==(const NegatedGroupPlan&, const NegatedGroupPlan&) = default;
};

// Everything after the positive atoms, resolved once per evaluation.
struct FiringPlan {
  std::vector<FiringAtom> heads;
  std::vector<FiringAtom> negated_atoms;
  std::vector<GuardPlan> guard_plans;
  std::vector<NegatedGroupPlan> group_plans;

  friend bool operator==(const FiringPlan&, const FiringPlan&) = default;
};

// What the firings of one rule carry from round to round when each round's window holds exactly
// the facts the previous round committed: for each join level j, the number of rows level j
// emits with every atom unrestricted, over the store of `store_facts` facts the previous round
// fired on (facts with serials up to `store_facts`).
//
// A pass whose delta atom is not first in join order counts its join steps as if it had
// enumerated the levels before the delta atom: those rows are these counts plus what this
// round's earlier passes added. Knowing them, the pass may enumerate from its delta facts instead
// and meet the earlier atoms through their bound keys, with the same solutions and the same join
// steps, rather than read the earlier atoms' whole relations every round.
struct LevelCounts {
  static constexpr uint64_t kUnknown = UINT64_MAX;
  uint64_t store_facts = kUnknown;
  std::vector<uint64_t> rows;
};

// One rule to fire in one round, with the round's delta window [lo, hi). `counts` is the rule's
// own record (no other job of the round touches it), or null.
struct RoundJob {
  const DatalogRule* rule = nullptr;
  const RulePlan* plan = nullptr;
  const FiringPlan* firing = nullptr;
  uint64_t rule_index = 0;
  uint64_t lo = 0;
  uint64_t hi = 0;
  LevelCounts* counts = nullptr;
};

// What every job of a round reads: the evaluation state (its store and depth vector) and the
// hook-row flags (one byte per fact serial - 1; empty outside the hooked evaluation).
struct RoundContext {
  const EvalState* state = nullptr;
  std::span<const uint8_t> hook_flags;
};

FiringPlan datalog_build_firing_plan(const DatalogRule& rule, const RulePlan& plan);

FiringAtom datalog_firing_atom(const DatalogAtom& atom, const std::vector<std::string>& variables);

// A group term: a constant, an `OuterSlot` for a variable the rule binds, or a `Local`
// (appending the name to `locals` when new).
GroupTerm datalog_group_term(const DatalogTerm& term, const VariableSet& rule_bound,
                             const std::vector<std::string>& variables,
                             std::vector<std::string>& locals);

// Fires one job. A guard that cannot be evaluated ends the firing with `GuardFailed`.
[[nodiscard]] std::expected<RoundOutput, DatalogError> datalog_fire_rule(
    const RoundJob& job, const RoundContext& context, uint64_t budget, DatalogEvalHook& evaluator);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_FIRING_H_

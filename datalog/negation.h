// The negation checks of rule firing: a row survives when no negated atom has a matching stored
// fact and no negated group has a solution that extends it. Negation reads every stored fact,
// whatever the delta window (the schedule keeps negated dependencies out of cycles).
//
// A negated group is searched depth first over its atoms, with variables of its own (group
// locals), and then through its guards; it stops at the first solution. The search keeps its own
// stack (it never recurses) and spends one join step for every fact it binds, so a group whose
// atoms share unbound locals cannot search past the firing's budget.
#ifndef KORVAN_DATALOG_NEGATION_H_
#define KORVAN_DATALOG_NEGATION_H_

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "datalog/firing.h"
#include "datalog/join.h"

namespace korvan::datalog {

// The ids of the constants of the negated atoms, looked up once per firing (0: the store lacks
// the constant, so the atom cannot match).
std::vector<std::array<uint32_t, 4>> datalog_resolve_negated_constants(const FiringPlan& plan,
                                                                       const DatalogStore& store);

// True when the row (its slots and computed values) survives every negated atom.
bool check_negated_atoms(const FiringPlan& plan,
                         std::span<const std::array<uint32_t, 4>> constants,
                         const DatalogStore& store, std::span<const uint32_t> slots,
                         const std::vector<std::pair<uint64_t, std::string>>& computed);

// The rule around a negated group search.
struct GroupContext {
  const BindingRow* row = nullptr;
  const DatalogStore* store = nullptr;
  DatalogEvalHook* evaluator = nullptr;
  const DatalogRule* rule = nullptr;
  uint64_t rule_index = 0;
};

enum class GroupMatch : uint8_t { NoMatch, Match, BudgetSpent };

// Whether the group has a solution extending the row: `BudgetSpent` when the counter ran out
// first. A guard that cannot be evaluated is the `GuardFailed` error.
[[nodiscard]] std::expected<GroupMatch, DatalogError> negated_group_matches(
    const NegatedGroupPlan& group, const GroupContext& context, JoinStepCounter& counter);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_NEGATION_H_

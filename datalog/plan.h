// Join planning: every rule becomes a `RulePlan` with a frame slot per variable, the split of
// its body into positive and negated atoms, one join order over the positive atoms with a
// physical operator per atom, and the transpositions that map join order back to body order.
//
// Planning reads term shapes only (no statistics). The order is greedy, atom by atom, by
// `AtomScore` (most determined positions, then most constants, then a repeated variable, then
// the earliest atom); or, for a body of at least three positive atoms whose two-variable atoms
// link variables in cycles, it comes from the cyclic groups of the body: each connected cyclic
// part becomes one `Group` step that the cyclic group join binds variable by variable.
//
//   std::vector<RulePlan> plans = datalog_plan_rules(rules);
//   const PhysicalOperator& first = plans[0].operators.front();   // the first atom joined
//
// Planning never fails on a rule that passed admission; a broken invariant is an internal error.
#ifndef KORVAN_DATALOG_PLAN_H_
#define KORVAN_DATALOG_PLAN_H_

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "datalog/clause.h"
#include "datalog/cursor.h"

namespace korvan::datalog {

// One term of a physical operator: a constant by its lexical surface, a variable an earlier
// operator bound (`Bound`), or the first occurrence of a variable in join order (`Fresh`).
struct OperatorTerm {
  enum class Kind : uint8_t { Constant, Bound, Fresh };
  Kind kind = Kind::Constant;
  std::string text;  // Constant
  uint64_t slot = 0;  // Bound, Fresh

  static OperatorTerm constant(std::string text) { return {Kind::Constant, std::move(text), 0}; }
  static OperatorTerm bound(uint64_t slot) { return {Kind::Bound, {}, slot}; }
  static OperatorTerm fresh(uint64_t slot) { return {Kind::Fresh, {}, slot}; }

  bool is_constant() const { return kind == Kind::Constant; }
  bool is_fresh() const { return kind == Kind::Fresh; }

  friend bool operator==(const OperatorTerm&, const OperatorTerm&) = default;
};

struct PhysicalOperator {
  OperatorTerm subject;
  OperatorTerm predicate;
  OperatorTerm object;
  OperatorTerm graph;
  // Pairs (i, j), i < j, of positions (subject 0, predicate 1, object 2, graph 3) holding the
  // same variable name, in the order (0,1), (0,2), (0,3), (1,2), (1,3), (2,3).
  std::vector<std::pair<uint8_t, uint8_t>> equal_positions;
  uint64_t atom = 0;      // body index
  uint64_t position = 0;  // positive position
  AccessMode access = AccessMode::NeitherBound;

  const OperatorTerm& term(size_t i) const {
    return i == 0 ? subject : i == 1 ? predicate : i == 2 ? object : graph;
  }

  friend bool operator==(const PhysicalOperator&, const PhysicalOperator&) = default;
};

// A connected cyclic part of a rule body: its member atoms as (body index, positive position)
// sorted by positive position, and its variables in join variable order with their slots.
struct PhysicalGroup {
  std::vector<std::pair<uint64_t, uint64_t>> members;
  std::vector<std::string> variables;
  std::vector<uint64_t> slots;

  friend bool operator==(const PhysicalGroup&, const PhysicalGroup&) = default;
};

// One step of a grouped join order: a single positive atom, or a cyclic group.
struct PlanStep {
  bool is_group = false;
  uint64_t atom = 0;      // Single
  uint64_t position = 0;  // Single
  PhysicalGroup group;    // Group

  friend bool operator==(const PlanStep&, const PlanStep&) = default;
};

using Transpositions = std::vector<std::pair<uint64_t, uint64_t>>;

struct GroupedPlan {
  std::vector<PlanStep> steps;
  Transpositions transpositions;

  friend bool operator==(const GroupedPlan&, const GroupedPlan&) = default;
};

struct RulePlan {
  std::vector<uint64_t> positive;   // body indices of the positive atoms, in body order
  std::vector<uint64_t> negated;    // body indices of the negated atoms, in body order
  std::vector<std::string> variables;  // slot i's name at index i
  std::vector<PhysicalOperator> operators;  // in join order
  Transpositions transpositions;
  std::optional<GroupedPlan> groups;

  friend bool operator==(const RulePlan&, const RulePlan&) = default;
};

// The ranking key of the greedy order, compared lexicographically.
struct AtomScore {
  uint64_t determined = 0;
  uint64_t constants = 0;
  uint64_t repeated = 0;
  uint64_t position_complement = 0;

  friend auto operator<=>(const AtomScore&, const AtomScore&) = default;
};

// Variable name to frame slot, by name bytes.
using SlotMap = std::map<std::string, uint64_t, std::less<>>;

// One plan per rule, in rule order.
std::vector<RulePlan> datalog_plan_rules(std::span<const DatalogRule> rules);

// The slot of `name`, appending it to `slots` when new.
uint64_t datalog_plan_slot_of(SlotMap& map, std::vector<std::string>& slots,
                              std::string_view name);

AtomScore datalog_plan_atom_score(std::span<const DatalogAtom> body,
                                  std::span<const uint64_t> positive, const VariableSet& bound,
                                  uint64_t position);

Transpositions datalog_plan_transpositions(std::span<const uint64_t> join_order);

std::vector<PhysicalOperator> datalog_plan_operators(std::span<const DatalogAtom> body,
                                                     std::span<const uint64_t> positive,
                                                     std::span<const uint64_t> join_order,
                                                     const SlotMap& slots);

// The cyclic groups of a body, ordered by their smallest variable name; possibly none.
std::vector<PhysicalGroup> datalog_plan_cyclic_groups(std::span<const DatalogAtom> body,
                                                      std::span<const uint64_t> positive,
                                                      const SlotMap& slots);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_PLAN_H_

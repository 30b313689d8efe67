#include "datalog/plan.h"

#include <algorithm>

#include "base/internal_failure.h"

namespace korvan::datalog {
namespace {

const DatalogTerm& atom_term(const DatalogAtom& atom, size_t i) {
  return i == 0 ? atom.subject : i == 1 ? atom.predicate : i == 2 ? atom.object : atom.graph;
}

const DatalogAtom& positive_atom(std::span<const DatalogAtom> body,
                                 std::span<const uint64_t> positive, uint64_t position) {
  if (position >= positive.size() || positive[position] >= body.size()) {
    base::throw_internal_failure("index out of bounds: a positive position names a body atom");
  }
  return body[positive[position]];
}

uint64_t slot_lookup(const SlotMap& slots, const std::string& name) {
  const auto it = slots.find(name);
  if (it == slots.end()) base::throw_internal_failure("no entry found for key");
  return it->second;
}

std::vector<uint64_t> greedy_order(std::span<const DatalogAtom> body,
                                   std::span<const uint64_t> positive) {
  std::vector<uint64_t> remaining(positive.size());
  for (size_t i = 0; i < remaining.size(); ++i) remaining[i] = i;
  VariableSet bound;
  std::vector<uint64_t> order;
  order.reserve(positive.size());
  while (!remaining.empty()) {
    std::optional<size_t> best;
    AtomScore best_score;
    for (size_t i = 0; i < remaining.size(); ++i) {
      const AtomScore score = datalog_plan_atom_score(body, positive, bound, remaining[i]);
      if (!best || score > best_score) {
        best = i;
        best_score = score;
      }
    }
    if (!best) base::throw_internal_failure("a non-empty remaining set has a best atom");
    const uint64_t pick = remaining[*best];
    remaining.erase(remaining.begin() + static_cast<ptrdiff_t>(*best));
    order.push_back(pick);
    datalog_atom_variables(positive_atom(body, positive, pick), bound);
  }
  return order;
}

}  // namespace

uint64_t datalog_plan_slot_of(SlotMap& map, std::vector<std::string>& slots,
                              std::string_view name) {
  if (const auto it = map.find(name); it != map.end()) return it->second;
  const uint64_t slot = slots.size();
  slots.emplace_back(name);
  map.emplace(std::string(name), slot);
  return slot;
}

AtomScore datalog_plan_atom_score(std::span<const DatalogAtom> body,
                                  std::span<const uint64_t> positive, const VariableSet& bound,
                                  uint64_t position) {
  const DatalogAtom& atom = positive_atom(body, positive, position);
  AtomScore score;
  for (size_t i = 0; i < 4; ++i) {
    const DatalogTerm& term = atom_term(atom, i);
    if (!term.is_var()) {
      ++score.determined;
      ++score.constants;
    } else if (bound.contains(term.text)) {
      ++score.determined;
    }
    for (size_t j = i + 1; j < 4; ++j) {
      const DatalogTerm& other = atom_term(atom, j);
      if (term.is_var() && other.is_var() && term.text == other.text) score.repeated = 1;
    }
  }
  score.position_complement = ~position;
  return score;
}

Transpositions datalog_plan_transpositions(std::span<const uint64_t> join_order) {
  std::vector<uint64_t> a(join_order.begin(), join_order.end());
  Transpositions out;
  for (uint64_t i = 0; i < a.size(); ++i) {
    const auto found = std::find(a.begin(), a.end(), i);
    if (found == a.end()) {
      base::throw_internal_failure("physical groups cover every positive atom exactly once");
    }
    const auto k = static_cast<uint64_t>(found - a.begin());
    if (k != i) {
      std::swap(a[i], a[k]);
      out.emplace_back(i, k);
    }
  }
  return out;
}

std::vector<PhysicalOperator> datalog_plan_operators(std::span<const DatalogAtom> body,
                                                     std::span<const uint64_t> positive,
                                                     std::span<const uint64_t> join_order,
                                                     const SlotMap& slots) {
  std::vector<PhysicalOperator> operators;
  operators.reserve(join_order.size());
  VariableSet bound;
  for (const uint64_t p : join_order) {
    const DatalogAtom& atom = positive_atom(body, positive, p);
    PhysicalOperator op;
    OperatorTerm* terms[4] = {&op.subject, &op.predicate, &op.object, &op.graph};
    for (size_t i = 0; i < 4; ++i) {
      const DatalogTerm& term = atom_term(atom, i);
      if (term.is_var()) {
        const uint64_t slot = slot_lookup(slots, term.text);
        *terms[i] = bound.contains(term.text) ? OperatorTerm::bound(slot) : OperatorTerm::fresh(slot);
      } else {
        std::optional<std::string> surface = datalog_term_surface(term);
        if (!surface) {
          base::throw_internal_failure(
              "internal error: entered unreachable code: a non-variable clause term always has a "
              "lexical surface: " +
              datalog_term_debug(term));
        }
        *terms[i] = OperatorTerm::constant(std::move(*surface));
      }
    }
    for (uint8_t i = 0; i < 4; ++i) {
      for (uint8_t j = i + 1; j < 4; ++j) {
        const DatalogTerm& a = atom_term(atom, i);
        const DatalogTerm& b = atom_term(atom, j);
        if (a.is_var() && b.is_var() && a.text == b.text) op.equal_positions.emplace_back(i, j);
      }
    }
    uint8_t access = 0;
    if (!op.subject.is_fresh()) access |= 1;
    if (!op.object.is_fresh()) access |= 2;
    op.access = static_cast<AccessMode>(access);
    op.atom = positive[p];
    op.position = p;
    operators.push_back(std::move(op));
    datalog_atom_variables(atom, bound);
  }
  return operators;
}

std::vector<RulePlan> datalog_plan_rules(std::span<const DatalogRule> rules) {
  std::vector<RulePlan> plans;
  plans.reserve(rules.size());
  for (const DatalogRule& rule : rules) {
    RulePlan plan;
    for (uint64_t i = 0; i < rule.body.size(); ++i) {
      (rule.body[i].negated ? plan.negated : plan.positive).push_back(i);
    }
    SlotMap slots;
    const auto offer = [&](const DatalogTerm& term) {
      if (term.is_var()) datalog_plan_slot_of(slots, plan.variables, term.text);
    };
    for (const DatalogAtom& atom : rule.body) {
      for (size_t i = 0; i < 4; ++i) offer(atom_term(atom, i));
    }
    for (const DatalogGuard& guard : rule.guards) {
      for (const std::string& output : guard.outputs) {
        datalog_plan_slot_of(slots, plan.variables, output);
      }
    }
    for (const auto& disjunct : rule.head) {
      for (const DatalogAtom& atom : disjunct) {
        for (size_t i = 0; i < 4; ++i) offer(atom_term(atom, i));
      }
    }

    std::vector<uint64_t> order;
    std::vector<PhysicalGroup> groups;
    if (plan.positive.size() >= 3) {
      groups = datalog_plan_cyclic_groups(rule.body, plan.positive, slots);
    }
    if (groups.empty()) {
      order = greedy_order(rule.body, plan.positive);
    } else {
      // Each group enters the order at its earliest member; other atoms keep body order.
      std::vector<int64_t> group_of(plan.positive.size(), -1);
      for (size_t g = 0; g < groups.size(); ++g) {
        for (const auto& [atom, position] : groups[g].members) {
          group_of[position] = static_cast<int64_t>(g);
        }
      }
      std::vector<bool> emitted(groups.size(), false);
      GroupedPlan grouped;
      for (uint64_t p = 0; p < plan.positive.size(); ++p) {
        if (group_of[p] < 0) {
          grouped.steps.push_back(PlanStep{false, plan.positive[p], p, {}});
          order.push_back(p);
          continue;
        }
        const auto g = static_cast<size_t>(group_of[p]);
        if (emitted[g]) continue;
        emitted[g] = true;
        for (const auto& [atom, position] : groups[g].members) order.push_back(position);
        grouped.steps.push_back(PlanStep{true, 0, 0, std::move(groups[g])});
      }
      grouped.transpositions = datalog_plan_transpositions(order);
      plan.groups = std::move(grouped);
    }
    plan.operators = datalog_plan_operators(rule.body, plan.positive, order, slots);
    plan.transpositions = datalog_plan_transpositions(order);
    plans.push_back(std::move(plan));
  }
  return plans;
}

}  // namespace korvan::datalog

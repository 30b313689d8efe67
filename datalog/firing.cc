#include "datalog/firing.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "base/internal_failure.h"
#include "base/try.h"
#include "datalog/cyclic_join.h"
#include "datalog/join.h"
#include "datalog/negation.h"

namespace korvan::datalog {
namespace {

[[noreturn]] void out_of_bounds(std::string_view what) {
  base::throw_internal_failure(std::string("index out of bounds: ") + std::string(what));
}

uint64_t slot_of(const std::vector<std::string>& variables, const std::string& name) {
  const auto it = std::find(variables.begin(), variables.end(), name);
  if (it == variables.end())
    base::throw_internal_failure("every rule variable has a plan frame slot");
  return static_cast<uint64_t>(it - variables.begin());
}

DeltaRole role_of(uint64_t position, uint64_t delta) {
  return position == delta ? DeltaRole::Delta : position < delta ? DeltaRole::Full : DeltaRole::Old;
}

const PhysicalOperator& operator_at(const RulePlan& plan, uint64_t position) {
  for (const PhysicalOperator& op : plan.operators) {
    if (op.position == position) return op;
  }
  base::throw_internal_failure("every positive atom has exactly one physical operator");
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// Puts premises listed in join order into body order.
void apply_transpositions(const Transpositions& transpositions, std::span<uint32_t> premises) {
  for (const auto& [a, b] : transpositions) {
    if (a >= premises.size() || b >= premises.size()) {
      out_of_bounds("a transposition names a premise of the row");
    }
    std::swap(premises[a], premises[b]);
  }
}

// A head term resolved once per firing: a constant by the id the store holds for it (0 when it
// lacks it, then by its surface), or a frame slot.
struct HeadTerm {
  bool is_constant = false;
  uint32_t id = 0;
  std::string_view surface;
  uint64_t slot = 0;
};

// One firing of one job.
class Firing {
 public:
  Firing(const RoundJob& job, const RoundContext& context, uint64_t budget,
         DatalogEvalHook& evaluator)
      : job_(job),
        context_(context),
        store_(context.state->store),
        depths_(context.state->depths),
        evaluator_(evaluator),
        plan_(*job.plan),
        firing_(*job.firing),
        rule_(*job.rule),
        window_{job.lo, job.hi} {
    counter_.limit = budget;
    for (const FiringAtom& atom : firing_.heads) {
      std::array<HeadTerm, 4> terms;
      for (size_t i = 0; i < 4; ++i) {
        terms[i].is_constant = atom[i].is_constant;
        terms[i].slot = atom[i].slot;
        if (atom[i].is_constant) {
          terms[i].surface = atom[i].surface;
          terms[i].id = datalog_id_space_lookup(store_.ids(), atom[i].surface);
        }
      }
      heads_.push_back(terms);
    }
    negated_constants_ = datalog_resolve_negated_constants(firing_, store_);
    for (const PhysicalOperator& op : plan_.operators) {
      hoisted_.push_back(datalog_hoist_operator_constants(op, store_));
    }
  }

  [[nodiscard]] std::expected<RoundOutput, DatalogError> run() {
    const bool general = !rule_.guards.empty() || !rule_.negated_groups.empty();
    plain_body_ = !general;
    if (!general) {
      // Each body solution goes straight through the negated atoms to the heads.
      enumerate_body([this](std::span<const uint32_t> slots, std::span<const uint32_t> premises) {
        if (!firing_.negated_atoms.empty() &&
            !check_negated_atoms(firing_, negated_constants_, store_, slots, no_computed_)) {
          return;
        }
        process_heads(slots, no_computed_, premises);
      });
      output_.join_steps = counter_.used;
      return std::move(output_);
    }

    std::vector<BindingRow> rows;
    enumerate_body([&](std::span<const uint32_t> slots, std::span<const uint32_t> premises) {
      BindingRow row;
      row.slots = lex::SmallVector<uint32_t, 8>(slots.begin(), slots.end());
      row.premises.reserve(premises.size());
      for (size_t i = 0; i < premises.size(); ++i) {
        const uint32_t serial = premises[i];
        const auto [p, g] = store_.relation_key(store_.fact_relation(serial));
        row.premises.push_back(PremiseFact{plan_.positive[i], store_.fact_subject(serial), p,
                                           store_.fact_object(serial), g, serial});
      }
      rows.push_back(std::move(row));
    });
    rows = KORVAN_TRY(run_guards(std::move(rows)));
    if (!firing_.negated_atoms.empty()) {
      std::erase_if(rows, [&](const BindingRow& row) {
        return !check_negated_atoms(firing_, negated_constants_, store_,
                                    std::span<const uint32_t>(row.slots.data(), row.slots.size()),
                                    row.computed);
      });
    }
    if (!firing_.group_plans.empty()) {
      std::vector<BindingRow> kept;
      for (BindingRow& row : rows) {
        bool matched = false;
        for (const NegatedGroupPlan& group : firing_.group_plans) {
          const GroupContext ctx{&row, &store_, &evaluator_, &rule_, job_.rule_index};
          const auto match = KORVAN_TRY(negated_group_matches(group, ctx, counter_));
          if (match == GroupMatch::BudgetSpent) {
            // The firing ends at its budget; the round's limit check reports it.
            output_.join_steps = counter_.used;
            return std::move(output_);
          }
          if (match == GroupMatch::Match) {
            matched = true;
            break;
          }
        }
        if (!matched) kept.push_back(std::move(row));
      }
      rows = std::move(kept);
    }
    output_.join_steps = counter_.used;
    std::vector<uint32_t> serials;
    for (const BindingRow& row : rows) {
      serials.clear();
      for (const PremiseFact& p : row.premises) serials.push_back(p.serial);
      process_heads(std::span<const uint32_t>(row.slots.data(), row.slots.size()), row.computed,
                    serials);
    }
    return std::move(output_);
  }

 private:
  // Calls `sink(slots, premises)` for every body solution of every pass, premises in body order.
  template <class Sink>
  void enumerate_body(Sink&& sink) {
    const size_t slot_count = plan_.variables.size();
    std::vector<uint32_t> slots(slot_count, 0);
    if (plan_.positive.empty()) {
      sink(std::span<const uint32_t>(slots), std::span<const uint32_t>());
      return;
    }
    if (plan_.groups) {
      enumerate_grouped(slots, sink);
    } else {
      enumerate_plain(slots, sink);
    }
  }

  template <class Sink>
  void enumerate_plain(std::vector<uint32_t>& slots, Sink& sink) {
    const auto& ops = plan_.operators;
    const size_t m = ops.size();
    // The rows each level emits over the whole store, as of the previous round (see LevelCounts);
    // empty when unknown. The record stays unknown unless this firing completes.
    std::vector<uint64_t> before;
    if (job_.counts != nullptr) {
      if (job_.hi == store_.fact_count()) {
        if (job_.lo == 0) {
          before.assign(m, 0);
        } else if (job_.counts->store_facts == job_.lo && job_.counts->rows.size() == m) {
          before = std::move(job_.counts->rows);
        }
      }
      job_.counts->store_facts = LevelCounts::kUnknown;
      job_.counts->rows.clear();
    }
    // Rows of level j that the passes so far emitted at or after their delta atom: the rows of
    // level j that use a delta fact, once every pass d <= j has run.
    std::vector<uint64_t> delta_rows(m, 0);
    Pass pass(m);
    for (size_t d = 0; d < m; ++d) {
      if (!datalog_rule_has_delta(ops[d], store_, job_.lo)) continue;
      if (!before.empty() && d > 0 && delta_first_pays(d, before, delta_rows)) {
        // The levels before the delta atom read every fact of their atoms: their rows are known
        // without enumerating them, and each is a join step.
        uint64_t prefix_rows = 0;
        for (size_t j = 0; j < d; ++j) {
          prefix_rows = saturating_add(prefix_rows, saturating_add(before[j], delta_rows[j]));
        }
        counter_.used = std::min(counter_.limit, saturating_add(counter_.used, prefix_rows));
        if (counter_.exhausted()) return;
        const DeltaFirst& first = delta_first(d);
        run_pass(pass, d, first.order, first.ops, first.hoisted, d, delta_rows, slots, sink);
      } else {
        run_pass(pass, d, plain_order(), plain_ops(), plain_hoisted(), 0, delta_rows, slots, sink);
      }
      if (counter_.exhausted()) return;
    }
    if (!before.empty()) {
      for (size_t j = 0; j < m; ++j) before[j] = saturating_add(before[j], delta_rows[j]);
      job_.counts->rows = std::move(before);
      job_.counts->store_facts = job_.hi;
    }
  }

  // Scratch of the passes of one firing.
  struct Pass {
    explicit Pass(size_t m) : scans(m), premises(m), ordered(m) {}
    std::vector<AtomScan> scans;
    std::vector<uint32_t> premises;  // serials, in join order
    std::vector<uint32_t> ordered;   // the same, in body order
  };

  // Pass d with the operators taken in `order` (join-order indices; `ops` and `hoisted` per
  // level). A fact matched at level k >= `steps_from` is a join step; one matched at level k >= d
  // is a row of join level k that uses a delta fact (the levels up to d together hold the atoms
  // up to d in join order, whatever their order among themselves).
  template <class Sink>
  void run_pass(Pass& pass, size_t d, std::span<const size_t> order,
                std::span<const PhysicalOperator* const> ops,
                std::span<const HoistedResolution* const> hoisted, size_t steps_from,
                std::vector<uint64_t>& delta_rows, std::vector<uint32_t>& slots, Sink& sink) {
    const size_t m = order.size();
    std::fill(slots.begin(), slots.end(), 0);
    if (!pass.scans[0].open(store_, *ops[0], *hoisted[0], slots, role_of(order[0], d), window_)) {
      return;
    }
    size_t k = 0;
    while (true) {
      uint32_t quad[4], serial;
      if (!pass.scans[k].next(quad, serial)) {
        if (k == 0) break;
        --k;
        continue;
      }
      if (k >= steps_from) {
        if (counter_.exhausted()) return;
        counter_.step();
      }
      if (k >= d) ++delta_rows[k];
      bind_fresh(*ops[k], quad, slots);
      pass.premises[order[k]] = serial;
      if (k + 1 == m) {
        std::copy(pass.premises.begin(), pass.premises.end(), pass.ordered.begin());
        apply_transpositions(plan_.transpositions, pass.ordered);
        sink(std::span<const uint32_t>(slots), std::span<const uint32_t>(pass.ordered));
        continue;
      }
      if (pass.scans[k + 1].open(store_, *ops[k + 1], *hoisted[k + 1], slots,
                                 role_of(order[k + 1], d), window_)) {
        ++k;
      }
    }
  }

  // The operators of pass d taken from the delta atom: the delta atom first, then the atoms
  // before it and the atoms after it in join order, each planned for what the atoms before it in
  // this order bind.
  struct DeltaFirst {
    std::vector<size_t> order;
    std::vector<PhysicalOperator> planned;
    std::vector<HoistedResolution> resolved;
    std::vector<const PhysicalOperator*> ops;
    std::vector<const HoistedResolution*> hoisted;
  };

  const DeltaFirst& delta_first(size_t d) {
    if (delta_first_.empty()) delta_first_.resize(plan_.operators.size());
    std::optional<DeltaFirst>& slot = delta_first_[d];
    if (slot) return *slot;
    DeltaFirst& first = slot.emplace();
    const size_t m = plan_.operators.size();
    first.order.push_back(d);
    for (size_t j = 0; j < m; ++j) {
      if (j != d) first.order.push_back(j);
    }
    SlotMap slot_map;
    for (size_t i = 0; i < plan_.variables.size(); ++i) slot_map.emplace(plan_.variables[i], i);
    std::vector<uint64_t> positions;
    for (const size_t j : first.order) positions.push_back(plan_.operators[j].position);
    first.planned = datalog_plan_operators(rule_.body, plan_.positive, positions, slot_map);
    for (const PhysicalOperator& op : first.planned) {
      first.resolved.push_back(datalog_hoist_operator_constants(op, store_));
    }
    for (size_t k = 0; k < m; ++k) {
      first.ops.push_back(&first.planned[k]);
      first.hoisted.push_back(&first.resolved[k]);
    }
    return first;
  }

  // Whether pass d should start from its delta facts: only for bodies that go straight to the
  // heads (no guards or negated groups, whose work follows the row order), when the window is
  // smaller than the first atom's relation, and when every atom before the delta atom is then
  // met through a bound subject or object rather than read whole.
  bool delta_first_pays(size_t d, const std::vector<uint64_t>& before,
                        const std::vector<uint64_t>& delta_rows) {
    if (!plain_body_) return false;
    const uint64_t first_rows = saturating_add(before[0], delta_rows[0]);
    if (job_.hi - job_.lo >= first_rows) return false;
    const DeltaFirst& first = delta_first(d);
    for (size_t k = 1; k <= d; ++k) {
      if (first.planned[k].access == AccessMode::NeitherBound) return false;
    }
    return true;
  }

  std::span<const size_t> plain_order() {
    if (plain_order_.empty()) {
      for (size_t j = 0; j < plan_.operators.size(); ++j) {
        plain_order_.push_back(j);
        plain_ops_.push_back(&plan_.operators[j]);
        plain_hoisted_.push_back(&hoisted_[j]);
      }
    }
    return plain_order_;
  }
  std::span<const PhysicalOperator* const> plain_ops() {
    plain_order();
    return plain_ops_;
  }
  std::span<const HoistedResolution* const> plain_hoisted() {
    plain_order();
    return plain_hoisted_;
  }

  template <class Sink>
  void enumerate_grouped(std::vector<uint32_t>& slots, Sink& sink) {
    const GroupedPlan& grouped = *plan_.groups;
    const size_t n = grouped.steps.size();
    struct Level {
      const PhysicalOperator* op = nullptr;
      const HoistedResolution* hoisted = nullptr;
      std::unique_ptr<GroupJoin> join;
      AtomScan scan;
      size_t premise_base = 0;
    };
    std::vector<Level> levels(n);
    std::vector<uint32_t> premises;
    std::vector<uint32_t> ordered;
    const auto open = [&](size_t k, uint64_t d) {
      Level& level = levels[k];
      level.premise_base = premises.size();
      const PlanStep& step = grouped.steps[k];
      if (step.is_group) {
        if (counter_.exhausted()) return false;
        if (!level.join) level.join = std::make_unique<GroupJoin>(step.group, plan_, store_);
        level.join->start(slots, d, window_, counter_);
        return true;
      }
      if (!level.op) {
        level.op = &operator_at(plan_, step.position);
        level.hoisted = &hoisted_[static_cast<size_t>(level.op - plan_.operators.data())];
      }
      return level.scan.open(store_, *level.op, *level.hoisted, slots, role_of(step.position, d),
                             window_);
    };
    // The next match of level k: true with its bindings made and its premises pushed.
    const auto advance = [&](size_t k, bool& stop) {
      Level& level = levels[k];
      premises.resize(level.premise_base);
      if (grouped.steps[k].is_group) {
        if (!level.join->next()) return false;
        for (const auto& [body_index, serial] : level.join->premises()) premises.push_back(serial);
        return true;
      }
      uint32_t quad[4], serial;
      if (!level.scan.next(quad, serial)) return false;
      if (counter_.exhausted()) {
        stop = true;
        return false;
      }
      bind_fresh(*level.op, quad, slots);
      premises.push_back(serial);
      counter_.step();
      return true;
    };
    for (uint64_t d = 0; d < plan_.positive.size(); ++d) {
      if (!datalog_rule_has_delta(operator_at(plan_, d), store_, job_.lo)) continue;
      std::fill(slots.begin(), slots.end(), 0);
      premises.clear();
      if (!open(0, d)) continue;
      size_t k = 0;
      bool stop = false;
      while (true) {
        if (!advance(k, stop)) {
          if (stop) return;
          if (k == 0) break;
          --k;
          continue;
        }
        if (k + 1 == n) {
          ordered = premises;
          apply_transpositions(grouped.transpositions, ordered);
          sink(std::span<const uint32_t>(slots), std::span<const uint32_t>(ordered));
          continue;
        }
        if (open(k + 1, d)) ++k;
      }
      if (counter_.exhausted()) return;
    }
  }

  static void bind_fresh(const PhysicalOperator& op, const uint32_t (&quad)[4],
                         std::vector<uint32_t>& slots) {
    for (size_t i = 0; i < 4; ++i) {
      const OperatorTerm& term = op.term(i);
      if (!term.is_fresh()) continue;
      if (term.slot >= slots.size()) out_of_bounds("a frame slot lies below the row's slot count");
      slots[term.slot] = quad[i];
    }
  }

  [[nodiscard]] std::expected<std::vector<BindingRow>, DatalogError> run_guards(
      std::vector<BindingRow> rows) {
    for (size_t g = 0; g < firing_.guard_plans.size(); ++g) {
      if (g >= rule_.guards.size()) out_of_bounds("a guard plan names a guard of the rule");
      if (rows.empty()) continue;
      const GuardPlan& plan = firing_.guard_plans[g];
      std::vector<BindingRow> next;
      for (const BindingRow& row : rows) {
        if (counter_.exhausted()) break;
        GuardCall call;
        call.position = GuardPosition::body(g);
        call.guard = &rule_.guards[g];
        call.store = &store_;
        call.rule_index = job_.rule_index;
        for (const uint64_t slot : plan.input_slots) {
          if (slot >= row.slots.size())
            out_of_bounds("a guard input slot lies below the slot count");
          if (row.slots[slot] != 0) {
            call.inputs.push_back(store_.ids().name(row.slots[slot]));
          } else if (const std::string* value = row.computed_value(slot)) {
            call.inputs.push_back(*value);
          } else {
            base::throw_internal_failure(
                "a guard input is bound before the guard (DlClause scoping)");
          }
        }
        const auto answer = KORVAN_TRY(call_guard_evaluator(evaluator_, call));
        for (auto& values : answer) {
          BindingRow extended = binding_row_clone(row);
          for (size_t k = 0; k < values.size(); ++k) {
            const uint64_t o = plan.output_slots.at(k);
            const uint32_t id = datalog_id_space_lookup(store_.ids(), values[k]);
            if (id != 0) {
              if (o >= extended.slots.size())
                out_of_bounds("a guard output slot lies below the slot count");
              extended.slots[o] = id;
            } else {
              extended.computed.emplace_back(o, std::move(values[k]));
            }
          }
          counter_.step();
          next.push_back(std::move(extended));
        }
      }
      rows = std::move(next);
    }
    return rows;
  }

  void process_heads(std::span<const uint32_t> slots,
                     const std::vector<std::pair<uint64_t, std::string>>& computed,
                     std::span<const uint32_t> premises) {
    uint64_t depth_sum = 0;
    uint32_t greatest = 0;
    for (const uint32_t serial : premises) {
      if (serial == 0 || serial - 1 >= depths_.size()) {
        out_of_bounds("a premise serial lies below the depth vector's length");
      }
      const uint32_t t = depths_[serial - 1];
      depth_sum = saturating_add(depth_sum, t);
      greatest = std::max(greatest, t);
    }
    const uint32_t depth = premises.empty()         ? 1
                           : greatest == UINT32_MAX ? UINT32_MAX
                                                    : greatest + 1;
    for (const auto& head : heads_) {
      HeadValue values[4];
      bool all_ids = true;
      for (size_t i = 0; i < 4; ++i) {
        const HeadTerm& term = head[i];
        if (term.is_constant) {
          values[i] = term.id != 0 ? HeadValue::of_id(term.id) : HeadValue::surface(term.surface);
        } else {
          if (term.slot >= slots.size()) out_of_bounds("a head slot lies below the slot count");
          const uint32_t id = slots[term.slot];
          if (id != 0) {
            values[i] = HeadValue::of_id(id);
          } else {
            const std::string* value = nullptr;
            for (const auto& [s, v] : computed) {
              if (s == term.slot) {
                value = &v;
                break;
              }
            }
            if (value == nullptr) {
              base::throw_internal_failure(
                  "internal error: entered unreachable code: a range-restricted head variable "
                  "is bound by the body");
            }
            const uint32_t found = datalog_id_space_lookup(store_.ids(), *value);
            values[i] = found != 0 ? HeadValue::of_id(found) : HeadValue::computed(*value);
          }
        }
        if (values[i].kind != HeadValue::Kind::Id) all_ids = false;
      }
      if (all_ids) {
        if (const auto relation = store_.find_relation(values[1].id, values[3].id)) {
          const uint32_t serial = store_.find_row(*relation, values[0].id, values[2].id);
          if (serial != 0) {
            if (serial - 1 < context_.hook_flags.size() && context_.hook_flags[serial - 1] == 1) {
              output_.pending.push_back(
                  PendingDerivation{serial, job_.rule_index, depth,
                                    std::vector<uint32_t>(premises.begin(), premises.end())});
            }
            continue;
          }
        }
      }
      output_.offer(values, Derivation{premises, job_.rule_index, depth_sum, depth}, store_);
    }
  }

  const RoundJob& job_;
  const RoundContext& context_;
  const DatalogStore& store_;
  const std::vector<uint32_t>& depths_;
  DatalogEvalHook& evaluator_;
  const RulePlan& plan_;
  const FiringPlan& firing_;
  const DatalogRule& rule_;
  DeltaWindow window_;
  JoinStepCounter counter_;
  std::vector<std::array<HeadTerm, 4>> heads_;
  std::vector<std::array<uint32_t, 4>> negated_constants_;
  std::vector<HoistedResolution> hoisted_;
  bool plain_body_ = false;  // no guards and no negated groups
  std::vector<size_t> plain_order_;
  std::vector<const PhysicalOperator*> plain_ops_;
  std::vector<const HoistedResolution*> plain_hoisted_;
  std::vector<std::optional<DeltaFirst>> delta_first_;
  const std::vector<std::pair<uint64_t, std::string>> no_computed_;
  RoundOutput output_;
};

}  // namespace

FiringAtom datalog_firing_atom(const DatalogAtom& atom, const std::vector<std::string>& variables) {
  FiringAtom out;
  const DatalogTerm* terms[4] = {&atom.subject, &atom.predicate, &atom.object, &atom.graph};
  for (size_t i = 0; i < 4; ++i) {
    if (terms[i]->is_var()) {
      out[i] = FiringTerm{false, {}, slot_of(variables, terms[i]->text)};
    } else {
      out[i] = FiringTerm{true, *datalog_term_surface(*terms[i]), 0};
    }
  }
  return out;
}

GroupTerm datalog_group_term(const DatalogTerm& term, const VariableSet& rule_bound,
                             const std::vector<std::string>& variables,
                             std::vector<std::string>& locals) {
  if (!term.is_var()) return GroupTerm{GroupTerm::Kind::Constant, 0, *datalog_term_surface(term)};
  if (rule_bound.contains(term.text)) {
    return GroupTerm{GroupTerm::Kind::OuterSlot, slot_of(variables, term.text), {}};
  }
  const auto it = std::find(locals.begin(), locals.end(), term.text);
  if (it != locals.end()) {
    return GroupTerm{GroupTerm::Kind::Local, static_cast<uint64_t>(it - locals.begin()), {}};
  }
  locals.push_back(term.text);
  return GroupTerm{GroupTerm::Kind::Local, locals.size() - 1, {}};
}

FiringPlan datalog_build_firing_plan(const DatalogRule& rule, const RulePlan& plan) {
  FiringPlan firing;
  for (const auto& disjunct : rule.head) {
    for (const DatalogAtom& atom : disjunct) {
      firing.heads.push_back(datalog_firing_atom(atom, plan.variables));
    }
  }
  for (const uint64_t index : plan.negated) {
    if (index >= rule.body.size()) out_of_bounds("a negated atom names a body atom");
    firing.negated_atoms.push_back(datalog_firing_atom(rule.body[index], plan.variables));
  }
  for (const DatalogGuard& guard : rule.guards) {
    GuardPlan g;
    for (const std::string& input : guard.inputs)
      g.input_slots.push_back(slot_of(plan.variables, input));
    for (const std::string& output : guard.outputs) {
      g.output_slots.push_back(slot_of(plan.variables, output));
    }
    firing.guard_plans.push_back(std::move(g));
  }
  const VariableSet bound = datalog_bound_variables(rule);
  for (size_t gi = 0; gi < rule.negated_groups.size(); ++gi) {
    const DatalogNegatedGroup& group = rule.negated_groups[gi];
    NegatedGroupPlan gp;
    std::vector<std::string> locals;
    for (const DatalogAtom& atom : group.atoms) {
      gp.group_atoms.push_back({datalog_group_term(atom.subject, bound, plan.variables, locals),
                                datalog_group_term(atom.predicate, bound, plan.variables, locals),
                                datalog_group_term(atom.object, bound, plan.variables, locals),
                                datalog_group_term(atom.graph, bound, plan.variables, locals)});
    }
    for (const DatalogGuard& guard : group.guards) {
      GroupGuardPlan ggp;
      for (const std::string& input : guard.inputs) {
        ggp.guard_inputs.push_back(
            datalog_group_term(DatalogTerm::var(input), bound, plan.variables, locals));
      }
      for (const std::string& output : guard.outputs) {
        const GroupTerm term =
            datalog_group_term(DatalogTerm::var(output), bound, plan.variables, locals);
        if (term.kind != GroupTerm::Kind::Local) {
          base::throw_internal_failure(
              "internal error: entered unreachable code: a group guard output is fresh in the "
              "group (DlClause scoping)");
        }
        ggp.output_locals.push_back(term.index);
      }
      gp.group_guards.push_back(std::move(ggp));
    }
    gp.group_index = gi;
    gp.local_count = locals.size();
    firing.group_plans.push_back(std::move(gp));
  }
  return firing;
}

[[nodiscard]] std::expected<RoundOutput, DatalogError> datalog_fire_rule(
    const RoundJob& job, const RoundContext& context, uint64_t budget, DatalogEvalHook& evaluator) {
  Firing firing(job, context, budget, evaluator);
  return firing.run();
}

}  // namespace korvan::datalog

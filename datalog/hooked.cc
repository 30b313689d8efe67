#include "datalog/hooked.h"

#include <algorithm>
#include <map>

#include "base/internal_failure.h"
#include "base/try.h"
#include "datalog/round.h"
#include "lex/text/text_format.h"

namespace korvan::datalog {
namespace {

// The serial of `fact` when the store holds it, else 0. Looks names up without interning.
uint32_t stored_serial(const DatalogStore& store, const FactStrings& fact) {
  const IdSpace& ids = store.ids();
  const uint32_t p = ids.lookup(fact.predicate);
  const uint32_t g = ids.lookup(fact.graph);
  const uint32_t s = ids.lookup(fact.subject);
  const uint32_t o = ids.lookup(fact.object);
  if (p == 0 || g == 0 || s == 0 || o == 0) return 0;
  const auto relation = store.find_relation(p, g);
  return relation ? store.find_row(*relation, s, o) : 0;
}

struct RerunEntry {
  bool seen = false;
  uint64_t last = 0;
};

class HookedEvaluation {
 public:
  HookedEvaluation(const LayeredProgram& program, const std::vector<DatalogRule>& rules,
                   EvalState& state, DatalogEvalHook& evaluator)
      : program_(program), rules_(rules), state_(state), evaluator_(evaluator) {}

  [[nodiscard]] std::expected<void, DatalogError> run_layer(uint64_t layer,
                                                            DatalogLayerHooks& hooks) {
    auto added = hooks.layer_start(layer, state_);
    if (!added) return std::unexpected(DatalogError::HookFailed{layer, std::move(added).error()});
    flags_.assign(state_.store.fact_count(), 0);
    pending_.clear();
    for (const FactStrings& fact : *added) {
      if (state_.store.insert_fact(fact.subject, fact.predicate, fact.object, fact.graph)) {
        state_.depths.push_back(0);
        flags_.push_back(1);
      }
    }
    if (auto ok = datalog_check_limits(state_); !ok) return ok;
    const EvalLayer& groups = program_.layers[layer];
    for (const auto& group : groups.once_groups) {
      KORVAN_TRY(run_hooked_round(group, nullptr));
    }
    std::vector<RerunEntry> rerun(rules_.size());
    if (!groups.fixpoint_groups.empty()) {
      bool added_any = true;
      while (added_any) {
        added_any = false;
        for (const auto& group : groups.fixpoint_groups) {
          const auto ran = KORVAN_TRY(run_hooked_round(group, &rerun));
          added_any = added_any || ran;
        }
      }
    }
    // Close the layer. The unconfirmed facts are the flagged ones no rule of the layer derived,
    // read off the flags by serial.
    std::vector<FactStrings> unconfirmed;
    for (size_t i = 0; i < flags_.size(); ++i) {
      const auto serial = static_cast<uint32_t>(i + 1);
      if (flags_[i] == 1 && !pending_.contains(serial)) {
        unconfirmed.push_back(datalog_store_serial_fact_strings(state_.store, serial));
      }
    }
    for (const auto& [serial, derivation] : pending_) {
      state_.log.append(serial, derivation.rule_index, derivation.depth, derivation.premises);
    }
    auto withdrawn = hooks.layer_end(state_, unconfirmed);
    if (!withdrawn) {
      return std::unexpected(DatalogError::HookFailed{layer, std::move(withdrawn).error()});
    }
    std::vector<FactStrings> all = std::move(withdrawn).value();
    all.insert(all.end(), std::make_move_iterator(unconfirmed.begin()),
               std::make_move_iterator(unconfirmed.end()));
    flags_.clear();
    pending_.clear();
    withdraw_facts(state_, std::move(all));
    return {};
  }

 private:
  // One round of `group`: reports whether it added a fact.
  [[nodiscard]] std::expected<bool, DatalogError> run_hooked_round(
      const std::vector<uint64_t>& group, std::vector<RerunEntry>* rerun) {
    const uint64_t facts = state_.store.fact_count();
    std::vector<RoundJob> jobs;
    for (const uint64_t r : group) {
      if (r >= rules_.size()) {
        base::throw_internal_failure("index out of bounds: a layer group names a rule of the program");
      }
      const DatalogRule& rule = rules_[r];
      const RulePlan& plan = program_.join_plans[r];
      RoundJob job{&rule, &plan, &program_.firing_plans[r], r, 0, facts};
      if (rerun != nullptr) {
        const RerunEntry entry = (*rerun)[r];
        (*rerun)[r] = RerunEntry{true, facts};
        const bool reads_model =
            std::any_of(rule.guards.begin(), rule.guards.end(),
                        [](const DatalogGuard& g) { return g.reads_model; });
        if (!reads_model && entry.seen) {
          if (entry.last == facts || plan.positive.empty()) continue;
          job.lo = entry.last;
        }
      }
      jobs.push_back(job);
    }
    if (jobs.empty()) return false;
    state_.store.refresh_name_order();
    const RoundContext context{&state_, flags_};
    auto output = KORVAN_TRY(
        run_round(jobs, context, datalog_round_budget(state_.join_step_limit, state_.join_steps),
                  evaluator_));
    for (PendingDerivation& pending : output.pending) {
      pending_.try_emplace(pending.serial, std::move(pending));
    }
    const bool added = output.has_candidates();
    KORVAN_TRY(commit_round(state_, std::move(output)));
    flags_.resize(state_.store.fact_count(), 0);
    return added;
  }

  const LayeredProgram& program_;
  const std::vector<DatalogRule>& rules_;
  EvalState& state_;
  DatalogEvalHook& evaluator_;
  std::vector<uint8_t> flags_;
  std::map<uint32_t, PendingDerivation> pending_;
};

}  // namespace

void withdraw_facts(EvalState& state, std::vector<FactStrings> facts) {
  std::stable_sort(facts.begin(), facts.end());
  facts.erase(std::unique(facts.begin(), facts.end()), facts.end());
  DatalogStore& old = state.store;
  std::vector<uint8_t> withdrawn(old.fact_count(), 0);
  bool any = false;
  for (const FactStrings& fact : facts) {
    if (const uint32_t serial = stored_serial(old, fact); serial != 0) {
      withdrawn[serial - 1] = 1;
      any = true;
    }
  }
  // A withdrawal set that holds no stored fact would rebuild the same store, ids and serials
  // included: keep the store as it is.
  if (!any) return;
  if (state.depths.size() != old.fact_count()) {
    base::throw_internal_failure("index out of bounds: every stored fact has a depth");
  }
  state.log.materialize(old);
  state.log.remove_facts({}, facts);
  DatalogStore rebuilt;
  std::vector<uint32_t> depths;
  depths.reserve(old.fact_count());
  std::vector<uint32_t> renamed(old.term_count() + 1, 0);
  IdSpace& ids = rebuilt.mutable_ids();
  const auto rename = [&](uint32_t id) {
    if (renamed[id] == 0) renamed[id] = ids.intern(old.ids().name(id));
    return renamed[id];
  };
  for (uint64_t i = 0; i < old.fact_count(); ++i) {
    if (withdrawn[i]) continue;
    const auto serial = static_cast<uint32_t>(i + 1);
    const auto [p, g] = old.relation_key(old.fact_relation(serial));
    // Names are interned predicate, graph, subject, object, as an insert by surfaces does.
    const uint32_t np = rename(p);
    const uint32_t ng = rename(g);
    const uint32_t ns = rename(old.fact_subject(serial));
    const uint32_t no = rename(old.fact_object(serial));
    (void)rebuilt.insert_fact_ids(ns, np, no, ng);
    depths.push_back(state.depths[i]);
  }
  rebuilt.refresh_name_order();
  state.store = std::move(rebuilt);
  state.depths = std::move(depths);
}

[[nodiscard]] std::expected<EvalOutcome, DatalogError> datalog_run_with_hook(
    const LayeredProgram& program, DatalogStore store, DatalogEvalHook& evaluator,
    DatalogLayerHooks& hooks, const EvalOptions& options) {
  const size_t rules = program.rules ? program.rules->size() : 0;
  if (program.join_plans.size() != rules || program.firing_plans.size() != rules) {
    return std::unexpected(DatalogError::MalformedSchedule{lex::str_cat(
        "the layered program holds ", rules, " rules, ", program.join_plans.size(),
        " join plans and ", program.firing_plans.size(), " firing plans")});
  }
  EvalState state = datalog_eval_state_new(std::move(store), options);
  KORVAN_TRY(datalog_check_limits(state));
  state.store.refresh_name_order();
  static const std::vector<DatalogRule> kNoRules;
  HookedEvaluation evaluation(program, program.rules ? *program.rules : kNoRules, state, evaluator);
  for (uint64_t layer = 0; layer < program.layers.size(); ++layer) {
    KORVAN_TRY(evaluation.run_layer(layer, hooks));
  }
  auto withdrawn = hooks.evaluation_end(state);
  if (!withdrawn) {
    return std::unexpected(DatalogError::HookFailed{std::nullopt, std::move(withdrawn).error()});
  }
  withdraw_facts(state, std::move(withdrawn).value());
  return datalog_eval_finish(std::move(state));
}

}  // namespace korvan::datalog

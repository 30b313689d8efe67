#include "datalog/eval_state.h"

#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <numeric>

#include "base/internal_failure.h"
#include "base/narrow.h"

namespace korvan::datalog {

// ---- DerivationLog --------------------------------------------------------------------------

void DerivationLog::append(uint32_t serial, uint64_t rule_index, uint32_t depth,
                           std::span<const uint32_t> premises) {
  compact_.push_back(
      Compact{serial, depth, rule_index, premises_.size(),
              base::to_u32_or_fail(premises.size(), "premise count exceeds u32::MAX")});
  premises_.insert(premises_.end(), premises.begin(), premises.end());
}

void DerivationLog::materialize(const DatalogStore& store) {
  std::vector<DerivationRecord> owned;
  owned.reserve(size());
  for (const Compact& c : compact_) {
    owned.push_back(derivation_record(
        store, c.fact, c.rule_index, c.depth,
        std::span<const uint32_t>(premises_).subspan(c.premise_offset, c.premise_count)));
  }
  owned.insert(owned.end(), std::make_move_iterator(owned_.begin()),
               std::make_move_iterator(owned_.end()));
  owned_ = std::move(owned);
  compact_.clear();
  premises_.clear();
}

void DerivationLog::remove_facts(std::span<const uint8_t> withdrawn_serials,
                                 std::span<const FactStrings> withdrawn_facts) {
  std::erase_if(compact_, [&](const Compact& c) {
    return c.fact - 1 < withdrawn_serials.size() && withdrawn_serials[c.fact - 1] != 0;
  });
  std::erase_if(owned_, [&](const DerivationRecord& r) {
    return std::binary_search(withdrawn_facts.begin(), withdrawn_facts.end(), r.fact);
  });
}

void DerivationLog::sort(const DatalogStore& store) {
  if (!owned_.empty()) {
    materialize(store);
    std::stable_sort(owned_.begin(), owned_.end(), derivation_record_less);
    return;
  }
  const NameOrder* order = &store.name_order();
  NameOrder local;
  if (order->covered() != store.term_count()) {
    local.refresh(store.ids());
    order = &local;
  }
  struct Keyed {
    uint32_t key[4];
    uint32_t index;
  };
  std::vector<Keyed> keyed(compact_.size());
  for (size_t i = 0; i < compact_.size(); ++i) {
    const uint32_t serial = compact_[i].fact;
    const auto [p, g] = store.relation_key(store.fact_relation(serial));
    keyed[i] = Keyed{{order->rank(store.fact_subject(serial)), order->rank(p),
                      order->rank(store.fact_object(serial)), order->rank(g)},
                     static_cast<uint32_t>(i)};
  }
  const auto less = [&](const Keyed& a, const Keyed& b) {
    for (size_t k = 0; k < 4; ++k) {
      if (a.key[k] != b.key[k]) return a.key[k] < b.key[k];
    }
    // One fact, two records: the rest of the derivation-log order.
    const Compact& x = compact_[a.index];
    const Compact& y = compact_[b.index];
    if (x.rule_index != y.rule_index) return x.rule_index < y.rule_index;
    const auto px = std::span<const uint32_t>(premises_).subspan(x.premise_offset, x.premise_count);
    const auto py = std::span<const uint32_t>(premises_).subspan(y.premise_offset, y.premise_count);
    const auto fx = resolve_premises(store, px);
    const auto fy = resolve_premises(store, py);
    if (fx != fy) return fx < fy;
    return x.depth < y.depth;
  };
  if (keyed.size() > 65536) {
    tbb::parallel_sort(keyed.begin(), keyed.end(), less);
  } else {
    std::sort(keyed.begin(), keyed.end(), less);
  }
  std::vector<Compact> sorted(compact_.size());
  for (size_t i = 0; i < keyed.size(); ++i) sorted[i] = compact_[keyed[i].index];
  compact_ = std::move(sorted);
}

DerivationRecord DerivationLog::record(size_t i, const DatalogStore& store) const {
  if (i < compact_.size()) {
    const Compact& c = compact_[i];
    return derivation_record(
        store, c.fact, c.rule_index, c.depth,
        std::span<const uint32_t>(premises_).subspan(c.premise_offset, c.premise_count));
  }
  return owned_.at(i - compact_.size());
}

std::vector<DerivationRecord> DerivationLog::records(const DatalogStore& store) const {
  std::vector<DerivationRecord> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.push_back(record(i, store));
  return out;
}

// ---- EvalState ------------------------------------------------------------------------------

uint64_t EvalState::generated_terms() const {
  const uint64_t terms = store.term_count();
  return terms > input_terms ? terms - input_terms : 0;
}

EvalUsage EvalState::usage() const {
  EvalUsage u;
  u.join_steps = join_steps;
  u.stored_facts = store.fact_count();
  u.term_arena_bytes = store.term_arena_bytes();
  u.term_generating_rounds = term_generating_rounds;
  u.generated_terms = generated_terms();
  u.input_terms = input_terms;
  u.join_step_limit = join_step_limit;
  u.stored_fact_limit = stored_fact_limit;
  u.term_generating_round_limit = term_generating_round_limit;
  u.generated_term_limit = generated_term_limit;
  u.limit_sources = limit_sources;
  return u;
}

EvalState datalog_eval_state_new(DatalogStore store, const EvalOptions& options) {
  EvalState state;
  state.input_terms = store.term_count();
  state.join_step_limit = options.max_join_steps.value_or(kDefaultMaxJoinSteps);
  state.stored_fact_limit = options.max_stored_facts.value_or(kDefaultMaxStoredFacts);
  state.term_generating_round_limit =
      options.max_term_generating_rounds.value_or(kDefaultMaxTermGeneratingRounds);
  uint64_t generated_default = kDefaultGeneratedTermFloor;
  if (state.input_terms > kDefaultGeneratedTermFloor / kDefaultGeneratedTermsPerInputTerm) {
    generated_default = state.input_terms > UINT64_MAX / kDefaultGeneratedTermsPerInputTerm
                            ? UINT64_MAX
                            : state.input_terms * kDefaultGeneratedTermsPerInputTerm;
  }
  state.generated_term_limit = options.max_generated_terms.value_or(generated_default);
  if (options.max_join_steps) state.limit_sources |= kJoinStepsFromCaller;
  if (options.max_stored_facts) state.limit_sources |= kStoredFactsFromCaller;
  if (options.max_term_generating_rounds) {
    state.limit_sources |= kTermGeneratingRoundsFromCaller;
  }
  if (options.max_generated_terms) state.limit_sources |= kGeneratedTermsFromCaller;
  state.depths.assign(store.fact_count(), 0);
  state.store = std::move(store);
  return state;
}

[[nodiscard]] std::expected<void, DatalogError> datalog_check_limits(const EvalState& state) {
  if (state.join_steps > state.join_step_limit) {
    return std::unexpected(DatalogError::LimitExceeded{state.usage(), LimitKind::JoinSteps});
  }
  if (state.store.fact_count() > state.stored_fact_limit) {
    return std::unexpected(DatalogError::LimitExceeded{state.usage(), LimitKind::StoredFacts});
  }
  if (state.store.term_arena_bytes() > kTermArenaByteCeiling) {
    return std::unexpected(DatalogError::LimitExceeded{state.usage(), LimitKind::TermArenaBytes});
  }
  const std::vector<uint64_t> rules(state.term_generating_rules.begin(),
                                    state.term_generating_rules.end());
  if (state.term_generating_rounds > state.term_generating_round_limit) {
    return std::unexpected(DatalogError::TermGenerationLimit{rules, state.usage(),
                                                             LimitKind::TermGeneratingRounds});
  }
  if (state.generated_terms() > state.generated_term_limit) {
    return std::unexpected(
        DatalogError::TermGenerationLimit{rules, state.usage(), LimitKind::GeneratedTerms});
  }
  return {};
}

EvalOutcome datalog_eval_finish(EvalState state) {
  state.log.sort(state.store);
  const EvalUsage usage = state.usage();
  return EvalOutcome(std::move(state.store), std::move(state.log), usage);
}

}  // namespace korvan::datalog

#include "datalog/round.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <numeric>
#include <optional>

#include "base/for_each_block.h"
#include "base/internal_failure.h"
#include "base/try.h"
#include "base/worker_pool.h"

namespace korvan::datalog {
namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

constexpr size_t kShardedMergeCandidates = size_t{1} << 12;

bool has_guards_or_groups(const RoundJob& job) {
  return !job.rule->guards.empty() || !job.rule->negated_groups.empty();
}

}  // namespace

uint64_t datalog_round_budget(uint64_t limit, uint64_t used) {
  if (used > limit) return 1;
  const uint64_t budget = limit - used + 1;
  return budget == 0 ? UINT64_MAX : budget;
}

size_t datalog_pool_threads() { return static_cast<size_t>(base::max_concurrency()); }

[[nodiscard]] std::expected<RoundOutput, DatalogError> run_round(std::span<const RoundJob> jobs,
                                                                 const RoundContext& context,
                                                                 uint64_t budget,
                                                                 DatalogEvalHook& evaluator) {
  const DatalogStore& store = context.state->store;
  RoundOutput accumulator;
  const bool parallel = jobs.size() >= 2 && datalog_pool_threads() >= 2 &&
                        std::none_of(jobs.begin(), jobs.end(), has_guards_or_groups);
  if (!parallel) {
    for (const RoundJob& job : jobs) {
      auto output = KORVAN_TRY(datalog_fire_rule(job, context, budget, evaluator));
      merge_job_output(accumulator, std::move(output), store);
    }
    return accumulator;
  }
  // One slot per job; every job runs to completion, and the slots are walked in job order.
  std::vector<std::optional<std::expected<RoundOutput, DatalogError>>> slots(jobs.size());
  tbb::parallel_for(size_t{0}, jobs.size(), [&](size_t i) {
    DefaultGuardEvaluator refusing;
    slots[i] = datalog_fire_rule(jobs[i], context, budget, refusing);
  });
  std::vector<RoundOutput> outputs;
  outputs.reserve(slots.size());
  size_t candidates = 0;
  size_t holding = 0;
  for (auto& slot : slots) {
    outputs.push_back(KORVAN_TRY(std::move(*slot)));
    candidates += outputs.back().candidate_count();
    holding += outputs.back().has_candidates() ? 1 : 0;
  }
  // Folding one output into another is a lookup per candidate: with many candidates in several
  // outputs, fold them by shards on the pool.
  if (holding >= 2 && candidates >= kShardedMergeCandidates && RoundOutput::shardable(outputs)) {
    return RoundOutput::merge_sharded(std::move(outputs), store);
  }
  for (RoundOutput& output : outputs) merge_job_output(accumulator, std::move(output), store);
  return accumulator;
}

[[nodiscard]] std::expected<void, DatalogError> commit_round(EvalState& state,
                                                             RoundOutput accumulator) {
  state.join_steps = saturating_add(state.join_steps, accumulator.join_steps);
  if (auto ok = datalog_check_limits(state); !ok) return ok;
  const size_t n = accumulator.candidate_count();
  if (n == 0) return {};
  DatalogStore& store = state.store;
  if (saturating_add(store.fact_count(), n) > state.stored_fact_limit) {
    EvalUsage usage = state.usage();
    usage.stored_facts = saturating_add(store.fact_count(), n);
    return std::unexpected(DatalogError::LimitExceeded{usage, LimitKind::StoredFacts});
  }
  if (accumulator.generated_term) {
    state.term_generating_rounds = saturating_add(state.term_generating_rounds, 1);
    state.term_generating_rules = accumulator.term_generating_rules;
  }

  // Sort keys: a known term by its rank among the store's names; a text (which the store lacks)
  // by the number of names below it, then by its rank among the round's texts.
  store.refresh_name_order();
  const NameOrder& order = store.name_order();
  const IdSpace& ids = store.ids();
  std::vector<uint64_t> text_keys(accumulator.text_count());
  if (!text_keys.empty()) {
    std::vector<uint32_t> by_bytes(text_keys.size());
    std::iota(by_bytes.begin(), by_bytes.end(), 0u);
    std::sort(by_bytes.begin(), by_bytes.end(),
              [&](uint32_t a, uint32_t b) { return accumulator.text(a) < accumulator.text(b); });
    const auto sorted = order.sorted_ids();
    for (uint32_t rank = 0; rank < by_bytes.size(); ++rank) {
      const std::string_view text = accumulator.text(by_bytes[rank]);
      const auto below =
          static_cast<uint64_t>(std::lower_bound(sorted.begin(), sorted.end(), text,
                                                 [&](uint32_t id, std::string_view t) {
                                                   return ids.name_unchecked(id) < t;
                                                 }) -
                                sorted.begin());
      text_keys[by_bytes[rank]] = below << 32 | rank;
    }
  }
  const auto entries = accumulator.entries();
  struct Winner {
    uint64_t key[4];
    uint32_t entry;
  };
  std::vector<Winner> winners(n);
  base::for_each_block(n, 1 << 14, [&](size_t begin, size_t end, size_t) {
    for (size_t i = begin; i < end; ++i) {
      const RoundOutput::Entry& e = entries[i];
      Winner& w = winners[i];
      w.entry = static_cast<uint32_t>(i);
      // Positions in (subject, predicate, object, graph) order.
      for (size_t k = 0; k < 4; ++k) {
        w.key[k] = (e.text_mask & (1u << k))
                       ? text_keys[e.values[k]]
                       : uint64_t{order.rank(e.values[k])} << 32 | 0xFFFFFFFFu;
      }
    }
  });
  const auto less = [](const Winner& a, const Winner& b) {
    for (size_t k = 0; k < 4; ++k) {
      if (a.key[k] != b.key[k]) return a.key[k] < b.key[k];
    }
    return false;
  };
  if (n > 1 << 14) {
    tbb::parallel_sort(winners.begin(), winners.end(), less);
  } else {
    std::sort(winners.begin(), winners.end(), less);
  }

  store.reserve_facts(n);
  state.depths.reserve(state.depths.size() + n);
  IdSpace& mutable_ids = store.mutable_ids();
  for (const Winner& w : winners) {
    const RoundOutput::Entry& e = entries[w.entry];
    uint32_t id[4];
    // Texts are interned predicate, graph, subject, object, as an insert by surfaces does.
    for (const size_t k : {size_t{1}, size_t{3}, size_t{0}, size_t{2}}) {
      id[k] = (e.text_mask & (1u << k)) ? mutable_ids.intern(accumulator.text(e.values[k]))
                                        : e.values[k];
    }
    const auto inserted = store.insert_fact_ids(id[0], id[1], id[2], id[3]);
    if (!inserted) {
      base::throw_internal_failure(
          "a round winner is absent from the store by construction, so it inserts a new row");
    }
    state.depths.push_back(e.depth);
    state.log.append(inserted->serial, e.rule_index, e.depth, accumulator.premises_of(e));
  }
  store.refresh_name_order();
  return datalog_check_limits(state);
}

}  // namespace korvan::datalog

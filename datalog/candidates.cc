#include "datalog/candidates.h"

#include <oneapi/tbb/parallel_for.h>

#include <algorithm>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "hash/fixed_hash.h"

namespace korvan::datalog {
namespace {

constexpr std::string_view kPremiseCountFits = "premise count exceeds u32::MAX";

// Compares two stored facts by their surfaces (subject, predicate, object, graph), through the
// store's name order when it is fresh.
int fact_compare(const DatalogStore& store, uint32_t a, uint32_t b) {
  if (a == b) return 0;
  const auto [pa, ga] = store.relation_key(store.fact_relation(a));
  const auto [pb, gb] = store.relation_key(store.fact_relation(b));
  const uint32_t ta[4] = {store.fact_subject(a), pa, store.fact_object(a), ga};
  const uint32_t tb[4] = {store.fact_subject(b), pb, store.fact_object(b), gb};
  const NameOrder& order = store.name_order();
  if (order.covered() == store.term_count()) {
    for (size_t i = 0; i < 4; ++i) {
      if (ta[i] == tb[i]) continue;
      return order.rank(ta[i]) < order.rank(tb[i]) ? -1 : 1;
    }
    return 0;
  }
  for (size_t i = 0; i < 4; ++i) {
    if (ta[i] == tb[i]) continue;
    return store.ids().name(ta[i]) < store.ids().name(tb[i]) ? -1 : 1;
  }
  return 0;
}

int premise_list_compare(const DatalogStore& store, std::span<const uint32_t> a,
                         std::span<const uint32_t> b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (const int c = fact_compare(store, a[i], b[i]); c != 0) return c;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

uint64_t text_hash(std::string_view text) {
  hash::FixedHasher h;
  h.write_bytes(text);
  return h.finish();
}

}  // namespace

int derivation_compare(const DatalogStore& store, uint32_t depth_a, uint64_t sum_a, uint64_t rule_a,
                       std::span<const uint32_t> premises_a, uint32_t depth_b, uint64_t sum_b,
                       uint64_t rule_b, std::span<const uint32_t> premises_b) {
  if (depth_a != depth_b) return depth_a < depth_b ? -1 : 1;
  if (sum_a != sum_b) return sum_a < sum_b ? -1 : 1;
  // The premise facts sorted by surface, compared element by element.
  uint32_t small_a[8], small_b[8];
  std::vector<uint32_t> big_a, big_b;
  std::span<uint32_t> sorted_a, sorted_b;
  if (premises_a.size() <= 8 && premises_b.size() <= 8) {
    std::copy(premises_a.begin(), premises_a.end(), small_a);
    std::copy(premises_b.begin(), premises_b.end(), small_b);
    sorted_a = std::span<uint32_t>(small_a, premises_a.size());
    sorted_b = std::span<uint32_t>(small_b, premises_b.size());
  } else {
    big_a.assign(premises_a.begin(), premises_a.end());
    big_b.assign(premises_b.begin(), premises_b.end());
    sorted_a = big_a;
    sorted_b = big_b;
  }
  const auto less = [&store](uint32_t x, uint32_t y) { return fact_compare(store, x, y) < 0; };
  std::stable_sort(sorted_a.begin(), sorted_a.end(), less);
  std::stable_sort(sorted_b.begin(), sorted_b.end(), less);
  if (const int c = premise_list_compare(store, sorted_a, sorted_b); c != 0) return c;
  if (rule_a != rule_b) return rule_a < rule_b ? -1 : 1;
  return premise_list_compare(store, premises_a, premises_b);
}

bool derivation_record_less(const DerivationRecord& a, const DerivationRecord& b) {
  if (const auto c = a.fact <=> b.fact; c != 0) return c < 0;
  if (a.rule_index != b.rule_index) return a.rule_index < b.rule_index;
  if (const auto c = std::lexicographical_compare_three_way(a.premises.begin(), a.premises.end(),
                                                            b.premises.begin(), b.premises.end());
      c != 0) {
    return c < 0;
  }
  return a.depth < b.depth;
}

std::vector<FactStrings> resolve_premises(const DatalogStore& store,
                                          std::span<const uint32_t> serials) {
  std::vector<FactStrings> out;
  out.reserve(serials.size());
  for (const uint32_t serial : serials) {
    if (serial == 0 || serial > store.fact_count()) {
      base::throw_internal_failure("index out of bounds: a premise names a stored fact");
    }
    out.push_back(datalog_store_serial_fact_strings(store, serial));
  }
  return out;
}

std::vector<FactStrings> resolve_premises(const DatalogStore& store,
                                          std::span<const PremiseFact> premises) {
  std::vector<FactStrings> out;
  out.reserve(premises.size());
  for (const PremiseFact& p : premises) {
    out.push_back(datalog_store_fact_strings(store, p.subject, p.predicate, p.object, p.graph));
  }
  return out;
}

std::vector<FactStrings> clone_facts(std::span<const FactStrings> facts) {
  return std::vector<FactStrings>(facts.begin(), facts.end());
}

DerivationRecord derivation_record(const DatalogStore& store, uint32_t serial, uint64_t rule_index,
                                   uint32_t depth, std::span<const uint32_t> premises) {
  return DerivationRecord{datalog_store_serial_fact_strings(store, serial),
                          resolve_premises(store, premises), rule_index, depth};
}

// ---- RoundOutput ----------------------------------------------------------------------------

uint32_t RoundOutput::intern_text(std::string_view text) {
  const uint64_t h = text_hash(text);
  const uint32_t found = text_index_.find(h, [&](uint32_t id) { return texts_[id - 1] == text; });
  if (found != 0) return found - 1;
  texts_.emplace_back(text);
  const uint32_t id = base::to_u32_or_fail(texts_.size(), "round text count exceeds u32::MAX");
  text_index_.insert(h, id, texts_.size(), [this](uint32_t k) { return text_hash(texts_[k - 1]); });
  return id - 1;
}

uint64_t RoundOutput::key_hash(const Entry& key) const {
  uint64_t h = hash::fold_multiply(
      (uint64_t{key.values[0]} << 32 | key.values[1]) ^ hash::kFixedSeed, hash::kFixedMix);
  h = hash::fold_multiply(h ^ (uint64_t{key.values[2]} << 32 | key.values[3]), hash::kFixedMix);
  return hash::fold_multiply(h ^ key.text_mask, hash::kFixedFinMul);
}

void RoundOutput::keep(Entry& held, const Entry& offered, std::span<const uint32_t> premises,
                       const DatalogStore& store) {
  const int c =
      derivation_compare(store, offered.depth, offered.depth_sum, offered.rule_index, premises,
                         held.depth, held.depth_sum, held.rule_index, premises_of(held));
  if (c >= 0) return;  // the held derivation stays, also on a complete tie
  held.rule_index = offered.rule_index;
  held.depth_sum = offered.depth_sum;
  held.depth = offered.depth;
  if (premises.size() == held.premise_count) {
    std::copy(premises.begin(), premises.end(),
              premises_.begin() + static_cast<ptrdiff_t>(held.premise_offset));
  } else {
    held.premise_offset = premises_.size();
    held.premise_count = base::to_u32_or_fail(premises.size(), kPremiseCountFits);
    premises_.insert(premises_.end(), premises.begin(), premises.end());
  }
}

void RoundOutput::offer(const HeadValue (&values)[4], const Derivation& derivation,
                        const DatalogStore& store) {
  Entry key;
  for (size_t i = 0; i < 4; ++i) {
    if (values[i].kind == HeadValue::Kind::Id) {
      key.values[i] = values[i].id;
      continue;
    }
    key.values[i] = intern_text(values[i].text);
    key.text_mask |= static_cast<uint8_t>(1u << i);
    if (values[i].kind == HeadValue::Kind::Computed) {
      key.computed_mask |= static_cast<uint8_t>(1u << i);
    }
  }
  if (sealed_) base::throw_internal_failure("a merged round output takes no further candidates");
  if (key.computed_mask != 0) {
    generated_term = true;
    term_generating_rules.insert(derivation.rule_index);
  }
  key.rule_index = derivation.rule_index;
  key.depth_sum = derivation.depth_sum;
  key.depth = derivation.depth;
  const uint64_t h = key_hash(key);
  const uint32_t found = index_.find(h, [&](uint32_t id) {
    const Entry& e = entries_[id - 1];
    return e.text_mask == key.text_mask && std::equal(e.values, e.values + 4, key.values);
  });
  if (found != 0) {
    keep(entries_[found - 1], key, derivation.premises, store);
    return;
  }
  key.premise_offset = premises_.size();
  key.premise_count = base::to_u32_or_fail(derivation.premises.size(), kPremiseCountFits);
  premises_.insert(premises_.end(), derivation.premises.begin(), derivation.premises.end());
  entries_.push_back(key);
  index_.insert(h, base::to_u32_or_fail(entries_.size(), "round candidate count exceeds u32::MAX"),
                entries_.size(), [this](uint32_t k) { return key_hash(entries_[k - 1]); });
}

void RoundOutput::offer_entry(const RoundOutput& from, const Entry& entry,
                              const DatalogStore& store) {
  HeadValue values[4];
  for (size_t i = 0; i < 4; ++i) {
    if (!(entry.text_mask & (1u << i))) {
      values[i] = HeadValue::of_id(entry.values[i]);
    } else if (entry.computed_mask & (1u << i)) {
      values[i] = HeadValue::computed(from.text(entry.values[i]));
    } else {
      values[i] = HeadValue::surface(from.text(entry.values[i]));
    }
  }
  offer(values, Derivation{from.premises_of(entry), entry.rule_index, entry.depth_sum, entry.depth},
        store);
}

void offer_candidate(RoundOutput& output, const HeadValue (&values)[4],
                     const Derivation& derivation, const DatalogStore& store) {
  output.offer(values, derivation, store);
}

void merge_job_output(RoundOutput& accumulator, RoundOutput job, const DatalogStore& store) {
  accumulator.join_steps = saturating_add(accumulator.join_steps, job.join_steps);
  accumulator.pending.insert(accumulator.pending.end(),
                             std::make_move_iterator(job.pending.begin()),
                             std::make_move_iterator(job.pending.end()));
  if (!accumulator.has_candidates()) {
    // Offering every candidate of a job into an empty accumulator rebuilds the job's own table;
    // only its term-generating record is rebuilt from the candidates it keeps.
    const uint64_t steps = accumulator.join_steps;
    std::vector<PendingDerivation> pending = std::move(accumulator.pending);
    accumulator = std::move(job);
    accumulator.join_steps = steps;
    accumulator.pending = std::move(pending);
    accumulator.generated_term = false;
    accumulator.term_generating_rules.clear();
    for (const RoundOutput::Entry& entry : accumulator.entries()) {
      if (entry.computed_mask != 0) {
        accumulator.generated_term = true;
        accumulator.term_generating_rules.insert(entry.rule_index);
      }
    }
    return;
  }
  for (const RoundOutput::Entry& entry : job.entries()) accumulator.offer_entry(job, entry, store);
}

bool RoundOutput::shardable(std::span<const RoundOutput> jobs) {
  return std::all_of(jobs.begin(), jobs.end(),
                     [](const RoundOutput& job) { return job.texts_.empty(); });
}

RoundOutput RoundOutput::merge_sharded(std::vector<RoundOutput> jobs, const DatalogStore& store) {
  if (!shardable(jobs)) base::throw_internal_failure("sharded job outputs hold no texts");
  // The top byte of a key's hash picks its shard; every shard sees its keys in job order.
  constexpr size_t kShards = 256;
  RoundOutput merged;
  for (RoundOutput& job : jobs) {
    merged.join_steps = saturating_add(merged.join_steps, job.join_steps);
    merged.pending.insert(merged.pending.end(), std::make_move_iterator(job.pending.begin()),
                          std::make_move_iterator(job.pending.end()));
  }
  std::vector<std::vector<std::vector<uint32_t>>> lists(jobs.size());
  tbb::parallel_for(size_t{0}, jobs.size(), [&](size_t j) {
    lists[j].resize(kShards);
    const std::vector<Entry>& entries = jobs[j].entries_;
    for (size_t i = 0; i < entries.size(); ++i) {
      lists[j][jobs[j].key_hash(entries[i]) >> 56].push_back(static_cast<uint32_t>(i));
    }
  });
  std::vector<RoundOutput> shards(kShards);
  tbb::parallel_for(size_t{0}, kShards, [&](size_t s) {
    for (size_t j = 0; j < jobs.size(); ++j) {
      for (const uint32_t i : lists[j][s])
        shards[s].offer_entry(jobs[j], jobs[j].entries_[i], store);
    }
  });
  std::vector<size_t> entry_base(kShards + 1, 0), premise_base(kShards + 1, 0);
  for (size_t s = 0; s < kShards; ++s) {
    entry_base[s + 1] = entry_base[s] + shards[s].entries_.size();
    premise_base[s + 1] = premise_base[s] + shards[s].premises_.size();
  }
  (void)base::to_u32_or_fail(entry_base[kShards], "round candidate count exceeds u32::MAX");
  merged.entries_.resize(entry_base[kShards]);
  merged.premises_.resize(premise_base[kShards]);
  tbb::parallel_for(size_t{0}, kShards, [&](size_t s) {
    const RoundOutput& shard = shards[s];
    std::copy(shard.premises_.begin(), shard.premises_.end(),
              merged.premises_.begin() + static_cast<ptrdiff_t>(premise_base[s]));
    for (size_t i = 0; i < shard.entries_.size(); ++i) {
      Entry entry = shard.entries_[i];
      entry.premise_offset += premise_base[s];
      merged.entries_[entry_base[s] + i] = entry;
    }
  });
  merged.sealed_ = true;
  return merged;
}

}  // namespace korvan::datalog

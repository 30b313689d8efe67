#include "datalog/compile.h"

#include <algorithm>

#include "datalog/clause_digest.h"
#include "datalog/eval_state.h"

namespace korvan::datalog {
namespace {

uint64_t saturating_increment(uint64_t x) { return x == UINT64_MAX ? x : x + 1; }

DatalogDigest finish(const hash::Blake3BatchHasher& hasher) { return hasher.finalize(); }

}  // namespace

DatalogDigest datalog_rules_digest(std::span<const DatalogRule> rules) {
  const bool guarded = std::any_of(rules.begin(), rules.end(), [](const DatalogRule& r) {
    return !r.guards.empty() || !r.negated_groups.empty();
  });
  hash::Blake3BatchHasher h;
  digest_feed_text(h, guarded ? "korvan-datalog-guarded-dl-clause-ir-v1"
                              : "korvan-datalog-dl-clause-ir-v3");
  digest_feed_u64(h, rules.size());
  for (const DatalogRule& rule : rules) {
    digest_feed_u64(h, rule.body.size());
    for (const DatalogAtom& atom : rule.body) datalog_atom_digest_feed(h, atom);
    digest_feed_u64(h, rule.existentials.size());
    for (const std::string& name : rule.existentials) digest_feed_text(h, name);
    digest_feed_u64(h, rule.head.size());
    for (const auto& disjunct : rule.head) {
      digest_feed_u64(h, disjunct.size());
      for (const DatalogAtom& atom : disjunct) datalog_atom_digest_feed(h, atom);
    }
    if (!guarded) continue;
    datalog_guards_digest_feed(h, rule.guards);
    digest_feed_u64(h, rule.negated_groups.size());
    for (const DatalogNegatedGroup& group : rule.negated_groups) {
      digest_feed_u64(h, group.atoms.size());
      for (const DatalogAtom& atom : group.atoms) datalog_atom_digest_feed(h, atom);
      datalog_guards_digest_feed(h, group.guards);
    }
  }
  return finish(h);
}

DatalogDigest datalog_plan_identity(std::string_view label, std::span<const DatalogRule> rules) {
  const DatalogDigest rules_digest = datalog_rules_digest(rules);
  hash::Blake3BatchHasher h;
  digest_feed_text(h, "korvan-datalog-plan-identity-v1");
  digest_feed_text(h, "korvan-datalog-plan-v1");
  digest_feed_text(h, label);
  h.update(std::span<const uint8_t>(rules_digest));
  return finish(h);
}

[[nodiscard]] std::expected<CompiledPlan, DatalogError> datalog_compile_program(
    DatalogPlanCache& cache, std::string_view label, std::vector<DatalogRule> rules) {
  const DatalogDigest identity = datalog_plan_identity(label, rules);
  const uint64_t before = cache.clock_;
  cache.clock_ = saturating_increment(cache.clock_);
  if (const auto it = cache.entries_.find(identity); it != cache.entries_.end()) {
    it->second.last_use = cache.clock_;
    if (const auto* plan = std::get_if<CompiledPlan>(&it->second.outcome)) return *plan;
    return std::unexpected(std::get<DatalogError>(it->second.outcome));
  }
  std::expected<ScheduledProgram, DatalogError> scheduled =
      datalog_schedule_program(std::move(rules));
  std::variant<CompiledPlan, DatalogError> outcome =
      scheduled ? std::variant<CompiledPlan, DatalogError>(
                      std::make_shared<const ScheduledProgram>(*std::move(scheduled)))
                : std::variant<CompiledPlan, DatalogError>(scheduled.error());
  if (!cache.entries_.empty() && cache.entries_.size() >= cache.capacity_) {
    // The least recently used entry; among equals the first in identity order.
    auto victim = cache.entries_.begin();
    for (auto it = cache.entries_.begin(); it != cache.entries_.end(); ++it) {
      if (it->second.last_use < victim->second.last_use) victim = it;
    }
    cache.entries_.erase(victim);
  }
  cache.clock_ = saturating_increment(saturating_increment(before));
  cache.entries_.emplace(identity, DatalogPlanCache::Entry{outcome, cache.clock_});
  if (const auto* plan = std::get_if<CompiledPlan>(&outcome)) return *plan;
  return std::unexpected(std::get<DatalogError>(std::move(outcome)));
}

DatalogDigest datalog_scheduled_contract_digest(std::span<const DatalogRule> rules,
                                                std::span<const ContractStratum> strata,
                                                const EvalOptions& options) {
  hash::Blake3BatchHasher h;
  digest_feed_text(h, "korvan-datalog-scheduled-contract-v1");
  digest_feed_text(h, "korvan-datalog-calculus-v1");
  digest_feed_u64(h, options.max_join_steps.value_or(kDefaultMaxJoinSteps));
  digest_feed_u64(h, options.max_stored_facts.value_or(kDefaultMaxStoredFacts));
  digest_feed_u64(h, kTermArenaByteCeiling);
  const auto tag = [&h](uint8_t byte) { h.update(std::span<const uint8_t>(&byte, 1)); };
  if (options.max_term_generating_rounds) {
    tag(0x00);
    digest_feed_u64(h, *options.max_term_generating_rounds);
  } else {
    tag(0x01);
    digest_feed_u64(h, kDefaultMaxTermGeneratingRounds);
  }
  if (options.max_generated_terms) {
    tag(0x02);
    digest_feed_u64(h, *options.max_generated_terms);
  } else {
    tag(0x03);
    digest_feed_u64(h, kDefaultGeneratedTermFloor);
    digest_feed_u64(h, kDefaultGeneratedTermsPerInputTerm);
  }
  const DatalogDigest rules_digest = datalog_rules_digest(rules);
  h.update(std::span<const uint8_t>(rules_digest));
  digest_feed_u64(h, strata.size());
  for (const ContractStratum& stratum : strata) {
    for (const auto* groups : {&stratum.first, &stratum.second}) {
      digest_feed_u64(h, groups->size());
      for (const auto& group : *groups) {
        digest_feed_u64(h, group.size());
        for (const uint64_t r : group) digest_feed_u64(h, r);
      }
    }
  }
  return finish(h);
}

}  // namespace korvan::datalog

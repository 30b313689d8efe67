// Program compilation through a caller's plan cache, and the content identities of rule
// programs.
//
//   DatalogPlanCache cache(64);
//   auto compiled = datalog_compile_program(cache, contract_hex, std::move(rules));
//   if (compiled) { ... datalog_run_seminaive(**compiled, ...) ... }
//
// The plan identity (the cache key) covers the rules digest and the caller's label, so a hit
// never needs to look at the rules again; a refused program is cached as its error. Digests are
// BLAKE3 over length-prefixed fields under versioned domain strings:
//  - rules digest: "korvan-datalog-dl-clause-ir-v3" (or "korvan-datalog-guarded-dl-clause-ir-v1"
//    when a rule has a guard or a negated group), the rule count, each rule's atoms, existentials
//    and head disjuncts (and, when guarded, its guards and negated groups);
//  - plan identity: "korvan-datalog-plan-identity-v1", "korvan-datalog-plan-v1", the label, the
//    rules digest;
//  - scheduled-contract identity: "korvan-datalog-scheduled-contract-v1",
//    "korvan-datalog-calculus-v1", the limits, the rules digest and the grouped strata.
#ifndef KORVAN_DATALOG_COMPILE_H_
#define KORVAN_DATALOG_COMPILE_H_

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "datalog/clause.h"
#include "datalog/error.h"
#include "datalog/schedule.h"

namespace korvan::datalog {

using DatalogDigest = std::array<uint8_t, 32>;
using CompiledPlan = std::shared_ptr<const ScheduledProgram>;

// The compiled outcomes of one owner (a reasoning run, an entailment check), by plan identity.
class DatalogPlanCache {
 public:
  struct Entry {
    std::variant<CompiledPlan, DatalogError> outcome;
    uint64_t last_use = 0;
  };

  explicit DatalogPlanCache(uint64_t capacity) : capacity_(capacity) {}

  uint64_t capacity() const { return capacity_; }
  uint64_t clock() const { return clock_; }
  const std::map<DatalogDigest, Entry>& entries() const { return entries_; }

 private:
  friend std::expected<CompiledPlan, DatalogError> datalog_compile_program(
      DatalogPlanCache& cache, std::string_view label, std::vector<DatalogRule> rules);

  uint64_t capacity_;
  std::map<DatalogDigest, Entry> entries_;
  uint64_t clock_ = 0;
};

// The cached outcome for (label, rules), scheduling the rules on a miss. At capacity, the entry
// least recently compiled or found (the smallest identity among equals) makes room first.
[[nodiscard]] std::expected<CompiledPlan, DatalogError> datalog_compile_program(
    DatalogPlanCache& cache, std::string_view label, std::vector<DatalogRule> rules);

DatalogDigest datalog_rules_digest(std::span<const DatalogRule> rules);
DatalogDigest datalog_plan_identity(std::string_view label, std::span<const DatalogRule> rules);

// One stratum of a schedule as the rules language assembles it: two lists of rule groups.
struct ContractStratum {
  std::vector<std::vector<uint64_t>> first;
  std::vector<std::vector<uint64_t>> second;
};

DatalogDigest datalog_scheduled_contract_digest(std::span<const DatalogRule> rules,
                                                std::span<const ContractStratum> strata,
                                                const EvalOptions& options);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_COMPILE_H_

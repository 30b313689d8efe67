// The state of one evaluation and its five limits, and the result of a successful one.
//
// An `EvalState` owns the store it fills, the depth of every stored fact, the derivation log, the
// counters the limits watch and the limits themselves. The driver and the hooked evaluation make
// it from the caller's store and options, the round commits change it, and finishing turns it
// into the `EvalOutcome`: the final store, the derivation log in its fixed order, and the usage.
//
//   EvalState state = datalog_eval_state_new(std::move(store), EvalOptions{});
//   KORVAN_TRY(datalog_check_limits(state));
//   ...
//   EvalOutcome outcome = datalog_eval_finish(std::move(state));
//
// Limits (a counter equal to its limit is within it): join steps (default 2^20), stored facts
// (2^22), term arena bytes (fixed 2^24), term-generating rounds (2^14) and generated terms
// (max(65536, 4 x the input terms)).
#ifndef KORVAN_DATALOG_EVAL_STATE_H_
#define KORVAN_DATALOG_EVAL_STATE_H_

#include <cstdint>
#include <expected>
#include <set>
#include <span>
#include <vector>

#include "datalog/candidates.h"
#include "datalog/error.h"
#include "datalog/store.h"

namespace korvan::datalog {

inline constexpr uint64_t kDefaultMaxJoinSteps = uint64_t{1} << 20;
inline constexpr uint64_t kDefaultMaxStoredFacts = uint64_t{1} << 22;
inline constexpr uint64_t kTermArenaByteCeiling = uint64_t{1} << 24;
inline constexpr uint64_t kDefaultMaxTermGeneratingRounds = uint64_t{1} << 14;
inline constexpr uint64_t kDefaultGeneratedTermFloor = 65536;
inline constexpr uint64_t kDefaultGeneratedTermsPerInputTerm = 4;

// The derivation log: one record per derived fact. Records name facts by serial in the store
// they were made against; `materialize` turns them into owned records before that store is
// replaced.
class DerivationLog {
 public:
  size_t size() const { return compact_.size() + owned_.size(); }
  bool empty() const { return size() == 0; }

  // Appends the record of a derivation of the fact with `serial`.
  void append(uint32_t serial, uint64_t rule_index, uint32_t depth,
              std::span<const uint32_t> premises);

  // Turns every record into its owned form, reading the surfaces from `store`.
  void materialize(const DatalogStore& store);

  // Removes the records of the facts whose serials `withdrawn` marks (compact records), or whose
  // surfaces `withdrawn_facts` holds, sorted (owned records).
  void remove_facts(std::span<const uint8_t> withdrawn_serials,
                    std::span<const FactStrings> withdrawn_facts);

  // Sorts the records in the derivation-log order (`derivation_record_less`).
  void sort(const DatalogStore& store);

  // Record `i` in the current order, owned.
  DerivationRecord record(size_t i, const DatalogStore& store) const;
  std::vector<DerivationRecord> records(const DatalogStore& store) const;

 private:
  struct Compact {
    uint32_t fact = 0;
    uint32_t depth = 0;
    uint64_t rule_index = 0;
    uint64_t premise_offset = 0;
    uint32_t premise_count = 0;
  };
  std::vector<Compact> compact_;
  std::vector<uint32_t> premises_;
  std::vector<DerivationRecord> owned_;  // come after the compact records
};

struct EvalState {
  DatalogStore store;
  std::vector<uint32_t> depths;  // by fact serial - 1
  DerivationLog log;
  uint64_t join_steps = 0;
  uint64_t term_generating_rounds = 0;
  uint64_t join_step_limit = 0;
  uint64_t stored_fact_limit = 0;
  uint64_t term_generating_round_limit = 0;
  uint64_t generated_term_limit = 0;
  uint8_t limit_sources = 0;
  uint64_t input_terms = 0;
  std::set<uint64_t> term_generating_rules;

  EvalUsage usage() const;
  uint64_t generated_terms() const;
};

// The result of a successful evaluation: the final store, the derivation log sorted in the
// derivation-log order, and the usage at the end.
class EvalOutcome {
 public:
  EvalOutcome(DatalogStore store, DerivationLog log, EvalUsage usage)
      : store_(std::move(store)), log_(std::move(log)), usage_(usage) {}

  const DatalogStore& store() const { return store_; }
  DatalogStore take_store() && { return std::move(store_); }
  const EvalUsage& usage() const { return usage_; }

  size_t derivation_count() const { return log_.size(); }
  DerivationRecord derivation(size_t i) const { return log_.record(i, store_); }
  std::vector<DerivationRecord> derivation_log() const { return log_.records(store_); }

 private:
  DatalogStore store_;
  DerivationLog log_;
  EvalUsage usage_;
};

EvalState datalog_eval_state_new(DatalogStore store, const EvalOptions& options);

// The limits in order (join steps, stored facts, term arena bytes, term-generating rounds,
// generated terms); the first exceeded is the error. Changes nothing.
[[nodiscard]] std::expected<void, DatalogError> datalog_check_limits(const EvalState& state);

EvalOutcome datalog_eval_finish(EvalState state);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_EVAL_STATE_H_

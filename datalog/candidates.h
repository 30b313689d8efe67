// Round candidates and derivations: what one rule firing derives, how the outputs of a round's
// firings merge so that every new fact keeps exactly one winning derivation, and the records a
// committed winner leaves in the derivation log.
//
// A candidate fact holds four head values: a store term id, or a text the store lacks (a head
// constant's surface, or a value a guard computed). Texts compare by their bytes alone, so a
// surface and a computed value with equal bytes are the same value. Among the derivations of one
// fact the least wins, by depth, then depth sum, then the premise facts sorted by surface, then
// rule index, then the premise facts in their recorded order; ties are identical derivations.
//
// Derivations keep their premises as fact serials (in body order), which name the stored facts
// they matched; their surfaces are read from the store only where an order or a record needs
// them. The derivation log keeps the same compact form and gives out `DerivationRecord`s, the
// owned form with four surfaces per fact, on request.
#ifndef KORVAN_DATALOG_CANDIDATES_H_
#define KORVAN_DATALOG_CANDIDATES_H_

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datalog/internal/id_index.h"
#include "datalog/store.h"

namespace korvan::datalog {

// One stored fact that a positive body atom matched.
struct PremiseFact {
  uint64_t body_index = 0;
  uint32_t subject = 0;
  uint32_t predicate = 0;
  uint32_t object = 0;
  uint32_t graph = 0;
  uint32_t serial = 0;

  friend bool operator==(const PremiseFact&, const PremiseFact&) = default;
};

// The value of one head position: a term id, a head constant's surface, or a computed value.
// Texts are borrowed for the duration of the call they are passed to.
struct HeadValue {
  enum class Kind : uint8_t { Id, Surface, Computed };
  Kind kind = Kind::Id;
  uint32_t id = 0;
  std::string_view text;

  static HeadValue of_id(uint32_t id) { return {Kind::Id, id, {}}; }
  static HeadValue surface(std::string_view text) { return {Kind::Surface, 0, text}; }
  static HeadValue computed(std::string_view text) { return {Kind::Computed, 0, text}; }
};

// A derivation: the premises' serials in body order, the rule index, the sum of the premises'
// depths (saturating) and 1 plus the greatest premise depth (saturating at 2^32 - 1).
struct Derivation {
  std::span<const uint32_t> premises;
  uint64_t rule_index = 0;
  uint64_t depth_sum = 0;
  uint32_t depth = 1;
};

// A derivation log entry in its owned form.
struct DerivationRecord {
  FactStrings fact;
  std::vector<FactStrings> premises;
  uint64_t rule_index = 0;
  uint32_t depth = 0;

  friend bool operator==(const DerivationRecord&, const DerivationRecord&) = default;
};

// The derivation-log order: fact surfaces, rule index, premise facts element by element (the
// shorter list first at a common prefix), depth.
bool derivation_record_less(const DerivationRecord& a, const DerivationRecord& b);

// A derivation found for a stored fact that the current layer's start hook supplied.
struct PendingDerivation {
  uint32_t serial = 0;
  uint64_t rule_index = 0;
  uint32_t depth = 0;
  std::vector<uint32_t> premises;  // serials, in body order
};

// The surfaces of the facts with `serials`, in order.
std::vector<FactStrings> resolve_premises(const DatalogStore& store,
                                          std::span<const uint32_t> serials);

// The surfaces of each premise fact, in order.
std::vector<FactStrings> resolve_premises(const DatalogStore& store,
                                          std::span<const PremiseFact> premises);

std::vector<FactStrings> clone_facts(std::span<const FactStrings> facts);

// The record of a derivation of the fact with `serial`.
DerivationRecord derivation_record(const DatalogStore& store, uint32_t serial, uint64_t rule_index,
                                   uint32_t depth, std::span<const uint32_t> premises);

// What one firing yields, and what a round accumulates.
class RoundOutput {
 public:
  // One candidate: its key (texts as indices into the output's texts), which text positions
  // held a computed value when the key was first offered, and its winning derivation.
  struct Entry {
    uint32_t values[4] = {};
    uint8_t text_mask = 0;      // bit i: values[i] indexes texts()
    uint8_t computed_mask = 0;  // bit i: that text came from a guard
    uint64_t rule_index = 0;
    uint64_t depth_sum = 0;
    uint32_t depth = 0;
    uint32_t premise_count = 0;
    uint64_t premise_offset = 0;
  };

  std::vector<PendingDerivation> pending;
  uint64_t join_steps = 0;
  std::set<uint64_t> term_generating_rules;
  bool generated_term = false;

  size_t candidate_count() const { return entries_.size(); }
  bool has_candidates() const { return !entries_.empty(); }
  std::span<const Entry> entries() const { return entries_; }
  std::span<const uint32_t> premises_of(const Entry& entry) const {
    return std::span<const uint32_t>(premises_).subspan(entry.premise_offset, entry.premise_count);
  }
  std::string_view text(uint32_t index) const { return texts_[index]; }
  size_t text_count() const { return texts_.size(); }

  // Adds one candidate, keeping the least derivation of its fact. `order` must be the store's
  // name order, fresh.
  void offer(const HeadValue (&values)[4], const Derivation& derivation, const DatalogStore& store);

  // Offers an entry of another output (whose texts and premises it names).
  void offer_entry(const RoundOutput& from, const Entry& entry, const DatalogStore& store);

  // Whether `merge_sharded` can fold these job outputs: none holds a text (texts are numbered
  // per output, so only term ids compare across outputs without a lookup).
  static bool shardable(std::span<const RoundOutput> jobs);

  // What `merge_job_output` gives folding `jobs` in order into an empty accumulator, the same
  // candidates with the same winning derivations, the pending derivations in job order and the
  // join steps summed; the candidates come in another order. The candidates are split by key
  // into shards, each shard folding its candidates in job order, side by side on the pool. The
  // merged output takes no further candidates. Needs `shardable(jobs)`.
  static RoundOutput merge_sharded(std::vector<RoundOutput> jobs, const DatalogStore& store);

 private:
  uint32_t intern_text(std::string_view text);
  uint64_t key_hash(const Entry& key) const;
  void keep(Entry& held, const Entry& offered, std::span<const uint32_t> premises,
            const DatalogStore& store);

  std::vector<Entry> entries_;
  internal::IdIndex index_;
  std::vector<uint32_t> premises_;
  std::vector<std::string> texts_;
  internal::IdIndex text_index_;
  bool sealed_ = false;  // made by merge_sharded: its index is not kept
};

// The same as `RoundOutput::offer`, under the engine's name.
void offer_candidate(RoundOutput& output, const HeadValue (&values)[4],
                     const Derivation& derivation, const DatalogStore& store);

// Folds a job's output into the accumulator: join steps added (saturating), pending derivations
// appended, candidates offered; the job's own term-generating record is rebuilt from its
// candidates.
void merge_job_output(RoundOutput& accumulator, RoundOutput job, const DatalogStore& store);

// Compares two derivations under the derivation order: negative, zero or positive.
int derivation_compare(const DatalogStore& store, uint32_t depth_a, uint64_t sum_a, uint64_t rule_a,
                       std::span<const uint32_t> premises_a, uint32_t depth_b, uint64_t sum_b,
                       uint64_t rule_b, std::span<const uint32_t> premises_b);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_CANDIDATES_H_

// The scratch term table of a query run: the terms an evaluation makes that the data it reads
// does not hold (computed literals, minted blank nodes, constants of the query text, values of
// UNFOLD), each stored once and named by its position, counted from 0.
//
// Every evaluator family uses this one table: the engine over a frozen dataset and the
// evaluation over the layered view of a mutable dataset. Each family looks a term up in its own
// data first and only stores what the data lacks, so a term has one name within a run.
//
//   ScratchTable scratch;
//   const uint64_t h = rdf_term_hash_value(term);
//   uint32_t pos = scratch.find(term, h).value_or(scratch.append(std::move(term), h));
//
// The table counts the bytes its terms retain (`term_heap_bytes`); the governor's scratch-bytes
// dimension reads that count. It holds at most 2^32 terms; one more is the internal error
// "scratch table cannot exceed u32::MAX entries".
#ifndef KORVAN_RDF_CORE_QUERY_SCRATCH_TABLE_H_
#define KORVAN_RDF_CORE_QUERY_SCRATCH_TABLE_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "hash/flat_hash_map.h"
#include "rdf-core/terms/rdf_term.h"

namespace korvan::rdf_core {

// The scope of blank nodes a query itself makes or writes; such a node never names a stored
// term and is never looked up in the data.
inline constexpr BlankScope kQueryBlankScope = 0xFFFFFFFFu;

inline constexpr std::string_view kScratchTableFull =
    "scratch table cannot exceed u32::MAX entries";

class ScratchTable {
 public:
  size_t size() const { return terms_.size(); }
  // The term at `position`; out of range: internal error.
  const RdfTerm& get(uint32_t position) const;
  // The bytes the stored terms retain, saturating.
  uint64_t retained_bytes() const { return bytes_; }
  // The position of an equal stored term, or none.
  std::optional<uint32_t> find(const RdfTerm& term, uint64_t hash) const;
  // Stores a term not yet held and answers its position; a full table is an internal error and
  // leaves the table as it was.
  uint32_t append(RdfTerm term, uint64_t hash);
  // Empties the table between runs.
  void clear();

  // Sets the largest count of terms the table accepts (2^32 by default); for tests of the
  // refusal.
  void set_capacity_for_testing(uint64_t capacity) { capacity_ = capacity; }

 private:
  static constexpr uint32_t kEndOfChain = 0xFFFFFFFFu;
  std::vector<RdfTerm> terms_;
  std::vector<uint32_t> next_same_hash_;                // chain of positions with equal hashes
  hash::FlatHashMap<uint64_t, uint32_t> last_of_hash_;  // hash -> newest position
  uint64_t bytes_ = 0;
  uint64_t capacity_ = uint64_t{1} << 32;
};

// The bytes a term retains: for the term and every term nested in it, its texts (IRI; blank
// label; a literal's lexical form, datatype IRI and language tag) plus 32, saturating. An IRI of
// 8 characters counts 40; a triple of three such IRIs 152.
uint64_t term_heap_bytes(const RdfTerm& term);

// Whether every language tag in the term (nested triple terms included) is well formed.
bool term_check_well_formed(const RdfTerm& term);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_QUERY_SCRATCH_TABLE_H_

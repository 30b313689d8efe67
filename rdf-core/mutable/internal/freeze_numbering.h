// Numbering the terms of a mutable dataset in the order a copy first meets them.
//
// Copying a store's rows into a new term table gives every term the next free id when the copy
// first meets it: a literal's datatype before the literal, a triple term's subject, predicate
// and object (each with its own parts) before the triple term itself. `StateMeetingOrder`
// computes those ids straight from the state's ids (the one id space of base and delta terms)
// into a plain array, without copying any term, so a freeze can settle its final numbering first
// and then copy every term exactly once. `meet_rows` meets many rows at once on the worker pool:
// each term's first meeting is the least place at which some row meets it, found in parallel,
// and the terms are numbered in the order of those places.
//
//   StateMeetingOrder order(state);
//   for (const QuadRow& q : rows) { order.meet(q.s); order.meet(q.p); order.meet(q.o); }
//   order.meet_rows(more_rows);   // the same as meeting them one by one
//   order.number(q.s);    // the id the copy gives q.s, 0 when it never met it
//   order.origins()[n];   // the state id of new id n
#ifndef KORVAN_RDF_CORE_MUTABLE_INTERNAL_FREEZE_NUMBERING_H_
#define KORVAN_RDF_CORE_MUTABLE_INTERNAL_FREEZE_NUMBERING_H_

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/for_each_block.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/dataset/quad_index.h"
#include "rdf-core/dataset/quad_row.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core::internal {

class StateMeetingOrder {
 public:
  explicit StateMeetingOrder(const MutableDatasetState& state);

  // Meets the term `id` of the state, with its parts first, and answers its number.
  uint32_t meet(uint32_t id) {
    if (id < number_.size() && number_[id] != 0) return number_[id];
    return meet_new(id);
  }
  // Meets the terms of `rows` as `meet` would, row by row in order: subject, predicate, object,
  // then the graph unless it is 0; a row whose subject is 0 is skipped. Many rows of an order
  // that has met nothing yet are met on the worker pool in blocks of `block_rows` rows (smaller
  // blocks only in tests), with the very numbers the one-by-one meeting gives; rows that reach a
  // triple term, whose parts a walk must meet in turn, are met one by one.
  static constexpr size_t kBlockRows = size_t{1} << 14;
  void meet_rows(std::span<const QuadRow> rows, size_t block_rows = kBlockRows);

  // Starts loading what `meet(id)` will read, for loops that know their ids ahead.
  void prefetch(uint32_t id) const {
    if (id < number_.size()) __builtin_prefetch(number_.data() + id);
  }
  // Starts loading the row of `id` (an id of the state).
  void prefetch_row(uint32_t id) const {
    if (id == 0 || id >= number_.size()) return;
    __builtin_prefetch(id <= base_terms_ ? &base_rows_[id - 1]
                                         : &delta_rows_[id - base_terms_ - 1]);
  }
  // Starts loading the text of `id`, whose row should be loaded by then.
  void prefetch_text(uint32_t id) const {
    if (id == 0 || id >= number_.size()) return;
    const bool base = id <= base_terms_;
    const InternedTerm& r = base ? base_rows_[id - 1] : delta_rows_[id - base_terms_ - 1];
    if (r.is_triple()) return;
    const uint32_t offset = r.is_literal() ? r.literal().lexical_form.offset : r.iri().offset;
    const std::string_view arena = base ? base_arena_ : delta_arena_;
    if (offset < arena.size()) __builtin_prefetch(arena.data() + offset);
  }
  // The number of a met term, 0 for a term not met yet.
  uint32_t number(uint32_t id) const { return id < number_.size() ? number_[id] : 0; }
  // How many terms have been met.
  uint32_t count() const { return static_cast<uint32_t>(origins_.size() - 1); }
  // The arena bytes the met terms take (`arena_bytes` of each), and how many of them are delta
  // terms (ids above the base's).
  uint64_t arena_total() const { return arena_total_; }
  uint32_t delta_count() const { return delta_count_; }
  // The state id of every number, indexed by the number (entry 0 unused).
  std::span<const uint32_t> origins() const { return origins_; }
  // The number array indexed by state id, handed over (the order is spent afterwards).
  LargeArray<uint32_t> take_numbers() && { return std::move(number_); }
  LargeArray<uint32_t> take_origins() && { return std::move(origins_); }

  // The row of a state id; an id the state does not hold is an internal error.
  const InternedTerm& row(uint32_t id) const;
  // The arena bytes a copy of the term of this row takes (its text, and a literal's language).
  static uint64_t arena_bytes(const InternedTerm& row);

 private:
  uint32_t meet_new(uint32_t id);
  void meet_rows_one_by_one(std::span<const QuadRow> rows);
  // The parallel meeting of `meet_rows`; false, with nothing met, when a met term is a triple
  // term.
  bool meet_rows_in_parallel(std::span<const QuadRow> rows, size_t block_rows);

  std::span<const InternedTerm> base_rows_;
  std::span<const InternedTerm> delta_rows_;
  std::string_view base_arena_;
  std::string_view delta_arena_;
  uint32_t base_terms_ = 0;
  // Big arrays: their own mappings, handed back to the system as soon as the order is spent.
  LargeArray<uint32_t> number_;
  LargeArray<uint32_t> origins_;
  uint64_t arena_total_ = 0;
  uint32_t delta_count_ = 0;
  // Pending terms of the walk: a term id, and whether its parts have already been met.
  std::vector<std::pair<uint32_t, bool>> work_;
};

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_MUTABLE_INTERNAL_FREEZE_NUMBERING_H_

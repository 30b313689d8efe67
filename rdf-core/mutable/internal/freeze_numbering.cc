#include "rdf-core/mutable/internal/freeze_numbering.h"

#include <atomic>
#include <bit>
#include <string>

#include "base/for_each_block.h"
#include "base/internal_failure.h"

namespace korvan::rdf_core::internal {
namespace {

// Rows ahead of the one being met whose terms are fetched.
constexpr size_t kAhead = 32;

// The term of slot k of a row: 0 subject, 1 predicate, 2 object, 3 graph.
uint32_t slot_term(const QuadRow& q, unsigned k) {
  switch (k) {
    case 0:
      return q.s;
    case 1:
      return q.p;
    case 2:
      return q.o;
    default:
      return q.g;
  }
}

[[noreturn]] void datatype_not_iri() {
  base::throw_internal_failure(
      "internal error: entered unreachable code: a literal datatype must resolve to an IRI");
}

[[noreturn]] void too_many_terms() {
  base::throw_internal_failure("trusted resident import fits the resident builder: Capacity");
}

}  // namespace

StateMeetingOrder::StateMeetingOrder(const MutableDatasetState& state)
    : base_rows_(state.base()->terms().rows()),
      delta_rows_(state.delta_terms().rows()),
      base_arena_(state.base()->terms().arena()),
      delta_arena_(state.delta_terms().arena()),
      base_terms_(state.base_term_count()),
      origins_(1, 0) {
  large_array_resize_on_pool(number_,
                             size_t{state.base_term_count()} + state.delta_terms().size() + 1);
  if (base_rows_.size() != base_terms_) {
    base::throw_internal_failure("a state's base ids are the rows of its base's term table");
  }
}

const InternedTerm& StateMeetingOrder::row(uint32_t id) const {
  if (id == 0 || id >= number_.size()) {
    base::throw_internal_failure("index out of bounds: the state has no term " +
                                 std::to_string(id));
  }
  return id <= base_terms_ ? base_rows_[id - 1] : delta_rows_[id - base_terms_ - 1];
}

uint64_t StateMeetingOrder::arena_bytes(const InternedTerm& row) {
  if (row.is_iri()) return row.iri().len;
  if (row.is_blank()) return row.blank_label().len;
  if (row.is_literal()) {
    const InternedLiteral literal = row.literal();
    return uint64_t{literal.lexical_form.len} + (literal.language ? literal.language->len : 0);
  }
  return 0;
}

uint32_t StateMeetingOrder::meet_new(uint32_t root) {
  const InternedTerm& leaf = row(root);
  if (leaf.is_iri() || leaf.is_blank()) {  // most terms: no parts, no walk
    if (origins_.size() >= 0xffffffffu) too_many_terms();
    number_[root] = static_cast<uint32_t>(origins_.size());
    origins_.push_back(root);
    arena_total_ += leaf.iri().len;
    delta_count_ += root > base_terms_ ? 1 : 0;
    return number_[root];
  }
  // A post-order walk on an explicit stack: a term is numbered once every part it names is.
  work_.clear();
  work_.emplace_back(root, false);
  while (!work_.empty()) {
    const auto [id, parts_met] = work_.back();
    work_.pop_back();
    const InternedTerm& r = row(id);
    if (number_[id] != 0) continue;
    if (!parts_met) {
      if (r.is_literal()) {
        if (!row(r.literal_datatype()).is_iri()) datatype_not_iri();
        work_.emplace_back(id, true);
        work_.emplace_back(r.literal_datatype(), false);
        continue;
      }
      if (r.is_triple()) {
        work_.emplace_back(id, true);
        work_.emplace_back(r.o(), false);
        work_.emplace_back(r.p(), false);
        work_.emplace_back(r.s(), false);
        continue;
      }
    }
    if (origins_.size() >= 0xffffffffu) too_many_terms();
    number_[id] = static_cast<uint32_t>(origins_.size());
    origins_.push_back(id);
    arena_total_ += arena_bytes(r);
    delta_count_ += id > base_terms_ ? 1 : 0;
  }
  return number_[root];
}

void StateMeetingOrder::meet_rows(std::span<const QuadRow> rows, size_t block_rows) {
  block_rows = std::max<size_t>(block_rows, 1);
  if (count() == 0 && rows.size() >= 2 * block_rows && meet_rows_in_parallel(rows, block_rows)) {
    return;
  }
  meet_rows_one_by_one(rows);
}

void StateMeetingOrder::meet_rows_one_by_one(std::span<const QuadRow> rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i + kAhead < rows.size()) {
      prefetch(rows[i + kAhead].o);
      prefetch_row(rows[i + kAhead].o);
    }
    const QuadRow& q = rows[i];
    if (q.s == 0) continue;
    meet(q.s);
    meet(q.p);
    meet(q.o);
    if (q.g != 0) meet(q.g);
  }
}

bool StateMeetingOrder::meet_rows_in_parallel(std::span<const QuadRow> rows, size_t block_rows) {
  // Places: slot k (0 subject to 3 graph) of row i is place 8i + 2k + 1, and a literal's datatype
  // met through that slot is met at 8i + 2k, just before it. One walk over the rows in order
  // meets every term first at its least place, so numbering the terms in the order of their
  // least places gives the walk's numbers.
  const size_t n = rows.size();
  if (n > (kU32Max - 8) / 8) return false;
  const size_t ids = number_.size();
  uint32_t* const least = number_.data();  // one plus a term's least place; 0: not met
  auto lower = [&](uint32_t id, uint32_t place) {
    std::atomic_ref<uint32_t> slot(least[id]);
    uint32_t seen = slot.load(std::memory_order_relaxed);
    while (seen == 0 || seen > place) {
      if (slot.compare_exchange_weak(seen, place, std::memory_order_relaxed)) return;
    }
  };

  // 1. The least place at which some row meets each term.
  base::for_each_block(n, block_rows, [&](size_t begin, size_t end, size_t) {
    for (size_t i = begin; i < end; ++i) {
      if (i + kAhead < end) {
        prefetch(rows[i + kAhead].s);
        prefetch(rows[i + kAhead].o);
      }
      const QuadRow& q = rows[i];
      if (q.s == 0) continue;
      const uint32_t at = static_cast<uint32_t>(8 * i);
      for (unsigned k = 0; k < 4; ++k) {
        const uint32_t id = slot_term(q, k);
        if (k == 3 && id == 0) break;
        if (id == 0 || id >= ids) row(id);  // an id the state does not hold: an internal error
        lower(id, at + 2 * k + 2);
      }
    }
  });

  // 2. A literal's datatype is met just before the literal's first meeting, unless earlier. A
  // triple term's parts would need a walk: such rows are met one by one.
  const size_t id_block = std::max<size_t>(block_rows, 1024);
  std::atomic<bool> nested{false};
  base::for_each_block(ids, id_block, [&](size_t begin, size_t end, size_t) {
    for (size_t id = std::max<size_t>(begin, 1); id < end; ++id) {
      // Datatypes are lowered meanwhile: every entry is read as the atomic it is here.
      const uint32_t place = std::atomic_ref<uint32_t>(least[id]).load(std::memory_order_relaxed);
      if (place == 0) continue;
      const InternedTerm& r = row(static_cast<uint32_t>(id));
      if (r.is_triple()) {
        nested.store(true, std::memory_order_relaxed);
      } else if (r.is_literal()) {
        if (!row(r.literal_datatype()).is_iri()) datatype_not_iri();
        lower(r.literal_datatype(), place - 1);
      }
    }
  });
  if (nested.load()) {
    base::for_each_block(ids, size_t{1} << 20, [&](size_t begin, size_t end, size_t) {
      std::fill(least + begin, least + end, 0u);
    });
    return false;
  }

  // 3. The least places as bits of one bitmap over all places, with the arena bytes and the
  // delta terms of the met terms.
  const size_t words = (8 * n + 63) / 64;  // 8n places, 64 to a word
  std::vector<uint64_t> placed(words, 0);
  const size_t id_blocks = (ids + id_block - 1) / id_block;
  std::vector<uint64_t> block_arena(id_blocks, 0);
  std::vector<uint32_t> block_delta(id_blocks, 0);
  base::for_each_block(ids, id_block, [&](size_t begin, size_t end, size_t block) {
    uint64_t arena = 0;
    uint32_t delta = 0;
    for (size_t id = std::max<size_t>(begin, 1); id < end; ++id) {
      if (least[id] == 0) continue;
      const uint32_t place = least[id] - 1;
      std::atomic_ref<uint64_t>(placed[place >> 6])
          .fetch_or(uint64_t{1} << (place & 63), std::memory_order_relaxed);
      arena += arena_bytes(row(static_cast<uint32_t>(id)));
      delta += id > base_terms_ ? 1 : 0;
    }
    block_arena[block] = arena;
    block_delta[block] = delta;
  });
  for (size_t block = 0; block < id_blocks; ++block) {
    arena_total_ += block_arena[block];
    delta_count_ += block_delta[block];
  }

  // 4. The rank of every place among the least places: met places before each word.
  const size_t word_block = size_t{1} << 16;
  const size_t word_blocks = (words + word_block - 1) / word_block;
  std::vector<uint64_t> before_block(word_blocks + 1, 0);
  base::for_each_block(words, word_block, [&](size_t begin, size_t end, size_t block) {
    uint64_t here = 0;
    for (size_t w = begin; w < end; ++w) here += static_cast<uint64_t>(std::popcount(placed[w]));
    before_block[block + 1] = here;
  });
  for (size_t block = 0; block < word_blocks; ++block) {
    before_block[block + 1] += before_block[block];
  }
  const uint64_t total = before_block[word_blocks];
  if (total >= 0xffffffffu - 1) too_many_terms();
  // 5. The least places in order are the first meetings in order: each is numbered by its rank,
  // and the term met there (the slot's term, or the datatype of the slot's literal) takes it.
  origins_.resize(total + 1);
  base::for_each_block(words, word_block, [&](size_t begin, size_t end, size_t block) {
    uint32_t number = static_cast<uint32_t>(before_block[block]);
    for (size_t w = begin; w < end; ++w) {
      for (uint64_t bits = placed[w]; bits != 0; bits &= bits - 1) {
        const size_t place = w * 64 + static_cast<size_t>(std::countr_zero(bits));
        uint32_t id = slot_term(rows[place >> 3], static_cast<unsigned>(place & 7) >> 1);
        if ((place & 1) == 0) id = row(id).literal_datatype();
        least[id] = ++number;
        origins_[number] = id;
      }
    }
  });
  return true;
}

}  // namespace korvan::rdf_core::internal

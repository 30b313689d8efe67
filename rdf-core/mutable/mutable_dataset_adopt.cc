// Taking a reader's batch over as the whole delta of an empty state.
//
// A fresh store's first load is the common case of a bulk insert: the reader already holds every
// term once in a table, and inserting would copy each of them into the delta, look it up and
// check it again. When the batch is in exactly the form the insert would leave, the table and
// the rows are taken as they are. Everything the insert would decide is confirmed first —
// numbering, scopes, positions, the checks of each new term and the rows' distinctness, each on
// the worker pool (the state then keeps no row index until an edit needs it); anything
// unconfirmed sends the batch through `insert_batch`, which then gives the outcome and the error.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "iri/base_scope.h"
#include "iri/literal_shape.h"
#include "rdf-core/mutable/mutable_dataset.h"

namespace korvan::rdf_core {
namespace {

// Terms checked per task: small batches stay on the calling thread.
constexpr size_t kCheckGrain = 8192;

bool is_resource(const InternedTerm& row) { return row.is_iri() || row.is_blank(); }

// Whether inserting `rows` into a state that holds exactly the terms 1 .. next - 1 of `table`
// adds the further terms exactly in the table's order: the insert adds, in order of first use by
// the rows (subject, predicate, object, graph), each term not added yet, a literal's datatype
// just before the literal when it is new. Also whether every row names terms of the table in
// positions they can take. Answers the next id to add after the rows, or 0 when they fail.
size_t insert_order_from(std::span<const InternedTerm> table, std::span<const QuadRow> rows,
                         size_t next) {
  const size_t n = table.size();
  for (const QuadRow& r : rows) {
    if (r.s == 0 || r.s > n || r.p == 0 || r.p > n || r.o == 0 || r.o > n || r.g > n) return 0;
    if (!is_resource(table[r.s - 1]) || !table[r.p - 1].is_iri()) return 0;
    if (r.g != 0 && !is_resource(table[r.g - 1])) return 0;
    for (const uint32_t x : {r.s, r.p, r.o, r.g}) {
      if (x < next) continue;  // already added (or the default graph)
      const InternedTerm& t = table[x - 1];
      if (t.is_triple()) return 0;
      if (t.is_literal()) {
        const uint32_t datatype = t.literal_datatype();
        if (datatype >= next) {
          if (datatype != next) return 0;
          ++next;
        }
      }
      if (x != next) return 0;
      ++next;
    }
  }
  return next;
}

// Rows whose order is confirmed per task: small batches stay on the calling thread.
constexpr size_t kOrderBlock = size_t{1} << 14;

// Whether inserting `rows` into an empty state adds the terms of `table` exactly in its own
// order (see `insert_order_from`), confirmed by blocks of rows in parallel. A walk that holds
// has added exactly the ids up to the largest one its rows name (the last term it adds is a
// row's), so each block is walked from the largest id of the rows before it and must end at the
// largest of its own: the blocks hold exactly when the one walk over all rows holds.
bool in_insert_order(std::span<const InternedTerm> table, std::span<const QuadRow> rows) {
  const size_t blocks = (rows.size() + kOrderBlock - 1) / kOrderBlock;
  if (blocks <= 1) return insert_order_from(table, rows, 1) == table.size() + 1;
  auto block_rows = [&](size_t b) {
    return rows.subspan(b * kOrderBlock, std::min(kOrderBlock, rows.size() - b * kOrderBlock));
  };
  std::vector<uint32_t> largest(blocks + 1, 0);  // largest[b + 1]: the largest id of block b
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    uint32_t most = 0;
    for (const QuadRow& r : block_rows(b)) most = std::max({most, r.s, r.p, r.o, r.g});
    largest[b + 1] = most;
  });
  for (size_t b = 0; b < blocks; ++b) largest[b + 1] = std::max(largest[b + 1], largest[b]);
  std::atomic<bool> ok{largest[blocks] == table.size()};
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    if (!ok.load(std::memory_order_relaxed)) return;
    if (insert_order_from(table, block_rows(b), size_t{largest[b]} + 1) !=
        size_t{largest[b + 1]} + 1) {
      ok.store(false, std::memory_order_relaxed);
    }
  });
  return ok.load();
}

// Whether the rows are distinct, confirmed on the worker pool: every row's position is placed
// in an open-addressing set at most half full (linear probing, a slot claimed by
// compare-and-swap), and a row that meets an equal row on its probe is a repeat. A slot holds
// the high half of the row's hash beside one plus its position (0: empty), so a probe reads
// another row only when their hashes agree. Which slot a position takes depends on the
// threads; whether some row meets an equal one does not. The set lives only for the check.
bool rows_distinct_by_set(std::span<const QuadRow> rows) {
  const size_t n = rows.size();
  if (n < 2) return true;
  size_t capacity = 16;
  while (capacity < 2 * n) capacity *= 2;
  const size_t mask = capacity - 1;
  const size_t bytes = capacity * sizeof(uint64_t);
  auto* slots = static_cast<uint64_t*>(base::page_allocate(bytes, alignof(uint64_t)));
  struct Release {
    void* memory;
    size_t bytes;
    ~Release() { base::page_deallocate(memory, bytes, alignof(uint64_t)); }
  } release{slots, bytes};
  constexpr size_t kZeroBlock = size_t{1} << 17;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, capacity, kZeroBlock),
                    [&](const tbb::blocked_range<size_t>& range) {
                      std::memset(slots + range.begin(), 0, range.size() * sizeof(uint64_t));
                    });
  std::atomic<bool> repeat{false};
  tbb::parallel_for(
      tbb::blocked_range<size_t>(0, n, kOrderBlock), [&](const tbb::blocked_range<size_t>& range) {
        constexpr size_t kAhead = 16;
        uint64_t hashes[kAhead];
        const size_t begin = range.begin(), end = range.end();
        for (size_t i = begin; i < std::min(end, begin + kAhead); ++i) {
          hashes[i % kAhead] = internal::quad_row_hash(rows[i]);
          __builtin_prefetch(slots + (hashes[i % kAhead] & mask), 1);
        }
        for (size_t i = begin; i < end; ++i) {
          const uint64_t h = hashes[i % kAhead];
          if (i + kAhead < end) {
            hashes[i % kAhead] = internal::quad_row_hash(rows[i + kAhead]);
            __builtin_prefetch(slots + (hashes[i % kAhead] & mask), 1);
          }
          const uint64_t high = h & 0xffffffff00000000u;
          const uint64_t mine = high | (i + 1);
          for (size_t s = h & mask;; s = (s + 1) & mask) {
            std::atomic_ref<uint64_t> slot(slots[s]);
            uint64_t held = slot.load(std::memory_order_relaxed);
            if (held == 0 && slot.compare_exchange_strong(held, mine, std::memory_order_relaxed)) {
              break;
            }
            if ((held & 0xffffffff00000000u) == high && rows[(held & 0xffffffffu) - 1] == rows[i]) {
              repeat.store(true, std::memory_order_relaxed);
              return;
            }
          }
          if ((i & 4095) == 0 && repeat.load(std::memory_order_relaxed)) return;
        }
      });
  return !repeat.load();
}

// Whether the rows are distinct, for rows that keep each subject's rows together (as a reader's
// batch does, listed in subject order): equal rows share their subject, so each run of one
// subject is checked on its own, a sorted copy of it compared with its neighbours, by blocks on
// the worker pool. That a subject has one run only is confirmed first, with one bit per term id
// (`term_count` ids) set at each run's start. Rows whose subjects come back later, or name ids
// past the table, are checked by the set of `rows_distinct_by_set`, which takes far more memory.
bool rows_distinct(std::span<const QuadRow> rows, size_t term_count) {
  const size_t n = rows.size();
  if (n < 2) return true;
  const size_t blocks = (n + kOrderBlock - 1) / kOrderBlock;
  std::vector<uint64_t> started(term_count / 64 + 1, 0);
  std::atomic<bool> grouped{true};
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    for (size_t i = b * kOrderBlock; i < std::min(n, (b + 1) * kOrderBlock); ++i) {
      const uint32_t s = rows[i].s;
      if (i != 0 && rows[i - 1].s == s) continue;
      if (s > term_count) {
        grouped.store(false, std::memory_order_relaxed);
        return;
      }
      const uint64_t bit = uint64_t{1} << (s & 63);
      if (std::atomic_ref<uint64_t>(started[s >> 6]).fetch_or(bit, std::memory_order_relaxed) &
          bit) {
        grouped.store(false, std::memory_order_relaxed);
        return;
      }
    }
  });
  if (!grouped.load()) return rows_distinct_by_set(rows);
  // A block checks the runs that start in it, the last of them perhaps reaching past its end.
  std::atomic<bool> repeat{false};
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    const size_t end = std::min(n, (b + 1) * kOrderBlock);
    size_t i = b * kOrderBlock;
    while (i != 0 && i < end && rows[i].s == rows[i - 1].s) ++i;
    std::vector<QuadRow> run;
    while (i < end && !repeat.load(std::memory_order_relaxed)) {
      size_t j = i + 1;
      while (j < n && rows[j].s == rows[i].s) ++j;
      if (j - i > 1) {
        run.assign(rows.begin() + static_cast<std::ptrdiff_t>(i),
                   rows.begin() + static_cast<std::ptrdiff_t>(j));
        std::sort(run.begin(), run.end());
        if (std::adjacent_find(run.begin(), run.end()) != run.end()) {
          repeat.store(true, std::memory_order_relaxed);
        }
      }
      i = j;
    }
  });
  return !repeat.load();
}

// Whether every term of `table` passes the checks the insert makes of a new term (absolute
// IRIs, a literal's datatype an IRI of the table and its shape whole), blank nodes are in
// `scope`, and the checks' count of nodes stays within the id space as the insert requires.
bool terms_pass_checks(const TermTable& table, BlankScope scope) {
  const std::span<const InternedTerm> rows = table.rows();
  std::atomic<bool> ok{true};
  std::atomic<uint64_t> nodes{0};
  tbb::parallel_for(tbb::blocked_range<size_t>(0, rows.size(), kCheckGrain),
                    [&](const tbb::blocked_range<size_t>& range) {
                      uint64_t counted = 0;
                      for (size_t i = range.begin(); i < range.end(); ++i) {
                        if (!ok.load(std::memory_order_relaxed)) return;
                        const InternedTerm& row = rows[i];
                        bool good = true;
                        if (row.is_iri()) {
                          good = !iri::iri_absolute_error(table.text(row.iri()));
                          counted += 1;
                        } else if (row.is_blank()) {
                          good = row.blank_scope() == scope;
                          counted += 1;
                        } else if (row.is_literal()) {
                          const uint32_t datatype = row.literal_datatype();
                          good = datatype != 0 && datatype <= i && rows[datatype - 1].is_iri();
                          if (good) {
                            const TermView v = table.get(static_cast<TermId>(i + 1));
                            std::optional<iri::BaseDirection> direction;
                            if (v.direction) {
                              direction = *v.direction == BaseDirection::Ltr
                                              ? iri::BaseDirection::kLtr
                                              : iri::BaseDirection::kRtl;
                            }
                            good = !iri::literal_check_shape(table.text(rows[datatype - 1].iri()),
                                                             v.language, direction);
                          }
                          counted += 2;
                        } else {
                          good = false;
                        }
                        if (!good) ok.store(false, std::memory_order_relaxed);
                      }
                      nodes.fetch_add(counted, std::memory_order_relaxed);
                    });
  return ok.load() && nodes.load() < kU32Max;
}

}  // namespace

[[nodiscard]] std::expected<uint64_t, MutableDatasetError> MutableDatasetState::adopt_batch(
    TermTable&& terms, std::vector<QuadRow>&& rows, BlankScope scope) {
  const bool empty = base_terms_ == 0 && delta_terms_.empty() && inserted_.empty() &&
                     suppressed_.empty() && rows.size() < internal::QuadPositionIndex::kAbsent;
  if (!empty) {
    terms.reindex();
    return insert_batch(terms, rows, scope);
  }
  // The order, the terms and the rows' distinctness are confirmed side by side while the table
  // is indexed if it came without its index (which reads only the rows and texts the checks
  // read); the batch is taken only when all three hold.
  bool ordered = false, checked = false, distinct = false;
  auto order = [&] { ordered = in_insert_order(terms.rows(), rows); };
  // On the pool, reindex places the index by stretches of groups in parallel.
  auto reindex = [&] { terms.reindex(); };
  auto check = [&] { checked = terms_pass_checks(terms, scope); };
  auto index_rows = [&] { distinct = rows_distinct(rows, terms.size()); };
  tbb::parallel_invoke(reindex, order, check, index_rows);
  if (!ordered || !checked || !distinct) return insert_batch(terms, rows, scope);
  const uint64_t added = rows.size();
  delta_terms_ = std::move(terms);
  inserted_ = std::move(rows);
  inserted_live_ = added;
  next_sequence_ += added;
  if (added != 0) changed();
  // The state keeps no row index: a store loaded in bulk is mostly read, and reading freezes
  // without it, so the first edit or row lookup builds it.
  release_row_index();
  return added;
}

}  // namespace korvan::rdf_core

// Taking a reader's batch over as the whole delta of an empty state.
//
// A fresh store's first load is the common case of a bulk insert: the reader already holds every
// term once in a table, and inserting would copy each of them into the delta, look it up and
// check it again. When the batch is in exactly the form the insert would leave, the table and
// the rows are taken as they are. Everything the insert would decide is confirmed first —
// numbering, scopes, positions, the checks of each new term and the rows' distinctness (by
// building their position index, which is then let go until an edit needs it); anything
// unconfirmed sends the batch through `insert_batch`, which then gives the outcome and the error.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include <atomic>

#include "iri/base_scope.h"
#include "iri/literal_shape.h"
#include "rdf-core/mutable_dataset.h"

namespace korvan::rdf_core {
namespace {

// Terms checked per task: small batches stay on the calling thread.
constexpr size_t kCheckGrain = 8192;

bool is_resource(const InternedTerm& row) { return row.is_iri() || row.is_blank(); }

// Whether inserting `rows` into an empty state adds the terms of `table` exactly in its own
// order: the insert adds, in order of first use by the rows (subject, predicate, object, graph),
// each term not added yet, a literal's datatype just before the literal when it is new. Also
// whether every row names terms of the table in positions they can take.
bool in_insert_order(std::span<const InternedTerm> table, std::span<const QuadRow> rows) {
  const size_t n = table.size();
  size_t next = 1;  // the terms added so far are exactly ids 1 .. next - 1
  for (const QuadRow& r : rows) {
    if (r.s == 0 || r.s > n || r.p == 0 || r.p > n || r.o == 0 || r.o > n || r.g > n) return false;
    if (!is_resource(table[r.s - 1]) || !table[r.p - 1].is_iri()) return false;
    if (r.g != 0 && !is_resource(table[r.g - 1])) return false;
    for (const uint32_t x : {r.s, r.p, r.o, r.g}) {
      if (x < next) continue;  // already added (or the default graph)
      const InternedTerm& t = table[x - 1];
      if (t.is_triple()) return false;
      if (t.is_literal()) {
        const uint32_t datatype = t.literal_datatype();
        if (datatype >= next) {
          if (datatype != next) return false;
          ++next;
        }
      }
      if (x != next) return false;
      ++next;
    }
  }
  return next == n + 1;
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

std::expected<uint64_t, MutableDatasetError> MutableDatasetState::adopt_batch(
    TermTable&& terms, std::vector<QuadRow>&& rows, BlankScope scope) {
  const bool empty = base_terms_ == 0 && delta_terms_.empty() && inserted_.empty() &&
                     suppressed_.empty() && rows.size() < internal::QuadPositionIndex::kAbsent;
  if (!empty) {
    terms.reindex();
    return insert_batch(terms, rows, scope);
  }
  // The order, the terms and the rows' index are confirmed side by side, and the table indexed
  // if it came without its index; the rows' index is kept only when all three hold.
  bool ordered = false, checked = false, distinct = true;
  internal::QuadPositionIndex index;
  auto order_and_reindex = [&] {
    ordered = in_insert_order(terms.rows(), rows);
    terms.reindex();
  };
  auto check = [&] { checked = terms_pass_checks(terms, scope); };
  auto index_rows = [&] {
    // Room for every row at once; no row is placed yet.
    index.reserve(std::span<const QuadRow>(), rows.size(), [](const QuadRow&) { return false; });
    constexpr size_t kAhead = 16;
    uint64_t hashes[kAhead];
    const size_t n = rows.size();
    for (size_t i = 0; i < std::min(n, kAhead); ++i) {
      hashes[i] = internal::quad_row_hash(rows[i]);
      index.prefetch(hashes[i]);
    }
    for (size_t i = 0; i < n; ++i) {
      const uint64_t h = hashes[i % kAhead];
      if (i + kAhead < n) {
        hashes[i % kAhead] = internal::quad_row_hash(rows[i + kAhead]);
        index.prefetch(hashes[i % kAhead]);
      }
      if (index.find_or_insert(rows, static_cast<uint32_t>(i), h) !=
          internal::QuadPositionIndex::kAbsent) {
        distinct = false;
        return;
      }
    }
  };
  tbb::parallel_invoke(order_and_reindex, check, index_rows);
  if (!ordered || !checked || !distinct) return insert_batch(terms, rows, scope);
  const uint64_t added = rows.size();
  delta_terms_ = std::move(terms);
  inserted_ = std::move(rows);
  inserted_live_ = added;
  next_sequence_ += added;
  if (added != 0) changed();
  // The index has confirmed the rows distinct. A store loaded in bulk is mostly read, and
  // reading freezes without it, so it is let go: the first edit or row lookup rebuilds it.
  release_row_index();
  return added;
}

}  // namespace korvan::rdf_core

// The steps the two batch inserts of a mutable dataset share (a batch of owned terms, a batch
// given as a reader's table): the order in which a batch's terms are first used, the prefetch
// distances of the pipelined lookups, the stretches their read-only phases are cut into for the
// worker pool, and the row checks of a big batch whose terms were checked on the pool.
//
// Stretch k is always terms [k * kStretch, (k + 1) * kStretch), so anything computed per stretch
// is the same whatever the thread count.
#ifndef KORVAN_RDF_CORE_MUTABLE_INTERNAL_BATCH_STEPS_H_
#define KORVAN_RDF_CORE_MUTABLE_INTERNAL_BATCH_STEPS_H_

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/internal_failure.h"
#include "base/worker_pool.h"
#include "rdf-core/dataset/quad_row.h"
#include "rdf-core/mutable/internal/insert_checks.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core::internal {

// A row naming a term past the batch: the caller's rows and terms disagree.
[[noreturn]] void batch_position_out_of_range(uint32_t position, size_t terms);

// The distinct in-range positions of a batch's rows in order of first use.
std::vector<uint32_t> first_uses(std::span<const QuadRow> rows, size_t term_count);

// The lookups of a batch are pipelined: a term is hashed and its home index group prefetched
// kProbeAhead terms before its probe, the rows of its candidate slots two thirds of the way
// there and the start of their texts one third of the way.
inline constexpr size_t kProbeAhead = 16;
inline constexpr size_t kRowsAhead = 10;
inline constexpr size_t kTextsAhead = 5;
// An owned term's own text is prefetched this many terms before it is hashed.
inline constexpr size_t kInputAhead = 8;

inline void prefetch_text(std::string_view text) {
  if (text.empty()) return;
  __builtin_prefetch(text.data());
  __builtin_prefetch(text.data() + text.size() - 1);
}

inline void prefetch_owned_text(const RdfTerm& t) {
  switch (t.kind()) {
    case TermKind::Iri:
      prefetch_text(t.as_iri().text);
      break;
    case TermKind::Blank:
      prefetch_text(t.as_blank().label);
      break;
    case TermKind::Literal:
      // The datatype text is a string of its own, read when the literal's datatype is named.
      prefetch_text(t.as_literal().lexical_form);
      prefetch_text(t.as_literal().datatype);
      break;
    case TermKind::Triple:
      break;
  }
}

// The prefetch of a term `ahead` terms before its probe: its candidate rows, then their texts.
inline void prefetch_step(const TermTable& table, uint64_t hash, size_t ahead) {
  if (ahead == kRowsAhead) {
    table.prefetch_candidate_rows(hash);
  } else {
    table.prefetch_candidate_texts(hash);
  }
}

// The read-only phases of a batch run over stretches of kStretch terms: on the calling thread
// alone for a batch of one stretch, else as tasks of the shared pool.
inline constexpr size_t kStretch = 4096;
// Batches of fewer rows are placed one row after another.
inline constexpr size_t kParallelRows = 8192;

inline size_t stretch_count(size_t n) { return (n + kStretch - 1) / kStretch; }

// Whether the pool may run tasks beside the calling thread. On one thread the batch steps that
// exist to be shared out (placing by stretches, which takes extra passes) give way to the steps
// one after another, whose outcome is the same.
using base::several_threads;

// Runs `body(first, last)` over the stretches of [0, n).
template <typename Body>
void for_stretches(size_t n, Body&& body) {
  const size_t count = stretch_count(n);
  if (count <= 1) {
    if (n != 0) body(size_t{0}, n);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 1), [&](const auto& r) {
    for (size_t k = r.begin(); k != r.end(); ++k) {
      body(k * kStretch, std::min(n, (k + 1) * kStretch));
    }
  });
}

// What the lookups of one stretch of a big batch found among the terms neither side holds: the
// rows their checks count, how many leaves are new and their text bytes.
struct BatchSums {
  uint64_t nodes = 0;
  uint64_t fresh_leaves = 0;
  uint64_t fresh_bytes = 0;
};
// The rows-to-add entry of a term its check refused.
inline constexpr uint32_t kRefused = ~uint32_t{0};

// The row checks of a big batch whose terms were looked up and checked on the pool: each row's
// positions from the terms' `kinds` (by position, 0 unused), then each term its check refused
// (`new_nodes` kRefused), at its first use. The first refusal in row order is the one the
// inserts one by one would meet first, since a term is refused or accepted alike at each of its
// uses; `recheck(position)` checks a refused term again for its error.
template <typename Recheck>
std::optional<MutableDatasetError> check_batch_rows(std::span<const QuadRow> rows,
                                                    std::span<const uint8_t> kinds,
                                                    std::span<const uint32_t> new_nodes,
                                                    Recheck&& recheck) {
  const size_t term_count = kinds.size() - 1;
  // Most batches pass: a pass on the pool tells whether some row fails, and only then are the
  // rows walked in order for the first failure.
  if (rows.size() >= kParallelRows && several_threads()) {
    std::atomic<bool> failing{false};
    for_stretches(rows.size(), [&](size_t first, size_t last) {
      bool fails = false;
      for (size_t i = first; i < last && !fails; ++i) {
        const QuadRow& r = rows[i];
        // Position 0 is the default graph, whose entry is never refused.
        if (r.s == 0 || r.p == 0 || r.o == 0 || std::max({r.s, r.p, r.o, r.g}) > term_count ||
            new_nodes[r.s] == kRefused || new_nodes[r.p] == kRefused ||
            new_nodes[r.o] == kRefused || new_nodes[r.g] == kRefused) {
          fails = true;
          break;
        }
        std::optional<TermKind> graph_kind;
        if (r.g != 0) graph_kind = static_cast<TermKind>(kinds[r.g]);
        fails = check_quad_positions(static_cast<TermKind>(kinds[r.s]),
                                     static_cast<TermKind>(kinds[r.p]), graph_kind)
                    .has_value();
      }
      if (fails) failing.store(true, std::memory_order_relaxed);
    });
    if (!failing.load()) return std::nullopt;
  }
  std::vector<uint8_t> seen(kinds.size(), 0);
  auto kind_of = [&](uint32_t position) {
    if (position == 0 || position > term_count) {
      batch_position_out_of_range(position, term_count);
    }
    return static_cast<TermKind>(kinds[position]);
  };
  for (const QuadRow& r : rows) {
    std::optional<TermKind> graph_kind;
    if (r.g != 0) graph_kind = kind_of(r.g);
    if (auto bad = check_quad_positions(kind_of(r.s), kind_of(r.p), graph_kind)) return bad;
    kind_of(r.o);
    for (uint32_t position : {r.s, r.p, r.o, r.g}) {
      if (position == 0 || seen[position]) continue;
      seen[position] = 1;
      if (new_nodes[position] != kRefused) continue;
      if (auto bad = recheck(position)) return bad;
      base::throw_internal_failure("broken invariant: a batch term's check changed its outcome");
    }
  }
  return std::nullopt;
}

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_MUTABLE_INTERNAL_BATCH_STEPS_H_

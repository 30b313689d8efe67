// The delta view: an immutable read view of a mutable dataset as one layered dataset.
//
// A `DeltaView` shares the state's frozen base and adds a second frozen dataset, the delta,
// built from the state's inserted rows, plus the sets that let readers treat the two as one:
// the suppressed base rows, the map of terms both hold, and the delta rows the base already
// holds. Every term of the view is named by one `LocalSlot`: origin 0 with a base id, or origin 1
// with a delta id when the base lacks the term.
//
// The view presents the three statement layers (`ScanLayer`) consistently across base and delta:
// a base quad whose subject the delta declares a reifier becomes an annotation (promoted), and a
// base annotation whose reifier's declaration the delta removed becomes a quad (withdrawn).
//
//   auto view = delta_view_build(state, kDefaultViewRetentionLimits);
//   if (!view) report(view.error());            // e.g. "view-retention-limit"
//   delta_view_for_each(*view, ScanLayer::Asserted, [](const LocalQuad& q) { ... });
#ifndef KORVAN_RDF_CORE_MUTABLE_DELTA_VIEW_H_
#define KORVAN_RDF_CORE_MUTABLE_DELTA_VIEW_H_

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "hash/flat_hash_map.h"
#include "lex/diagnostic.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/dataset/quad_row.h"
#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/dataset/reifier_statements.h"
#include "rdf-core/dataset/scan_vocabulary.h"
#include "rdf-core/mutable/view_retention.h"

namespace korvan::rdf_core {

struct DeltaView {
  // Entry i names delta TermId i + 1: origin 0 with the base id when the base holds the term,
  // else origin 1 with i + 1.
  std::shared_ptr<const std::vector<LocalSlot>> term_refs;
  ViewRetentionCounts retention;
  std::shared_ptr<const RdfDataset> base;
  std::shared_ptr<const RdfDataset> delta;
  // Base rows the delta removed (base ids, graph 0 = default graph).
  std::shared_ptr<const QuadRowSet> suppressed;
  // The same rows as positions of the base's quad table, one bit per base quad (bit i of word
  // i / 64 set when quad i is suppressed): scans of the base's quads test a bit instead of
  // probing `suppressed`. Empty when no base quad is suppressed.
  std::shared_ptr<const std::vector<uint64_t>> suppressed_quads;
  // Base id -> delta id, for every delta term the base also holds.
  std::shared_ptr<const hash::FlatHashMap<uint32_t, uint32_t>> base_to_delta;
  // Delta reifier statements (delta ids) whose declaration the base already holds.
  std::shared_ptr<const QuadRowSet> delta_reifier_rows_in_base;
  // Delta annotation rows (delta ids) the base already holds as annotation rows.
  std::shared_ptr<const QuadRowSet> delta_annotations_in_base;
  std::shared_ptr<DeltaViewStats> stats;
  bool delta_has_reifiers = false;
  bool base_reifiers_suppressed = false;
  // The ids of rdf:reifies in base and delta (0 when absent).
  TermId base_reifies = kNoTerm;
  TermId delta_reifies = kNoTerm;
};

// Builds the view of `state` under `limits`: the retention checks, the delta dataset (declaration
// rows first, then the other rows in insertion order, each a reifier row, an annotation row or a
// quad), and the term numbering. Only the state's materialization counters change.
[[nodiscard]] std::expected<DeltaView, lex::RdfDiagnostic> delta_view_build(
    const MutableDatasetState& state, const ViewRetentionLimits& limits);

// ---- Lookups and row tests ----

// Whether `set` holds `row`; an empty set answers false without hashing.
inline bool quad_row_set_contains(const QuadRowSet& set, const QuadRow& row) {
  return !set.empty() && set.contains(row);
}

// Whether the base quad `row`, a row of the base's quad table, is suppressed in `view`.
inline bool delta_view_base_quad_suppressed(const DeltaView& view, const QuadRow* row) {
  if (view.suppressed_quads) {
    if (view.suppressed_quads->empty()) return false;
    const size_t i = static_cast<size_t>(row - view.base->quads().data());
    return ((*view.suppressed_quads)[i >> 6] >> (i & 63)) & 1;
  }
  return quad_row_set_contains(*view.suppressed, *row);
}

// Whether base term `t` is a reifier of the view in graph `g` (origin 0 with a base graph id, or
// origin 2 for the default graph; origin 1 never matches a base row).
bool delta_view_term_is_reifier(const DeltaView& view, TermId t, LocalSlot g);

// Whether the base annotation row is withdrawn: its subject is no longer a reifier in its graph.
bool delta_view_row_subject_is_reifier(const DeltaView& view, const QuadRow& row);

// Whether the base quad is promoted: its subject became a reifier in its graph and the base does
// not already hold it as an annotation.
bool delta_view_added_reifier_row(const DeltaView& view, const QuadRow& row);

// Fails with the internal error of a delta id the view's `term_refs` (of `count` entries) lacks.
[[noreturn]] void delta_view_missing_term_ref(size_t count, uint32_t id);

// Four slots of a delta row (delta ids, graph 0 = default graph).
LocalQuad delta_view_resolve_row(const std::vector<LocalSlot>& term_refs, const QuadRow& row);

// The slot of a base row's graph id (0: the default graph).
inline LocalSlot delta_view_base_graph(uint32_t g) {
  return g == 0 ? LocalSlot::default_graph() : LocalSlot{LocalSlot::kOwn, g};
}

// A base row as four slots; inline, for the per-row paths of the scans.
inline LocalQuad delta_view_base_row(const QuadRow& row) {
  return {{LocalSlot::kOwn, row.s},
          {LocalSlot::kOwn, row.p},
          {LocalSlot::kOwn, row.o},
          delta_view_base_graph(row.g)};
}

// Resolves the delta rows of one pattern to view slots. A position the pattern binds carries the
// same id in every matching row, so its slot is looked up once, when the resolver is made.
class DeltaRowResolver {
 public:
  DeltaRowResolver() = default;
  // The pattern in delta ids: s, p, o (0 = unbound) and its graph selector.
  DeltaRowResolver(const std::vector<LocalSlot>& term_refs, uint32_t s, uint32_t p, uint32_t o,
                   GraphSelector graph);

  // The row's slots; the same as `delta_view_resolve_row` for every row matching the pattern.
  // Inline: it runs once per delta row of a scan.
  LocalQuad resolve(const std::vector<LocalSlot>& term_refs, const QuadRow& row) const {
    auto ref = [&](uint32_t id) -> const LocalSlot& {
      if (id - 1 >= term_refs.size()) [[unlikely]] {
        delta_view_missing_term_ref(term_refs.size(), id);
      }
      return term_refs[id - 1];
    };
    auto slot = [&](int position, uint32_t id) {
      return (fixed_ >> position) & 1 ? slots_[position] : ref(id);
    };
    return {slot(0, row.s), slot(1, row.p), slot(2, row.o),
            (fixed_ >> 3) & 1 ? slots_[3]
            : row.g == 0      ? LocalSlot::default_graph()
                              : ref(row.g)};
  }

  // Starts fetching the entries `resolve` will read for `row` (a row some steps ahead).
  void prefetch(const std::vector<LocalSlot>& term_refs, const QuadRow& row) const {
    auto fetch = [&](int position, uint32_t id) {
      if (((fixed_ >> position) & 1) == 0 && id - 1 < term_refs.size()) {
        __builtin_prefetch(term_refs.data() + (id - 1));
      }
    };
    fetch(0, row.s);
    fetch(1, row.p);
    fetch(2, row.o);
    fetch(3, row.g);
  }

  // How many steps ahead of the walk `prefetch` is called: far enough for the entries to arrive,
  // near enough for the row itself to be fetched already.
  static constexpr uint32_t kPrefetchDistance = 12;

  // The next row of `matches`, resolved into `out`, fetching ahead for the rows that follow.
  bool next(const std::vector<LocalSlot>& term_refs, const QuadRow* row, const QuadMatches& matches,
            LocalQuad& out) const {
    if (row == nullptr) return false;
    if (const QuadRow* ahead = quad_matches_ahead(matches, kPrefetchDistance)) {
      prefetch(term_refs, *ahead);
    }
    out = resolve(term_refs, *row);
    return true;
  }

 private:
  LocalSlot slots_[4];
  unsigned fixed_ = 0;  // bit i: position i (s, p, o, graph) is resolved in `slots_`
};

// The stored form of a view term, inner ids as slots.
struct DeltaViewTerm {
  TermKind kind = TermKind::Iri;
  std::string_view text;  // IRI text, blank label or lexical form
  BlankScope scope = 0;
  LocalSlot datatype;
  std::optional<std::string_view> language;
  std::optional<BaseDirection> direction;
  LocalSlot s, p, o;
};
DeltaViewTerm delta_view_term_by_ref(const DeltaView& view, LocalSlot ref);

// The slot of a term: (0, base id), the delta's `term_refs` entry, or origin 2 when neither holds
// the term.
LocalSlot delta_view_lookup_term(const DeltaView& view, const RdfTerm& term);

// A bound slot as (base id, delta id), 0 for a side that lacks the term.
std::pair<TermId, TermId> delta_view_translate_slot(const DeltaView& view, LocalSlot slot);

// A graph slot as a base-side and a delta-side selector; none where that side cannot match.
std::pair<std::optional<GraphSelector>, std::optional<GraphSelector>>
delta_view_translate_graph_slot(const DeltaView& view, LocalSlot g);

// An upper bound of the rows of the Asserted layer matching a pattern (origin 2 unbound).
uint64_t delta_view_pattern_cardinality(const DeltaView& view, const LocalQuadPattern& pattern);

// The named graphs of base and delta as slots, ordered by origin then id, without duplicates.
std::vector<LocalSlot> delta_view_graph_ids(const DeltaView& view);

// The two-part raw scan of every reifier row of the view, base part first: for each side its
// dataset, its id of rdf:reifies (0 only for a side without reifier rows) and an unopened
// cursor over all its reifier rows in stored order. The reader applies the layer's filters
// (suppressed base statements, delta statements the base already holds).
struct DeltaViewReifiesPart {
  const RdfDataset* dataset = nullptr;
  TermId reifies = kNoTerm;
  ReifiesCursorAll cursor;
};
struct DeltaViewReifiesScan {
  const DeltaView* view = nullptr;
  DeltaViewReifiesPart base;
  DeltaViewReifiesPart delta;
};
DeltaViewReifiesScan delta_view_reifies_scan(const DeltaView& view);

// The Asserted layer of a view for one pattern, in layer order: the kept base quads (index
// order of the base), the withdrawn base annotations, then the delta quads (index order of the
// delta) mapped through `term_refs`. Borrows the view, which must outlive it.
class DeltaViewQuadMatches {
 public:
  // The next row into `out`; false once exhausted, and ever after. A base part whose rows need
  // no test beyond the suppressed bits (the common case: the delta declares no reifiers) is
  // walked here inline; everything else goes through `next_other`.
  bool next(LocalQuad& out) {
    if (stage_ == 0 && plain_base_) {
      const QuadRow* row = suppressed_bits_ != nullptr
                               ? quad_matches_next_unmarked(base_, suppressed_bits_)
                               : quad_matches_next(base_);
      if (row != nullptr) {
        out = delta_view_base_row(*row);
        return true;
      }
      stage_ = 1;
    }
    return next_other(out);
  }

  // The next row, or none once exhausted.
  std::optional<LocalQuad> next() {
    LocalQuad row;
    if (next(row)) return row;
    return std::nullopt;
  }

 private:
  friend DeltaViewQuadMatches delta_view_quads_for_pattern(const DeltaView& view,
                                                           const LocalQuadPattern& pattern);
  bool next_other(LocalQuad& out);

  const DeltaView* view_ = nullptr;
  int stage_ = 0;  // 0 base quads, 1 withdrawn annotations, 2 delta quads, 3 done
  bool base_open_ = false;
  bool delta_open_ = false;
  // The base part is open and its rows need no per-row test but the suppressed bits.
  bool plain_base_ = false;
  QuadMatches base_;
  QuadMatches delta_;
  // Suppressed base quads as bits of the base's quad table (null: none, or test `suppressed`).
  const uint64_t* suppressed_bits_ = nullptr;
  bool probe_suppressed_ = false;
  QuadRow base_key_;  // the pattern in base ids (0 = unbound) for the annotation part
  GraphSelector base_graph_;
  size_t annotation_ = 0;
  size_t annotation_end_ = 0;
  DeltaRowResolver delta_slots_;
};

// Opens the Asserted-layer scan of `pattern` (origin 2 unbound; graph origin 3 the default graph
// only). Scans nothing until `next`.
DeltaViewQuadMatches delta_view_quads_for_pattern(const DeltaView& view,
                                                  const LocalQuadPattern& pattern);

// ---- Layers ----

// Calls `fn` with every row of `layer`, in layer order (base part first, then the moved rows,
// then the delta part), as slots; the ReifierBindings layer yields (reifier, rdf:reifies, triple
// term, graph) statements. A base row passes as (0, id) slots, a delta row through `term_refs`.
void delta_view_for_each(const DeltaView& view, ScanLayer layer,
                         const std::function<void(const LocalQuad&)>& fn);

// The base quads the Asserted layer keeps, in stored order: `fn(position, row)`.
template <typename Fn>
void delta_view_for_each_kept_base_quad(const DeltaView& view, Fn&& fn) {
  const std::span<const QuadRow> quads = view.base->quads();
  const bool filter_suppressed = !view.suppressed->empty();
  for (size_t i = 0; i < quads.size(); ++i) {
    const QuadRow& q = quads[i];
    if (filter_suppressed && delta_view_base_quad_suppressed(view, &q)) continue;
    if (view.delta_has_reifiers &&
        delta_view_term_is_reifier(view, q.s, delta_view_base_graph(q.g))) {
      continue;
    }
    fn(i, q);
  }
}

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_MUTABLE_DELTA_VIEW_H_

#include "rdf-core/composite/source_scan.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "base/internal_failure.h"
#include "lex/stack_guard.h"
#include "rdf-core/composite/composite_ids.h"
#include "rdf-core/composite/composite_match.h"
#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/dataset/reifier_statements.h"

namespace korvan::rdf_core {

namespace {

// A row of a frozen dataset (or a base) as slots: own ids, graph 0 as the default graph.
inline LocalQuad own_row(uint32_t s, uint32_t p, uint32_t o, uint32_t g) {
  return {{LocalSlot::kOwn, s},
          {LocalSlot::kOwn, p},
          {LocalSlot::kOwn, o},
          g == 0 ? LocalSlot::default_graph() : LocalSlot{LocalSlot::kOwn, g}};
}

inline bool has_delta_slot(const LocalQuadPattern& p) {
  return p.s.origin == LocalSlot::kDelta || p.p.origin == LocalSlot::kDelta ||
         p.o.origin == LocalSlot::kDelta || p.g.origin == LocalSlot::kDelta;
}

// The id a frozen index scan takes for a slot: 0 when unbound.
inline uint32_t scan_id(LocalSlot slot) { return slot.origin == LocalSlot::kOwn ? slot.id : 0; }

// The run [first, last) of a table sorted by its first column whose first column is `key`.
template <typename RowT>
std::pair<size_t, size_t> subject_run(std::span<const RowT> rows, TermId key) {
  auto first = std::lower_bound(rows.begin(), rows.end(), key,
                                [](const RowT& r, TermId k) { return r.reifier < k; });
  auto last = std::upper_bound(first, rows.end(), key,
                               [](TermId k, const RowT& r) { return k < r.reifier; });
  return {static_cast<size_t>(first - rows.begin()), static_cast<size_t>(last - rows.begin())};
}

// A nested row of a selection's inner view in the selection's ids; the default graph stays.
LocalQuad project_row(const SelectedSubset& subset, const CompositeQuad& q) {
  auto id = [&](const CompositeHandle& h) {
    return LocalSlot{LocalSlot::kOwn, composite_projected_handle_id(subset, h)};
  };
  return {id(q.s), id(q.p), id(q.o),
          q.g.kind == CompositeHandle::kNone ? LocalSlot::default_graph() : id(q.g)};
}

}  // namespace

void composite_nesting_stack_check() {
  if (lex::stack_is_nearly_exhausted()) {
    base::throw_internal_failure(lex::stack_exhausted_message("a nested composite view scan"));
  }
}

// ---- Lane A ----

bool FrozenQuadLane::next(LocalQuad& out) {
  if (!opened_) {
    opened_ = true;
    const GraphSelector g = graph_mode_of_slot(pattern_.g);
    matches_ = CountedQuadMatches::open(*dataset_, static_cast<uint8_t>(plan_.prefix_len),
                                        plan_.order, scan_id(pattern_.s), scan_id(pattern_.p),
                                        scan_id(pattern_.o), g.mode, g.graph);
  }
  const QuadRow* r = matches_.next();
  if (r == nullptr) return false;
  out = own_row(r->s, r->p, r->o, r->g);
  return true;
}

CursorSizeHint FrozenQuadLane::size_hint() const {
  if (!opened_) return {0, std::nullopt};
  return {0, matches_.left};
}

// ---- Lane E ----

FrozenStatementScan::FrozenStatementScan(const RdfDataset& dataset, const LocalQuadPattern& pattern,
                                         ScanLayer layer)
    : dataset_(&dataset), pattern_(pattern), reifiers_(layer == ScanLayer::ReifierBindings) {}

void FrozenStatementScan::open() {
  opened_ = true;
  const bool subject_bound = pattern_.s.origin == LocalSlot::kOwn;
  if (reifiers_) {
    const std::span<const ReifierRow> rows = dataset_->reifiers();
    if (rows.empty()) return;
    // Refuses a dataset whose reifier rows lack an interned rdf:reifies.
    reifies_ = rdf_dataset_reifies_id(*dataset_);
    if (subject_bound) {
      std::tie(next_, end_) = subject_run(rows, pattern_.s.id);
    } else {
      end_ = rows.size();
    }
    return;
  }
  const std::span<const AnnotationRow> rows = dataset_->annotations();
  if (subject_bound) {
    std::tie(next_, end_) = subject_run(rows, pattern_.s.id);
  } else {
    end_ = rows.size();
  }
}

bool FrozenStatementScan::next(LocalQuad& out) {
  if (!opened_) open();
  while (next_ < end_) {
    const size_t i = next_++;
    LocalQuad row;
    if (reifiers_) {
      const ReifierRow& r = dataset_->reifiers()[i];
      row = own_row(r.reifier, reifies_, r.triple, r.graph);
    } else {
      const AnnotationRow& a = dataset_->annotations()[i];
      row = own_row(a.reifier, a.predicate, a.object, a.graph);
    }
    if (!local_pattern_matches(pattern_, row)) continue;
    out = row;
    return true;
  }
  return false;
}

CursorSizeHint FrozenStatementScan::size_hint() const {
  if (!opened_) return {0, std::nullopt};
  return {0, end_ - next_};
}

// ---- Lane C ----

SelectionQuadScan::SelectionQuadScan(const SelectedSubset& subset, const LocalQuadPattern& pattern)
    : subset_(&subset), pattern_(pattern) {}

bool SelectionQuadScan::open_next_graph() {
  if (graph_pos_ == subset_->selected_graphs.end()) return false;
  const CompositeHandle graph = *graph_pos_;
  // A bound graph names one selected graph: the walk ends after it.
  if (inner_->g.kind != CompositeHandle::kNone) {
    graph_pos_ = subset_->selected_graphs.end();
  } else {
    ++graph_pos_;
  }
  // The nested match has its graph bound: the graph-bound half of the plan table applies.
  const unsigned key = 8u | (inner_->s.kind != CompositeHandle::kNone ? 1u : 0u) |
                       (inner_->p.kind != CompositeHandle::kNone ? 2u : 0u) |
                       (inner_->o.kind != CompositeHandle::kNone ? 4u : 0u);
  // Assigning releases the previous graph's exhausted match after the new one exists.
  nested_ = composite_match_iter_new(subset_->inner, composite_view_index_plan(key), inner_->s,
                                     inner_->p, inner_->o, graph);
  return true;
}

bool SelectionQuadScan::next(LocalQuad& out) {
  if (!opened_) {
    opened_ = true;
    inner_ = selected_source_inner_pattern(*subset_, pattern_);
    const std::set<CompositeHandle>& graphs = subset_->selected_graphs;
    if (!inner_) {
      graph_pos_ = graphs.end();
    } else if (inner_->g.kind != CompositeHandle::kNone) {
      graph_pos_ = graphs.find(inner_->g);  // the translation admits selected graphs only
    } else {
      graph_pos_ = graphs.begin();
    }
  }
  for (;;) {
    composite_nesting_stack_check();
    CompositeQuad q;
    if (nested_.next(q)) {
      out = project_row(*subset_, q);
      return true;
    }
    if (!open_next_graph()) {
      nested_ = CompositeQuadCursor();
      return false;
    }
  }
}

CursorSizeHint SelectionQuadScan::size_hint() const {
  if (!opened_) return {0, std::nullopt};
  // A graph still to be opened cannot be bounded.
  if (graph_pos_ != subset_->selected_graphs.end()) return {0, std::nullopt};
  return {0, nested_.size_hint().upper};
}

// ---- Lane F ----

SelectionStatementScan::SelectionStatementScan(const SelectedSubset& subset,
                                               const LocalQuadPattern& pattern, ScanLayer layer)
    : subset_(&subset), pattern_(pattern), layer_(layer) {}

void SelectionStatementScan::open() {
  opened_ = true;
  const SelectedSubset& sel = *subset_;
  // The one graph the lane covers, or any graph; nothing for the default graph only, a delta
  // slot, an id outside the handle table or a graph the selection does not keep.
  CompositeHandle graph;
  if (pattern_.g.origin != LocalSlot::kNone) {
    const LocalSlot g = pattern_.g;
    if (g.origin != LocalSlot::kOwn || g.id == 0 || g.id > sel.handles.size()) return;
    graph = sel.handles[g.id - 1];
    if (graph.kind == kNoHandle || !sel.selected_graphs.contains(graph)) return;
  }
  std::optional<CompositeHandle> subject;
  if (pattern_.s.origin != LocalSlot::kNone) {
    const LocalSlot s = pattern_.s;
    if (s.origin != LocalSlot::kOwn || s.id == 0 || s.id > sel.handles.size()) return;
    if (sel.handles[s.id - 1].kind == kNoHandle) return;
    subject = sel.handles[s.id - 1];
  }
  composite_nesting_stack_check();
  if (!subject) {
    // Only the graph bound (or nothing, for any graph).
    const unsigned key = graph.kind == CompositeHandle::kNone ? 0u : 8u;
    nested_ = CompositeQuadCursor::make(CompositeCursor(
        sel.inner, composite_view_index_plan(key), CompositePattern{{}, {}, {}, graph}, layer_));
  } else if (layer_ == ScanLayer::ReifierBindings) {
    nested_ = composite_reifier_scan_for_subject_new(sel.inner, *subject);
  } else {
    // Annotation rows carry the subject handle itself as their subject.
    nested_ = CompositeQuadCursor::make(CompositeSubjectCursor(sel.inner, *subject, layer_));
  }
}

bool SelectionStatementScan::next(LocalQuad& out) {
  if (!opened_) open();
  const SelectedSubset& sel = *subset_;
  CompositeQuad q;
  for (;;) {
    composite_nesting_stack_check();
    if (!nested_.next(q)) {
      nested_ = CompositeQuadCursor();
      return false;
    }
    // A selection holds named graphs only, and only the selected ones.
    if (q.g.kind == CompositeHandle::kNone || !sel.selected_graphs.contains(q.g)) continue;
    const LocalQuad row = project_row(sel, q);
    if (!local_pattern_matches(pattern_, row)) continue;
    out = row;
    return true;
  }
}

CursorSizeHint SelectionStatementScan::size_hint() const {
  if (!opened_) return {0, std::nullopt};
  return {0, nested_.size_hint().upper};
}

// ---- SourceScan ----

bool SourceScan::draw(LocalQuad& out) {
  // The layered lanes build their scans from the pending pattern on the first draw.
  if (const auto* p = std::get_if<PendingLayeredQuads>(&lane_)) {
    const PendingLayeredQuads pending = *p;
    lane_.emplace<LayeredQuadScan>(*pending.view, pending.plan, pending.pattern);
  } else if (const auto* p = std::get_if<PendingLayeredStatements>(&lane_)) {
    const PendingLayeredStatements pending = *p;
    lane_.emplace<LayeredStatementScan>(*pending.view, pending.pattern,
                                        pending.layer == ScanLayer::ReifierBindings,
                                        pending.layer == ScanLayer::Annotations);
  }
  const bool got = std::visit(
      [&](auto& lane) -> bool {
        using T = std::decay_t<decltype(lane)>;
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, PendingLayeredQuads> ||
                      std::is_same_v<T, PendingLayeredStatements>) {
          return false;
        } else {
          return lane.next(out);
        }
      },
      lane_);
  // An ended lane releases what it holds; the scan stays finished.
  if (!got) lane_.emplace<std::monostate>();
  return got;
}

CursorSizeHint SourceScan::size_hint() const {
  return std::visit(
      [](const auto& lane) -> CursorSizeHint {
        using T = std::decay_t<decltype(lane)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return {0, 0};
        } else if constexpr (std::is_same_v<T, PendingLayeredQuads> ||
                             std::is_same_v<T, PendingLayeredStatements>) {
          return {0, std::nullopt};
        } else {
          return {0, lane.size_hint().upper};
        }
      },
      lane_);
}

SourceScan source_pattern_scan_new(const CompositeSource& source, ScanLayer layer, IndexPlan plan,
                                   const LocalQuadPattern& pattern) {
  SourceScan scan;
  const bool asserted = layer == ScanLayer::Asserted;
  switch (source.kind()) {
    case SourceKind::Frozen:
      // A delta slot names no term of a frozen dataset.
      if (has_delta_slot(pattern)) break;
      if (asserted) {
        scan.lane_.emplace<FrozenQuadLane>(source.dataset(), plan, pattern);
      } else {
        scan.lane_.emplace<FrozenStatementScan>(source.dataset(), pattern, layer);
      }
      break;
    case SourceKind::Layered:
      if (asserted) {
        scan.lane_.emplace<SourceScan::PendingLayeredQuads>(
            SourceScan::PendingLayeredQuads{&source.delta_view(), plan, pattern});
      } else {
        scan.lane_.emplace<SourceScan::PendingLayeredStatements>(
            SourceScan::PendingLayeredStatements{&source.delta_view(), pattern, layer});
      }
      break;
    case SourceKind::Selection:
      if (asserted) {
        scan.lane_.emplace<SelectionQuadScan>(source.selected(), pattern);
      } else {
        scan.lane_.emplace<SelectionStatementScan>(source.selected(), pattern, layer);
      }
      break;
  }
  return scan;
}

}  // namespace korvan::rdf_core

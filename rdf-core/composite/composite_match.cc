#include "rdf-core/composite/composite_match.h"

#include <string>
#include <utility>
#include <vector>

#include "base/internal_failure.h"
#include "rdf-core/composite/composite_ids.h"
#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/mutable/view_retention.h"

namespace korvan::rdf_core {

namespace {

// Plan keys of the probes: subject, predicate and object bound; and the graph too.
constexpr unsigned kTripleKey = 7;
constexpr unsigned kQuadKey = 15;

inline bool bound(const CompositeHandle& h) { return h.kind != CompositeHandle::kNone; }

inline bool placed(const CompositeView& view, size_t k) {
  if (k >= view.placements.size()) {
    base::throw_internal_failure("a composite view has a placement entry for every source: index " +
                                 std::to_string(k) + " of " +
                                 std::to_string(view.placements.size()));
  }
  return view.placements[k].kind != kPlacementKeep;
}

inline const CompositeSource& source_at(const CompositeView& view, size_t k) {
  if (k >= view.sources.size()) {
    base::throw_internal_failure("a composite view has a source record for every index: index " +
                                 std::to_string(k) + " of " + std::to_string(view.sources.size()));
  }
  return view.sources[k];
}

}  // namespace

// ---- Row checks ----

bool source_row_first_of_triple(const RowCheckContext& ctx, const LocalQuad& row) {
  if (!placed(*ctx.view, ctx.index)) return true;
  const LocalQuadPattern probe{row.s, row.p, row.o, LocalSlot::unbound()};
  SourceScan scan = source_pattern_scan_new(source_at(*ctx.view, ctx.index), ctx.layer,
                                            composite_view_index_plan(kTripleKey), probe);
  LocalQuad first;
  return scan.draw(first) && first == row;
}

bool composite_source_contains_quad(const CompositeView& view, size_t index, ScanLayer layer,
                                    const CompositeQuad& quad) {
  const CompositeSource& source = source_at(view, index);
  CompositePattern pattern = quad;
  if (!bound(quad.g)) pattern.g = CompositeHandle{CompositeHandle::kDefaultOnly, 0, 0};
  const std::optional<LocalQuadPattern> local = composite_localize_pattern(view, index, pattern);
  if (!local) return false;
  const unsigned key = local->g.origin == LocalSlot::kNone ? kTripleKey : kQuadKey;
  SourceScan scan = source_pattern_scan_new(source, layer, composite_view_index_plan(key), *local);
  LocalQuad first;
  return scan.draw(first);
}

std::optional<CompositeQuad> composite_admit_candidate(const RowCheckContext& ctx,
                                                       const LocalQuad& row) {
  if (!source_row_first_of_triple(ctx, row)) return std::nullopt;
  const CompositeQuad q = composite_globalize_source_quad(*ctx.view, ctx.index, row);
  for (size_t d = 0; d < ctx.index; ++d) {
    if (composite_source_contains_quad(*ctx.view, d, ctx.layer, q)) return std::nullopt;
  }
  return q;
}

// ---- CompositeCursor ----

CompositeCursor::CompositeCursor(std::shared_ptr<const CompositeView> view, IndexPlan plan,
                                 const CompositePattern& pattern, ScanLayer layer)
    : view_(std::move(view)), default_plan_(plan), pattern_(pattern), layer_(layer) {
  if (view_->source_count > view_->sources.size()) {
    base::throw_internal_failure("a composite view visits at most its source records: " +
                                 std::to_string(view_->source_count) + " of " +
                                 std::to_string(view_->sources.size()));
  }
  source_end_ = static_cast<size_t>(view_->source_count);
}

bool CompositeCursor::open_next_source() {
  if (next_source_ >= source_end_) {
    current_.reset();
    return false;
  }
  const size_t k = next_source_++;
  const CompositeView& view = *view_;
  IndexPlan plan = default_plan_;
  // A placed source is scanned across all of its own graphs: the graph leaves the plan.
  if (placed(view, k) && bound(pattern_.g)) {
    plan = composite_view_index_plan((bound(pattern_.s) ? 1u : 0u) | (bound(pattern_.p) ? 2u : 0u) |
                                     (bound(pattern_.o) ? 4u : 0u));
  }
  current_.reset();
  current_.emplace(SourceState{SourceScan(), composite_localize_pattern(view, k, pattern_), plan,
                               RowCheckContext{&view, k, layer_}});
  return true;
}

bool CompositeCursor::state_next(CompositeQuad& out) {
  SourceState& st = *current_;
  LocalQuad row;
  for (;;) {
    while (st.scan.draw(row)) {
      if (std::optional<CompositeQuad> q = composite_admit_candidate(st.ctx, row)) {
        out = *q;
        return true;
      }
    }
    if (!st.pending) return false;
    const LocalQuadPattern local = *st.pending;
    st.pending.reset();
    st.scan = source_pattern_scan_new(source_at(*view_, st.ctx.index), layer_, st.plan, local);
  }
}

bool CompositeCursor::next(CompositeQuad& out) {
  for (;;) {
    if (current_ && state_next(out)) return true;
    if (!open_next_source()) return false;
  }
}

uint64_t CompositeCursor::advance_by(uint64_t n) {
  CompositeQuad discard;
  while (n != 0) {
    if (current_) {
      while (n != 0 && state_next(discard)) --n;
      if (n == 0) return 0;
    }
    if (!open_next_source()) return n;
  }
  return 0;
}

CursorSizeHint CompositeCursor::size_hint() const {
  if (next_source_ < source_end_) return {0, std::nullopt};
  if (!current_) return {0, 0};
  if (current_->pending) return {0, std::nullopt};
  return {0, current_->scan.size_hint().upper};
}

CompositeSubjectCursor::CompositeSubjectCursor(std::shared_ptr<const CompositeView> view,
                                               CompositeHandle subject, ScanLayer layer)
    : inner_(std::move(view), composite_view_index_plan(1), CompositePattern{subject, {}, {}, {}},
             layer),
      subject_(subject) {}

// ---- Openers ----

CompositeQuadCursor composite_match_iter_new(std::shared_ptr<const CompositeView> view,
                                             IndexPlan plan, CompositeHandle s, CompositeHandle p,
                                             CompositeHandle o, CompositeHandle g) {
  return CompositeQuadCursor::make(
      CompositeCursor(std::move(view), plan, CompositePattern{s, p, o, g}, ScanLayer::Asserted));
}

CompositeCursor composite_reifier_scan_for_subject_init(std::shared_ptr<const CompositeView> view,
                                                        CompositeHandle subject) {
  return CompositeCursor(std::move(view), composite_view_index_plan(1),
                         CompositePattern{subject, {}, {}, {}}, ScanLayer::ReifierBindings);
}

CompositeQuadCursor composite_reifier_scan_for_subject_new(
    std::shared_ptr<const CompositeView> view, CompositeHandle subject) {
  return CompositeQuadCursor::make(
      composite_reifier_scan_for_subject_init(std::move(view), subject));
}

CompositeCursor composite_reifier_scan_for_graph_init(std::shared_ptr<const CompositeView> view,
                                                      CompositeHandle graph) {
  const unsigned key = bound(graph) ? 8u : 0u;
  return CompositeCursor(std::move(view), composite_view_index_plan(key),
                         CompositePattern{{}, {}, {}, graph}, ScanLayer::ReifierBindings);
}

// ---- Cardinality ----

uint64_t composite_pattern_cardinality(const CompositeView& view, const CompositePattern& pattern) {
  // Nested selections are followed on an explicit stack of (view, pattern) items.
  struct Item {
    const CompositeView* view;
    CompositePattern pattern;
  };
  std::vector<Item> work{{&view, pattern}};
  uint64_t total = 0;
  while (!work.empty()) {
    const Item item = work.back();
    work.pop_back();
    const CompositeView& v = *item.view;
    if (v.source_count > v.sources.size()) {
      base::throw_internal_failure(
          "a composite view visits at most its source records: " + std::to_string(v.source_count) +
          " of " + std::to_string(v.sources.size()));
    }
    for (size_t k = 0; k < v.source_count; ++k) {
      const std::optional<LocalQuadPattern> local = composite_localize_pattern(v, k, item.pattern);
      if (!local) continue;
      const CompositeSource& source = v.sources[k];
      switch (source.kind()) {
        case SourceKind::Frozen: {
          const LocalQuadPattern& lp = *local;
          if (lp.s.origin == LocalSlot::kDelta || lp.p.origin == LocalSlot::kDelta ||
              lp.o.origin == LocalSlot::kDelta || lp.g.origin == LocalSlot::kDelta) {
            break;
          }
          const GraphSelector g = graph_mode_of_slot(lp.g);
          const QuadIndexChoice c =
              choose_quad_index(lp.s.is_bound(), lp.p.is_bound(), lp.o.is_bound(), g.mode);
          const QuadRange r = rdf_dataset_index_prefix_range(
              source.dataset(), c.prefix_len, c.order, lp.s.is_bound() ? lp.s.id : 0,
              lp.p.is_bound() ? lp.p.id : 0, lp.o.is_bound() ? lp.o.id : 0, g.mode, g.graph);
          total = saturating_add(total, r.end - r.begin);
          break;
        }
        case SourceKind::Layered:
          total =
              saturating_add(total, delta_view_pattern_cardinality(source.delta_view(), *local));
          break;
        case SourceKind::Selection: {
          const SelectedSubset& sel = source.selected();
          const std::optional<CompositePattern> inner = selected_source_inner_pattern(sel, *local);
          if (!inner) break;
          for (const CompositeHandle& graph : sel.selected_graphs) {
            if (bound(inner->g) && inner->g != graph) continue;
            CompositePattern nested = *inner;
            nested.g = graph;
            work.push_back({sel.inner.get(), nested});
          }
          break;
        }
      }
    }
  }
  return total;
}

}  // namespace korvan::rdf_core

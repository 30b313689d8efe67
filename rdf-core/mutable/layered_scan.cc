#include "rdf-core/mutable/layered_scan.h"

#include <algorithm>
#include <limits>

#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/dataset/rdf_dataset.h"

namespace korvan::rdf_core {

namespace {

constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

// The run [first, last) of rows of a table sorted by reifier whose reifier is `reifier`.
template <typename RowT>
std::pair<size_t, size_t> reifier_run(std::span<const RowT> rows, TermId reifier) {
  auto first = std::lower_bound(rows.begin(), rows.end(), reifier,
                                [](const RowT& r, TermId key) { return r.reifier < key; });
  auto last = std::upper_bound(first, rows.end(), reifier,
                               [](TermId key, const RowT& r) { return key < r.reifier; });
  return {static_cast<size_t>(first - rows.begin()), static_cast<size_t>(last - rows.begin())};
}

}  // namespace

// ---- LayeredQuadScan ----

LayeredQuadScan::LayeredQuadScan(const DeltaView& view, IndexPlan plan,
                                 const LocalQuadPattern& pattern)
    : view_(&view), plan_(plan), pattern_(pattern) {
  // Base side: unbound stays 0, a base id stays, anything else cannot occur in the base.
  SidePattern base;
  bool base_ok = true;
  auto base_id = [&](LocalSlot slot) -> uint32_t {
    if (slot.origin == LocalSlot::kNone) return 0;
    if (slot.origin != LocalSlot::kOwn || slot.id == 0) base_ok = false;
    return slot.id;
  };
  base.s = base_id(pattern.s);
  base.p = base_id(pattern.p);
  base.o = base_id(pattern.o);
  // Delta side: delta ids kept, base ids through the view's base-to-delta map.
  SidePattern delta;
  bool delta_ok = true;
  auto delta_id = [&](LocalSlot slot) -> uint32_t {
    if (slot.origin == LocalSlot::kNone) return 0;
    if (slot.origin == LocalSlot::kDelta && slot.id != 0) return slot.id;
    if (slot.origin == LocalSlot::kOwn) {
      auto it = view.base_to_delta->find(slot.id);
      if (it != view.base_to_delta->end()) return it->second;
    }
    delta_ok = false;
    return 0;
  };
  delta.s = delta_id(pattern.s);
  delta.p = delta_id(pattern.p);
  delta.o = delta_id(pattern.o);
  switch (pattern.g.origin) {
    case LocalSlot::kNone:
      break;
    case LocalSlot::kDefaultOnly:
      base.graph = delta.graph = {GraphMode::DefaultOnly, 0};
      break;
    default:
      base.graph = {GraphMode::OneGraph, base_id(pattern.g)};
      delta.graph = {GraphMode::OneGraph, delta_id(pattern.g)};
      break;
  }
  if (base_ok) base_pattern_ = base;
  if (delta_ok) delta_pattern_ = delta;

  // Orphaned annotation rows exist only when the delta withdrew base reifications.
  if (view.base_reifiers_suppressed) {
    annotations_ = view.base->annotations();
    if (pattern.s.origin == LocalSlot::kNone) {
      end_ = annotations_.size();
    } else if (pattern.s.origin == LocalSlot::kOwn) {
      std::tie(next_, end_) = reifier_run(annotations_, pattern.s.id);
    }
  }
}

void LayeredQuadScan::open_stage() {
  opened_ = true;
  const std::optional<SidePattern>& side = stage_ == Stage::Base ? base_pattern_ : delta_pattern_;
  if (!side) {
    matches_ = CountedQuadMatches{};
    return;
  }
  const RdfDataset& d = stage_ == Stage::Base ? *view_->base : *view_->delta;
  matches_ =
      CountedQuadMatches::open(d, static_cast<uint8_t>(plan_.prefix_len), plan_.order, side->s,
                               side->p, side->o, side->graph.mode, side->graph.graph);
  if (stage_ == Stage::Base) {
    const DeltaView& view = *view_;
    if (view.suppressed_quads) {
      if (!view.suppressed_quads->empty()) suppressed_bits_ = view.suppressed_quads->data();
    } else {
      probe_suppressed_ = !view.suppressed->empty();
    }
    plain_base_ = !probe_suppressed_ && !view.delta_has_reifiers;
  } else {
    delta_slots_ = DeltaRowResolver(*view_->term_refs, side->s, side->p, side->o, side->graph);
  }
}

bool LayeredQuadScan::next_other(LocalQuad& out) {
  const DeltaView& view = *view_;
  for (;;) {
    switch (stage_) {
      case Stage::Base: {
        if (!opened_) open_stage();
        if (plain_base_) return next(out);
        for (;;) {
          const QuadRow* r = suppressed_bits_ != nullptr ? matches_.next_unmarked(suppressed_bits_)
                                                         : matches_.next();
          if (r == nullptr) break;
          if (probe_suppressed_ && view.suppressed->contains(*r)) continue;
          if (view.delta_has_reifiers &&
              delta_view_term_is_reifier(view, r->s, delta_view_base_graph(r->g))) {
            continue;
          }
          out = delta_view_base_row(*r);
          return true;
        }
        stage_ = Stage::Orphans;
        break;
      }
      case Stage::Orphans: {
        while (next_ < end_) {
          const AnnotationRow& a = annotations_[next_++];
          const QuadRow q{a.reifier, a.predicate, a.object, a.graph};
          const LocalQuad row = delta_view_base_row(q);
          // The pattern test is the cheapest of the three and decides alone for most rows.
          if (!local_pattern_matches(pattern_, row)) continue;
          if (!delta_view_row_subject_is_reifier(view, q)) continue;
          if (rdf_dataset_contains_quad(*view.base, q)) continue;  // yielded as a base quad
          out = row;
          return true;
        }
        stage_ = Stage::Delta;
        opened_ = false;
        break;
      }
      case Stage::Delta: {
        if (!opened_) open_stage();
        if (delta_slots_.next(*view.term_refs, matches_.next(), matches_.matches, out)) return true;
        stage_ = Stage::Done;
        break;
      }
      case Stage::Done:
        return false;
    }
  }
}

CursorSizeHint LayeredQuadScan::size_hint() const {
  uint64_t upper = 0;
  switch (stage_) {
    case Stage::Base:
      if (opened_) {
        upper = matches_.left;
      } else if (base_pattern_) {
        return {0, std::nullopt};
      }
      [[fallthrough]];
    case Stage::Orphans:
      upper = saturating_add(upper, end_ - next_);
      if (stage_ != Stage::Delta && delta_pattern_) return {0, std::nullopt};
      return {0, upper};
    case Stage::Delta:
      if (!opened_) return {0, delta_pattern_ ? std::nullopt : std::optional<uint64_t>(0)};
      return {0, matches_.left};
    case Stage::Done:
      break;
  }
  return {0, 0};
}

// ---- LayeredStatementScan ----

LayeredStatementScan::LayeredStatementScan(const DeltaView& view, const LocalQuadPattern& pattern,
                                           bool reifier_bindings, bool annotations)
    : view_(&view),
      pattern_(pattern),
      subject_bound_(pattern.s.is_bound()),
      want_reifiers_(reifier_bindings),
      want_annotations_(annotations),
      walk_(reifier_bindings ? Walk::BaseReifiers
                             : (annotations ? Walk::BaseAnnotations : Walk::Done)),
      full_left_(pattern.s.is_bound() ? 0 : kNoLimit) {
  if (subject_bound_) {
    std::tie(base_subject_, delta_subject_) = delta_view_translate_slot(view, pattern.s);
  }
}

void LayeredStatementScan::open_part(bool reifier_part) {
  const DeltaView& view = *view_;
  const RdfDataset& base = *view.base;
  const RdfDataset& delta = *view.delta;
  auto run_of = [&](auto rows, TermId subject) -> Run {
    if (subject_bound_) {
      if (subject == kNoTerm) return {};
      auto [first, last] = reifier_run(rows, subject);
      return {first, last};
    }
    // A full-table walk starting with no rows allowed never draws one.
    return full_left_ == 0 ? Run{} : Run{0, rows.size()};
  };
  if (reifier_part) {
    runs_[0] = run_of(base.reifiers(), base_subject_);
    runs_[1] = run_of(delta.reifiers(), delta_subject_);
    return;
  }
  runs_[2] = run_of(base.annotations(), base_subject_);
  runs_[3] = {};
  if (view.delta_has_reifiers) {
    if (!subject_bound_) {
      if (full_left_ != 0) runs_[3] = {0, base.quads().size()};
    } else if (base_subject_ != kNoTerm) {
      const QuadRange r = rdf_dataset_index_prefix_range(base, 1, QuadOrder::SPOG, base_subject_, 0,
                                                         0, GraphMode::AllGraphs, 0);
      runs_[3] = {r.begin, r.end};
    }
  }
  runs_[4] = run_of(delta.annotations(), delta_subject_);
}

bool LayeredStatementScan::pattern_matches(const LocalQuad& q) const {
  LocalQuadPattern p = pattern_;
  p.s = LocalSlot::unbound();  // the subject was settled by the walk itself
  return local_pattern_matches(p, q);
}

bool LayeredStatementScan::draw(LocalQuad& out) {
  const DeltaView& view = *view_;
  const RdfDataset& base = *view.base;
  const RdfDataset& delta = *view.delta;
  const std::vector<LocalSlot>& refs = *view.term_refs;
  for (;;) {
    if (walk_ == Walk::Done) return false;
    if (!part_open_) {
      open_part(walk_ == Walk::BaseReifiers || walk_ == Walk::DeltaReifiers);
      part_open_ = true;
    }
    Run& run = runs_[static_cast<int>(walk_)];
    while (run.next < run.end) {
      if (!subject_bound_ && full_left_ == 0) {
        run.next = run.end;
        break;
      }
      const size_t i = run.next++;
      LocalQuad q;
      switch (walk_) {
        case Walk::BaseReifiers: {
          const ReifierRow& r = base.reifiers()[i];
          const QuadRow st{r.reifier, view.base_reifies, r.triple, r.graph};
          if (quad_row_set_contains(*view.suppressed, st)) continue;
          q = delta_view_base_row(st);
          break;
        }
        case Walk::DeltaReifiers: {
          const ReifierRow& r = delta.reifiers()[i];
          const QuadRow st{r.reifier, view.delta_reifies, r.triple, r.graph};
          if (quad_row_set_contains(*view.delta_reifier_rows_in_base, st)) continue;
          q = delta_view_resolve_row(refs, st);
          break;
        }
        case Walk::BaseAnnotations: {
          const AnnotationRow& a = base.annotations()[i];
          const QuadRow row{a.reifier, a.predicate, a.object, a.graph};
          if (quad_row_set_contains(*view.suppressed, row) ||
              delta_view_row_subject_is_reifier(view, row)) {
            continue;
          }
          q = delta_view_base_row(row);
          break;
        }
        case Walk::PromotedBaseQuads: {
          const QuadRow& row = base.quads()[i];
          if (!delta_view_added_reifier_row(view, row)) continue;
          q = delta_view_base_row(row);
          break;
        }
        case Walk::DeltaAnnotations: {
          const AnnotationRow& a = delta.annotations()[i];
          const QuadRow row{a.reifier, a.predicate, a.object, a.graph};
          if (quad_row_set_contains(*view.delta_annotations_in_base, row)) continue;
          q = delta_view_resolve_row(refs, row);
          break;
        }
        case Walk::Done:
          return false;
      }
      if (subject_bound_) {
        q.s = pattern_.s;
      } else {
        --full_left_;
      }
      if (!pattern_matches(q)) continue;
      out = q;
      return true;
    }
    switch (walk_) {
      case Walk::BaseReifiers:
        walk_ = Walk::DeltaReifiers;
        break;
      case Walk::DeltaReifiers:
        walk_ = want_annotations_ ? Walk::BaseAnnotations : Walk::Done;
        part_open_ = false;
        break;
      case Walk::BaseAnnotations:
        walk_ = Walk::PromotedBaseQuads;
        break;
      case Walk::PromotedBaseQuads:
        walk_ = Walk::DeltaAnnotations;
        break;
      default:
        walk_ = Walk::Done;
        break;
    }
  }
}

bool LayeredStatementScan::next(LocalQuad& out) { return draw(out); }

CursorSizeHint LayeredStatementScan::size_hint() const {
  if (walk_ == Walk::Done) return {0, 0};
  const bool in_reifier_part = walk_ == Walk::BaseReifiers || walk_ == Walk::DeltaReifiers;
  // A part whose runs are not open yet cannot be bounded.
  if (!part_open_ || (in_reifier_part && want_annotations_)) return {0, std::nullopt};
  const int last = in_reifier_part ? 1 : 4;
  uint64_t rows = 0;
  for (int k = static_cast<int>(walk_); k <= last; ++k)
    rows = saturating_add(rows, runs_[k].left());
  if (!subject_bound_) rows = std::min(rows, full_left_);
  return {0, rows};
}

LocalQuadCursor delta_view_layer_cursor(const DeltaView& view, ScanLayer layer,
                                        const LocalQuadPattern& pattern) {
  switch (layer) {
    case ScanLayer::Asserted:
      return LocalQuadCursor::make(LayeredQuadScan(
          view, composite_view_index_plan(local_pattern_plan_key(pattern)), pattern));
    case ScanLayer::ReifierBindings:
      return LocalQuadCursor::make(LayeredStatementScan(view, pattern, true, false));
    case ScanLayer::Annotations:
      return LocalQuadCursor::make(LayeredStatementScan(view, pattern, false, true));
  }
  return {};
}

}  // namespace korvan::rdf_core

// Quad-pattern scans of a layered dataset (a `DeltaView`: frozen base plus delta), one scan state
// per statement layer, each yielding the view's rows as `LocalQuad`s.
//
// - `LayeredQuadScan`: the Asserted layer. Base quads the delta kept (not suppressed, and, when
//   the delta declares reifiers, not promoted to annotations), then base annotation rows whose
//   reification the delta withdrew (plain statements again), then the delta's quads. Base and
//   delta are read through their own indexes with one `IndexPlan`, so a step is a masked
//   comparison of 16-byte rows plus a bit test for suppressed base quads (and, when the delta
//   declares reifiers, the view's reifier test).
// - `LayeredStatementScan`: the ReifierBindings layer, read as (reifier, rdf:reifies, triple
//   term, graph), then the Annotations layer (annotation rows and promoted base quads), either or
//   both. A bound subject reaches its rows by binary search; an unbound one walks whole tables.
//
//   LocalQuadPattern p{LocalSlot::unbound(), LocalSlot::bound(0, knows), LocalSlot::unbound(),
//                      LocalSlot::unbound()};
//   LocalQuadCursor c = delta_view_layer_cursor(view, ScanLayer::Asserted, p);
//   LocalQuad q;
//   while (c.next(q)) use(q);
//
// The cursors borrow the view: it must outlive them. Rows come in the order the effective
// sets of `delta_view_for_each` list them, restricted to the pattern (base part by the chosen
// index's order).
#ifndef KORVAN_RDF_CORE_MUTABLE_LAYERED_SCAN_H_
#define KORVAN_RDF_CORE_MUTABLE_LAYERED_SCAN_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rdf-core/mutable/delta_view.h"
#include "rdf-core/dataset/quad_cursor.h"
#include "rdf-core/dataset/scan_vocabulary.h"

namespace korvan::rdf_core {

// The Asserted layer of a view for one pattern (slots in view references, origin 2 unbound).
class LayeredQuadScan {
 public:
  LayeredQuadScan(const DeltaView& view, IndexPlan plan, const LocalQuadPattern& pattern);

  // The next row into `out`; false once exhausted. Base rows that need no test beyond the
  // suppressed bits (the delta declares no reifiers) are walked here inline.
  bool next(LocalQuad& out) {
    if (plain_base_) {
      const QuadRow* r =
          suppressed_bits_ != nullptr ? matches_.next_unmarked(suppressed_bits_) : matches_.next();
      if (r != nullptr) {
        out = delta_view_base_row(*r);
        return true;
      }
      plain_base_ = false;
      stage_ = Stage::Orphans;
    }
    return next_other(out);
  }
  CursorSizeHint size_hint() const;

 private:
  struct SidePattern {
    uint32_t s = 0, p = 0, o = 0;
    GraphSelector graph;
  };
  enum class Stage : uint8_t { Base, Orphans, Delta, Done };

  bool next_other(LocalQuad& out);
  void open_stage();

  const DeltaView* view_;
  IndexPlan plan_;
  LocalQuadPattern pattern_;
  std::optional<SidePattern> base_pattern_;
  std::optional<SidePattern> delta_pattern_;
  Stage stage_ = Stage::Base;
  bool opened_ = false;
  // The base stage is open and its rows need no test but the suppressed bits.
  bool plain_base_ = false;
  // The view lists its suppressed base rows only as a set: each base row is looked up in it.
  bool probe_suppressed_ = false;
  CountedQuadMatches matches_;
  // The view's suppressed base quads as bits of the base's quad table (null: none to skip).
  const uint64_t* suppressed_bits_ = nullptr;
  DeltaRowResolver delta_slots_;
  // Orphaned annotation rows: positions [next_, end_) of the base's annotation table.
  std::span<const AnnotationRow> annotations_;
  size_t next_ = 0;
  size_t end_ = 0;
};

// The ReifierBindings and/or Annotations layers of a view for one pattern. Rows of a bound
// subject carry the pattern's own subject reference.
class LayeredStatementScan {
 public:
  LayeredStatementScan(const DeltaView& view, const LocalQuadPattern& pattern,
                       bool reifier_bindings, bool annotations);

  bool next(LocalQuad& out);
  CursorSizeHint size_hint() const;

 private:
  // The sub-walks in order; each is a run of one table.
  enum class Walk : uint8_t {
    BaseReifiers,
    DeltaReifiers,
    BaseAnnotations,
    PromotedBaseQuads,
    DeltaAnnotations,
    Done
  };
  struct Run {
    size_t next = 0;
    size_t end = 0;
    size_t left() const { return end - next; }
  };

  void open_part(bool reifier_part);
  bool draw(LocalQuad& out);
  bool pattern_matches(const LocalQuad& q) const;

  const DeltaView* view_;
  LocalQuadPattern pattern_;
  bool subject_bound_;
  TermId base_subject_ = kNoTerm;
  TermId delta_subject_ = kNoTerm;
  bool want_reifiers_;
  bool want_annotations_;
  Walk walk_;
  // Whether the runs of the current part are open; a part's runs open together.
  bool part_open_ = false;
  // Rows still allowed from full-table walks: the maximum for an unbound subject and 0 for a
  // bound one. A walk whose counter is 0 draws no row at all.
  uint64_t full_left_;
  Run runs_[5];
};

// The cursor of one layer of `view` for `pattern` (slots in view references): Asserted through
// `LayeredQuadScan` with the shared index plan, the two statement layers through
// `LayeredStatementScan`.
LocalQuadCursor delta_view_layer_cursor(const DeltaView& view, ScanLayer layer,
                                        const LocalQuadPattern& pattern);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_MUTABLE_LAYERED_SCAN_H_

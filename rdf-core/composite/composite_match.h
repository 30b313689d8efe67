// Quad-pattern matches over a composite view: `CompositeCursor` and `CompositeSubjectCursor`.
//
// A `CompositeCursor` answers one composite pattern (`CompositePattern`: kind 2 unbound, graph
// kind 3 the default graph only) in one `ScanLayer` by walking the view's sources in order. For
// each source it localizes the pattern into the source's ids, opens one `SourceScan`
// (source_scan.h) and hands out each admitted row as a `CompositeQuad`. A row is admitted by
// the row checks, in this order:
// - a source placed into one graph contributes each (subject, predicate, object) once: a row
//   passes only when it is the first row of a fresh scan of that source for its triple
//   (`source_row_first_of_triple`);
// - the row is globalized into composite ids, the placement replacing its graph;
// - a row that an earlier source also holds is dropped (`composite_source_contains_quad` over
//   sources 0 to k - 1): the earliest source wins, so every composite quad comes once.
// All rows of one source come before those of the next. `CompositeSubjectCursor` yields the
// same rows with the subject replaced by a fixed handle.
//
//   CompositeQuadCursor c = composite_match_iter_new(view, plan, s, p, o, g);
//   CompositeQuad q;
//   while (c.next(q)) use(q);
//
// A cursor is one value that embeds its current source's scan; boxed behind the cursor
// interface it costs one allocation. Stepping allocates nothing except where a selection
// source opens nested matches over its inner view. The cursor shares the view.
#ifndef KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_MATCH_H_
#define KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_MATCH_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "rdf-core/composite/composite_view.h"
#include "rdf-core/dataset/quad_cursor.h"
#include "rdf-core/dataset/scan_vocabulary.h"
#include "rdf-core/composite/source_scan.h"

namespace korvan::rdf_core {

// What the row checks of one source's scan read: the view, the source index and the layer.
struct RowCheckContext {
  const CompositeView* view = nullptr;
  size_t index = 0;
  ScanLayer layer = ScanLayer::Asserted;
};

// The placement probe: true for a source that keeps its graphs; for a placed source, whether
// `row` is the first row of a fresh scan of the source for its subject, predicate and object
// with the graph unbound (plan key 7), equal in all four slots.
bool source_row_first_of_triple(const RowCheckContext& ctx, const LocalQuad& row);

// Whether source `index` of `view` holds composite quad `quad` in `layer`: the quad localized
// (a default-graph row asks for the default graph only; a quad the source cannot represent is
// not held), one raw row drawn from a fully bound scan. A source index beyond the view is an
// internal error.
bool composite_source_contains_quad(const CompositeView& view, size_t index, ScanLayer layer,
                                    const CompositeQuad& quad);

// The row checks for candidate `row` of source `ctx.index`: the placement probe, globalizing
// and the earlier-source check. Nothing when the row is dropped.
std::optional<CompositeQuad> composite_admit_candidate(const RowCheckContext& ctx,
                                                       const LocalQuad& row);

// The match of one pattern in one layer over the view's visited sources.
class CompositeCursor {
 public:
  // Nothing is localized or opened until the first step. A visited-source count above the
  // view's source records is an internal error.
  CompositeCursor(std::shared_ptr<const CompositeView> view, IndexPlan plan,
                  const CompositePattern& pattern, ScanLayer layer);

  bool next(CompositeQuad& out);
  // Lower bound 0; an upper bound only once the last source is reached.
  CursorSizeHint size_hint() const;
  // Skips up to n admitted rows with the same per-row work as `next`; the number not skipped.
  uint64_t advance_by(uint64_t n);

 private:
  struct SourceState {
    SourceScan scan;
    std::optional<LocalQuadPattern> pending;
    IndexPlan plan;
    RowCheckContext ctx;
  };

  // Builds the state of the next source; false when none remains.
  bool open_next_source();
  // The next admitted row of the current source.
  bool state_next(CompositeQuad& out);

  std::shared_ptr<const CompositeView> view_;
  IndexPlan default_plan_;
  CompositePattern pattern_;
  ScanLayer layer_;
  size_t next_source_ = 0;
  size_t source_end_ = 0;
  std::optional<SourceState> current_;
};

// A `CompositeCursor` with only the subject bound, whose rows carry `subject` as their subject.
class CompositeSubjectCursor {
 public:
  CompositeSubjectCursor(std::shared_ptr<const CompositeView> view, CompositeHandle subject,
                         ScanLayer layer);

  bool next(CompositeQuad& out) {
    if (!inner_.next(out)) return false;
    out.s = subject_;
    return true;
  }
  CursorSizeHint size_hint() const { return inner_.size_hint(); }
  uint64_t advance_by(uint64_t n) { return inner_.advance_by(n); }

 private:
  CompositeCursor inner_;
  CompositeHandle subject_;
};

// The names under which the composite dataset knows the two cursors.
using CompositeQuadIter = CompositeCursor;
using HandleTaggedQuadIter = CompositeSubjectCursor;

// The Asserted-layer match of (s, p, o, g) with index plan `plan`, boxed.
CompositeQuadCursor composite_match_iter_new(std::shared_ptr<const CompositeView> view,
                                             IndexPlan plan, CompositeHandle s, CompositeHandle p,
                                             CompositeHandle o, CompositeHandle g);

// The ReifierBindings-layer match with only the subject bound (plan key 1), as a value to embed
// and boxed.
CompositeCursor composite_reifier_scan_for_subject_init(std::shared_ptr<const CompositeView> view,
                                                        CompositeHandle subject);
CompositeQuadCursor composite_reifier_scan_for_subject_new(
    std::shared_ptr<const CompositeView> view, CompositeHandle subject);

// The ReifierBindings-layer match with only the graph bound (plan key 8), or nothing bound when
// `graph` has kind 2 (plan key 0).
CompositeCursor composite_reifier_scan_for_graph_init(std::shared_ptr<const CompositeView> view,
                                                      CompositeHandle graph);

// An upper bound of the Asserted rows the view's visited sources hold for the pattern, before
// duplicates are dropped (a quad held by two sources counts twice). Saturates at 2^64 - 1.
uint64_t composite_pattern_cardinality(const CompositeView& view, const CompositePattern& pattern);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_MATCH_H_

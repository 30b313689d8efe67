// The scan of one source of a composite view for one localized pattern: `SourceScan`.
//
// A composite cursor (composite_match.h) walks a view's sources in order; for each it localizes
// the pattern into the source's own ids and opens one `SourceScan`. The scan holds six lanes, one
// per source kind (frozen dataset, layered view, selection of another composite view) and layer
// group (stored quads; reifier bindings and annotations), and arms the one lane that can carry
// rows for its source kind and layer:
//
// | lane | source kind | layer                        | rows                                   |
// |------|-------------|------------------------------|----------------------------------------|
// | A    | Frozen      | Asserted                     | the dataset's index scan               |
// | B    | Layered     | Asserted                     | `LayeredQuadScan`                      |
// | C    | Selection   | Asserted                     | one nested match per selected graph    |
// | D    | Layered     | ReifierBindings, Annotations | `LayeredStatementScan`                 |
// | E    | Frozen      | ReifierBindings, Annotations | `FrozenStatementScan`                  |
// | F    | Selection   | ReifierBindings, Annotations | one nested statement cursor            |
//
// `SourceScan::draw` hands out candidate rows in the source's own ids (`LocalQuad`), each already
// tested against the pattern where its lane narrows by subject only; the row checks of the
// composite view (placement probe, globalizing, earlier-source check) are the caller's. Opening
// scans and allocates nothing; only lanes C and F box nested composite cursors.
//
//   SourceScan scan = source_pattern_scan_new(view.sources[k], ScanLayer::Asserted, plan, local);
//   LocalQuad row;
//   while (scan.draw(row)) admit(row);
//
// Nested selections reach further composite views, one level per selection; before every nested
// level the scan checks the thread's remaining stack and ends the call with an internal failure
// carrying the stack-exhausted message instead of overflowing.
#ifndef KORVAN_RDF_CORE_COMPOSITE_SOURCE_SCAN_H_
#define KORVAN_RDF_CORE_COMPOSITE_SOURCE_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <variant>

#include "rdf-core/composite/composite_view.h"
#include "rdf-core/mutable/layered_scan.h"
#include "rdf-core/dataset/quad_cursor.h"
#include "rdf-core/dataset/scan_vocabulary.h"

namespace korvan::rdf_core {

// Lane E: the reifier bindings (read as (reifier, rdf:reifies, triple term, graph)) or the
// annotation rows of a frozen dataset for a pattern in its ids. A bound subject reaches its run
// by binary search; an unbound one walks the whole table. Every row passes the pattern test.
class FrozenStatementScan {
 public:
  FrozenStatementScan(const RdfDataset& dataset, const LocalQuadPattern& pattern, ScanLayer layer);

  bool next(LocalQuad& out);
  CursorSizeHint size_hint() const;

 private:
  void open();

  const RdfDataset* dataset_;
  LocalQuadPattern pattern_;
  bool reifiers_;
  bool opened_ = false;
  TermId reifies_ = kNoTerm;
  // Rows [next_, end_) of the table still to read.
  size_t next_ = 0;
  size_t end_ = 0;
};

// Lane C: the stored quads of a selection source. Walks the selected graphs in set order and,
// for each graph the pattern admits, opens one nested composite match over the inner view with
// the graph bound; nested rows are projected into the selection's ids.
class SelectionQuadScan {
 public:
  SelectionQuadScan(const SelectedSubset& subset, const LocalQuadPattern& pattern);

  bool next(LocalQuad& out);
  CursorSizeHint size_hint() const;

 private:
  // Opens the nested match of the next selected graph the pattern admits; false at the end.
  bool open_next_graph();

  const SelectedSubset* subset_;
  LocalQuadPattern pattern_;
  bool opened_ = false;
  // The pattern in the inner view's handles; absent when it cannot match.
  std::optional<CompositePattern> inner_;
  std::set<CompositeHandle>::const_iterator graph_pos_;
  CompositeQuadCursor nested_;
};

// Lane F: the reifier bindings or annotations of a selection source. One nested cursor over the
// inner view (subject bound, or only the graph bound, or nothing), whose rows in the default
// graph or outside the selected graphs are dropped and the rest projected and pattern-tested.
class SelectionStatementScan {
 public:
  SelectionStatementScan(const SelectedSubset& subset, const LocalQuadPattern& pattern,
                         ScanLayer layer);

  bool next(LocalQuad& out);
  CursorSizeHint size_hint() const;

 private:
  void open();

  const SelectedSubset* subset_;
  LocalQuadPattern pattern_;
  ScanLayer layer_;
  bool opened_ = false;
  CompositeQuadCursor nested_;
};

// Lane A: a frozen dataset's index scan for the pattern (every bound slot an own id).
class FrozenQuadLane {
 public:
  FrozenQuadLane(const RdfDataset& dataset, IndexPlan plan, const LocalQuadPattern& pattern)
      : dataset_(&dataset), plan_(plan), pattern_(pattern) {}

  bool next(LocalQuad& out);
  CursorSizeHint size_hint() const;

 private:
  const RdfDataset* dataset_;
  IndexPlan plan_;
  LocalQuadPattern pattern_;
  bool opened_ = false;
  CountedQuadMatches matches_;
};

// The scan of one source for one layer and localized pattern. Lanes B and D are built from the
// pending pattern when first drawn; the others hold their inputs and open on the first draw.
class SourceScan {
 public:
  SourceScan() = default;

  // The next candidate row of the source, in the armed lane's order; false once exhausted (and
  // on every later call).
  bool draw(LocalQuad& out);

  // Lower bound 0; the upper bound of the armed lane, absent while its input is still pending.
  CursorSizeHint size_hint() const;

 private:
  friend SourceScan source_pattern_scan_new(const CompositeSource& source, ScanLayer layer,
                                            IndexPlan plan, const LocalQuadPattern& pattern);

  struct PendingLayeredQuads {
    const DeltaView* view;
    IndexPlan plan;
    LocalQuadPattern pattern;
  };
  struct PendingLayeredStatements {
    const DeltaView* view;
    LocalQuadPattern pattern;
    ScanLayer layer;
  };

  std::variant<std::monostate, FrozenQuadLane, PendingLayeredQuads, LayeredQuadScan,
               SelectionQuadScan, PendingLayeredStatements, LayeredStatementScan,
               FrozenStatementScan, SelectionStatementScan>
      lane_;
};

// Opens the scan of `source` (a source record of a composite view, which must outlive the scan)
// for `layer` and `pattern` in the source's ids; `plan` is the index plan of lanes A and B. Arms
// lane A, B or C in the Asserted layer and lane D, E or F otherwise, for the source's kind; a
// pattern that lane A or E cannot ask of a frozen dataset (a delta slot) arms nothing. Scans
// nothing, allocates nothing, never fails.
SourceScan source_pattern_scan_new(const CompositeSource& source, ScanLayer layer, IndexPlan plan,
                                   const LocalQuadPattern& pattern);

// Ends the call with the stack-exhausted failure when the thread's stack is nearly used up;
// called before every nested composite level.
void composite_nesting_stack_check();

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_COMPOSITE_SOURCE_SCAN_H_

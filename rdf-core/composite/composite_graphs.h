// The named graphs of a composite view, as composite ids.
//
// `CompositeGraphIter` walks the caller's sources of a view (the placement source is never
// visited) and hands out, per source, the named graphs the source lists for itself as the view
// presents them: under their own composite ids when the source keeps its graphs, as the
// placement graph when the source is placed in a named graph (once per own named graph, then
// once more), and not at all when it is placed in the default graph. The same graph may come
// more than once; a caller that wants the set sorts the items and drops repeats.
//
//   CompositeGraphIter graphs(view);
//   while (std::optional<CompositeHandle> g = graphs.next()) names.push_back(*g);
//   std::sort(names.begin(), names.end());
//   names.erase(std::unique(names.begin(), names.end()), names.end());
#ifndef KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_GRAPHS_H_
#define KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_GRAPHS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "rdf-core/composite/composite_view.h"
#include "rdf-core/dataset/scan_vocabulary.h"

namespace korvan::rdf_core {

// The named graphs of one source of a view (`composite_source_graphs_next`).
class CompositeSourceGraphs {
 public:
  // Source `k` of `view`; k must be below the view's placements (internal error otherwise).
  CompositeSourceGraphs(const CompositeView& view, size_t k);

  // The next graph, or nothing once the source is done.
  std::optional<CompositeHandle> next();

  // A lower bound of 0 and, when known, an upper bound of the items still to come.
  std::pair<uint64_t, std::optional<uint64_t>> size_hint() const;

 private:
  const CompositeView* view_;
  size_t k_;
  CompositeHandle placement_;
  std::vector<LocalSlot> own_;  // the source's own named graphs, in list order
  size_t position_ = 0;
  bool trailing_pending_;
};

// The named graphs of every caller source of a view, source by source
// (`composite_graph_iter_next`).
class CompositeGraphIter {
 public:
  explicit CompositeGraphIter(std::shared_ptr<const CompositeView> view);

  std::optional<CompositeHandle> next();

  // Used only to reserve capacity: a lower bound of 0 and no upper bound while sources remain.
  std::pair<uint64_t, std::optional<uint64_t>> size_hint() const;

 private:
  std::shared_ptr<const CompositeView> view_;
  size_t next_source_ = 0;
  std::optional<CompositeSourceGraphs> current_;
};

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_GRAPHS_H_

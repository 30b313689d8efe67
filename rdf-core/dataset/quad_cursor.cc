#include "rdf-core/dataset/quad_cursor.h"

#include <utility>

#include "rdf-core/dataset/rdf_dataset.h"

namespace korvan::rdf_core {

CountedQuadMatches CountedQuadMatches::open(const RdfDataset& dataset, uint8_t prefix_len,
                                            QuadOrder order, uint32_t s, uint32_t p, uint32_t o,
                                            GraphMode mode, uint32_t g) {
  CountedQuadMatches m;
  const QuadRange range =
      rdf_dataset_index_prefix_range(dataset, prefix_len, order, s, p, o, mode, g);
  m.left = range.end - range.begin;
  m.matches = rdf_dataset_scan_index(dataset, prefix_len, order, s, p, o, mode, g);
  return m;
}

namespace {

// The frozen dataset's scan state: the shared dataset keeps the walked table alive.
class FrozenQuadScan {
 public:
  FrozenQuadScan(std::shared_ptr<const RdfDataset> dataset, CountedQuadMatches matches)
      : dataset_(std::move(dataset)), matches_(std::move(matches)) {}

  bool next(QuadRow& out) {
    const QuadRow* row = matches_.next();
    if (row == nullptr) return false;
    out = *row;
    return true;
  }
  CursorSizeHint size_hint() const { return {0, matches_.left}; }

 private:
  std::shared_ptr<const RdfDataset> dataset_;
  CountedQuadMatches matches_;
};

}  // namespace

QuadPatternCursor frozen_quad_pattern_cursor(std::shared_ptr<const RdfDataset> dataset, uint32_t s,
                                             uint32_t p, uint32_t o, GraphMode mode, uint32_t g) {
  const QuadIndexChoice choice = choose_quad_index(s != 0, p != 0, o != 0, mode);
  CountedQuadMatches m =
      CountedQuadMatches::open(*dataset, choice.prefix_len, choice.order, s, p, o, mode, g);
  return QuadPatternCursor::make(FrozenQuadScan(std::move(dataset), std::move(m)));
}

}  // namespace korvan::rdf_core

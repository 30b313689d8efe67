#include "rdf-core/composite/source_scan.h"

#include <gtest/gtest.h>

#include <vector>

#include "rdf-core/composite/testing/composite_scan_test_util.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core {
namespace {

using testing::test_iri;
using testing::test_selection;
using testing::TestViewMaker;

std::vector<LocalQuad> drain(SourceScan& scan) {
  std::vector<LocalQuad> rows;
  LocalQuad q;
  while (scan.draw(q)) rows.push_back(q);
  EXPECT_FALSE(scan.draw(q));  // finished stays finished
  EXPECT_EQ(scan.size_hint(), (CursorSizeHint{0, 0}));
  return rows;
}

constexpr LocalSlot kUnbound = LocalSlot::unbound();
const LocalQuadPattern kAll{kUnbound, kUnbound, kUnbound, kUnbound};

std::shared_ptr<const RdfDataset> statements() {
  RdfDatasetBuilder b;
  auto i = [&](const char* local) { return b.intern_iri(test_iri(local)); };
  const TermId t = b.intern_triple(i("a"), i("p"), i("b"));
  b.insert_quad(i("a"), i("p"), i("b"), 0);
  b.push_reifier_in_graph(i("r"), t, 0);
  b.push_reifier_in_graph(i("r"), t, i("g"));
  b.push_reifier_in_graph(i("s"), t, i("g"));
  b.insert_annotation(i("r"), i("q"), i("v"), i("g"));
  return *dataset_builder_build(std::move(b));
}

LocalSlot own(const RdfDataset& d, const char* local) {
  return {LocalSlot::kOwn, rdf_dataset_find_iri(d.terms(), test_iri(local))};
}

TEST(SourceScan, FrozenLanesServeTheirLayerOnly) {
  const CompositeSource src = CompositeSource::frozen(statements());
  const RdfDataset& d = src.dataset();
  const IndexPlan plan = composite_view_index_plan(0);
  SourceScan quads = source_pattern_scan_new(src, ScanLayer::Asserted, plan, kAll);
  EXPECT_EQ(quads.size_hint(), (CursorSizeHint{0, std::nullopt}));  // not opened yet
  EXPECT_EQ(drain(quads).size(), 1u);

  const LocalSlot r = own(d, "r");
  const LocalSlot reifies = {LocalSlot::kOwn, rdf_dataset_find_iri(d.terms(), kRdfReifies)};
  SourceScan by_subject = source_pattern_scan_new(src, ScanLayer::ReifierBindings, plan,
                                                  {r, kUnbound, kUnbound, kUnbound});
  const std::vector<LocalQuad> bindings = drain(by_subject);
  ASSERT_EQ(bindings.size(), 2u);
  EXPECT_EQ(bindings[0].p, reifies);
  EXPECT_EQ(bindings[0].g, LocalSlot::default_graph());  // the default-graph row first
  EXPECT_EQ(bindings[1].g, own(d, "g"));

  SourceScan in_graph = source_pattern_scan_new(src, ScanLayer::ReifierBindings, plan,
                                                {kUnbound, kUnbound, kUnbound, own(d, "g")});
  EXPECT_EQ(drain(in_graph).size(), 2u);
  SourceScan annotations = source_pattern_scan_new(src, ScanLayer::Annotations, plan, kAll);
  EXPECT_EQ(drain(annotations).size(), 1u);
  // A subject beyond every reifier, and a delta slot, find nothing.
  SourceScan beyond =
      source_pattern_scan_new(src, ScanLayer::ReifierBindings, plan,
                              {{LocalSlot::kOwn, 1000}, kUnbound, kUnbound, kUnbound});
  EXPECT_TRUE(drain(beyond).empty());
  SourceScan delta = source_pattern_scan_new(
      src, ScanLayer::Asserted, plan, {{LocalSlot::kDelta, 1}, kUnbound, kUnbound, kUnbound});
  EXPECT_EQ(delta.size_hint(), (CursorSizeHint{0, 0}));
  EXPECT_TRUE(drain(delta).empty());
}

TEST(SourceScan, StatementLayerSizeHintCountsTheRunLeft) {
  const CompositeSource src = CompositeSource::frozen(statements());
  SourceScan scan =
      source_pattern_scan_new(src, ScanLayer::ReifierBindings, composite_view_index_plan(0), kAll);
  LocalQuad q;
  ASSERT_TRUE(scan.draw(q));
  EXPECT_EQ(scan.size_hint(), (CursorSizeHint{0, 2}));
}

TEST(SourceScan, ASelectionAnswersNoDefaultGraphAndNoUnselectedGraph) {
  auto inner = TestViewMaker().frozen({{"a", "p", "b", "g1"}, {"c", "p", "d", "g2"}}).build();
  const CompositeSource src = CompositeSource::selection(test_selection(inner, {"g1"}));
  const SelectedSubset& sel = src.selected();
  const IndexPlan plan = composite_view_index_plan(8);
  for (ScanLayer layer :
       {ScanLayer::Asserted, ScanLayer::ReifierBindings, ScanLayer::Annotations}) {
    SourceScan scan = source_pattern_scan_new(
        src, layer, plan, {kUnbound, kUnbound, kUnbound, LocalSlot::default_graph_only()});
    EXPECT_TRUE(drain(scan).empty());
    // A projected id beyond the handle table.
    SourceScan beyond =
        source_pattern_scan_new(src, layer, plan,
                                {kUnbound,
                                 kUnbound,
                                 kUnbound,
                                 {LocalSlot::kOwn, static_cast<uint32_t>(sel.handles.size() + 1)}});
    EXPECT_TRUE(drain(beyond).empty());
  }
  SourceScan all = source_pattern_scan_new(src, ScanLayer::Asserted, plan, kAll);
  const std::vector<LocalQuad> rows = drain(all);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].g.origin, LocalSlot::kOwn);
}

}  // namespace
}  // namespace korvan::rdf_core

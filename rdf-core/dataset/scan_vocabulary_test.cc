#include "rdf-core/dataset/scan_vocabulary.h"

#include <gtest/gtest.h>

namespace korvan::rdf_core {
namespace {

TEST(ScanVocabularyTest, PlanTableMatchesTheFixedPlans) {
  using O = QuadOrder;
  const IndexPlan expected[16] = {{0, O::SPOG}, {1, O::SPOG}, {1, O::POS},  {2, O::SPOG},
                                  {1, O::OSP},  {2, O::OSP},  {2, O::POS},  {3, O::SPOG},
                                  {1, O::GSPO}, {2, O::GSPO}, {2, O::GPOS}, {3, O::GSPO},
                                  {2, O::GOSP}, {3, O::GOSP}, {3, O::GPOS}, {4, O::SPOG}};
  for (unsigned key = 0; key < 16; ++key) {
    EXPECT_EQ(composite_view_index_plan(key), expected[key]) << key;
  }
  EXPECT_ANY_THROW(composite_view_index_plan(16));
}

TEST(ScanVocabularyTest, PatternMatchingComparesOriginsAndGraphKinds) {
  const LocalSlot any = LocalSlot::unbound();
  const LocalQuad default_row{{0, 1}, {0, 2}, {1, 3}, LocalSlot::default_graph()};
  const LocalQuad named_row{{0, 1}, {0, 2}, {1, 3}, {0, 9}};
  const struct {
    LocalQuadPattern pattern;
    bool on_default;
    bool on_named;
  } cases[] = {
      {{any, any, any, any}, true, true},
      {{any, any, any, LocalSlot::default_graph_only()}, true, false},
      {{any, any, any, {0, 9}}, false, true},
      {{any, any, any, {1, 9}}, false, false},  // origin takes part
      {{{0, 1}, any, {1, 3}, any}, true, true},
      {{{1, 1}, any, any, any}, false, false},
      {{any, any, {0, 3}, any}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(local_pattern_matches(c.pattern, default_row), c.on_default);
    EXPECT_EQ(local_pattern_matches(c.pattern, named_row), c.on_named);
  }
  EXPECT_EQ(graph_mode_of_slot(LocalSlot::default_graph_only()),
            (GraphSelector{GraphMode::DefaultOnly, 0}));
  EXPECT_EQ(graph_mode_of_slot({1, 7}), (GraphSelector{GraphMode::OneGraph, 7}));
  EXPECT_EQ(local_pattern_plan_key({{0, 1}, any, any, LocalSlot::default_graph_only()}), 9u);
}

}  // namespace
}  // namespace korvan::rdf_core

#include "rdf-core/mutable/delta_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/testing/fixtures.h"

namespace korvan::rdf_core {
namespace {

using testing::iri;
using testing::quad;
using testing::reifies;

bool before(const LocalQuad& a, const LocalQuad& b) {
  auto key = [](const LocalQuad& q) { return std::tuple(q.s, q.p, q.o, q.g); };
  return key(a) < key(b);
}

// A base where r reifies <<(a p b)>> with annotation (r q n), and r2 has a quad (r2 q v g); the
// delta removes r's declaration and declares r2 in g, so rows move in both directions.
MutableDatasetState layered_state() {
  RdfDatasetBuilder b;
  auto i = [&](const char* local) { return b.intern_iri(std::string("http://e.org/") + local); };
  b.insert_quad(i("a"), i("p"), i("b"), 0);
  b.insert_quad(i("r2"), i("q"), i("v"), i("g"));
  b.insert_quad(i("r2"), i("q"), i("w"), 0);
  b.push_reifier_in_graph(i("r"), b.intern_triple(i("a"), i("p"), i("b")), 0);
  b.insert_annotation(i("r"), i("q"), i("n"), 0);
  MutableDatasetState state(*dataset_builder_build(std::move(b)));
  const RdfTerm t = RdfTerm::triple(iri("a"), iri("p"), iri("b"));
  EXPECT_TRUE(state.remove_quad(quad(iri("r"), reifies(), t)));
  EXPECT_TRUE(*state.insert_quad(quad(iri("r2"), reifies(), t, iri("g"))));
  EXPECT_TRUE(*state.insert_quad(quad(iri("c"), iri("q"), iri("v"), iri("g"))));
  return state;
}

TEST(DeltaViewTest, PatternScansYieldTheFilteredAssertedLayer) {
  MutableDatasetState state = layered_state();
  auto view = delta_view_build(state, kDefaultViewRetentionLimits);
  ASSERT_TRUE(view.has_value());
  EXPECT_TRUE(view->delta_has_reifiers);
  EXPECT_TRUE(view->base_reifiers_suppressed);
  std::vector<LocalQuad> layer;
  delta_view_for_each(*view, ScanLayer::Asserted, [&](const LocalQuad& q) { layer.push_back(q); });
  EXPECT_EQ(layer.size(), 4u);  // (a p b), (r2 q w), withdrawn (r q n), delta (c q v g)

  const LocalSlot any = LocalSlot::unbound();
  const LocalSlot r = delta_view_lookup_term(*view, iri("r"));
  const LocalSlot q = delta_view_lookup_term(*view, iri("q"));
  const LocalSlot v = delta_view_lookup_term(*view, iri("v"));
  const LocalSlot g = delta_view_lookup_term(*view, iri("g"));
  const LocalSlot c = delta_view_lookup_term(*view, iri("c"));
  const LocalQuadPattern patterns[] = {
      {any, any, any, any},
      {r, any, any, any},
      {any, q, any, any},
      {any, any, v, g},
      {c, any, any, any},
      {any, any, any, LocalSlot::default_graph_only()},
      {any, q, any, LocalSlot{1, 99}},
  };
  for (const LocalQuadPattern& pattern : patterns) {
    std::vector<LocalQuad> expected;
    for (const LocalQuad& row : layer) {
      if (local_pattern_matches(pattern, row)) expected.push_back(row);
    }
    std::vector<LocalQuad> got;
    DeltaViewQuadMatches m = delta_view_quads_for_pattern(*view, pattern);
    while (std::optional<LocalQuad> row = m.next()) got.push_back(*row);
    std::sort(expected.begin(), expected.end(), before);
    std::sort(got.begin(), got.end(), before);
    EXPECT_EQ(got, expected);
  }
}

TEST(DeltaViewTest, SuppressedBaseQuadsLeaveEveryScanFewOrMany) {
  // Few suppressed quads are found one by one, many by a merge with the quad table; either way
  // scans and the layer skip exactly them, and a suppressed reifier row is no quad.
  for (int removed : {2, 30}) {
    RdfDatasetBuilder b;
    auto i = [&](const std::string& local) { return b.intern_iri("http://e.org/" + local); };
    for (int k = 0; k < 40; ++k) b.insert_quad(i("s" + std::to_string(k)), i("p"), i("o"), 0);
    b.push_reifier_in_graph(i("r"), b.intern_triple(i("s0"), i("p"), i("o")), 0);
    MutableDatasetState state(*dataset_builder_build(std::move(b)));
    for (int k = 0; k < removed; ++k) {
      ASSERT_TRUE(
          state.remove_quad(quad(iri("s" + std::to_string(3 * k % 40)), iri("p"), iri("o"))));
    }
    ASSERT_TRUE(state.remove_quad(
        quad(iri("r"), reifies(), RdfTerm::triple(iri("s0"), iri("p"), iri("o")))));
    auto view = delta_view_build(state, kDefaultViewRetentionLimits);
    ASSERT_TRUE(view.has_value());
    size_t layer = 0;
    delta_view_for_each(*view, ScanLayer::Asserted, [&](const LocalQuad&) { ++layer; });
    EXPECT_EQ(layer, 40u - removed);
    const LocalSlot any = LocalSlot::unbound();
    for (const LocalQuadPattern& pattern :
         {LocalQuadPattern{any, any, any, any},
          LocalQuadPattern{any, delta_view_lookup_term(*view, iri("p")), any, any}}) {
      size_t got = 0;
      DeltaViewQuadMatches m = delta_view_quads_for_pattern(*view, pattern);
      while (std::optional<LocalQuad> row = m.next()) {
        ++got;
        EXPECT_FALSE(state.is_suppressed({row->s.id, row->p.id, row->o.id, 0}));
      }
      EXPECT_EQ(got, 40u - removed);
    }
  }
}

TEST(DeltaViewTest, ReifierTestsAndTheTwoPartReifiesScan) {
  MutableDatasetState state = layered_state();
  auto view = delta_view_build(state, kDefaultViewRetentionLimits);
  ASSERT_TRUE(view.has_value());
  const LocalSlot r2 = delta_view_lookup_term(*view, iri("r2"));
  const LocalSlot g = delta_view_lookup_term(*view, iri("g"));
  EXPECT_TRUE(delta_view_term_is_reifier(*view, r2.id, g));
  EXPECT_FALSE(delta_view_term_is_reifier(*view, r2.id, LocalSlot::default_graph()));
  EXPECT_FALSE(delta_view_term_is_reifier(*view, r2.id, LocalSlot{1, g.id}));  // origin 1

  DeltaViewReifiesScan scan = delta_view_reifies_scan(*view);
  EXPECT_NE(scan.base.reifies, kNoTerm);
  EXPECT_NE(scan.delta.reifies, kNoTerm);
  int base_rows = 0, delta_rows = 0;
  while (scan.base.cursor.next()) ++base_rows;
  while (scan.delta.cursor.next()) ++delta_rows;
  EXPECT_EQ(base_rows, 1);  // the raw scan; the reader drops the suppressed declaration
  EXPECT_EQ(delta_rows, 1);
  std::vector<LocalQuad> bindings;
  delta_view_for_each(*view, ScanLayer::ReifierBindings,
                      [&](const LocalQuad& q) { bindings.push_back(q); });
  ASSERT_EQ(bindings.size(), 1u);
  EXPECT_EQ(bindings[0].s, r2);
}

TEST(DeltaViewTest, DeltaRowsOfABaseReifierAreAnnotationsUntilItsDeclarationGoes) {
  RdfDatasetBuilder b;
  auto i = [&](const char* local) { return b.intern_iri(std::string("http://e.org/") + local); };
  b.push_reifier_in_graph(i("r"), b.intern_triple(i("a"), i("p"), i("b")), 0);
  MutableDatasetState state(*dataset_builder_build(std::move(b)));
  ASSERT_TRUE(*state.insert_quad(quad(iri("r"), iri("q"), iri("z"))));
  ASSERT_TRUE(*state.insert_quad(quad(iri("r"), iri("q"), iri("z"), iri("g"))));  // other graph
  auto view = delta_view_build(state, kDefaultViewRetentionLimits);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->delta->annotations().size(), 1u);
  EXPECT_EQ(view->delta->quad_count(), 1u);

  ASSERT_TRUE(
      state.remove_quad(quad(iri("r"), reifies(), RdfTerm::triple(iri("a"), iri("p"), iri("b")))));
  view = delta_view_build(state, kDefaultViewRetentionLimits);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->delta->annotations().size(), 0u);
  EXPECT_EQ(view->delta->quad_count(), 2u);
  EXPECT_TRUE(view->base_reifiers_suppressed);
}

}  // namespace
}  // namespace korvan::rdf_core

#include "rdf-core/composite/composite_ids.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/internal_failure.h"
#include "lex/escape/label_escape.h"
#include "rdf-core/dataset/dataset_builder.h"

namespace korvan::rdf_core {
namespace {

constexpr LocalSlot kAny = LocalSlot::unbound();
constexpr CompositeHandle kUnbound{};
constexpr CompositeHandle kDefaultOnly{CompositeHandle::kDefaultOnly, 0, 0};
constexpr CompositeHandle kKeep{kPlacementKeep, 0, 0};

std::shared_ptr<const RdfDataset> tiny_dataset() {
  RdfDatasetBuilder b;
  b.insert_quad(b.intern_iri("http://e/s"), b.intern_iri("http://e/p"), b.intern_iri("http://e/o"),
                0);
  return dataset_builder_build(std::move(b)).value();
}

// Three frozen sources with hand-made maps: source 1 holds source 0's term (0, 1) as its own
// (0, 5) and owns (0, 6); source 2 is placed in graph (0, 9, 1), source 1 in the default graph.
CompositeView three_source_view() {
  CompositeView v;
  auto d = tiny_dataset();
  v.sources = {CompositeSource::frozen(d), CompositeSource::frozen(d), CompositeSource::frozen(d)};
  v.placements = {kKeep, CompositeHandle{}, CompositeHandle{0, 9, 1}};
  auto l2c1 = std::make_shared<LocalToCompositeMap>();
  auto c2l1 = std::make_shared<CompositeToLocalMap>();
  (*l2c1)[{0, 5}] = {0, 1, 0};
  (*l2c1)[{0, 6}] = {0, 6, 1};
  (*l2c1)[{0, 9}] = {0, 9, 1};
  for (const auto& [l, c] : *l2c1) (*c2l1)[c] = l;
  auto l2c2 = std::make_shared<LocalToCompositeMap>();
  auto c2l2 = std::make_shared<CompositeToLocalMap>();
  (*l2c2)[{0, 3}] = {0, 6, 1};
  (*l2c2)[{0, 4}] = {0, 4, 2};
  for (const auto& [l, c] : *l2c2) (*c2l2)[c] = l;
  v.local_to_composite = {std::make_shared<LocalToCompositeMap>(), l2c1, l2c2};
  v.composite_to_local = {std::make_shared<CompositeToLocalMap>(), c2l1, c2l2};
  v.scope_maps.resize(3);
  v.source_count = 3;
  return v;
}

TEST(CompositeIdsTest, SingleIdsTranslateThroughTheMapsAndSourceZeroIsTheIdentity) {
  const CompositeView v = three_source_view();
  EXPECT_EQ(composite_global_id_of_source_pair(v, 0, {1, 7}), (CompositeHandle{1, 7, 0}));
  EXPECT_EQ(composite_global_id_of_source_pair(v, 1, {0, 5}), (CompositeHandle{0, 1, 0}));
  EXPECT_EQ(composite_global_id_of_source_pair(v, 2, {0, 3}), (CompositeHandle{0, 6, 1}));
  EXPECT_THROW(composite_global_id_of_source_pair(v, 1, {0, 77}), base::InternalFailure);
  EXPECT_THROW(composite_global_id_of_source_pair(v, 3, {0, 1}), base::InternalFailure);

  const auto& maps = v.composite_to_local;
  EXPECT_EQ(composite_localize_handle(maps, 0, {0, 1, 0}), (LocalSlot{0, 1}));
  EXPECT_EQ(composite_localize_handle(maps, 0, {0, 4, 2}), std::nullopt);  // owned by source 2
  EXPECT_EQ(composite_localize_handle(maps, 1, {0, 1, 0}), (LocalSlot{0, 5}));
  EXPECT_EQ(composite_localize_handle(maps, 2, {0, 1, 0}), std::nullopt);
}

TEST(CompositeIdsTest, PatternGraphsFollowThePlacement) {
  const CompositeView v = three_source_view();
  const CompositeHandle g{0, 9, 1};
  const CompositeHandle other{0, 6, 1};
  const struct {
    size_t k;
    CompositeHandle graph;
    std::optional<LocalSlot> local;
  } cases[] = {
      // Source 0 keeps its graphs.
      {0, kUnbound, kAny},
      {0, kDefaultOnly, LocalSlot::default_graph_only()},
      {0, {0, 2, 0}, LocalSlot{0, 2}},
      {0, g, std::nullopt},
      // Source 1 lies in the default graph.
      {1, kUnbound, kAny},
      {1, kDefaultOnly, kAny},
      {1, g, std::nullopt},
      // Source 2 lies in g.
      {2, kUnbound, kAny},
      {2, kDefaultOnly, std::nullopt},
      {2, g, kAny},
      {2, other, std::nullopt},
  };
  for (const auto& c : cases) {
    auto local = composite_localize_quad(v, c.k, {kUnbound, kUnbound, kUnbound, c.graph});
    ASSERT_EQ(local.has_value(), c.local.has_value()) << c.k;
    if (local) {
      EXPECT_EQ(local->g, *c.local) << c.k;
    }
  }
  // Bound terms: one the source lacks makes the pattern unrepresentable.
  auto p = composite_localize_pattern(v, 1, {{0, 1, 0}, kUnbound, {0, 6, 1}, kUnbound});
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (LocalQuadPattern{{0, 5}, kAny, {0, 6}, kAny}));
  EXPECT_FALSE(composite_localize_pattern(v, 2, {{0, 1, 0}, kUnbound, kUnbound, kUnbound}));
  EXPECT_THROW(composite_localize_pattern(v, 3, {}), base::InternalFailure);
}

TEST(CompositeIdsTest, GlobalizedRowsTakeThePlacementGraph) {
  const CompositeView v = three_source_view();
  const LocalQuad default_row{{0, 5}, {0, 5}, {0, 6}, LocalSlot::default_graph()};
  CompositeQuad q = composite_globalize_source_quad(v, 1, default_row);
  EXPECT_EQ(q.s, (CompositeHandle{0, 1, 0}));
  EXPECT_EQ(q.o, (CompositeHandle{0, 6, 1}));
  EXPECT_EQ(q.g, CompositeHandle{});  // placed in the default graph

  const LocalQuad row2{{0, 3}, {0, 4}, {0, 4}, LocalSlot::default_graph()};
  EXPECT_EQ(composite_globalize_source_quad(v, 2, row2).g, (CompositeHandle{0, 9, 1}));

  const LocalQuad row0{{0, 1}, {0, 2}, {1, 3}, {0, 4}};
  EXPECT_EQ(composite_globalize_source_quad(v, 0, row0),
            (CompositeQuad{{0, 1, 0}, {0, 2, 0}, {1, 3, 0}, {0, 4, 0}}));
  EXPECT_EQ(composite_globalize_source_quad(v, 0, {{0, 1}, {0, 2}, {0, 3}, {}}).g,
            CompositeHandle{});
  EXPECT_THROW(composite_globalize_source_quad(v, 1, row0), base::InternalFailure);
}

TEST(CompositeIdsTest, DeltaPatternsUseTheBaseToDeltaMap) {
  hash::FlatHashMap<uint32_t, uint32_t> map;
  map[4] = 40;
  const struct {
    LocalQuadPattern in;
    std::optional<DeltaPattern> out;
  } cases[] = {
      {{{0, 4}, kAny, {1, 7}, kAny}, DeltaPattern{{GraphMode::AllGraphs, 0}, 40, 0, 7}},
      {{{0, 5}, kAny, kAny, kAny}, std::nullopt},  // a base term no delta row uses
      {{kAny, kAny, {1, 0}, kAny}, std::nullopt},
      {{kAny, kAny, kAny, LocalSlot::default_graph_only()},
       DeltaPattern{{GraphMode::DefaultOnly, 0}, 0, 0, 0}},
      {{kAny, kAny, kAny, {0, 4}}, DeltaPattern{{GraphMode::OneGraph, 40}, 0, 0, 0}},
      {{kAny, kAny, kAny, {1, 8}}, DeltaPattern{{GraphMode::OneGraph, 8}, 0, 0, 0}},
      {{kAny, kAny, kAny, {0, 9}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(delta_view_translate_pattern(map, c.in), c.out);
  auto slots = composite_localize_pattern_hashed(map, {{0, 4}, kAny, kAny, {1, 8}});
  ASSERT_TRUE(slots);
  EXPECT_EQ(*slots, (LocalQuadPattern{{1, 40}, kAny, kAny, {1, 8}}));
  EXPECT_FALSE(composite_localize_pattern_hashed({}, {{0, 4}, kAny, kAny, kAny}));
}

TEST(CompositeIdsTest, SelectionPatternsUseTheDenseTableAndGraphSet) {
  SelectedSubset sel;
  const CompositeHandle a{0, 1, 0}, g{0, 2, 0}, h{0, 3, 0};
  sel.handles = {a, g, {kNoHandle, 0, 0}, h};
  sel.projection = {{a, 1}, {g, 2}, {h, 4}};
  sel.selected_graphs = {g};
  const struct {
    LocalQuadPattern in;
    std::optional<CompositePattern> out;
  } cases[] = {
      {{{0, 1}, kAny, kAny, kAny}, CompositePattern{a, kUnbound, kUnbound, kUnbound}},
      {{kAny, kAny, kAny, {0, 2}}, CompositePattern{kUnbound, kUnbound, kUnbound, g}},
      {{kAny, kAny, kAny, {0, 4}}, std::nullopt},  // not a selected graph
      {{kAny, kAny, kAny, LocalSlot::default_graph_only()}, std::nullopt},
      {{kAny, kAny, kAny, {1, 2}}, std::nullopt},
      {{{0, 3}, kAny, kAny, kAny}, std::nullopt},  // entry without a handle
      {{{0, 5}, kAny, kAny, kAny}, std::nullopt},  // beyond the table
      {{{1, 1}, kAny, kAny, kAny}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(selected_source_inner_pattern(sel, c.in), c.out);
  EXPECT_EQ(composite_projected_handle_id(sel, h), 4u);
  try {
    composite_projected_handle_id(sel, {0, 9, 0});
    FAIL();
  } catch (const base::InternalFailure& e) {
    EXPECT_EQ(e.message(), "the projection closes over every handle a selected row reaches");
  }
}

TEST(CompositeIdsTest, BlankLabelsMoveIntoTheirCompositeScope) {
  const ScopeMap scopes{{0, 7}, {3, 3}};
  EXPECT_EQ(
      composite_rescope_blank_label(scopes, "b1"),
      "_:" +
          std::string(lex::escape_label_if_unsafe("b1", 7, lex::LabelKind::BlankNodeLabel).view()));
  const std::string in_scope_3(
      lex::escape_label_if_unsafe("x", 3, lex::LabelKind::BlankNodeLabel).view());
  EXPECT_EQ(composite_rescope_blank_label(scopes, in_scope_3), std::nullopt);
  const std::string in_scope_4(
      lex::escape_label_if_unsafe("x", 4, lex::LabelKind::BlankNodeLabel).view());
  EXPECT_THROW(composite_rescope_blank_label(scopes, in_scope_4), base::InternalFailure);
}

}  // namespace
}  // namespace korvan::rdf_core

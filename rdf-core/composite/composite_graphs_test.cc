#include "rdf-core/composite/composite_graphs.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rdf-core/composite/composite_view_build.h"
#include "rdf-core/composite/testing/composite_test_fixtures.h"

namespace korvan::rdf_core {
namespace {

using internal::composite_fixture_dataset;
using internal::fixture_iri;
using internal::fixture_iri_id;

std::vector<CompositeHandle> graphs_of(std::vector<CompositeSource> sources) {
  auto view = composite_view_build(std::move(sources), {});
  EXPECT_TRUE(view.has_value());
  CompositeGraphIter it(*view);
  std::vector<CompositeHandle> out;
  while (std::optional<CompositeHandle> g = it.next()) out.push_back(*g);
  EXPECT_EQ(it.size_hint().second, std::optional<uint64_t>(0));
  return out;
}

TEST(CompositeGraphsTest, SourcesListTheirGraphsAsTheViewPlacesThem) {
  const auto two_graphs = composite_fixture_dataset({{"s", "p", "o", "g1"}, {"s", "p", "o", "g2"}});
  const auto plain = composite_fixture_dataset({{"s", "p", "o"}});

  // Keeping sources without named graphs yield nothing.
  EXPECT_TRUE(graphs_of({CompositeSource::frozen(plain), CompositeSource::frozen(plain)}).empty());

  // A source in the default graph yields nothing, whatever its own graphs.
  EXPECT_TRUE(
      graphs_of({CompositeSource::frozen(two_graphs, GraphPlacement::default_graph())}).empty());

  // A source placed in G yields G once per own graph and once more.
  const auto in_g = graphs_of(
      {CompositeSource::frozen(two_graphs, GraphPlacement::named(RdfTerm::iri(fixture_iri("G"))))});
  ASSERT_EQ(in_g.size(), 3u);
  EXPECT_EQ(in_g[0], in_g[1]);
  EXPECT_EQ(in_g[1], in_g[2]);
  EXPECT_EQ(in_g[0].b, 1u);  // the placement source's term
  // ... even with no graph of its own.
  EXPECT_EQ(graphs_of({CompositeSource::frozen(
                          plain, GraphPlacement::named(RdfTerm::iri(fixture_iri("G"))))})
                .size(),
            1u);

  // Two keeping sources naming the same graph yield the earlier source's id twice.
  const auto shared =
      graphs_of({CompositeSource::frozen(two_graphs),
                 CompositeSource::frozen(composite_fixture_dataset({{"x", "p", "o", "g1"}}))});
  const CompositeHandle g1{0, fixture_iri_id(two_graphs, "g1"), 0};
  const CompositeHandle g2{0, fixture_iri_id(two_graphs, "g2"), 0};
  EXPECT_EQ(shared, (std::vector<CompositeHandle>{g1, g2, g1}));
}

}  // namespace
}  // namespace korvan::rdf_core

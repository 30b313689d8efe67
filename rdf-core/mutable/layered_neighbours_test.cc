#include "rdf-core/mutable/layered_neighbours.h"

#include <gtest/gtest.h>

#include <string>

#include "rdf-core/mutable/layered_scan.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/testing/fixtures.h"

namespace korvan::rdf_core {
namespace {

using testing::iri;

struct Graph {
  explicit Graph(const std::vector<std::array<std::string, 3>>& arcs) {
    for (const auto& [s, p, o] : arcs) {
      state.insert_quad({iri(s), iri(p), iri(o), std::nullopt}).value();
    }
    view = *delta_view_build(state, kDefaultViewRetentionLimits);
    c.view = &view;
  }
  LocalSlot ref(const std::string& local) const { return delta_view_lookup_term(view, iri(local)); }
  std::set<LocalSlot> refs(std::initializer_list<const char*> locals) const {
    std::set<LocalSlot> out;
    for (const char* l : locals) out.insert(ref(l));
    return out;
  }
  MutableDatasetState state;
  DeltaView view;
  NeighbourCollection c;
};

TEST(LayeredNeighboursTest, NegatedPropertySetsInBothDirections) {
  Graph g({{"n", "p", "a"}, {"n", "q", "b"}, {"n", "r", "b"}, {"m", "q", "n"}});
  const std::set<LocalSlot> excluded = g.refs({"p"});
  std::set<LocalSlot> out;
  negated_neighbours_layered(out, &excluded, g.ref("n"), true, g.c);
  EXPECT_EQ(out, g.refs({"b"}));
  out.clear();
  negated_neighbours_layered(out, nullptr, g.ref("n"), true, g.c);
  EXPECT_EQ(out, g.refs({"a", "b"}));
  out.clear();
  negated_neighbours_layered(out, &excluded, g.ref("n"), false, g.c);
  EXPECT_EQ(out, g.refs({"m"}));
}

TEST(LayeredNeighboursTest, FuelLimitStopsTheCollection) {
  std::vector<std::array<std::string, 3>> arcs;
  for (int i = 0; i < 50; ++i) arcs.push_back({"n", "p", "o" + std::to_string(i)});
  Graph g(arcs);
  GovernorState governor;
  governor.limits[kDimFuel] = 10;
  g.c.governor = &governor;
  std::set<LocalSlot> out;
  negated_neighbours_layered(out, nullptr, g.ref("n"), true, g.c);
  EXPECT_EQ(out.size(), 10u);
  EXPECT_TRUE(g.c.stopped);
  EXPECT_EQ(governor.first_stop(), (GovernorStop{GovernorStop::kExhausted, kDimFuel, 10, 11}));
}

TEST(LayeredNeighboursTest, CollectStepsFilterByPredicatePrefix) {
  Graph g({{"a", "p", "b"}});
  g.state
      .insert_quad({iri("a"), RdfTerm::iri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"),
                    iri("c"), std::nullopt})
      .value();
  g.view = *delta_view_build(g.state, kDefaultViewRetentionLimits);
  std::set<LocalSlot> out;
  g.c.result = &out;
  g.c.predicate_prefix = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
  LocalQuadCursor cursor = delta_view_layer_cursor(
      g.view, ScanLayer::Asserted,
      {g.ref("a"), LocalSlot::unbound(), LocalSlot::unbound(), LocalSlot::unbound()});
  LocalQuad q;
  while (cursor.next(q)) collect_object_step(g.c, q);
  EXPECT_EQ(out, g.refs({"c"}));
}

}  // namespace
}  // namespace korvan::rdf_core

#include "rdf-core/dataset/negated_path_step.h"

#include <gtest/gtest.h>

#include <vector>

#include "rdf-core/dataset/dataset_builder.h"

namespace korvan::rdf_core {
namespace {

TEST(NegatedPathStep, NeighboursThroughPredicatesOutsideTheExcludedSet) {
  RdfDatasetBuilder b;
  const TermId n = b.intern_iri("http://e/n");
  const TermId p1 = b.intern_iri("http://e/p1");
  const TermId p2 = b.intern_iri("http://e/p2");
  const TermId p3 = b.intern_iri("http://e/p3");
  const TermId a = b.intern_iri("http://e/a");
  const TermId c = b.intern_iri("http://e/c");
  const TermId g = b.intern_iri("http://e/g");
  b.insert_quad(n, p1, a, 0);
  b.insert_quad(n, p2, c, 0);
  b.insert_quad(n, p3, a, g);
  b.insert_quad(c, p1, n, g);
  auto d = *dataset_builder_build(std::move(b));

  struct Case {
    std::vector<TermId> excluded;
    bool forward;
    GraphMode mode;
    TermId graph;
    std::set<TermId> expected;
  };
  const Case cases[] = {
      {{}, true, GraphMode::AllGraphs, 0, {a, c}},  // a reached twice, added once
      {{p1, p2, p3}, true, GraphMode::AllGraphs, 0, {}},
      {{p2}, true, GraphMode::DefaultOnly, 0, {a}},
      {{p1}, true, GraphMode::OneGraph, g, {a}},
      {{}, false, GraphMode::AllGraphs, 0, {c}},
      {{}, false, GraphMode::DefaultOnly, 0, {}},
  };
  for (const Case& c : cases) {
    std::set<TermId> result;
    NegatedStepContext context;
    context.dataset = d.get();
    context.mode = c.mode;
    context.graph = c.graph;
    path_negated_step_frozen(result, std::span<const TermId>(c.excluded), c.forward, n, context);
    EXPECT_EQ(result, c.expected);
  }

  // A list of named graphs, and a stop after the first admitted row.
  const std::vector<TermId> graphs = {g};
  std::set<TermId> result;
  NegatedStepContext in_list;
  in_list.dataset = d.get();
  in_list.named_graphs = graphs;
  path_negated_step_frozen(result, std::nullopt, true, n, in_list);
  EXPECT_EQ(result, (std::set<TermId>{a}));
  int admitted = 0;
  NegatedStepContext governed;
  governed.dataset = d.get();
  governed.admit_row = [&] { return ++admitted <= 1; };
  result.clear();
  path_negated_step_frozen(result, std::nullopt, true, n, governed);
  EXPECT_EQ(result, (std::set<TermId>{a}));
  EXPECT_EQ(admitted, 2);  // asked until it said stop; the last row was discarded unasked
}

}  // namespace
}  // namespace korvan::rdf_core

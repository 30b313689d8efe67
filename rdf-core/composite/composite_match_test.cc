#include "rdf-core/composite/composite_match.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <limits>
#include <string>
#include <vector>

#include "base/internal_failure.h"
#include "rdf-core/composite/testing/composite_scan_test_util.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/mutable/delta_view.h"
#include "rdf-core/mutable/mutable_dataset.h"

namespace korvan::rdf_core {
namespace {

using testing::test_drain;
using testing::test_handle;
using testing::test_iri;
using testing::test_row;
using testing::test_selection;
using testing::TestQuad;
using testing::TestViewMaker;
using Rows = std::vector<std::string>;

constexpr CompositeHandle kAny{CompositeHandle::kNone, 0, 0};
constexpr CompositeHandle kDefaultOnly{CompositeHandle::kDefaultOnly, 0, 0};

IndexPlan plan_for(const CompositePattern& p) {
  auto b = [](const CompositeHandle& h) { return h.kind != CompositeHandle::kNone; };
  return composite_view_index_plan((b(p.s) ? 1u : 0u) | (b(p.p) ? 2u : 0u) | (b(p.o) ? 4u : 0u) |
                                   (b(p.g) ? 8u : 0u));
}

CompositeCursor match(const std::shared_ptr<const CompositeView>& view, CompositePattern p,
                      ScanLayer layer = ScanLayer::Asserted) {
  return CompositeCursor(view, plan_for(p), p, layer);
}

Rows rows_of(const std::shared_ptr<const CompositeView>& view, CompositePattern p,
             ScanLayer layer = ScanLayer::Asserted) {
  CompositeCursor c = match(view, p, layer);
  return test_drain(*view, c);
}

const CompositePattern kAll{kAny, kAny, kAny, kAny};

OwnedQuad owned(const std::string& s, const std::string& p, const std::string& o,
                const std::string& g = "") {
  std::optional<RdfTerm> graph;
  if (!g.empty()) graph = RdfTerm::iri(test_iri(g));
  return OwnedQuad{RdfTerm::iri(test_iri(s)), RdfTerm::iri(test_iri(p)), RdfTerm::iri(test_iri(o)),
                   std::move(graph)};
}

// ---- Main road: frozen sources, placement, duplicates ----

TEST(CompositeMatch, TwoFrozenSourcesYieldASharedQuadOnceFromTheEarlierSource) {
  auto view = TestViewMaker()
                  .frozen({{"a", "p", "b", ""}, {"a", "p", "c", ""}})
                  .frozen({{"x", "p", "y", ""}, {"a", "p", "b", ""}, {"a", "p", "b", "g"}})
                  .build();
  // Source 0's rows first; source 1's copy of (a p b) is dropped, its named-graph row is not.
  EXPECT_EQ(rows_of(view, kAll), (Rows{"a p b -", "a p c -", "x p y -", "a p b g"}));
  const CompositeHandle a = test_handle(*view, "a");
  const CompositeHandle b = test_handle(*view, "b");
  EXPECT_EQ(rows_of(view, {a, kAny, b, kAny}), (Rows{"a p b -", "a p b g"}));
  EXPECT_EQ(rows_of(view, {a, kAny, b, kDefaultOnly}), (Rows{"a p b -"}));
  EXPECT_EQ(rows_of(view, {a, kAny, b, test_handle(*view, "g")}), (Rows{"a p b g"}));
  // A subject only source 1 holds: source 0 cannot represent it and opens no scan.
  EXPECT_EQ(rows_of(view, {test_handle(*view, "x"), kAny, kAny, kAny}), (Rows{"x p y -"}));
}

TEST(CompositeMatch, APlacedSourceYieldsEachTripleOnceInItsPlacementGraph) {
  // Source 0 owns the graph IRI g; source 1 holds (s p o) in three of its graphs.
  auto view = TestViewMaker()
                  .frozen({{"g", "p", "x", ""}})
                  .frozen({{"s", "p", "o", ""},
                           {"s", "p", "o", "h1"},
                           {"s", "p", "o", "h2"},
                           {"s", "q", "o", "h2"}},
                          "g")
                  .build();
  const CompositeHandle g = test_handle(*view, "g");
  EXPECT_EQ(rows_of(view, kAll), (Rows{"g p x -", "s p o g", "s q o g"}));
  // The graph bound to the placement scans all of the source's graphs; another graph or the
  // default graph only cannot match it.
  EXPECT_EQ(rows_of(view, {kAny, kAny, kAny, g}), (Rows{"s p o g", "s q o g"}));
  EXPECT_EQ(rows_of(view, {kAny, kAny, kAny, kDefaultOnly}), (Rows{"g p x -"}));
  EXPECT_EQ(rows_of(view, {kAny, kAny, kAny, test_handle(*view, "h1")}), (Rows{}));

  // Placed into the default graph, the triple comes from its default-graph row.
  auto placed_default =
      TestViewMaker().frozen({{"s", "p", "o", "h1"}, {"s", "p", "o", ""}}, "").build();
  EXPECT_EQ(rows_of(placed_default, kAll), (Rows{"s p o -"}));
  EXPECT_EQ(rows_of(placed_default, {kAny, kAny, kAny, kDefaultOnly}), (Rows{"s p o -"}));
}

TEST(CompositeMatch, AQuadOfAnEarlierPlacedSourceIsNotRepeated) {
  // Both sources place (s p o) into the default graph; the second copy is dropped, and the
  // second source's named-graph copy, placed too, is the same composite quad.
  auto view = TestViewMaker()
                  .frozen({{"s", "p", "o", "h"}}, "")
                  .frozen({{"s", "p", "o", ""}, {"s", "p", "o", "k"}, {"t", "p", "o", "k"}})
                  .build();
  EXPECT_EQ(rows_of(view, kAll), (Rows{"s p o -", "s p o k", "t p o k"}));
}

TEST(CompositeMatch, AnEmptyViewYieldsNothing) {
  auto view = TestViewMaker().build();
  CompositeCursor c = match(view, kAll);
  EXPECT_EQ(c.size_hint(), (CursorSizeHint{0, 0}));
  CompositeQuad q;
  EXPECT_FALSE(c.next(q));
  EXPECT_EQ(c.advance_by(3), 3u);
  EXPECT_EQ(composite_pattern_cardinality(*view, kAll), 0u);
}

// ---- Selections ----

struct SelectionFixture {
  std::shared_ptr<const CompositeView> inner;
  std::shared_ptr<const CompositeView> outer;

  SelectionFixture() {
    inner = TestViewMaker()
                .frozen({{"a", "p", "b", "g1"},
                         {"c", "p", "d", "g2"},
                         {"e", "p", "f", ""},
                         {"a", "q", "b", "g2"}})
                .frozen({{"x", "p", "y", "g1"}, {"a", "p", "b", "g1"}})
                .build();
    outer = TestViewMaker()
                .frozen({{"z", "p", "z", ""}})
                .add(CompositeSource::selection(test_selection(inner, {"g2", "g1"})))
                .build();
  }
};

TEST(CompositeMatch, ASelectionYieldsTheRowsOfItsGraphsOnly) {
  SelectionFixture f;
  // Graph by graph in the order of the selected-graph set (g1 before g2: g1 was interned
  // first), each graph in the inner view's order; the inner duplicate of (a p b g1) is dropped.
  EXPECT_EQ(rows_of(f.outer, kAll),
            (Rows{"z p z -", "a p b g1", "x p y g1", "a q b g2", "c p d g2"}));
  const CompositeHandle g2 = test_handle(*f.outer, "g2");
  EXPECT_EQ(rows_of(f.outer, {kAny, kAny, kAny, g2}), (Rows{"a q b g2", "c p d g2"}));
  EXPECT_EQ(rows_of(f.outer, {kAny, kAny, kAny, kDefaultOnly}), (Rows{"z p z -"}));
  const CompositeHandle a = test_handle(*f.outer, "a");
  EXPECT_EQ(rows_of(f.outer, {a, kAny, kAny, kAny}), (Rows{"a p b g1", "a q b g2"}));
}

TEST(CompositeMatch, ASelectionOfOneGraphLeavesTheOthersOut) {
  SelectionFixture f;
  auto outer =
      TestViewMaker().add(CompositeSource::selection(test_selection(f.inner, {"g1"}))).build();
  EXPECT_EQ(rows_of(outer, kAll), (Rows{"a p b g1", "x p y g1"}));
  // A graph the selection does not keep is not even a term of it.
  EXPECT_EQ(test_handle(*outer, "g2").kind, CompositeHandle::kNone);
  // A selection of a view that holds a selection: rows renumbered twice.
  auto twice = TestViewMaker()
                   .frozen({{"g1", "p", "g1", ""}})
                   .add(CompositeSource::selection(test_selection(f.outer, {"g1"})))
                   .build();
  EXPECT_EQ(rows_of(twice, {kAny, kAny, kAny, test_handle(*twice, "g1")}),
            (Rows{"a p b g1", "x p y g1"}));
}

// ---- Layered sources ----

TEST(CompositeMatch, ALayeredSourceHidesItsSuppressedBaseRows) {
  MutableDatasetState state(testing::test_dataset({{"a", "p", "b", ""}, {"a", "p", "c", ""}}));
  ASSERT_TRUE(state.remove_quad(owned("a", "p", "b")));
  ASSERT_TRUE(*state.insert_quad(owned("a", "p", "n", "g")));
  auto dv =
      std::make_shared<const DeltaView>(*delta_view_build(state, kDefaultViewRetentionLimits));
  auto view = TestViewMaker()
                  .add(CompositeSource::layered(dv))
                  .frozen({{"a", "p", "b", ""}, {"a", "p", "n", "g"}})
                  .build();
  // The suppressed base row comes from the frozen source, which holds it; the delta row of the
  // layered source is not repeated.
  EXPECT_EQ(rows_of(view, kAll), (Rows{"a p c -", "a p n g", "a p b -"}));
  EXPECT_EQ(rows_of(view, {kAny, kAny, kAny, test_handle(*view, "g")}), (Rows{"a p n g"}));
  // Placed into the default graph, the delta row's triple repeated in the base comes once.
  ASSERT_TRUE(*state.insert_quad(owned("a", "p", "c", "h")));
  auto dv2 =
      std::make_shared<const DeltaView>(*delta_view_build(state, kDefaultViewRetentionLimits));
  auto placed = TestViewMaker().add(CompositeSource::layered(dv2), "").build();
  EXPECT_EQ(rows_of(placed, kAll), (Rows{"a p c -", "a p n -"}));
}

TEST(CompositeMatch, LayeredStatementLayersFollowTheDelta) {
  RdfDatasetBuilder b;
  auto i = [&](const char* local) { return b.intern_iri(test_iri(local)); };
  const TermId t = b.intern_triple(i("a"), i("p"), i("b"));
  b.insert_quad(i("a"), i("p"), i("b"), 0);
  b.push_reifier_in_graph(i("r"), t, 0);
  b.push_reifier_in_graph(i("k"), t, 0);
  b.insert_annotation(i("k"), i("q"), i("m"), 0);
  MutableDatasetState state(*dataset_builder_build(std::move(b)));
  const RdfTerm triple = RdfTerm::triple(RdfTerm::iri(test_iri("a")), RdfTerm::iri(test_iri("p")),
                                         RdfTerm::iri(test_iri("b")));
  const RdfTerm reifies = RdfTerm::iri(std::string(kRdfReifies));
  ASSERT_TRUE(state.remove_quad(OwnedQuad{RdfTerm::iri(test_iri("r")), reifies, triple, {}}));
  ASSERT_TRUE(*state.insert_quad(
      OwnedQuad{RdfTerm::iri(test_iri("r2")), reifies, triple, RdfTerm::iri(test_iri("g"))}));
  auto dv =
      std::make_shared<const DeltaView>(*delta_view_build(state, kDefaultViewRetentionLimits));
  auto view = TestViewMaker().add(CompositeSource::layered(dv)).build();
  EXPECT_EQ(rows_of(view, kAll, ScanLayer::ReifierBindings),
            (Rows{"k reifies <<a p b>> -", "r2 reifies <<a p b>> g"}));
  EXPECT_EQ(rows_of(view, {test_handle(*view, "r2"), kAny, kAny, kAny}, ScanLayer::ReifierBindings),
            (Rows{"r2 reifies <<a p b>> g"}));
  EXPECT_EQ(rows_of(view, kAll, ScanLayer::Annotations), (Rows{"k q m -"}));
  EXPECT_EQ(rows_of(view, kAll), (Rows{"a p b -"}));
}

// ---- Skipping and size hints ----

std::vector<std::shared_ptr<const CompositeView>> skip_views() {
  SelectionFixture f;
  return {f.outer,
          TestViewMaker()
              .frozen({{"g", "p", "x", ""}, {"s", "p", "o", ""}})
              .frozen({{"s", "p", "o", ""}, {"s", "p", "o", "h1"}, {"t", "p", "o", "h2"}}, "g")
              .frozen({{"s", "p", "o", "g"}, {"u", "p", "o", ""}})
              .build()};
}

TEST(CompositeMatch, SkippingCountsAdmittedRowsExactlyAsNextDoes) {
  for (const auto& view : skip_views()) {
    const Rows all = rows_of(view, kAll);
    ASSERT_GE(all.size(), 4u);
    const uint64_t m = all.size();
    for (uint64_t n = 0; n <= m + 1; ++n) {
      CompositeCursor c = match(view, kAll);
      const uint64_t left = c.advance_by(n);
      EXPECT_EQ(left, n > m ? n - m : 0) << n;
      CompositeQuad q;
      if (n < m) {
        ASSERT_TRUE(c.next(q)) << n;
        EXPECT_EQ(test_row(*view, q), all[n]);
      } else {
        EXPECT_FALSE(c.next(q)) << n;
      }
    }
    // next, advance by 2, next: the first and the fourth row.
    CompositeQuadCursor boxed =
        composite_match_iter_new(view, plan_for(kAll), kAny, kAny, kAny, kAny);
    EXPECT_EQ(test_row(*view, *boxed.next()), all[0]);
    EXPECT_EQ(boxed.advance_by(2), 0u);
    EXPECT_EQ(test_row(*view, *boxed.next()), all[3]);
    CompositeQuadCursor last =
        composite_match_iter_new(view, plan_for(kAll), kAny, kAny, kAny, kAny);
    EXPECT_EQ(test_row(*view, *last.nth(m - 1)), all[m - 1]);
    EXPECT_FALSE(last.nth(0).has_value());
  }
}

TEST(CompositeMatch, SizeHintsBoundTheRowsLeft) {
  for (const auto& view : skip_views()) {
    CompositeCursor c = match(view, kAll);
    // Sources remain to be visited: no upper bound.
    EXPECT_EQ(c.size_hint(), (CursorSizeHint{0, std::nullopt}));
    uint64_t left = rows_of(view, kAll).size();
    CompositeQuad q;
    for (;;) {
      const CursorSizeHint h = c.size_hint();
      EXPECT_EQ(h.lower, 0u);
      if (h.upper) {
        EXPECT_GE(*h.upper, left);
      }
      if (!c.next(q)) break;
      --left;
    }
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(c.size_hint(), (CursorSizeHint{0, 0}));
  }
  // One frozen source: bounded once its scan is open.
  auto one = TestViewMaker().frozen({{"a", "p", "b", ""}, {"a", "p", "c", ""}}).build();
  CompositeCursor c = match(one, kAll);
  CompositeQuad q;
  ASSERT_TRUE(c.next(q));
  ASSERT_TRUE(c.size_hint().upper.has_value());
  EXPECT_GE(*c.size_hint().upper, 1u);
}

TEST(CompositeMatch, CardinalityCountsEverySourcesRows) {
  SelectionFixture f;
  const CompositeHandle a = test_handle(*f.inner, "a");
  // (a p b g1) is held by both inner sources and counted twice; (a q b g2) once.
  EXPECT_EQ(composite_pattern_cardinality(*f.inner, {a, kAny, kAny, kAny}), 3u);
  // Through the selection: its two graphs, each counted over the inner view.
  EXPECT_EQ(composite_pattern_cardinality(*f.outer, {test_handle(*f.outer, "a"), kAny, kAny, kAny}),
            3u);
  EXPECT_EQ(composite_pattern_cardinality(*f.outer, kAll), 1u + 5u);
}

// ---- Statement layers ----

struct StatementFixture {
  std::shared_ptr<const CompositeView> inner;
  std::shared_ptr<const CompositeView> outer;

  static std::shared_ptr<const RdfDataset> dataset(bool second) {
    RdfDatasetBuilder b;
    auto i = [&](const char* local) { return b.intern_iri(test_iri(local)); };
    const TermId t = b.intern_triple(i("a"), i("p"), i("b"));
    b.insert_quad(i("a"), i("p"), i("b"), i("g1"));
    if (!second) {
      b.push_reifier_in_graph(i("r"), t, 0);
      b.push_reifier_in_graph(i("r"), t, i("g1"));
      b.push_reifier_in_graph(i("k"), t, i("g2"));
      b.insert_annotation(i("r"), i("src"), i("w"), i("g1"));
      b.insert_annotation(i("r"), i("src"), i("v"), 0);
      b.insert_annotation(i("k"), i("src"), i("w"), i("g2"));
    } else {
      b.push_reifier_in_graph(i("r"), t, i("g1"));  // repeats source 0's row
      b.push_reifier_in_graph(i("m"), t, i("g1"));
      b.insert_annotation(i("m"), i("src"), i("w"), i("g1"));
    }
    return *dataset_builder_build(std::move(b));
  }

  StatementFixture() {
    inner = TestViewMaker()
                .add(CompositeSource::frozen(dataset(false)))
                .add(CompositeSource::frozen(dataset(true)))
                .build();
    outer = TestViewMaker().add(CompositeSource::selection(test_selection(inner, {"g1"}))).build();
  }
};

TEST(CompositeMatch, ReifierAndAnnotationLayersOfFrozenSources) {
  StatementFixture f;
  const auto& v = f.inner;
  EXPECT_EQ(rows_of(v, kAll, ScanLayer::ReifierBindings),
            (Rows{"r reifies <<a p b>> -", "r reifies <<a p b>> g1", "k reifies <<a p b>> g2",
                  "m reifies <<a p b>> g1"}));
  const CompositeHandle r = test_handle(*v, "r");
  EXPECT_EQ(rows_of(v, {r, kAny, kAny, kDefaultOnly}, ScanLayer::ReifierBindings),
            (Rows{"r reifies <<a p b>> -"}));
  // A predicate other than rdf:reifies matches no binding.
  EXPECT_EQ(rows_of(v, {kAny, test_handle(*v, "src"), kAny, kAny}, ScanLayer::ReifierBindings),
            (Rows{}));
  EXPECT_EQ(rows_of(v, {kAny, kAny, kAny, test_handle(*v, "g1")}, ScanLayer::Annotations),
            (Rows{"r src w g1", "m src w g1"}));
  EXPECT_EQ(rows_of(v, {r, kAny, kAny, kAny}, ScanLayer::Annotations),
            (Rows{"r src w g1", "r src v -"}));
  // No statement row in the Asserted layer, and no quad in the statement layers.
  EXPECT_EQ(rows_of(v, {r, kAny, kAny, kAny}), (Rows{}));
  EXPECT_EQ(rows_of(v, {test_handle(*v, "a"), kAny, kAny, kAny}, ScanLayer::Annotations), (Rows{}));
}

TEST(CompositeMatch, StatementLayersOfASelectionKeepItsGraphsOnly) {
  StatementFixture f;
  const auto& v = f.outer;
  EXPECT_EQ(rows_of(v, kAll, ScanLayer::ReifierBindings),
            (Rows{"r reifies <<a p b>> g1", "m reifies <<a p b>> g1"}));
  const CompositeHandle r = test_handle(*f.outer, "r");
  ASSERT_EQ(r.kind, 0u) << "a selection's terms are its projected ids";
  EXPECT_EQ(rows_of(v, {r, kAny, kAny, kAny}, ScanLayer::ReifierBindings),
            (Rows{"r reifies <<a p b>> g1"}));
  EXPECT_EQ(rows_of(v, {r, kAny, kAny, kAny}, ScanLayer::Annotations), (Rows{"r src w g1"}));
  EXPECT_EQ(rows_of(v, kAll, ScanLayer::Annotations), (Rows{"r src w g1", "m src w g1"}));
  EXPECT_EQ(rows_of(v, {kAny, kAny, kAny, kDefaultOnly}, ScanLayer::Annotations), (Rows{}));
}

TEST(CompositeMatch, ASubjectCursorCarriesItsSubject) {
  StatementFixture f;
  const CompositeHandle r = test_handle(*f.inner, "r");
  CompositeSubjectCursor c(f.inner, r, ScanLayer::Annotations);
  CompositeQuad q;
  int n = 0;
  while (c.next(q)) {
    EXPECT_EQ(q.s, r);
    ++n;
  }
  EXPECT_EQ(n, 2);
  CompositeSubjectCursor skip(f.inner, r, ScanLayer::Annotations);
  EXPECT_EQ(skip.advance_by(1), 0u);
  ASSERT_TRUE(skip.next(q));
  EXPECT_EQ(test_row(*f.inner, q), "r src v -");
}

// ---- Nesting depth ----

struct DeepRun {
  std::shared_ptr<const CompositeView> view;
  std::string failure;
  bool finished = false;
};

void* run_deep(void* arg) {
  auto* run = static_cast<DeepRun*>(arg);
  try {
    CompositeCursor c = match(run->view, kAll);
    CompositeQuad q;
    while (c.next(q)) {
    }
    run->finished = true;
  } catch (const base::InternalFailure& e) {
    run->failure = e.message();
  }
  return nullptr;
}

TEST(CompositeMatch, DeeplyNestedSelectionsFailCleanlyInsteadOfOverflowing) {
  std::shared_ptr<const CompositeView> view =
      TestViewMaker().frozen({{"a", "p", "b", "g"}}).build();
  // Each level selects graph g of the level below.
  for (int depth = 0; depth < 300; ++depth) {
    view = TestViewMaker().add(CompositeSource::selection(test_selection(view, {"g"}))).build();
  }
  // The main thread's stack is large enough to walk the whole nesting.
  EXPECT_EQ(rows_of(view, kAll), (Rows{"a p b g"}));
  DeepRun run{view, "", false};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, run_deep, &run), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_FALSE(run.finished);
  EXPECT_NE(run.failure.find("evaluation stack exhausted"), std::string::npos) << run.failure;
}

}  // namespace
}  // namespace korvan::rdf_core

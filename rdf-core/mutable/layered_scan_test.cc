#include "rdf-core/mutable/layered_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/term_ops.h"
#include "rdf-core/testing/fixtures.h"

namespace korvan::rdf_core {
namespace {

using testing::iri;
using testing::quad;
using testing::reifies;

bool quad_less(const LocalQuad& a, const LocalQuad& b) {
  return std::tie(a.s, a.p, a.o, a.g) < std::tie(b.s, b.p, b.o, b.g);
}

std::vector<LocalQuad> drain(LocalQuadCursor& c) {
  std::vector<LocalQuad> rows;
  LocalQuad q;
  while (c.next(q)) rows.push_back(q);
  return rows;
}

std::vector<LocalQuad> sorted(std::vector<LocalQuad> rows) {
  std::sort(rows.begin(), rows.end(), quad_less);
  return rows;
}

// A base with quads in two graphs, reifications, annotations and a quad that a later delta
// declaration promotes; the delta inserts, suppresses, withdraws and promotes.
struct LayeredFixture {
  MutableDatasetState state;
  DeltaView view;

  static std::shared_ptr<const RdfDataset> base() {
    RdfDatasetBuilder b;
    auto i = [&](const char* local) { return b.intern_iri(std::string("http://e.org/") + local); };
    const TermId g = i("g");
    b.insert_quad(i("a"), i("p"), i("b"), 0);
    b.insert_quad(i("a"), i("p"), i("b"), g);
    b.insert_quad(i("a"), i("q"), i("c"), 0);
    b.insert_quad(i("b"), i("p"), i("a"), g);
    b.insert_quad(i("r2"), i("q"), i("v"), g);  // promoted once r2 is declared in g
    b.insert_quad(i("r"), i("q"), i("n"), 0);   // also an annotation row of r
    b.insert_quad(i("gone"), i("p"), i("x"), 0);
    b.push_reifier_in_graph(i("r"), b.intern_triple(i("a"), i("p"), i("b")), 0);
    b.push_reifier_in_graph(i("k"), b.intern_triple(i("a"), i("q"), i("c")), 0);
    b.insert_annotation(i("r"), i("q"), i("n"), 0);
    b.insert_annotation(i("r"), i("q"), i("m"), 0);
    b.insert_annotation(i("k"), i("q"), i("m"), 0);
    return *dataset_builder_build(std::move(b));
  }

  LayeredFixture() : state(base()) {
    const RdfTerm t = RdfTerm::triple(iri("a"), iri("p"), iri("b"));
    auto add = [&](OwnedQuad q) { EXPECT_TRUE(*state.insert_quad(q)); };
    add(quad(iri("a"), iri("p"), iri("fresh")));
    add(quad(iri("fresh"), iri("p"), iri("a"), iri("h")));
    add(quad(iri("a"), iri("q"), iri("c"), iri("g")));
    add(quad(iri("n2"), iri("q"), RdfTerm::literal("x", std::string(kRdfLangString), "en")));
    EXPECT_TRUE(state.remove_quad(quad(iri("gone"), iri("p"), iri("x"))));
    EXPECT_TRUE(state.remove_quad(quad(iri("a"), iri("p"), iri("b"), iri("g"))));
    // Withdraws the annotations of r; declares r2 in g and annotates a new reifier.
    EXPECT_TRUE(state.remove_quad(quad(iri("r"), reifies(), t)));
    add(quad(iri("r2"), reifies(), t, iri("g")));
    add(quad(iri("r3"), reifies(), t, iri("h")));
    add(quad(iri("r3"), iri("q"), iri("a"), iri("h")));
    add(quad(iri("k"), iri("q"), iri("z")));
    view = *delta_view_build(state, kDefaultViewRetentionLimits);
  }

  std::vector<LocalQuad> layer(ScanLayer l) const {
    std::vector<LocalQuad> rows;
    delta_view_for_each(view, l, [&](const LocalQuad& q) { rows.push_back(q); });
    return rows;
  }
};

std::vector<LocalQuad> brute_force(const std::vector<LocalQuad>& rows, const LocalQuadPattern& p) {
  std::vector<LocalQuad> out;
  for (const LocalQuad& q : rows) {
    if (local_pattern_matches(p, q)) out.push_back(q);
  }
  return out;
}

// Every shape of bound subject, predicate and object, under each graph mode, with the bound
// values taken from the rows of every layer (so patterns of one layer probe the others).
std::vector<LocalQuadPattern> patterns(const LayeredFixture& f) {
  std::vector<LocalQuad> sources;
  for (ScanLayer l : {ScanLayer::Asserted, ScanLayer::ReifierBindings, ScanLayer::Annotations}) {
    for (const LocalQuad& q : f.layer(l)) sources.push_back(q);
  }
  std::vector<LocalQuadPattern> out;
  for (const LocalQuad& q : sources) {
    for (unsigned mask = 0; mask < 8; ++mask) {
      const LocalSlot s = (mask & 1) ? q.s : LocalSlot::unbound();
      const LocalSlot p = (mask & 2) ? q.p : LocalSlot::unbound();
      const LocalSlot o = (mask & 4) ? q.o : LocalSlot::unbound();
      out.push_back({s, p, o, LocalSlot::unbound()});
      out.push_back({s, p, o, LocalSlot::default_graph_only()});
      if (q.g.is_bound()) out.push_back({s, p, o, q.g});
    }
  }
  return out;
}

TEST(LayeredScanTest, EveryShapeAndGraphModeMatchesTheEffectiveSet) {
  LayeredFixture f;
  ASSERT_TRUE(f.view.delta_has_reifiers);
  ASSERT_TRUE(f.view.base_reifiers_suppressed);
  for (ScanLayer l : {ScanLayer::Asserted, ScanLayer::ReifierBindings, ScanLayer::Annotations}) {
    const std::vector<LocalQuad> all = f.layer(l);
    for (const LocalQuadPattern& p : patterns(f)) {
      LocalQuadCursor c = delta_view_layer_cursor(f.view, l, p);
      const std::vector<LocalQuad> got = drain(c);
      ASSERT_EQ(sorted(got), sorted(brute_force(all, p))) << "layer " << static_cast<int>(l);
      EXPECT_FALSE(c.next().has_value());  // exhausted stays exhausted
      EXPECT_EQ(c.size_hint(), (CursorSizeHint{0, 0}));
    }
  }
}

TEST(LayeredScanTest, LayersHoldTheirOwnRows) {
  LayeredFixture f;
  const LocalQuadPattern any{LocalSlot::unbound(), LocalSlot::unbound(), LocalSlot::unbound(),
                             LocalSlot::unbound()};
  const LocalSlot r2 = delta_view_lookup_term(f.view, iri("r2"));
  const LocalSlot q = delta_view_lookup_term(f.view, iri("q"));
  const LocalSlot v = delta_view_lookup_term(f.view, iri("v"));
  const LocalSlot g = delta_view_lookup_term(f.view, iri("g"));
  const LocalQuad promoted{r2, q, v, g};
  auto rows = [&](ScanLayer l) {
    LocalQuadCursor c = delta_view_layer_cursor(f.view, l, any);
    return drain(c);
  };
  auto holds = [](const std::vector<LocalQuad>& rows, const LocalQuad& q) {
    return std::find(rows.begin(), rows.end(), q) != rows.end();
  };
  // The promoted base quad is an annotation now, not an asserted quad.
  EXPECT_FALSE(holds(rows(ScanLayer::Asserted), promoted));
  EXPECT_TRUE(holds(rows(ScanLayer::Annotations), promoted));
  // The withdrawn annotation (r q m) is asserted; (r q n) is a base quad too and comes once.
  const LocalSlot r = delta_view_lookup_term(f.view, iri("r"));
  const LocalQuad withdrawn{r, q, delta_view_lookup_term(f.view, iri("m")),
                            LocalSlot::default_graph()};
  const LocalQuad both{r, q, delta_view_lookup_term(f.view, iri("n")), LocalSlot::default_graph()};
  const auto asserted = rows(ScanLayer::Asserted);
  EXPECT_TRUE(holds(asserted, withdrawn));
  EXPECT_EQ(std::count(asserted.begin(), asserted.end(), both), 1);
  EXPECT_FALSE(holds(rows(ScanLayer::Annotations), withdrawn));
  // Reifier bindings carry rdf:reifies and nothing else.
  const LocalSlot rdf_reifies = delta_view_lookup_term(f.view, reifies());
  for (const LocalQuad& b : rows(ScanLayer::ReifierBindings)) EXPECT_EQ(b.p, rdf_reifies);
  for (const LocalQuad& a : rows(ScanLayer::Annotations)) EXPECT_NE(a.p, rdf_reifies);
}

TEST(LayeredScanTest, BoundSubjectStatementRowsComeOnceWithThePatternSubject) {
  // A bound subject runs only that subject's lookups: the all-subjects walk starts with no rows
  // allowed and must draw none (drawing first would wrap its counter and yield every subject).
  LayeredFixture f;
  const LocalSlot k = delta_view_lookup_term(f.view, iri("k"));
  const LocalQuadPattern p{k, LocalSlot::unbound(), LocalSlot::unbound(), LocalSlot::unbound()};
  LocalQuadCursor c = delta_view_layer_cursor(f.view, ScanLayer::Annotations, p);
  const std::vector<LocalQuad> got = drain(c);
  ASSERT_EQ(got.size(), 2u);  // (k q m) from the base, (k q z) from the delta
  for (const LocalQuad& q : got) EXPECT_EQ(q.s, k);
  LocalQuadCursor both = LocalQuadCursor::make(LayeredStatementScan(f.view, p, true, true));
  EXPECT_EQ(drain(both).size(), 3u);  // plus k's reifier binding
}

TEST(LayeredScanTest, AdvanceByAndNthAgreeWithRepeatedNext) {
  LayeredFixture f;
  for (ScanLayer l : {ScanLayer::Asserted, ScanLayer::ReifierBindings, ScanLayer::Annotations}) {
    for (const LocalQuadPattern& p :
         {LocalQuadPattern{LocalSlot::unbound(), LocalSlot::unbound(), LocalSlot::unbound(),
                           LocalSlot::unbound()},
          LocalQuadPattern{LocalSlot::unbound(), delta_view_lookup_term(f.view, iri("q")),
                           LocalSlot::unbound(), LocalSlot::default_graph_only()}}) {
      LocalQuadCursor reference = delta_view_layer_cursor(f.view, l, p);
      const std::vector<LocalQuad> rows = drain(reference);
      for (uint64_t k = 0; k <= rows.size() + 1; ++k) {
        LocalQuadCursor skip = delta_view_layer_cursor(f.view, l, p);
        EXPECT_EQ(skip.advance_by(k), k > rows.size() ? k - rows.size() : 0);
        const std::vector<LocalQuad> rest = drain(skip);
        EXPECT_EQ(rest, std::vector<LocalQuad>(rows.begin() + std::min<size_t>(k, rows.size()),
                                               rows.end()));
        LocalQuadCursor nth = delta_view_layer_cursor(f.view, l, p);
        const std::optional<LocalQuad> got = nth.nth(k);
        if (k < rows.size()) {
          EXPECT_EQ(got, rows[k]);
        } else {
          EXPECT_FALSE(got.has_value());
          EXPECT_FALSE(nth.next().has_value());
        }
        EXPECT_EQ(nth.advance_by(0), 0u);
      }
      // The hint brackets the rows left at every step.
      LocalQuadCursor hinted = delta_view_layer_cursor(f.view, l, p);
      for (size_t left = rows.size();; --left) {
        const CursorSizeHint h = hinted.size_hint();
        EXPECT_LE(h.lower, left);
        if (h.upper) {
          EXPECT_GE(*h.upper, left);
        }
        if (!hinted.next()) break;
      }
    }
  }
}

TEST(LayeredScanTest, StatementScanHintIsOpenUntilItsRangesAre) {
  LayeredFixture f;
  const LocalQuadPattern any{LocalSlot::unbound(), LocalSlot::unbound(), LocalSlot::unbound(),
                             LocalSlot::unbound()};
  LocalQuadCursor c = LocalQuadCursor::make(LayeredStatementScan(f.view, any, true, true));
  EXPECT_EQ(c.size_hint(), (CursorSizeHint{0, std::nullopt}));
  drain(c);
  EXPECT_EQ(c.size_hint(), (CursorSizeHint{0, 0}));
}

TEST(LayeredScanTest, UnchangedStateScansLikeItsBase) {
  MutableDatasetState state(LayeredFixture::base());
  const DeltaView view = *delta_view_build(state, kDefaultViewRetentionLimits);
  const LocalQuadPattern any{LocalSlot::unbound(), LocalSlot::unbound(), LocalSlot::unbound(),
                             LocalSlot::unbound()};
  LocalQuadCursor c = delta_view_layer_cursor(view, ScanLayer::Asserted, any);
  std::vector<LocalQuad> expected;
  for (const QuadRow& q : state.base()->quads()) expected.push_back(delta_view_base_row(q));
  EXPECT_EQ(drain(c), expected);
}

// The Asserted layer of `pattern` read straight from the parts of the view, in scan order: the
// base quads of the base's own scan that the suppressed set and the reifier test keep, the
// withdrawn annotations, then the delta's scan with every id looked up. `open` opens a side's
// scan (the two scans differ only in the index they walk).
template <typename Open>
std::vector<LocalQuad> asserted_from_parts(const DeltaView& view, const LocalQuadPattern& pattern,
                                           Open open) {
  std::vector<LocalQuad> rows;
  const auto [base_graph, delta_graph] = delta_view_translate_graph_slot(view, pattern.g);
  uint32_t base_ids[3] = {0, 0, 0};
  uint32_t delta_ids[3] = {0, 0, 0};
  bool base_ok = base_graph.has_value();
  bool delta_ok = delta_graph.has_value();
  const LocalSlot slots[3] = {pattern.s, pattern.p, pattern.o};
  for (int i = 0; i < 3; ++i) {
    if (!slots[i].is_bound()) continue;
    std::tie(base_ids[i], delta_ids[i]) = delta_view_translate_slot(view, slots[i]);
    base_ok = base_ok && base_ids[i] != kNoTerm;
    delta_ok = delta_ok && delta_ids[i] != kNoTerm;
  }
  if (base_ok) {
    QuadMatches m = open(*view.base, base_ids, *base_graph);
    while (const QuadRow* r = quad_matches_next(m)) {
      if (view.suppressed->contains(*r)) continue;
      if (view.delta_has_reifiers &&
          delta_view_term_is_reifier(view, r->s,
                                     r->g == 0 ? LocalSlot::default_graph() : LocalSlot{0, r->g})) {
        continue;
      }
      rows.push_back(delta_view_base_row(*r));
    }
    if (view.base_reifiers_suppressed) {
      for (const AnnotationRow& a : view.base->annotations()) {
        const QuadRow q{a.reifier, a.predicate, a.object, a.graph};
        if (local_pattern_matches(pattern, delta_view_base_row(q)) &&
            delta_view_row_subject_is_reifier(view, q) &&
            !rdf_dataset_contains_quad(*view.base, q)) {
          rows.push_back(delta_view_base_row(q));
        }
      }
    }
  }
  if (delta_ok) {
    QuadMatches m = open(*view.delta, delta_ids, *delta_graph);
    while (const QuadRow* r = quad_matches_next(m)) {
      rows.push_back(delta_view_resolve_row(*view.term_refs, *r));
    }
  }
  return rows;
}

// Seeded random views (many suppressed base quads, new quads over old and new terms, in some
// seeds reifications the delta adds and withdraws): both Asserted-layer scans yield exactly the
// rows of the parts, in the same order, for patterns of every shape and graph mode.
TEST(LayeredScanTest, RandomViewsScanInTheOrderOfTheirParts) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    auto name = [](char kind, uint32_t k) { return std::string(1, kind) + std::to_string(k); };
    auto graph_name = [&](uint32_t k) -> std::optional<RdfTerm> {
      if (k == 0) return std::nullopt;
      return iri(name('g', k));
    };
    const bool reifiers = seed % 2 == 0;
    RdfDatasetBuilder b;
    auto i = [&](const std::string& local) { return b.intern_iri("http://e.org/" + local); };
    std::vector<OwnedQuad> base_quads;
    for (int k = 0; k < 400; ++k) {
      const uint32_t s = pick(40), p = pick(6), o = pick(30), g = pick(3);
      b.insert_quad(i(name('s', s)), i(name('p', p)), i(name('s', o)),
                    g == 0 ? 0 : i(name('g', g)));
      base_quads.push_back(
          quad(iri(name('s', s)), iri(name('p', p)), iri(name('s', o)), graph_name(g)));
    }
    if (reifiers) {
      for (uint32_t r = 0; r < 4; ++r) {
        b.push_reifier_in_graph(i(name('r', r)), b.intern_triple(i("s1"), i("p1"), i("s2")), 0);
        b.insert_annotation(i(name('r', r)), i("p2"), i(name('s', r)), 0);
      }
      b.insert_quad(i("r1"), i("p3"), i("s3"), 0);
    }
    MutableDatasetState state(*dataset_builder_build(std::move(b)));
    for (int k = 0; k < 120; ++k) state.remove_quad(base_quads[pick(base_quads.size())]);
    for (int k = 0; k < 80; ++k) {
      const uint32_t s = pick(60), o = pick(50);
      EXPECT_TRUE(state
                      .insert_quad(quad(iri(name('s', s)), iri(name('p', pick(8))),
                                        iri(name('s', o)), graph_name(pick(4))))
                      .has_value());
    }
    if (reifiers) {
      const RdfTerm t = RdfTerm::triple(iri("s1"), iri("p1"), iri("s2"));
      EXPECT_TRUE(state.remove_quad(quad(iri("r0"), reifies(), t)));
      EXPECT_TRUE(state.insert_quad(quad(iri("s3"), reifies(), t)).has_value());
    }
    const DeltaView view = *delta_view_build(state, kDefaultViewRetentionLimits);
    ASSERT_EQ(view.delta_has_reifiers, reifiers);

    std::vector<LocalQuad> sources;
    delta_view_for_each(view, ScanLayer::Asserted,
                        [&](const LocalQuad& q) { sources.push_back(q); });
    ASSERT_FALSE(sources.empty());
    for (int trial = 0; trial < 40; ++trial) {
      const LocalQuad q = sources[pick(sources.size())];
      for (unsigned mask = 0; mask < 8; ++mask) {
        const LocalSlot s = (mask & 1) ? q.s : LocalSlot::unbound();
        const LocalSlot p = (mask & 2) ? q.p : LocalSlot::unbound();
        const LocalSlot o = (mask & 4) ? q.o : LocalSlot::unbound();
        std::vector<LocalSlot> graphs = {LocalSlot::unbound(), LocalSlot::default_graph_only()};
        if (q.g.is_bound()) graphs.push_back(q.g);
        for (LocalSlot g : graphs) {
          const LocalQuadPattern pattern{s, p, o, g};
          std::vector<LocalQuad> got;
          DeltaViewQuadMatches m = delta_view_quads_for_pattern(view, pattern);
          while (std::optional<LocalQuad> row = m.next()) got.push_back(*row);
          EXPECT_FALSE(m.next().has_value());
          EXPECT_EQ(got, asserted_from_parts(
                             view, pattern,
                             [](const RdfDataset& d, const uint32_t* ids, GraphSelector sel) {
                               return rdf_dataset_quads_for_pattern(d, ids[0], ids[1], ids[2],
                                                                    sel.mode, sel.graph);
                             }))
              << "seed " << seed << " mask " << mask;
          const IndexPlan plan = composite_view_index_plan(local_pattern_plan_key(pattern));
          LocalQuadCursor c = delta_view_layer_cursor(view, ScanLayer::Asserted, pattern);
          EXPECT_EQ(drain(c), asserted_from_parts(
                                  view, pattern,
                                  [&](const RdfDataset& d, const uint32_t* ids, GraphSelector sel) {
                                    return rdf_dataset_scan_index(
                                        d, static_cast<uint8_t>(plan.prefix_len), plan.order,
                                        ids[0], ids[1], ids[2], sel.mode, sel.graph);
                                  }))
              << "seed " << seed << " mask " << mask;
        }
      }
    }
  }
}

TEST(QuadCursorTest, FrozenCursorMatchesAFilterOfTheTable) {
  const std::shared_ptr<const RdfDataset> d = LayeredFixture::base();
  const uint32_t p = d->quads()[0].p;
  const uint32_t g = d->quads()[1].g;
  for (GraphMode mode : {GraphMode::AllGraphs, GraphMode::DefaultOnly, GraphMode::OneGraph}) {
    QuadPatternCursor c = frozen_quad_pattern_cursor(d, 0, p, 0, mode, g);
    std::vector<QuadRow> got;
    for (std::optional<QuadRow> row = c.next(); row; row = c.next()) got.push_back(*row);
    std::vector<QuadRow> want;
    for (const QuadRow& q : d->quads()) {
      const bool graph_ok =
          mode == GraphMode::AllGraphs || (mode == GraphMode::DefaultOnly ? q.g == 0 : q.g == g);
      if (q.p == p && graph_ok) want.push_back(q);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }
  EXPECT_FALSE(QuadPatternCursor().next().has_value());
  EXPECT_EQ(QuadPatternCursor().advance_by(3), 3u);
}

}  // namespace
}  // namespace korvan::rdf_core

#include "rdf-core/mutable/layered_pattern_step.h"

#include <gtest/gtest.h>

#include <string>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/testing/fixtures.h"

namespace korvan::rdf_core {
namespace {

using testing::iri;
using testing::reifies;

struct Fixture {
  Fixture() {
    // Base: a reifier r of <<(a p b)>>, the quads (a p b) in g1 and g2, (c p c), (a q c).
    RdfDatasetBuilder b;
    const TermId a = b.intern_iri("http://e.org/a"), p = b.intern_iri("http://e.org/p");
    const TermId bb = b.intern_iri("http://e.org/b"), c = b.intern_iri("http://e.org/c");
    const TermId q = b.intern_iri("http://e.org/q"), r = b.intern_iri("http://e.org/r");
    const TermId g1 = b.intern_iri("http://e.org/g1"), g2 = b.intern_iri("http://e.org/g2");
    b.insert_quad(a, p, bb, g1);
    b.insert_quad(a, p, bb, g2);
    b.insert_quad(c, p, c, 0);
    b.insert_quad(a, q, c, 0);
    b.push_reifier_in_graph(r, b.intern_triple(a, p, bb), 0);
    state = MutableDatasetState(*dataset_builder_build(std::move(b)));
    // Delta: a second reifier.
    state
        .insert_quad(
            {iri("r2"), reifies(), RdfTerm::triple(iri("c"), iri("p"), iri("c")), std::nullopt})
        .value();
    view = *delta_view_build(state, kDefaultViewRetentionLimits);
  }
  LocalSlot ref(const RdfTerm& t) const { return delta_view_lookup_term(view, t); }
  LocalSlot ref(const std::string& local) const { return ref(iri(local)); }
  static RowSlot bound(LocalSlot s) { return {static_cast<int32_t>(s.origin), s.id}; }

  std::vector<BgpRow> run(const TriplePattern& tp, BgpRow row, BgpGraphSelector sel = {},
                          uint64_t capacity = ~uint64_t{0}) {
    BgpStepContext ctx{&tp, std::move(sel), &view, nullptr};
    BgpSink sink;
    sink.capacity = capacity;
    examined = 0;
    bgp_step_layered(ctx, sink, examined, row);
    return sink.rows;
  }

  MutableDatasetState state;
  DeltaView view;
  uint64_t examined = 0;
};

using PT = PatternTerm;

TEST(LayeredPatternStepTest, ReifierStatementsJoinStoredQuads) {
  Fixture f;
  const TriplePattern tp{PT::variable(0), PT::constant(f.ref(reifies())), PT::variable(1)};
  const std::vector<BgpRow> rows = f.run(tp, BgpRow{RowSlot::free(), RowSlot::free()});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], Fixture::bound(f.ref("r")));
  EXPECT_EQ(rows[1][0], Fixture::bound(f.ref("r2")));
  EXPECT_EQ(rows[0][1], Fixture::bound(f.ref(RdfTerm::triple(iri("a"), iri("p"), iri("b")))));

  // A constant object that is not a triple term meets no reifier statement.
  const TriplePattern iri_object{PT::variable(0), PT::constant(f.ref(reifies())),
                                 PT::constant(f.ref("b"))};
  EXPECT_TRUE(f.run(iri_object, BgpRow{RowSlot::free()}).empty());
  // Over a list of graphs only stored quads count.
  BgpGraphSelector list;
  list.list = std::vector<LocalSlot>{LocalSlot::default_graph_only()};
  EXPECT_TRUE(f.run(tp, BgpRow{RowSlot::free(), RowSlot::free()}, list).empty());
}

TEST(LayeredPatternStepTest, BindingRules) {
  Fixture f;
  // ?x :p ?x
  const TriplePattern same{PT::variable(0), PT::constant(f.ref("p")), PT::variable(0)};
  std::vector<BgpRow> rows = f.run(same, BgpRow{RowSlot::free()});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], Fixture::bound(f.ref("c")));

  // A slot of kind 2 yields nothing, though candidates are counted.
  const TriplePattern any{PT::variable(0), PT::variable(1), PT::variable(2)};
  EXPECT_TRUE(f.run(any, BgpRow{RowSlot{2, 0}, RowSlot::free(), RowSlot::free()}).empty());
  EXPECT_GT(f.examined, 0u);

  // A nested pattern against an IRI object yields nothing; against a triple term it binds.
  const TriplePattern nested{
      PT::variable(0), PT::variable(1),
      PT::nested(PT::variable(2), PT::constant(f.ref("p")), PT::variable(3))};
  rows = f.run(nested, BgpRow(4, RowSlot::free()));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][2], Fixture::bound(f.ref("a")));
  EXPECT_EQ(rows[0][3], Fixture::bound(f.ref("b")));
  EXPECT_EQ(rows[1][2], Fixture::bound(f.ref("c")));

  // Out-of-range slots are internal errors.
  EXPECT_THROW(f.run(same, BgpRow{}), base::InternalFailure);
}

TEST(LayeredPatternStepTest, ListSelectorsMergeAndSinksBound) {
  Fixture f;
  const TriplePattern tp{PT::variable(0), PT::variable(1), PT::variable(2)};
  BgpGraphSelector list;
  list.list = std::vector<LocalSlot>{f.ref("g1"), f.ref("g2")};
  EXPECT_EQ(f.run(tp, BgpRow(3, RowSlot::free()), list).size(), 1u);
  EXPECT_EQ(f.examined, 2u);

  EXPECT_GE(pattern_cardinality_layered(f.view, tp, list), 2u);

  EXPECT_EQ(f.run(tp, BgpRow(3, RowSlot::free()), {}, 3).size(), 3u);

  // A governor whose hook stops ends the step.
  GovernorState governor;
  governor.probe = [](uint64_t, uint8_t) -> uint8_t { return kProbeCancelled; };
  BgpStepContext ctx{&tp, {}, &f.view, &governor};
  BgpSink sink;
  uint64_t examined = 0;
  bgp_step_layered(ctx, sink, examined, BgpRow(3, RowSlot::free()));
  EXPECT_TRUE(sink.rows.empty());
  EXPECT_TRUE(governor.stopped());

  BgpStepContext plain{&tp, {}, &f.view, nullptr};
  const std::vector<BgpRow> input{BgpRow(3, RowSlot::free()),
                                  BgpRow{RowSlot{2, 0}, RowSlot::free(), RowSlot::free()}};
  auto [rows, counts] = bgp_step_layered_run(input, true, plain);
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[1].second, 0u);
  EXPECT_EQ(rows.size(), counts[0].second);
}

}  // namespace
}  // namespace korvan::rdf_core

#include "rdf-core/mutable/layered_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/term_lookup.h"
#include "rdf-core/testing/fixtures.h"

namespace korvan::rdf_core {
namespace {

using testing::iri;
using testing::quad;
using testing::reifies;

// A base with quads in two graphs, a reifier with an annotation, and a state that removes a
// base quad and a base annotation, adds quads with new terms, re-adds a removed quad, and
// declares a new reifier with its own annotation.
MutableDatasetState edited_state() {
  RdfDatasetBuilder b;
  const TermId a = b.intern_iri("http://e.org/a");
  const TermId p = b.intern_iri("http://e.org/p");
  const TermId o = b.intern_iri("http://e.org/b");
  const TermId g = b.intern_iri("http://e.org/g");
  const TermId r = b.intern_iri("http://e.org/r");
  const TermId q = b.intern_iri("http://e.org/q");
  b.insert_quad(a, p, o, 0);
  b.insert_quad(a, p, o, g);
  b.insert_quad(o, q, a, 0);
  b.insert_quad(o, p, o, g);
  b.push_reifier_in_graph(r, b.intern_triple(a, p, o), 0);
  b.insert_annotation(r, q, a, 0);
  MutableDatasetState state(*dataset_builder_build(std::move(b)));
  EXPECT_TRUE(state.remove_quad(quad(iri("a"), iri("p"), iri("b"))));
  EXPECT_TRUE(state.remove_quad(quad(iri("b"), iri("p"), iri("b"), iri("g"))));
  EXPECT_TRUE(*state.insert_quad(quad(iri("a"), iri("p"), iri("new"))));
  EXPECT_TRUE(*state.insert_quad(quad(iri("new"), iri("p2"), iri("a"), iri("g2"))));
  EXPECT_TRUE(*state.insert_quad(quad(iri("new"), iri("p"), iri("b"), iri("g"))));
  EXPECT_TRUE(*state.insert_quad(quad(iri("a"), iri("p"), iri("b"))));  // removed, then back
  EXPECT_TRUE(*state.insert_quad(
      quad(iri("r2"), reifies(), RdfTerm::triple(iri("new"), iri("p2"), iri("a")))));
  EXPECT_TRUE(*state.insert_quad(quad(iri("r2"), iri("q"), iri("b"))));
  EXPECT_TRUE(state.remove_quad(quad(iri("r"), iri("q"), iri("a"))));
  return state;
}

TEST(LayeredMatchTest, StoreMatchAgreesWithFilteringEveryRow) {
  const MutableDatasetState state = edited_state();
  const std::vector<OwnedQuad> every =
      store_match_owned_pattern(state, nullptr, nullptr, nullptr, StoreGraphSelector::Any, nullptr);
  ASSERT_EQ(every.size(), 9u);
  // The base row removed and inserted again comes back once.
  EXPECT_EQ(std::count(every.begin(), every.end(), quad(iri("a"), iri("p"), iri("b"))), 1);

  const RdfTerm a = iri("a"), p = iri("p"), b = iri("b"), g = iri("g"), unknown = iri("zzz");
  struct Case {
    const RdfTerm* s;
    const RdfTerm* p;
    const RdfTerm* o;
    StoreGraphSelector sel;
    const RdfTerm* g;
  };
  const Case cases[] = {
      {&a, nullptr, nullptr, StoreGraphSelector::Any, nullptr},
      {nullptr, &p, &b, StoreGraphSelector::Any, nullptr},
      {nullptr, nullptr, nullptr, StoreGraphSelector::Default, nullptr},
      {nullptr, &p, nullptr, StoreGraphSelector::Named, &g},
      {&unknown, nullptr, nullptr, StoreGraphSelector::Any, nullptr},
      {nullptr, nullptr, nullptr, StoreGraphSelector::Named, &unknown},
  };
  for (const Case& c : cases) {
    std::vector<OwnedQuad> want;
    for (const OwnedQuad& q : every) {
      if ((c.s && !(q.subject == *c.s)) || (c.p && !(q.predicate == *c.p)) ||
          (c.o && !(q.object == *c.o)))
        continue;
      if (c.sel == StoreGraphSelector::Default && q.graph) continue;
      if (c.sel == StoreGraphSelector::Named && !(q.graph && *q.graph == *c.g)) continue;
      want.push_back(q);
    }
    EXPECT_EQ(store_match_owned_pattern(state, c.s, c.p, c.o, c.sel, c.g), want);
  }
}

TEST(LayeredMatchTest, ChangeRowsAndUnassertedRows) {
  const MutableDatasetState state = edited_state();
  const DeltaView view = *delta_view_build(state, kDefaultViewRetentionLimits);
  std::vector<ChangeRowPart> parts;
  delta_view_for_each_change_row(
      view, [&](ChangeRowPart part, const QuadRow&) { parts.push_back(part); });
  EXPECT_TRUE(std::is_sorted(parts.begin(), parts.end()));
  EXPECT_EQ(std::count(parts.begin(), parts.end(), ChangeRowPart::DeltaReifiers), 1);
  EXPECT_EQ(std::count(parts.begin(), parts.end(), ChangeRowPart::Suppressed),
            static_cast<long>(view.suppressed->size()));
}

TEST(LayeredMatchTest, WithdrawnAnnotationIsUnassertedInBase) {
  // Removing the declaration of r turns its annotation (r q a) into a row the base does not
  // hold as a quad; a base quad never answers true.
  MutableDatasetState state = edited_state();
  state.insert_quad(quad(iri("r"), iri("q"), iri("a"))).value();
  ASSERT_TRUE(
      state.remove_quad(quad(iri("r"), reifies(), RdfTerm::triple(iri("a"), iri("p"), iri("b")))));
  const DeltaView view = *delta_view_build(state, kDefaultViewRetentionLimits);
  auto id = [&](const char* local) {
    return rdf_dataset_find_iri(view.base->terms(), std::string("http://e.org/") + local);
  };
  EXPECT_TRUE(delta_view_row_unasserted_in_base(view, {id("r"), id("q"), id("a"), 0}));
  EXPECT_FALSE(delta_view_row_unasserted_in_base(view, {id("b"), id("q"), id("a"), 0}));
}

TEST(LayeredMatchTest, HeldInThroughAccordingToAndOneSharpensStep) {
  RdfDatasetBuilder b;
  const TermId r = b.intern_iri("http://e.org/r");
  const TermId acc = b.intern_iri("http://e.org/accordingTo");
  const TermId sharp = b.intern_iri("http://e.org/sharpens");
  const TermId x = b.intern_iri("http://e.org/x");
  const TermId s = b.intern_iri("http://e.org/S");
  const TermId other = b.intern_iri("http://e.org/T");
  const TermId t = b.intern_triple(x, acc, s);
  b.push_reifier_in_graph(r, t, 0);
  b.insert_annotation(r, acc, x, 0);
  b.insert_quad(x, sharp, s, 0);
  MutableDatasetState state(*dataset_builder_build(std::move(b)));
  const DeltaView view = *delta_view_build(state, kDefaultViewRetentionLimits);
  HeldInQuery query{{0, acc}, {0, s}, LocalSlot{0, sharp}};
  EXPECT_TRUE(heldin_holds(view, query, {0, r}));
  query.sharpens.reset();
  EXPECT_FALSE(heldin_holds(view, query, {0, r}));
  query.standpoint = {0, x};
  EXPECT_TRUE(heldin_holds(view, query, {0, r}));
  query.standpoint = {0, other};
  EXPECT_FALSE(heldin_holds(view, query, {0, r}));
}

}  // namespace
}  // namespace korvan::rdf_core

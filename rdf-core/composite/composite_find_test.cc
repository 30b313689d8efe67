#include "rdf-core/composite/composite_find.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rdf-core/composite/composite_ids.h"
#include "rdf-core/composite/composite_view_build.h"
#include "rdf-core/composite/testing/composite_test_fixtures.h"
#include "rdf-core/mutable/mutable_dataset.h"

namespace korvan::rdf_core {
namespace {

using internal::composite_fixture_dataset;
using internal::fixture_iri;
using internal::fixture_iri_id;

RdfTerm iri(const char* local) { return RdfTerm::iri(fixture_iri(local)); }

// Base {a p b} plus a literal; the delta adds (c p b) and (a p <<( a p c )>>).
std::shared_ptr<const DeltaView> layered_view() {
  RdfDatasetBuilder b;
  const TermId a = b.intern_iri(fixture_iri("a")), p = b.intern_iri(fixture_iri("p"));
  b.insert_quad(a, p, b.intern_iri(fixture_iri("b")), 0);
  b.insert_quad(a, p, b.intern_literal("v", std::nullopt, "en", std::nullopt), 0);
  MutableDatasetState state(dataset_builder_build(std::move(b)).value());
  EXPECT_TRUE(*state.insert_quad(OwnedQuad{iri("c"), iri("p"), iri("b"), std::nullopt}));
  EXPECT_TRUE(*state.insert_quad(
      OwnedQuad{iri("a"), iri("p"), RdfTerm::triple(iri("a"), iri("p"), iri("c")), std::nullopt}));
  return std::make_shared<const DeltaView>(delta_view_build(state, {}).value());
}

TEST(CompositeFindTest, LayeredSourcesAnswerFromTheBaseFirst) {
  auto view = layered_view();
  const CompositeSource source = CompositeSource::layered(view);
  const TermId base_a = fixture_iri_id(view->base, "a");
  // In base and delta: the native base term.
  EXPECT_EQ(composite_source_find_iri(source, fixture_iri("a")), (LocalSlot{0, base_a}));
  // Only in the delta: the pair-table entry of its delta id.
  const std::optional<LocalSlot> c = composite_source_find_iri(source, fixture_iri("c"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->origin, LocalSlot::kDelta);
  EXPECT_EQ(composite_source_find_iri(source, fixture_iri("none")), std::nullopt);
  EXPECT_EQ(composite_source_find_literal(source, "v", kRdfLangString, "en", std::nullopt)->origin,
            LocalSlot::kOwn);
  // A triple term with a delta component is found in the delta; a frozen source never finds
  // a triple term with a delta component.
  const LocalSlot a{0, base_a};
  const LocalSlot p{0, fixture_iri_id(view->base, "p")};
  const std::optional<LocalSlot> t = composite_source_find_triple_term(source, a, p, *c);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->origin, LocalSlot::kDelta);
  EXPECT_EQ(composite_source_find_triple_term(CompositeSource::frozen(view->base), a, p, *c),
            std::nullopt);
  EXPECT_EQ(composite_source_find_triple_term(source, a, p, a), std::nullopt);
}

TEST(CompositeFindTest, OwnedTermsAreFoldedThroughTheSource) {
  auto view = layered_view();
  const auto d0 = composite_fixture_dataset({{"x", "p", "_:b@2"}});
  auto built =
      composite_view_build({CompositeSource::frozen(d0), CompositeSource::layered(view)}, {});
  ASSERT_TRUE(built);
  const CompositeView& v = **built;
  const RdfTerm nested = RdfTerm::triple(iri("a"), iri("p"), iri("c"));
  const std::optional<LocalSlot> found = composite_source_find_term(nested, v.sources[1], v, 1);
  ASSERT_TRUE(found);
  const CompositeTermView t =
      composite_term_view(v, composite_global_id_of_source_pair(v, 1, *found));
  EXPECT_EQ(t.kind, TermKind::Triple);
  EXPECT_EQ(composite_id_term(v, t.o), iri("c"));
  EXPECT_EQ(
      composite_source_find_term(RdfTerm::triple(iri("c"), iri("p"), iri("a")), v.sources[1], v, 1),
      std::nullopt);
  // A blank node is found by its composite scope.
  EXPECT_TRUE(composite_source_find_term(RdfTerm::blank("b", 2), v.sources[0], v, 0));
  EXPECT_FALSE(composite_source_find_term(RdfTerm::blank("b", 0), v.sources[0], v, 0));
}

TEST(CompositeFindTest, SelectionsFindOnlyWhatTheyReach) {
  const auto d = composite_fixture_dataset({{"s", "p", "o", "g"}, {"t", "p", "o"}});
  auto inner = composite_view_build({CompositeSource::frozen(d)}, {});
  ASSERT_TRUE(inner);
  SelectedSubset sel;
  sel.inner = *inner;
  for (const char* local : {"s", "p", "o", "g"}) {
    const CompositeHandle h{0, fixture_iri_id(d, local), 0};
    sel.handles.push_back(h);
    sel.projection[h] = static_cast<uint32_t>(sel.handles.size());
  }
  EXPECT_EQ(selected_source_find_term(sel, iri("o")), (LocalSlot{0, 3}));
  EXPECT_EQ(selected_source_find_term(sel, iri("t")), std::nullopt);  // held, not reached
  EXPECT_EQ(selected_source_term_value(sel, {0, 4}), iri("g"));
  EXPECT_EQ(selected_source_term_value(sel, {1, 4}), std::nullopt);
  EXPECT_EQ(selected_source_term_value(sel, {0, 5}), std::nullopt);
}

}  // namespace
}  // namespace korvan::rdf_core

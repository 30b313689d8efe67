#include "rdf-core/composite/composite_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/internal_failure.h"
#include "lex/escape/label_escape.h"
#include "rdf-core/composite/composite_find.h"
#include "rdf-core/composite/composite_ids.h"
#include "rdf-core/composite/composite_term_import.h"
#include "rdf-core/composite/composite_view_build.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/mutable/delta_view.h"
#include "rdf-core/composite/testing/composite_test_fixtures.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core {
namespace {

using Dataset = std::shared_ptr<const RdfDataset>;

std::string e(const std::string& local) { return internal::fixture_iri(local); }
Dataset dataset(const std::vector<std::vector<std::string>>& quads) {
  return internal::composite_fixture_dataset(quads);
}
TermId id_of(const Dataset& d, const std::string& local) {
  return internal::fixture_iri_id(d, local);
}

std::shared_ptr<const CompositeView> build(std::vector<CompositeSource> sources,
                                           const ViewRetentionLimits& limits = {},
                                           const CompositeLiteralLabels* labels = nullptr) {
  auto v = composite_view_build(std::move(sources), limits, labels);
  EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().message);
  return v ? *v : nullptr;
}

TEST(CompositeViewTest, SharedTermsTakeTheIdOfTheEarliestSource) {
  const Dataset d0 = dataset({{"a", "p", "b"}});
  const Dataset d1 = dataset({{"a", "p", "c"}, {"x", "q", "y"}});
  const Dataset d2 = dataset({{"x", "p", "c"}});
  auto v = build(
      {CompositeSource::frozen(d0), CompositeSource::frozen(d1), CompositeSource::frozen(d2)});
  ASSERT_TRUE(v);
  EXPECT_EQ(v->sources.size(), 3u);
  EXPECT_EQ(v->source_count, 3u);
  // a, p of source 1 are source 0's; c is minted by source 1 and reused by source 2.
  EXPECT_EQ(composite_global_id_of_source_pair(*v, 1, {0, id_of(d1, "a")}),
            (CompositeHandle{0, id_of(d0, "a"), 0}));
  const CompositeHandle c{0, id_of(d1, "c"), 1};
  EXPECT_EQ(composite_global_id_of_source_pair(*v, 2, {0, id_of(d2, "c")}), c);
  EXPECT_EQ(composite_global_id_of_source_pair(*v, 2, {0, id_of(d2, "x")}),
            (CompositeHandle{0, id_of(d1, "x"), 1}));
  EXPECT_EQ(composite_localize_handle(v->composite_to_local, 2, c), (LocalSlot{0, id_of(d2, "c")}));
  EXPECT_EQ(v->minted, 3u + 4u);  // a p b, then c x q y; source 2 mints nothing
  EXPECT_EQ(composite_term_view(*v, c).text, e("c"));
  // Source 0 gets empty maps; the others one entry per local term, 40 map bytes each.
  EXPECT_TRUE(v->local_to_composite[0]->empty());
  EXPECT_EQ(v->local_to_composite[1]->size(), d1->term_count());
  EXPECT_EQ(v->builder_usage.get(ViewUsage::kMapBytes), 40 * (d1->term_count() + d2->term_count()));
  for (auto placement : v->placements) EXPECT_EQ(placement.kind, kPlacementKeep);
}

TEST(CompositeViewTest, PlacementsBecomeCompositeIdsAndNamesFormAPlacementSource) {
  const Dataset d0 = dataset({{"a", "p", "g"}});
  const Dataset d1 = dataset({{"s", "p", "o", "h"}});
  std::vector<CompositeSource> sources;
  sources.push_back(CompositeSource::frozen(d0));
  sources.push_back(CompositeSource::frozen(d1, GraphPlacement::default_graph()));
  sources.push_back(CompositeSource::frozen(d1, GraphPlacement::named(RdfTerm::iri(e("g")))));
  sources.push_back(CompositeSource::frozen(d1, GraphPlacement::named(RdfTerm::iri(e("new")))));
  sources.push_back(CompositeSource::frozen(d1, GraphPlacement::named(RdfTerm::iri(e("new")))));
  auto v = build(std::move(sources));
  ASSERT_TRUE(v);
  ASSERT_EQ(v->sources.size(), 6u);  // the placement source follows the caller's five
  EXPECT_EQ(v->source_count, 5u);
  EXPECT_EQ(v->sources[5].dataset().term_count(), 2u);  // g and new, each once
  EXPECT_EQ(v->placements[0].kind, kPlacementKeep);
  EXPECT_EQ(v->placements[1], CompositeHandle{});
  EXPECT_EQ(v->placements[2], (CompositeHandle{0, id_of(d0, "g"), 0}));  // source 0 holds g
  EXPECT_EQ(v->placements[3].b, 5u);
  EXPECT_EQ(v->placements[3], v->placements[4]);
  EXPECT_EQ(composite_term_view(*v, v->placements[3]).text, e("new"));
  EXPECT_EQ(v->placements[5].kind, kPlacementKeep);
  EXPECT_EQ(v->builder_usage.get(ViewUsage::kMaterializedDatasets), 1u);
  EXPECT_EQ(v->shared_usage->get(DeltaViewStats::kViews), 1u);  // the same sixth-slot block
  // Retention before the placement source is resumable state; the final one counts it.
  EXPECT_EQ(v->builder_retention.sources, 5u);
  EXPECT_EQ(v->retention.sources, 6u);
}

TEST(CompositeViewTest, OnlyKeepAndDefaultPlacementsMakeNoPlacementSource) {
  const Dataset d = dataset({{"a", "p", "b"}});
  auto v = build(
      {CompositeSource::frozen(d), CompositeSource::frozen(d, GraphPlacement::default_graph())});
  ASSERT_TRUE(v);
  EXPECT_EQ(v->sources.size(), 2u);
  EXPECT_EQ(v->retention.sources, v->builder_retention.sources);
  auto empty = build({});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->sources.empty());
  EXPECT_EQ(empty->retention.auxiliary_bytes, 0u);
}

TEST(CompositeViewTest, BlankNodesOfSourcesWithFreshScopesStayApart) {
  const Dataset d0 = dataset({{"_:b", "p", "o"}});
  const Dataset d1 = dataset({{"_:b", "p", "o"}, {"_:c@1", "p", "o"}});
  auto apart = build({CompositeSource::frozen(d0), CompositeSource::frozen(d1, {}, false)});
  ASSERT_TRUE(apart);
  EXPECT_EQ(apart->scope_maps[1], (ScopeMap{{0, 1}, {1, 2}}));
  EXPECT_EQ(apart->fresh_scopes, (std::set<uint32_t>{1, 2}));
  EXPECT_EQ(apart->next_scope, 2u);
  const TermId b1 = rdf_dataset_find_blank(d1->terms(), "b", 0);
  const CompositeHandle id = composite_global_id_of_source_pair(*apart, 1, {0, b1});
  EXPECT_EQ(id.b, 1u);  // not source 0's b
  const CompositeTermView t = composite_term_view(*apart, id);
  EXPECT_EQ(t.text, "b");
  EXPECT_EQ(t.scope, 1u);  // the composite scope, not the source's own
  // A blank node handed in by composite scope is found through the scope map.
  EXPECT_EQ(composite_source_find_term(RdfTerm::blank("b", 1), apart->sources[1], *apart, 1),
            (LocalSlot{0, b1}));
  EXPECT_EQ(composite_source_find_term(RdfTerm::blank("b", 0), apart->sources[1], *apart, 1),
            std::nullopt);

  // composite_view_new keeps every source's scopes, so the two b are one term.
  std::vector<CompositeSource> kept;
  kept.push_back(CompositeSource::frozen(d0));
  kept.push_back(CompositeSource::frozen(d1, {}, false));
  auto same = composite_view_new(std::move(kept), {});
  ASSERT_TRUE(same);
  EXPECT_EQ(composite_global_id_of_source_pair(**same, 1, {0, b1}).b, 0u);
  EXPECT_TRUE((*same)->fresh_scopes.empty());
}

TEST(CompositeViewTest, BlankPlacementScopesAreReservedBeforeAllocation) {
  const Dataset d = dataset({{"_:a", "p", "_:b@1"}, {"_:c@4", "p", "_:d@5"}});
  auto v =
      build({CompositeSource::frozen(d, GraphPlacement::named(RdfTerm::blank("g", 5)), false)});
  ASSERT_TRUE(v);
  EXPECT_EQ(v->scope_maps[0], (ScopeMap{{0, 0}, {1, 1}, {4, 2}, {5, 3}}));
  EXPECT_FALSE(v->fresh_scopes.contains(5));
  const CompositeTermView g = composite_term_view(*v, v->placements[0]);
  EXPECT_EQ(g.kind, TermKind::Blank);
  EXPECT_EQ(g.scope, 5u);
}

TEST(CompositeViewTest, RefusalsCarryTheirCodesAndMessages) {
  const Dataset d = dataset({{"a", "p", "b"}});
  ViewRetentionLimits one_source;
  one_source.sources = 1;
  auto limited =
      composite_view_build({CompositeSource::frozen(d), CompositeSource::frozen(d)}, one_source);
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().code, "view-retention-limit");
  EXPECT_EQ(limited.error().message, "view retains 2 sources, limit is 1");
  EXPECT_EQ(limited.error().severity, lex::DiagnosticSeverity::Error);

  std::vector<CompositeSource> literal_name;
  literal_name.push_back(CompositeSource::frozen(d));
  literal_name.push_back(CompositeSource::frozen(
      d, GraphPlacement::named(RdfTerm::literal("g", std::string(kXsdString)))));
  auto refused = composite_view_build(std::move(literal_name), {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "view-graph-name");
  EXPECT_EQ(refused.error().message, "view graph placement requires an IRI or blank node");
  EXPECT_FALSE(refused.error().detail.has_value());
}

TEST(CompositeViewTest, BlankScopeSpaceExhaustionIsRefused) {
  CompositeViewBuilder builder;
  builder.next_scope = 0xfffffffeu;
  builder.used_scopes = {0xfffffffeu, 0xffffffffu};
  const Dataset d = dataset({{"_:b", "p", "o"}});
  auto added =
      composite_builder_add_source(builder, CompositeSource::frozen(d, {}, false), {0}, {});
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().code, "view-blank-scope");
  EXPECT_EQ(added.error().message, "composite blank scope space exhausted");
}

TEST(CompositeViewTest, RetentionAllowancesFollowTheSources) {
  const Dataset plain = dataset({{"a", "p", "b"}});
  auto one = build({CompositeSource::frozen(plain)});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->retention.auxiliary_bytes, 216u);
  EXPECT_EQ(one->retention.terms, 3u);
  EXPECT_EQ(one->retention.rows, 1u);
  EXPECT_EQ(one->retention.payload_bytes, frozen_dataset_payload_bytes(*plain));
  const Dataset blanks = dataset({{"_:x", "p", "_:y@3"}});
  auto two = build({CompositeSource::frozen(plain), CompositeSource::frozen(blanks)});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->retention.auxiliary_bytes, 216u + 216u + 224u * 3 + 64u * 2);

  // An auxiliary limit between the two figures refuses the second source.
  ViewRetentionLimits tight;
  tight.auxiliary_bytes = 300;
  auto refused = composite_view_build(
      {CompositeSource::frozen(plain), CompositeSource::frozen(blanks)}, tight);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "view retains 1104 auxiliary bytes, limit is 300");
}

TEST(CompositeViewTest, SharedUsageCountersSaturate) {
  auto v = build({CompositeSource::frozen(dataset({{"a", "p", "b"}}))});
  ASSERT_TRUE(v);
  v->add_usage(ViewUsage::kMapBytes, UINT64_MAX - 1);
  v->add_usage(ViewUsage::kMapBytes, 5);
  EXPECT_EQ(v->shared_usage->get(static_cast<SharedViewUsage::Counter>(ViewUsage::kMapBytes)),
            UINT64_MAX);
  ViewUsage usage;
  usage.add(ViewUsage::kSecond, UINT64_MAX);
  usage.add(ViewUsage::kSecond, 1);
  EXPECT_EQ(usage.get(ViewUsage::kSecond), UINT64_MAX);
}

TEST(CompositeViewTest, TripleTermsAreSharedOnlyWhenTheEarlierSourceHoldsThem) {
  RdfDatasetBuilder b0;
  const TermId a = b0.intern_iri(e("a")), p = b0.intern_iri(e("p"));
  b0.insert_quad(a, p, b0.intern_triple(a, p, a), 0);
  const Dataset d0 = dataset_builder_build(std::move(b0)).value();
  RdfDatasetBuilder b1;
  const TermId a1 = b1.intern_iri(e("a")), p1 = b1.intern_iri(e("p"));
  const TermId same = b1.intern_triple(a1, p1, a1);
  const TermId other = b1.intern_triple(p1, p1, a1);
  b1.insert_quad(a1, p1, same, 0);
  b1.insert_quad(a1, p1, other, 0);
  const Dataset d1 = dataset_builder_build(std::move(b1)).value();
  auto v = build({CompositeSource::frozen(d0), CompositeSource::frozen(d1)});
  ASSERT_TRUE(v);
  EXPECT_EQ(composite_global_id_of_source_pair(*v, 1, {0, same}).b, 0u);
  const CompositeHandle o = composite_global_id_of_source_pair(*v, 1, {0, other});
  EXPECT_EQ(o.b, 1u);
  const CompositeTermView t = composite_term_view(*v, o);
  EXPECT_EQ(t.s, (CompositeHandle{0, p, 0}));  // components bound to source 0 one by one
  EXPECT_EQ(composite_id_term(*v, o),
            RdfTerm::triple(RdfTerm::iri(e("p")), RdfTerm::iri(e("p")), RdfTerm::iri(e("a"))));
  EXPECT_EQ(v->minted, d0->term_count() + 1);
}

// A layered source: base {a p b}, delta adds (a p c g) and (n q b).
std::shared_ptr<const DeltaView> layered() {
  MutableDatasetState state(dataset({{"a", "p", "b"}}));
  auto iri = [](const char* l) { return RdfTerm::iri(e(l)); };
  EXPECT_TRUE(*state.insert_quad(OwnedQuad{iri("a"), iri("p"), iri("c"), iri("g")}));
  EXPECT_TRUE(*state.insert_quad(OwnedQuad{iri("n"), iri("q"), iri("b"), std::nullopt}));
  return std::make_shared<const DeltaView>(delta_view_build(state, {}).value());
}

TEST(CompositeViewTest, LayeredSourcesShareTermsAndCountAsTwoSources) {
  const Dataset d0 = dataset({{"c", "p", "x"}});
  auto delta = layered();
  auto v = build({CompositeSource::frozen(d0), CompositeSource::layered(delta)});
  ASSERT_TRUE(v);
  EXPECT_EQ(v->retention.sources, 3u);
  // c, only in the delta, is source 0's; n is minted by the layered source as a delta term.
  const std::optional<LocalSlot> c = composite_source_find_iri(v->sources[1], e("c"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->origin, LocalSlot::kDelta);
  EXPECT_EQ(composite_global_id_of_source_pair(*v, 1, *c), (CompositeHandle{0, id_of(d0, "c"), 0}));
  const std::optional<LocalSlot> n = composite_source_find_iri(v->sources[1], e("n"));
  ASSERT_TRUE(n);
  const CompositeHandle nid = composite_global_id_of_source_pair(*v, 1, *n);
  EXPECT_EQ(nid, (CompositeHandle{LocalSlot::kDelta, n->id, 1}));
  EXPECT_EQ(composite_term_view(*v, nid).text, e("n"));
  // b, in base and delta, is answered from the base.
  EXPECT_EQ(composite_source_find_iri(v->sources[1], e("b"))->origin, LocalSlot::kOwn);
  // Every local term is enumerated once: base terms, then delta terms the base lacks.
  EXPECT_EQ(composite_source_term_count(v->sources[1]), delta->base->term_count() + 4);  // c g n q
}

TEST(CompositeViewTest, SelectionsReadTheirInnerViewThroughProjectedIds) {
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri(e("s")), p = b.intern_iri(e("p")), g = b.intern_iri(e("g"));
  const TermId lit = b.intern_literal("1", e("int"), std::nullopt, std::nullopt);
  b.insert_quad(s, p, lit, g);
  const Dataset d = dataset_builder_build(std::move(b)).value();
  auto inner = build({CompositeSource::frozen(d)});
  ASSERT_TRUE(inner);
  const TermId dt = rdf_dataset_find_iri(d->terms(), e("int"));
  auto sel = std::make_shared<SelectedSubset>();
  sel->inner = inner;
  for (TermId t : {s, p, lit, g, dt}) {
    sel->handles.push_back({0, t, 0});
    sel->projection[{0, t, 0}] = static_cast<uint32_t>(sel->handles.size());
  }
  sel->selected_graphs = {{0, g, 0}};
  const Dataset other = dataset({{"q", "p", "s"}});
  auto v = build({CompositeSource::frozen(other), CompositeSource::selection(sel)});
  ASSERT_TRUE(v);
  const CompositeSource& src = v->sources[1];
  const SourceTermView literal = source_term_view(src, {0, 3});
  EXPECT_EQ(literal.kind, TermKind::Literal);
  EXPECT_EQ(literal.text, "1");
  EXPECT_EQ(literal.datatype, (LocalSlot{0, 5}));  // the datatype's projected id
  EXPECT_EQ(source_term_view(src, {0, 1}).text, e("s"));
  EXPECT_THROW(source_term_view(src, {1, 1}), base::InternalFailure);
  EXPECT_THROW(source_term_view(src, {0, 6}), base::InternalFailure);
  // s and p are source 0's terms; the selection's literal is its own.
  EXPECT_EQ(composite_global_id_of_source_pair(*v, 1, {0, 1}).b, 0u);
  EXPECT_EQ(composite_global_id_of_source_pair(*v, 1, {0, 3}), (CompositeHandle{0, 3, 1}));
  // The selection counts its inner view's sources and allowances again.
  EXPECT_EQ(v->retention.sources, 2u);
  EXPECT_EQ(selected_source_term_value(*sel, {0, 3}), RdfTerm::literal("1", e("int")));
  EXPECT_EQ(selected_source_find_term(*sel, RdfTerm::iri(e("g"))), (LocalSlot{0, 4}));
  EXPECT_EQ(selected_source_find_term(*sel, RdfTerm::iri(e("zzz"))), std::nullopt);
}

// Composite literals "[_:label, ...]" of datatype http://e/list, for the label rewriting.
class ListLabels : public CompositeLiteralLabels {
 public:
  std::vector<CompositeLabel> blank_labels(std::string_view lexical,
                                           std::string_view datatype) const override {
    std::vector<CompositeLabel> out;
    if (datatype != e("list")) return out;
    for (std::string_view label : split(lexical)) {
      lex::DecodedLabel d = lex::decode_escaped_label(label, lex::LabelKind::BlankNodeLabel);
      out.push_back({std::string(d.label.view()), d.scope});
    }
    return out;
  }
  std::optional<std::string> map_blank_labels(std::string_view lexical, std::string_view datatype,
                                              const CompositeLabelMapper& mapper) const override {
    if (datatype != e("list")) return std::nullopt;
    std::string out = "[";
    bool changed = false;
    for (std::string_view label : split(lexical)) {
      if (out.size() > 1) out += ",";
      std::optional<std::string> r = mapper(label);
      changed = changed || r.has_value();
      out += r ? *r : "_:" + std::string(label);
    }
    if (!changed) return std::nullopt;
    return out + "]";
  }

 private:
  static std::vector<std::string_view> split(std::string_view lexical) {
    std::vector<std::string_view> labels;
    lexical = lexical.substr(1, lexical.size() - 2);
    while (!lexical.empty()) {
      const size_t comma = lexical.find(',');
      labels.push_back(lexical.substr(2, comma == std::string_view::npos ? comma : comma - 2));
      lexical = comma == std::string_view::npos ? "" : lexical.substr(comma + 1);
    }
    return labels;
  }
};

Dataset list_dataset() {
  RdfDatasetBuilder b;
  b.insert_quad(b.intern_blank("b", 0), b.intern_iri(e("p")),
                b.intern_literal("[_:b]", e("list"), std::nullopt, std::nullopt), 0);
  return dataset_builder_build(std::move(b)).value();
}

TEST(CompositeViewTest, RenumberedSourcesRewriteTheLabelsInsideCompositeLiterals) {
  const ListLabels labels;
  const Dataset d = list_dataset();
  const TermId lit =
      rdf_dataset_find_literal(d->terms(), "[_:b]", e("list"), std::nullopt, std::nullopt);
  auto v = build({CompositeSource::frozen(d), CompositeSource::frozen(d, {}, false)}, {}, &labels);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->sources[0].overrides->empty());  // scopes kept: nothing rewritten
  const std::string rewritten =
      "[_:" +
      std::string(lex::escape_label_if_unsafe("b", 1, lex::LabelKind::BlankNodeLabel).view()) + "]";
  ASSERT_NE(v->sources[1].overrides->find({0, lit}), nullptr);
  EXPECT_EQ(*v->sources[1].overrides->find({0, lit}), rewritten);
  const CompositeHandle id = composite_global_id_of_source_pair(*v, 1, {0, lit});
  EXPECT_EQ(id.b, 1u);  // differs from source 0's literal by its rewritten text
  EXPECT_EQ(composite_term_view(*v, id).text, rewritten);
  EXPECT_EQ(v->builder_usage.get(ViewUsage::kMaterializedTerms), 1u);
  EXPECT_EQ(v->builder_usage.get(ViewUsage::kMaterializedBytes), rewritten.size());
  // Found by its rewritten form only.
  EXPECT_EQ(
      composite_source_find_literal(v->sources[1], "[_:b]", e("list"), std::nullopt, std::nullopt),
      std::nullopt);
  EXPECT_EQ(composite_source_find_literal(v->sources[1], rewritten, e("list"), std::nullopt,
                                          std::nullopt),
            (LocalSlot{0, lit}));
}

TEST(CompositeViewTest, ResumingAViewAddsSourcesAfterTheCallerSources) {
  const Dataset d0 = dataset({{"a", "p", "b"}});
  std::vector<CompositeSource> sources;
  sources.push_back(CompositeSource::frozen(d0, GraphPlacement::named(RdfTerm::iri(e("g")))));
  auto v = build(std::move(sources));
  ASSERT_TRUE(v);
  CompositeViewBuilder builder = composite_builder_resume(*v);
  EXPECT_EQ(builder.sources.size(), 1u);
  const Dataset d1 = dataset({{"_:x", "p", "g"}});
  CompositeSource more = CompositeSource::frozen(d1, {}, false);
  const std::set<uint32_t> scopes = source_blank_scopes(more);
  ASSERT_TRUE(composite_builder_add_source(builder, std::move(more), scopes, {}));
  auto extended = composite_builder_finish(std::move(builder), {});
  ASSERT_TRUE(extended);
  EXPECT_EQ((*extended)->source_count, 2u);
  EXPECT_EQ((*extended)->sources.size(), 3u);
  // g is now a term of caller source 1, so the placement points there.
  EXPECT_EQ((*extended)->placements[0].b, 1u);
  EXPECT_EQ(v->sources.size(), 2u);  // the old view is unchanged
}

}  // namespace
}  // namespace korvan::rdf_core

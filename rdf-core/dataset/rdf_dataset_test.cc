#include "rdf-core/dataset/rdf_dataset.h"

#include <gtest/gtest.h>

#include <vector>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core {
namespace {

std::shared_ptr<const RdfDataset> build(RdfDatasetBuilder b) {
  auto built = dataset_builder_build(std::move(b));
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return built ? *built : nullptr;
}

std::vector<QuadRow> scan(const RdfDataset& d, uint32_t s, uint32_t p, uint32_t o, GraphMode mode,
                          uint32_t g) {
  std::vector<QuadRow> out;
  QuadMatches m = rdf_dataset_quads_for_pattern(d, s, p, o, mode, g);
  while (const QuadRow* row = quad_matches_next(m)) out.push_back(*row);
  return out;
}

void expect_no_permutation_built(const RdfDataset& d) {
  for (int order = 1; order < kQuadOrderCount; ++order) {
    EXPECT_FALSE(d.indexes().is_built(static_cast<QuadOrder>(order)));
  }
}

TEST(RdfDataset, EmptyBuilderFreezesToAnEmptyDataset) {
  auto d = build(RdfDatasetBuilder());
  EXPECT_EQ(d->term_count(), 0u);
  EXPECT_TRUE(d->quads().empty());
  EXPECT_TRUE(d->named_graphs().empty());
  EXPECT_EQ(d->caps(), RdfStoreCapabilities{});
  EXPECT_EQ(d->derivation_predicate(), kNoTerm);
  EXPECT_TRUE(scan(*d, 0, 0, 0, GraphMode::AllGraphs, 0).empty());
  EXPECT_TRUE(scan(*d, 1, 0, 0, GraphMode::OneGraph, 1).empty());
  EXPECT_FALSE(rdf_dataset_contains_quad(*d, {1, 1, 1, 0}));
}

TEST(RdfDataset, FreezingSortsRowsAndKeepsTermIds) {
  RdfDatasetBuilder b;
  const TermId s1 = b.intern_iri("http://e/s1");
  const TermId s2 = b.intern_iri("http://e/s2");
  const TermId p = b.intern_iri("http://e/p");
  const TermId g = b.intern_iri("http://e/g");
  const TermId o = b.intern_literal("o", {}, {}, {});
  const std::vector<QuadRow> inserted = {{s2, p, o, 0}, {s1, p, o, g}, {s1, p, o, 0}};
  for (const QuadRow& q : inserted) b.insert_quad(q.s, q.p, q.o, q.g);
  lex::RdfLocation first;
  first.line = 1;
  lex::RdfLocation second;
  second.line = 2;
  b.set_quad_location(0, first);  // follows (s2 p o) to its sorted position 2
  b.set_quad_location(2, second);
  b.set_quad_location(2, lex::RdfLocation());  // an empty location is dropped
  b.set_quad_location(9, first);               // so is one of a quad that does not exist
  b.set_derivation_predicate("http://e/p");
  auto d = build(std::move(b));

  EXPECT_EQ(d->terms().get(s2).text, "http://e/s2");  // ids survive freezing
  const std::vector<QuadRow> expected = {{s1, p, o, 0}, {s1, p, o, g}, {s2, p, o, 0}};
  EXPECT_EQ(std::vector<QuadRow>(d->quads().begin(), d->quads().end()), expected);
  ASSERT_EQ(d->locations().size(), 2u);
  EXPECT_EQ(d->locations()[0].quad, 0u);
  EXPECT_EQ(d->locations()[0].location.line, 2u);
  EXPECT_EQ(d->locations()[1].quad, 2u);
  EXPECT_EQ(d->quad_location(2)->line, 1u);
  EXPECT_EQ(d->quad_location(1), nullptr);
  EXPECT_EQ(d->derivation_predicate(), p);
  EXPECT_TRUE(d->caps().source_locations);
  expect_no_permutation_built(*d);
}

TEST(RdfDataset, NamedGraphsAndCapabilities) {
  RdfDatasetBuilder b;
  const TermId a = b.intern_iri("http://e/a");
  const TermId declared = b.intern_iri("http://e/declared");
  b.insert_quad(a, a, a, 0);
  b.declare_named_graph(declared);
  b.declare_named_graph(declared);
  b.set_derivation_predicate("http://e/unused");
  {
    auto d = build(std::move(b));
    EXPECT_EQ(std::vector<TermId>(d->named_graphs().begin(), d->named_graphs().end()),
              std::vector<TermId>{declared});
    EXPECT_EQ(d->caps(), RdfStoreCapabilities{});  // a declared graph alone sets no flag
    EXPECT_EQ(d->derivation_predicate(), kNoTerm);
  }
  RdfDatasetBuilder c;
  const TermId x = c.intern_iri("http://e/x");
  const TermId rg = c.intern_iri("http://e/rg");
  const TermId t = c.intern_triple(x, x, x);
  c.insert_quad(x, x, t, 0);
  c.push_reifier_in_graph(x, t, rg);
  c.insert_annotation(x, x, x, 0);
  auto d = build(std::move(c));
  EXPECT_EQ(std::vector<TermId>(d->named_graphs().begin(), d->named_graphs().end()),
            std::vector<TermId>{rg});
  RdfStoreCapabilities caps;
  caps.named_graphs = caps.quoted_triples = caps.reifiers = caps.annotations = true;
  EXPECT_EQ(d->caps(), caps);
  EXPECT_EQ(rdf_dataset_find_iri(d->terms(), kRdfReifies), 4u);
}

TEST(RdfDataset, GraphModesAndExistenceTests) {
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri("http://e/s");
  const TermId p = b.intern_iri("http://e/p");
  const TermId g = b.intern_iri("http://e/g");
  b.insert_quad(s, p, g, g);
  b.insert_quad(s, p, s, 0);
  b.insert_quad(g, p, s, 0);
  auto d = build(std::move(b));
  EXPECT_EQ(scan(*d, 0, 0, 0, GraphMode::DefaultOnly, 0),
            (std::vector<QuadRow>{{s, p, s, 0}, {g, p, s, 0}}));
  EXPECT_EQ(scan(*d, s, 0, 0, GraphMode::OneGraph, g), (std::vector<QuadRow>{{s, p, g, g}}));
  EXPECT_TRUE(rdf_dataset_contains_quad(*d, {s, p, g, g}));
  EXPECT_FALSE(rdf_dataset_contains_quad(*d, {s, p, g, 0}));  // present only in graph g
}

// Every row exported as an owned record and added to an empty builder with scope 0 gives the same
// statements term for term, blank nodes keeping their labels and scopes.
TEST(RdfDataset, OwnedRecordsRoundTrip) {
  RdfDatasetBuilder b;
  const TermId p = b.intern_iri("http://e/p");
  const TermId g = b.intern_iri("http://e/g");
  const TermId x = b.intern_blank("x", 3);
  const TermId t = b.intern_triple(x, p, b.intern_literal("v", {}, "en", BaseDirection::Rtl));
  const uint32_t located = b.insert_quad(x, p, t, g);
  lex::RdfLocation where;
  where.path = "a.ttl";
  b.set_quad_location(located, where);
  b.insert_quad(g, p, x, 0);
  b.push_reifier_in_graph(x, t, 0);
  b.insert_annotation(x, p, g, g);
  auto d = build(std::move(b));

  auto records = [](const RdfDataset& dataset) {
    std::vector<OwnedQuadRecord> quads;
    for (QuadHandle i = 0; i < dataset.quad_count(); ++i) {
      quads.push_back(rdf_dataset_quad_to_owned(dataset, i, dataset.quads()[i]));
    }
    return quads;
  };
  const std::vector<OwnedQuadRecord> quads = records(*d);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].object, QuadTerm::blank("korvanesc3_x"));  // (g p x) sorts first
  EXPECT_FALSE(quads[0].location.has_value());
  EXPECT_EQ(quads[1].location->path, "a.ttl");

  RdfDatasetBuilder again;
  for (const OwnedQuadRecord& q : quads) dataset_builder_add_owned_quad(again, q, 0);
  for (const ReifierRow& r : d->reifiers()) {
    dataset_builder_add_owned_reifier(
        again, rdf_dataset_reifier_to_owned(*d, r.reifier, r.triple, r.graph), 0);
  }
  auto copy = build(std::move(again));
  const std::vector<OwnedQuadRecord> copied = records(*copy);
  EXPECT_EQ(copied, quads);
  EXPECT_EQ(copied[1].location->path, "a.ttl");
  EXPECT_EQ(rdf_dataset_export_term_checked(*copy, copy->quads()[1].s), RdfTerm::blank("x", 3));
  ASSERT_EQ(copy->reifiers().size(), 1u);
  const OwnedReifierRecord reifier = rdf_dataset_reifier_to_owned(
      *copy, copy->reifiers()[0].reifier, copy->reifiers()[0].triple, 0);
  EXPECT_EQ(reifier.reifier, QuadTerm::blank("korvanesc3_x"));
  EXPECT_EQ(reifier.triple.predicate, "http://e/p");
  const AnnotationRow& a = d->annotations()[0];
  EXPECT_EQ(rdf_dataset_annotation_to_owned(*d, a.reifier, a.predicate, a.object, a.graph),
            (OwnedQuadRecord{QuadTerm::blank("korvanesc3_x"), "http://e/p",
                             QuadTerm::iri("http://e/g"), QuadTerm::iri("http://e/g")}));
}

}  // namespace
}  // namespace korvan::rdf_core

#include "bindings/python/py_store/dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindings/python/py_store/quad_store.h"
#include "rdf-core/dataset_builder.h"
#include "rdf/owned_statements.h"
#include "rdf/serialize_with_loss.h"

namespace korvan::py {
namespace {

using rdf_core::MutableDatasetState;
using rdf_core::OwnedQuad;
using rdf_core::RdfTerm;

RdfTerm iri(const std::string& local) { return RdfTerm::iri("http://e.org/" + local); }

std::string nquads(const rdf_core::RdfDataset& dataset) {
  auto out = rdf::serialize_dataset_counting_loss(dataset, rdf::RdfSyntax::NQuads, std::nullopt);
  EXPECT_TRUE(out);
  return out ? out->bytes : "";
}

TEST(StoreDatasetVerbatim, IsTheDatasetOfTheStoreRecords) {
  // A base with a quad in each graph kind, a reifier row and an annotation; then a suppressed
  // base row, inserted rows with blank nodes of two scopes, a language literal, a triple term,
  // and an inserted row removed again.
  rdf_core::RdfDatasetBuilder b;
  const auto a = b.intern_iri("http://e.org/a");
  const auto p = b.intern_iri("http://e.org/p");
  const auto g = b.intern_iri("http://e.org/g");
  const auto r = b.intern_iri("http://e.org/r");
  b.insert_quad(a, p, b.intern_iri("http://e.org/b"), 0);
  b.insert_quad(a, p, b.intern_iri("http://e.org/c"), g);
  b.insert_quad(a, p, b.intern_iri("http://e.org/d"), 0);
  b.push_reifier_in_graph(r, b.intern_triple(a, p, a), 0);
  b.insert_annotation(r, p, b.intern_literal("note", std::nullopt, std::nullopt, std::nullopt), 0);
  MutableDatasetState state(*rdf_core::dataset_builder_build(std::move(b)));
  ASSERT_TRUE(state.remove_quad(OwnedQuad{iri("a"), iri("p"), iri("d"), std::nullopt}));
  const std::vector<OwnedQuad> added = {
      {RdfTerm::blank("x", 3), iri("p"), RdfTerm::blank("x", 0), std::nullopt},
      {iri("s"), iri("p"),
       RdfTerm::literal_with_defaults("hi", std::nullopt, std::string("en"), std::nullopt),
       iri("g")},
      {iri("s"), iri("q"), RdfTerm::triple(iri("a"), iri("p"), RdfTerm::blank("x", 3)),
       std::nullopt},
      {iri("gone"), iri("p"), iri("a"), std::nullopt},
      {iri("a"), iri("p"), iri("b"), RdfTerm::blank("x", 3)},
  };
  for (const OwnedQuad& q : added) ASSERT_TRUE(state.insert_quad(q));
  ASSERT_TRUE(state.remove_quad(added[3]));

  std::vector<rdf_core::OwnedQuadRecord> all = store_quads_as_records(state);
  std::vector<rdf_core::OwnedQuadRecord> default_graph;
  for (const auto& record : all) {
    if (!record.graph_name) default_graph.push_back(record);
  }
  for (bool default_only : {false, true}) {
    auto direct = store_dataset_verbatim(state, default_only);
    auto by_records = rdf::dataset_from_quads_verbatim(default_only ? default_graph : all);
    ASSERT_TRUE(direct && by_records);
    const std::string text = nquads(**direct);
    EXPECT_EQ(text, nquads(**by_records)) << default_only;
    EXPECT_EQ(text.find("gone"), std::string::npos);
    EXPECT_EQ(text.find("/d>"), std::string::npos);
  }
}

}  // namespace
}  // namespace korvan::py

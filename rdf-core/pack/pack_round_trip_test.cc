// The encoder and the decoder together: packing a frozen dataset and restoring it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rdf-core/canon/canonical_nquads.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/pack/pack_decoder.h"
#include "rdf-core/pack/pack_encoder.h"
#include "rdf-core/pack/unified_id_import.h"
#include "rdf-core/terms/term_export.h"

namespace korvan::rdf_core {
namespace {

using Bytes = std::vector<uint8_t>;

std::shared_ptr<const RdfDataset> build(RdfDatasetBuilder b) {
  auto built = dataset_builder_build(std::move(b));
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return *built;
}

Bytes pack(const RdfDataset& d) {
  auto bytes = pack_encode_dataset(d);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : pack_container_error_display(bytes.error()));
  return bytes ? *bytes : Bytes();
}

std::string canonical(const RdfDataset& d) {
  auto out = try_canonicalize(d);
  EXPECT_TRUE(out.has_value());
  return out ? out->nquads : "";
}

// Every kind of content: named graphs given out of order, literals of every shape, blank nodes
// in two scopes, nested triple terms, reifier rows (one in a graph) and annotation rows.
std::shared_ptr<const RdfDataset> rich_dataset() {
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri("http://e/s");
  const TermId p = b.intern_iri("http://e/p");
  const TermId g2 = b.intern_iri("http://e/g2");
  const TermId g1 = b.intern_iri("http://e/g1");
  const TermId x = b.intern_blank("x", 0);
  const TermId y = b.intern_blank("x", 3);
  b.insert_quad(s, p, b.intern_literal("chat", std::nullopt, "fr", std::nullopt), g2);
  b.insert_quad(s, p, b.intern_literal("hi", std::nullopt, "en", BaseDirection::Rtl), g1);
  b.insert_quad(
      x, p,
      b.intern_literal("7", "http://www.w3.org/2001/XMLSchema#integer", std::nullopt, std::nullopt),
      0);
  b.insert_quad(y, p, x, 0);
  const TermId inner =
      b.intern_triple(x, p, b.intern_literal("\x01\"", std::nullopt, std::nullopt, std::nullopt));
  const TermId outer = b.intern_triple(s, p, inner);
  b.insert_quad(s, p, outer, 0);
  const TermId r = b.intern_iri("http://e/r");
  b.push_reifier_in_graph(r, inner, 0);
  b.push_reifier_in_graph(r, outer, g1);
  b.insert_annotation(r, p, s, 0);
  b.insert_annotation(x, p, y, g2);
  return build(std::move(b));
}

TEST(PackRoundTrip, RestoresTheSameCanonicalDataset) {
  for (const std::shared_ptr<const RdfDataset>& d : {build(RdfDatasetBuilder()), rich_dataset()}) {
    const Bytes bytes = pack(*d);
    auto restored = pack_restore_dataset(bytes, /*verify_identity=*/true);
    ASSERT_TRUE(restored.has_value()) << restored.error();
    EXPECT_EQ(canonical(**restored), canonical(*d));
    EXPECT_EQ((*restored)->caps(), d->caps());
    EXPECT_EQ((*restored)->named_graphs().size(), d->named_graphs().size());
    EXPECT_EQ((*restored)->reifiers().size(), d->reifiers().size());
    EXPECT_EQ((*restored)->annotations().size(), d->annotations().size());
    const auto container = pack_container_parse(bytes);
    ASSERT_TRUE(container.has_value());
    EXPECT_EQ(container->identity_digest, hash::sha256_digest(canonical(*d)));
    EXPECT_EQ(pack(**restored), bytes);  // packing is a function of the content
  }
}

TEST(PackEncoder, DictionaryHoldsTheClosureInCanonicalOrder) {
  RdfDatasetBuilder b;
  b.insert_quad(b.intern_iri("http://e/s"), b.intern_iri("http://e/p"),
                b.intern_literal("v", std::nullopt, std::nullopt, std::nullopt), 0);
  const Bytes bytes = pack(*build(std::move(b)));
  const auto c = pack_container_parse(bytes);
  ASSERT_TRUE(c.has_value());
  ASSERT_EQ(c->dictionary.term_count(), 4u);
  EXPECT_EQ(pack_dict_materialize(c->dictionary, 1), RdfTerm::iri("http://e/p"));
  EXPECT_EQ(pack_dict_materialize(c->dictionary, 3),
            RdfTerm::iri("http://www.w3.org/2001/XMLSchema#string"));
  EXPECT_TRUE(pack_dict_materialize(c->dictionary, 4).is_literal());
  EXPECT_EQ(c->side.reifies_predicate, 0u);
  EXPECT_EQ(c->triples.partitions.size(), 1u);

  // Triple-term parts enter the dictionary though no quad names them; rdf:reifies enters with
  // a reifier row; named graphs follow the order of their names.
  const auto rich = pack_container_parse(pack(*rich_dataset()));
  ASSERT_TRUE(rich.has_value());
  EXPECT_TRUE(
      pack_dict_lookup(rich->dictionary,
                       RdfTerm::literal("\x01\"", "http://www.w3.org/2001/XMLSchema#string"))
          .has_value());
  EXPECT_EQ(rich->side.reifies_predicate,
            pack_dict_lookup(rich->dictionary, RdfTerm::iri(std::string(kRdfReifies))));
  ASSERT_EQ(rich->triples.partitions.size(), 3u);
  EXPECT_EQ(pack_dict_materialize(rich->dictionary, *rich->triples.partitions[1].graph),
            RdfTerm::iri("http://e/g1"));
  EXPECT_TRUE(rich->capabilities.named_graphs && rich->capabilities.quoted_triples &&
              rich->capabilities.reifiers && rich->capabilities.annotations);
}

TEST(PackEncoder, RefusalsChangeNothing) {
  RdfDatasetBuilder b;
  b.insert_quad(b.intern_iri("urn:korvan:rdfc:reifies"), b.intern_iri("http://e/p"),
                b.intern_iri("http://e/o"), 0);
  const auto refused = pack_encode_dataset(*build(std::move(b)));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, PackContainerError::Kind::Canonicalization);
  EXPECT_TRUE(pack_container_error_display(refused.error())
                  .starts_with("pack-container: canonicalization refused: the dataset carries "
                               "the reserved IRI <urn:korvan:rdfc:reifies>"));
}

TEST(PackDecoder, IdentityMismatchIsReported) {
  Bytes bytes = pack(*rich_dataset());
  bytes[40] ^= 0xFF;  // inside the identity digest, which no section digest covers
  auto restored = pack_restore_dataset(bytes, /*verify_identity=*/true);
  ASSERT_FALSE(restored.has_value());
  EXPECT_TRUE(restored.error().starts_with(
      "pack-container: canonical-identity digest mismatch: header claims "));
  EXPECT_TRUE(pack_restore_dataset(bytes, /*verify_identity=*/false).has_value());
}

TEST(PackImport, TripleTermsImportPartsFirstAndOnce) {
  RdfDatasetBuilder source;
  const TermId a = source.intern_iri("http://e/a");
  const TermId p = source.intern_iri("http://e/p");
  const TermId inner =
      source.intern_triple(source.intern_iri("http://e/b"), source.intern_iri("http://e/q"),
                           source.intern_iri("http://e/c"));
  source.insert_quad(a, p, source.intern_triple(a, p, inner), 0);
  const Bytes bytes = pack(*build(std::move(source)));
  const auto c = pack_container_parse(bytes);
  ASSERT_TRUE(c.has_value());
  // Triple terms sort last, by subject id: the outer one (subject a) before the inner (b).
  const uint64_t outer_id = c->dictionary.term_count() - 1;
  const uint64_t inner_id = c->dictionary.term_count();
  TermTable target;
  PackImport import(target, c->dictionary);
  const TermId iri_id = pack_import_unified_id(import, 1);
  EXPECT_EQ(import.imported, 1u);
  const TermId outer = pack_import_unified_id(import, outer_id);
  EXPECT_EQ(import.imported, 7u);  // five IRIs more, then the inner and the outer triple
  EXPECT_LT(iri_id, outer);
  const uint64_t hits = import.hits;
  const TermId inner_again = pack_import_unified_id(import, inner_id);
  EXPECT_EQ(import.imported, 7u);
  EXPECT_EQ(import.hits, hits + 1);
  EXPECT_EQ(target.get(outer).o, inner_again);
  EXPECT_EQ(pack_import_unified_id(import, outer_id), outer);
}

}  // namespace
}  // namespace korvan::rdf_core

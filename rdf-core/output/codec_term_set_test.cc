#include "rdf-core/output/codec_term_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rdf-core/dataset/dataset_builder.h"

namespace korvan::rdf_core {
namespace {

constexpr std::string_view kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";

// A dataset with literals of every shape, a scoped blank node, a nested triple term, and
// reifier and annotation rows in the default graph and in graph g.
struct Fixture {
  Fixture() {
    RdfDatasetBuilder b;
    s = b.intern_iri("http://e/s");
    p = b.intern_iri("http://e/p");
    g = b.intern_iri("http://e/g");
    integer_iri = b.intern_iri(kXsdInteger);
    plain = b.intern_literal("x", std::nullopt, std::nullopt, std::nullopt);
    one = b.intern_literal("1", kXsdInteger, std::nullopt, std::nullopt);
    en = b.intern_literal("a", std::nullopt, "en", std::nullopt);
    rtl = b.intern_literal("a", std::nullopt, "en", BaseDirection::Rtl);
    blank = b.intern_blank("b", 3);
    inner = b.intern_triple(s, p, one);
    outer = b.intern_triple(blank, p, inner);
    b.insert_quad(s, p, outer, 0);
    b.push_reifier_in_graph(blank, inner, 0);
    b.push_reifier_in_graph(blank, inner, g);
    b.insert_annotation(blank, p, plain, 0);
    b.insert_annotation(blank, p, en, g);
    dataset = dataset_builder_build(std::move(b)).value();
  }

  TermId s, p, g, integer_iri, plain, one, en, rtl, blank, inner, outer;
  std::shared_ptr<const RdfDataset> dataset;
};

uint64_t key_of(CodecTermSet& set, const RdfDataset& dataset, TermId id) {
  return codec_term_key(set, dataset, id).value();
}

TEST(CodecTermSetTest, LeafRecords) {
  Fixture f;
  CodecTermSet set(lex::LabelKind::BlankNodeLabel);
  const RdfDataset& d = *f.dataset;

  const CodecTermRecord& plain = set.records[key_of(set, d, f.plain)];
  EXPECT_EQ(plain.kind, CodecTermKind::Literal);
  EXPECT_EQ(plain.text, "x");
  EXPECT_EQ(plain.datatype_key, std::nullopt);

  uint64_t one_key = key_of(set, d, f.one);
  ASSERT_TRUE(set.records[one_key].datatype_key.has_value());
  uint64_t datatype_key = *set.records[one_key].datatype_key;
  EXPECT_EQ(set.records[datatype_key].text, kXsdInteger);
  // The datatype IRI used as a term shares the key.
  EXPECT_EQ(key_of(set, d, f.integer_iri), datatype_key);

  const CodecTermRecord en = set.records[key_of(set, d, f.en)];
  EXPECT_EQ(en.language, "en");
  EXPECT_EQ(en.datatype_key, std::nullopt);
  EXPECT_EQ(en.direction, std::nullopt);
  const CodecTermRecord rtl = set.records[key_of(set, d, f.rtl)];
  EXPECT_EQ(rtl.datatype_key, std::nullopt);
  EXPECT_EQ(rtl.direction, "rtl");

  const CodecTermRecord blank = set.records[key_of(set, d, f.blank)];
  EXPECT_EQ(blank.kind, CodecTermKind::Blank);
  EXPECT_EQ(blank.text, "korvanesc3_b");

  // Each dataset term became one record; asking again adds nothing.
  size_t records = set.records.size();
  key_of(set, d, f.one);
  key_of(set, d, f.blank);
  EXPECT_EQ(set.records.size(), records);
}

TEST(CodecTermSetTest, TripleTermsAreAssembledOnce) {
  Fixture f;
  CodecTermSet set(lex::LabelKind::BlankNodeLabel);
  const RdfDataset& d = *f.dataset;
  uint64_t outer = key_of(set, d, f.outer);
  uint64_t inner = key_of(set, d, f.inner);
  EXPECT_EQ(set.records[outer].kind, CodecTermKind::Triple);
  EXPECT_EQ(set.records[outer].triple_key, outer);
  ASSERT_EQ(set.reification_rows.size(), 2u);
  // The nested triple term is assembled first.
  EXPECT_EQ(set.reification_rows[0],
            (CodecReificationRow{inner, key_of(set, d, f.s), key_of(set, d, f.p),
                                 key_of(set, d, f.one), false, 0}));
  EXPECT_EQ(set.reification_rows[1], (CodecReificationRow{outer, key_of(set, d, f.blank),
                                                          key_of(set, d, f.p), inner, false, 0}));
  EXPECT_EQ(codec_triple_key(set, key_of(set, d, f.s), key_of(set, d, f.p), key_of(set, d, f.one)),
            inner);
  EXPECT_EQ(set.reification_rows.size(), 2u);
}

TEST(CodecTermSetTest, SideRows) {
  for (bool default_graph_only : {false, true}) {
    Fixture f;
    CodecTermSet set(lex::LabelKind::BlankNodeLabel);
    const RdfDataset& d = *f.dataset;
    ASSERT_TRUE(codec_export_side_rows(set, d, default_graph_only).has_value());
    uint64_t blank = key_of(set, d, f.blank);
    uint64_t p = key_of(set, d, f.p);
    // The reified triple term is written through its parts: no record of its own.
    std::vector<CodecReificationRow> reifications = {
        {blank, key_of(set, d, f.s), p, key_of(set, d, f.one), false, 0},
    };
    std::vector<CodecAnnotationRow> annotations = {{blank, p, key_of(set, d, f.plain), false, 0}};
    if (!default_graph_only) {
      uint64_t g = key_of(set, d, f.g);
      reifications.push_back({blank, key_of(set, d, f.s), p, key_of(set, d, f.one), true, g});
      annotations.push_back({blank, p, key_of(set, d, f.en), true, g});
    }
    EXPECT_EQ(set.reification_rows, reifications) << default_graph_only;
    EXPECT_EQ(set.annotation_rows, annotations) << default_graph_only;
  }
}

TEST(CodecTermSetTest, DatasetWithoutReifiesExportsNothing) {
  RdfDatasetBuilder b;
  TermId s = b.intern_iri("http://e/s");
  b.insert_quad(s, s, s, 0);
  std::shared_ptr<const RdfDataset> dataset = dataset_builder_build(std::move(b)).value();
  CodecTermSet set(lex::LabelKind::BlankNodeLabel);
  EXPECT_TRUE(codec_export_side_rows(set, *dataset, false).has_value());
  EXPECT_TRUE(set.reification_rows.empty());
  EXPECT_TRUE(set.records.empty());
}

TEST(CodecTermSetTest, ErrorsOfMalformedRows) {
  RdfDatasetBuilder b;
  TermId s = b.intern_iri("http://e/s");
  TermId blank = b.intern_blank("d", 0);
  TermId odd = b.intern_term(TermView::literal("x", blank));
  b.push_reifier_in_graph(blank, s, 0);
  // Frozen without validation: validation refuses both rows.
  std::shared_ptr<const RdfDataset> dataset = dataset_builder_freeze(std::move(b));
  CodecTermSet set(lex::LabelKind::BlankNodeLabel);
  EXPECT_EQ(codec_term_key(set, *dataset, odd).error(),
            (CodecError{"native-codec-datatype-not-iri", "literal datatype is not an IRI", {}}));
  EXPECT_EQ(
      codec_export_side_rows(set, *dataset, false).error(),
      (CodecError{"native-codec-reifier-not-triple", "a reifier must bind a triple term", {}}));
}

}  // namespace
}  // namespace korvan::rdf_core

#include "rdf-core/canon/statement_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/testing/fixtures.h"

namespace korvan::rdf_core {
namespace {

using testing::build;

// A dataset with two reifier rows and two annotation rows, one of each also asserted as a quad.
struct StatementLayer {
  TermId s, p, o, r, r2, src, doc, g, t, reifies;
  std::shared_ptr<const RdfDataset> dataset;
};

StatementLayer statement_layer() {
  StatementLayer f;
  RdfDatasetBuilder b;
  f.s = b.intern_iri("http://e/s");
  f.p = b.intern_iri("http://e/p");
  f.o = b.intern_iri("http://e/o");
  f.r = b.intern_iri("http://e/r");
  f.r2 = b.intern_iri("http://e/r2");
  f.src = b.intern_iri("http://e/src");
  f.doc = b.intern_iri("http://e/doc");
  f.g = b.intern_iri("http://e/g");
  f.t = b.intern_triple(f.s, f.p, f.o);
  b.push_reifier_in_graph(f.r, f.t, f.g);
  b.push_reifier_in_graph(f.r2, f.t, 0);
  f.reifies = b.rdf_reifies();
  b.insert_quad(f.r2, f.reifies, f.t, 0);  // asserted as well
  b.insert_annotation(f.r, f.src, f.doc, f.g);
  b.insert_annotation(f.r2, f.src, f.doc, 0);
  b.insert_quad(f.r2, f.src, f.doc, 0);  // asserted as well
  f.dataset = build(std::move(b));
  return f;
}

TEST(CanonRecords, OverlayKeepsEveryRowFlatViewDropsAssertedOnes) {
  const StatementLayer f = statement_layer();
  using K = CanonRecordKind;
  const std::vector<CanonRecord> quads = {
      {K::Quad, f.r2, f.reifies, f.t, 0},
      {K::Quad, f.r2, f.src, f.doc, 0},
  };
  std::vector<CanonRecord> overlay = quads;
  overlay.insert(overlay.end(), {{K::Reifier, f.r, 0, f.t, f.g},
                                 {K::Reifier, f.r2, 0, f.t, 0},
                                 {K::Annotation, f.r, f.src, f.doc, f.g},
                                 {K::Annotation, f.r2, f.src, f.doc, 0}});
  std::vector<CanonRecord> flat = quads;
  flat.insert(flat.end(), {{K::Quad, f.r, f.reifies, f.t, f.g}, {K::Quad, f.r, f.src, f.doc, f.g}});
  std::vector<CanonRecord> got_overlay = canon_records(*f.dataset, false);
  std::vector<CanonRecord> got_flat = canon_records(*f.dataset, true);
  // Quad rows come in the dataset's SPOG order, whatever that is; the rows after them in table
  // order.
  ASSERT_EQ(got_overlay.size(), overlay.size());
  ASSERT_EQ(got_flat.size(), flat.size());
  EXPECT_TRUE(std::is_permutation(got_overlay.begin(), got_overlay.begin() + 2, quads.begin()));
  EXPECT_TRUE(std::equal(got_overlay.begin() + 2, got_overlay.end(), overlay.begin() + 2));
  EXPECT_TRUE(std::equal(got_flat.begin() + 2, got_flat.end(), flat.begin() + 2));
}

// ---- Reserved IRIs ----

struct ReservedCase {
  const char* name;
  void (*fill)(RdfDatasetBuilder& b);
  std::optional<CanonError> expected;
};

TermId iri(RdfDatasetBuilder& b, const char* text) { return b.intern_iri(text); }

CanonError reserved(const char* text, QuadPosition at) {
  return CanonError::reserved_iri(text, at);
}

const ReservedCase kReservedCases[] = {
    {"PrefixAloneIsReserved",
     [](RdfDatasetBuilder& b) {
       b.insert_quad(iri(b, "http://e/s"), iri(b, "http://e/p"), iri(b, "urn:korvan:rdfc:"), 0);
     },
     reserved("urn:korvan:rdfc:", QuadPosition::Object)},
    {"FifteenBytesAreNotReserved",
     [](RdfDatasetBuilder& b) {
       b.insert_quad(iri(b, "http://e/s"), iri(b, "http://e/p"), iri(b, "urn:korvan:rdfc"), 0);
     },
     std::nullopt},
    {"OverlayShapesAreRefusedToo",
     [](RdfDatasetBuilder& b) {
       const TermId s = iri(b, "http://e/s");
       const TermId p = iri(b, "http://e/p");
       b.insert_quad(s, iri(b, "urn:korvan:rdfc:reifies"), b.intern_triple(s, p, s), 0);
       b.insert_quad(s, p, s, iri(b, "urn:korvan:rdfc:annotation"));
     },
     reserved("urn:korvan:rdfc:reifies", QuadPosition::Predicate)},
    {"LiteralDatatypeInsideATripleTerm",
     [](RdfDatasetBuilder& b) {
       const TermId p = iri(b, "http://e/p");
       const TermId lit = b.intern_literal("1", "urn:korvan:rdfc:int", std::nullopt, std::nullopt);
       b.insert_quad(iri(b, "http://e/s"), p, b.intern_triple(iri(b, "http://e/a"), p, lit), 0);
     },
     reserved("urn:korvan:rdfc:int", QuadPosition::Object)},
    {"EarlierPositionWins",
     [](RdfDatasetBuilder& b) {
       b.insert_quad(iri(b, "http://e/s"), iri(b, "http://e/p"), iri(b, "urn:korvan:rdfc:a"), 0);
       b.insert_quad(iri(b, "urn:korvan:rdfc:z"), iri(b, "http://e/p"), iri(b, "http://e/o"), 0);
     },
     reserved("urn:korvan:rdfc:z", QuadPosition::Subject)},
    {"SamePositionSmallerTextWins",
     [](RdfDatasetBuilder& b) {
       const TermId p = iri(b, "http://e/p");
       b.insert_quad(iri(b, "http://e/s"), p, iri(b, "urn:korvan:rdfc:b"), 0);
       b.insert_quad(iri(b, "http://e/s2"), p, iri(b, "urn:korvan:rdfc:ab"), 0);
     },
     reserved("urn:korvan:rdfc:ab", QuadPosition::Object)},
    // Within one position the walk order decides: the subject of the triple term comes first.
    {"FirstIriOfAPositionIsItsOffence",
     [](RdfDatasetBuilder& b) {
       const TermId p = iri(b, "http://e/p");
       const TermId t =
           b.intern_triple(iri(b, "urn:korvan:rdfc:z"), p, iri(b, "urn:korvan:rdfc:a"));
       b.insert_quad(iri(b, "http://e/s"), p, t, 0);
     },
     reserved("urn:korvan:rdfc:z", QuadPosition::Object)},
    {"AnnotationRowPredicate",
     [](RdfDatasetBuilder& b) {
       b.insert_annotation(iri(b, "http://e/r"), iri(b, "urn:korvan:rdfc:p"), iri(b, "http://e/o"),
                           0);
     },
     reserved("urn:korvan:rdfc:p", QuadPosition::Predicate)},
    {"ReifierRowGraph",
     [](RdfDatasetBuilder& b) {
       const TermId t =
           b.intern_triple(iri(b, "http://e/s"), iri(b, "http://e/p"), iri(b, "http://e/o"));
       b.push_reifier_in_graph(iri(b, "http://e/r"), t, iri(b, "urn:korvan:rdfc:g"));
     },
     reserved("urn:korvan:rdfc:g", QuadPosition::Graph)},
    {"TermOutsideEveryRowIsIgnored",
     [](RdfDatasetBuilder& b) {
       iri(b, "urn:korvan:rdfc:reifies");
       b.insert_quad(iri(b, "http://e/s"), iri(b, "http://e/p"), iri(b, "http://e/o"), 0);
     },
     std::nullopt},
};

TEST(CanonReservedRefusal, FindsTheLeastOffenceOfAnyInputRow) {
  for (const ReservedCase& c : kReservedCases) {
    RdfDatasetBuilder b;
    c.fill(b);
    EXPECT_EQ(canon_reserved_refusal(*build(std::move(b))), c.expected) << c.name;
  }
}

// ---- Blank nodes of a record ----

TEST(CanonRecordBlanks, DistinctInFirstOccurrenceOrderNestedOnesIncluded) {
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri("http://e/s");
  const TermId p = b.intern_iri("http://e/p");
  const TermId x = b.intern_blank("x", 0);
  const TermId y = b.intern_blank("y", 0);
  const TermId g = b.intern_blank("g", 0);
  // (_:y, p, <<( _:x p <<( _:y p _:x )>> )>>, _:g) as an annotation row
  const TermId t = b.intern_triple(x, p, b.intern_triple(y, p, x));
  b.insert_annotation(y, p, t, g);
  b.insert_quad(s, p, s, 0);
  auto d = build(std::move(b));
  lex::SmallVector<TermId, 8> blanks;
  canon_record_blanks(*d, CanonRecord{CanonRecordKind::Annotation, y, p, t, g}, nullptr, blanks);
  EXPECT_EQ(std::vector<TermId>(blanks.begin(), blanks.end()), (std::vector<TermId>{y, x, g}));
  canon_record_blanks(*d, CanonRecord{CanonRecordKind::Quad, s, p, s, 0}, nullptr, blanks);
  EXPECT_TRUE(blanks.empty());
}

}  // namespace
}  // namespace korvan::rdf_core

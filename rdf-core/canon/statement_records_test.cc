#include "rdf-core/canon/statement_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rdf-core/dataset/dataset_builder.h"

namespace korvan::rdf_core {
namespace {

std::shared_ptr<const RdfDataset> build(RdfDatasetBuilder b) {
  auto built = dataset_builder_build(std::move(b));
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return *built;
}

std::string line(const RdfDataset& d, const CanonRecord& r, const LabelMode& mode) {
  std::string out;
  canon_record_line(d, r, mode, out);
  return out;
}

TEST(CanonRecordLine, WritesEachKindOfRecord) {
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri("http://e/s");
  const TermId p = b.intern_iri("http://e/p");
  const TermId o = b.intern_iri("http://e/o");
  const TermId g = b.intern_iri("http://e/g");
  const TermId x = b.intern_blank("x", 0);
  const TermId y = b.intern_blank("y", 0);
  const TermId t = b.intern_triple(s, p, o);
  b.insert_quad(x, p, y, g);
  b.insert_quad(x, p, t, 0);
  auto d = build(std::move(b));
  const LabelMode mode = LabelMode::first_degree(x);
  const std::string triple = "<<( <http://e/s> <http://e/p> <http://e/o> )>>";
  const struct {
    CanonRecord record;
    std::string expected;
  } cases[] = {
      {{CanonRecordKind::Plain, g, x, p, y}, "_:a <http://e/p> _:z <http://e/g> .\n"},
      {{CanonRecordKind::Plain, 0, y, p, x}, "_:z <http://e/p> _:a .\n"},
      {{CanonRecordKind::ReifierOverlay, 0, x, t, 0},
       "_:a <urn:korvan:rdfc:reifies> " + triple + " .\n"},
      {{CanonRecordKind::ReifiesText, g, x, t, 0},
       "_:a <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> " + triple + " <http://e/g> .\n"},
      {{CanonRecordKind::AnnotationOverlay, 0, x, p, o},
       "_:a <http://e/p> <http://e/o> <urn:korvan:rdfc:annotation> .\n"},
      {{CanonRecordKind::AnnotationOverlay, g, x, p, o},
       "_:a <http://e/p> <http://e/o> <urn:korvan:rdfc:annotation> <http://e/g> .\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(line(*d, c.record, mode), c.expected);
}

// A dataset with one reifier row and one annotation row, each once beside its own asserted quad
// and once alone.
struct StatementLayer {
  TermId s, p, o, r, r2, src, doc, t, reifies;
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
  f.t = b.intern_triple(f.s, f.p, f.o);
  b.push_reifier_in_graph(f.r, f.t, 0);
  b.push_reifier_in_graph(f.r2, f.t, 0);
  f.reifies = b.rdf_reifies();
  b.insert_quad(f.r2, f.reifies, f.t, 0);  // asserted as well
  b.insert_annotation(f.r, f.src, f.doc, 0);
  b.insert_annotation(f.r2, f.src, f.doc, 0);
  b.insert_quad(f.r2, f.src, f.doc, 0);  // asserted as well
  f.dataset = build(std::move(b));
  return f;
}

TEST(CanonClassifier, FlatViewDropsRowsWhoseQuadIsAsserted) {
  const StatementLayer f = statement_layer();
  std::vector<CanonRecord> records;
  CanonClassifier(*f.dataset, true).for_each_record([&](const CanonRecord& r) {
    records.push_back(r);
  });
  const std::vector<CanonRecord> expected = {
      {CanonRecordKind::Plain, 0, f.r2, f.reifies, f.t},
      {CanonRecordKind::Plain, 0, f.r2, f.src, f.doc},
      {CanonRecordKind::Plain, 0, f.r, f.reifies, f.t},
      {CanonRecordKind::Plain, 0, f.r, f.src, f.doc},
  };
  ASSERT_EQ(records.size(), expected.size());
  for (const CanonRecord& r : expected) {
    EXPECT_NE(std::find(records.begin(), records.end(), r), records.end());
  }
}

TEST(CanonClassifier, OverlayKeepsEveryStatementRow) {
  const StatementLayer f = statement_layer();
  const CanonClassifier overlay(*f.dataset, false);
  EXPECT_EQ(overlay.reifier(ReifierRow{f.r2, f.t, 0}),
            (CanonRecord{CanonRecordKind::ReifierOverlay, 0, f.r2, f.t, 0}));
  EXPECT_EQ(overlay.annotation(AnnotationRow{f.r2, f.src, f.doc, 0}),
            (CanonRecord{CanonRecordKind::AnnotationOverlay, 0, f.r2, f.src, f.doc}));
  EXPECT_EQ(overlay.quad(QuadRow{f.r2, f.src, f.doc, 0}),
            (CanonRecord{CanonRecordKind::Plain, 0, f.r2, f.src, f.doc}));
}

// ---- Reserved IRIs ----

struct ReservedCase {
  const char* name;
  // Builds the dataset's rows from the given builder.
  void (*fill)(RdfDatasetBuilder& b);
  std::optional<CanonReservedHit> expected;
};

TermId iri(RdfDatasetBuilder& b, const char* text) { return b.intern_iri(text); }

const ReservedCase kReservedCases[] = {
    {"PrefixAloneIsReserved",
     [](RdfDatasetBuilder& b) {
       b.insert_quad(iri(b, "http://e/s"), iri(b, "http://e/p"), iri(b, "urn:korvan:rdfc:"), 0);
     },
     CanonReservedHit{2, "urn:korvan:rdfc:"}},
    {"FifteenBytesAreNotReserved",
     [](RdfDatasetBuilder& b) {
       b.insert_quad(iri(b, "http://e/s"), iri(b, "http://e/p"), iri(b, "urn:korvan:rdfc"), 0);
     },
     std::nullopt},
    {"NestedInObjectTripleTerm",
     [](RdfDatasetBuilder& b) {
       const TermId p = iri(b, "http://e/p");
       const TermId t = b.intern_triple(iri(b, "http://e/a"), p, iri(b, "urn:korvan:rdfc:x"));
       b.insert_quad(iri(b, "http://e/s"), p, t, 0);
     },
     CanonReservedHit{2, "urn:korvan:rdfc:x"}},
    {"LiteralDatatype",
     [](RdfDatasetBuilder& b) {
       b.insert_quad(iri(b, "http://e/s"), iri(b, "http://e/p"),
                     b.intern_literal("1", "urn:korvan:rdfc:int", std::nullopt, std::nullopt), 0);
     },
     CanonReservedHit{2, "urn:korvan:rdfc:int"}},
    {"EarlierPositionWins",
     [](RdfDatasetBuilder& b) {
       b.insert_quad(iri(b, "urn:korvan:rdfc:z"), iri(b, "http://e/p"), iri(b, "urn:korvan:rdfc:a"),
                     0);
     },
     CanonReservedHit{0, "urn:korvan:rdfc:z"}},
    {"SamePositionSmallerTextWins",
     [](RdfDatasetBuilder& b) {
       const TermId p = iri(b, "http://e/p");
       b.insert_quad(iri(b, "http://e/s"), p, iri(b, "urn:korvan:rdfc:b"), 0);
       b.insert_quad(iri(b, "http://e/s2"), p, iri(b, "urn:korvan:rdfc:ab"), 0);
     },
     CanonReservedHit{2, "urn:korvan:rdfc:ab"}},
    {"AnnotationRowPredicate",
     [](RdfDatasetBuilder& b) {
       b.insert_annotation(iri(b, "http://e/r"), iri(b, "urn:korvan:rdfc:p"), iri(b, "http://e/o"),
                           0);
     },
     CanonReservedHit{1, "urn:korvan:rdfc:p"}},
    {"ReifierRowGraph",
     [](RdfDatasetBuilder& b) {
       const TermId t =
           b.intern_triple(iri(b, "http://e/s"), iri(b, "http://e/p"), iri(b, "http://e/o"));
       b.push_reifier_in_graph(iri(b, "http://e/r"), t, iri(b, "urn:korvan:rdfc:g"));
     },
     CanonReservedHit{3, "urn:korvan:rdfc:g"}},
    {"TermOutsideEveryRowIsIgnored",
     [](RdfDatasetBuilder& b) {
       iri(b, "urn:korvan:rdfc:reifies");
       b.insert_quad(iri(b, "http://e/s"), iri(b, "http://e/p"), iri(b, "http://e/o"), 0);
     },
     std::nullopt},
};

TEST(CanonInputReservedIri, FindsTheLeastReservedIriOfAnyInputTerm) {
  for (const ReservedCase& c : kReservedCases) {
    RdfDatasetBuilder b;
    c.fill(b);
    auto d = build(std::move(b));
    EXPECT_EQ(canon_input_reserved_iri(*d), c.expected) << c.name;
  }
}

TEST(RdfcRowFindReservedIri, OnlyTheFirstIriOfAPositionCompetes) {
  RdfDatasetBuilder b;
  const TermId p = b.intern_iri("http://e/p");
  const TermId z = b.intern_iri("urn:korvan:rdfc:z");
  const TermId a = b.intern_iri("urn:korvan:rdfc:a");
  const TermId s = b.intern_iri("http://e/s");
  const TermId t = b.intern_triple(z, p, a);
  b.insert_quad(s, p, t, 0);
  auto d = build(std::move(b));
  const RdfcRow row{CanonRecordKind::Plain, 0, s, p, t};

  std::optional<CanonReservedHit> first;
  rdfc_row_find_reserved_iri(*d, first, row);
  EXPECT_EQ(first, (CanonReservedHit{2, "urn:korvan:rdfc:z"}));

  std::optional<CanonReservedHit> least;
  canon_reserved_iri_scan(*d, row, least);
  EXPECT_EQ(least, (CanonReservedHit{2, "urn:korvan:rdfc:a"}));

  // The fixed predicate of a reifier row is text, never scanned.
  std::optional<CanonReservedHit> none;
  rdfc_row_find_reserved_iri(*d, none, RdfcRow{CanonRecordKind::ReifierOverlay, 0, s, s, 0});
  EXPECT_EQ(none, std::nullopt);
}

// ---- Blank-node registration ----

TEST(CanonRecordRegister, RecordsARowOncePerBlankNodeItMentions) {
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri("http://e/s");
  const TermId p = b.intern_iri("http://e/p");
  const TermId q = b.intern_iri("http://e/q");
  const TermId x = b.intern_blank("x", 0);
  const TermId y = b.intern_blank("y", 0);
  // (s, p, <<( _:x p <<( _:y q _:x )>> )>>)
  const TermId t = b.intern_triple(x, p, b.intern_triple(y, q, x));
  b.insert_quad(s, p, t, 0);
  b.insert_quad(x, p, s, 0);
  auto d = build(std::move(b));

  BlankRecordIndex index;
  const CanonRecord nested{CanonRecordKind::Plain, 0, s, p, t};
  const CanonRecord direct{CanonRecordKind::Plain, 0, x, p, s};
  canon_record_register(*d, index, nested);
  canon_record_register(*d, index, direct);
  EXPECT_EQ(index.blanks(), (std::vector<TermId>{x, y}));
  ASSERT_EQ(index.records(x).size(), 2u);
  EXPECT_EQ(index.records(x)[0], nested);
  EXPECT_EQ(index.records(x)[1], direct);
  ASSERT_EQ(index.records(y).size(), 1u);
  EXPECT_EQ(index.records(y)[0], nested);
  EXPECT_TRUE(index.records(s).empty());
}

}  // namespace
}  // namespace korvan::rdf_core

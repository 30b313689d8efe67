#include "rdf-core/canon/canonical_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/internal_failure.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/testing/fixtures.h"

namespace korvan::rdf_core {
namespace {

using testing::build;

std::string write(const RdfDataset& d, TermId id, const LabelMode& mode) {
  std::string out;
  canon_term_write(d, id, mode, out);
  return out;
}

TEST(CanonTermWrite, WritesEveryKindOfTermInCanonicalForm) {
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri("http://e/s");
  const TermId p = b.intern_iri("http://e/p");
  const TermId plain = b.intern_literal("x", std::nullopt, std::nullopt, std::nullopt);
  const TermId dir = b.intern_literal("x", std::nullopt, "EN", BaseDirection::Ltr);
  const TermId typed =
      b.intern_literal("1", "http://www.w3.org/2001/XMLSchema#integer", std::nullopt, std::nullopt);
  // Two-character escapes, \u00XX for the other controls and DEL, everything else raw.
  const TermId escaped = b.intern_literal("q\"\\\n\t\b\f\r\x01\x0b\x7f\xc2\x85\xc3\xa9\xef\xbf\xbf",
                                          std::nullopt, std::nullopt, std::nullopt);
  const TermId odd_iri = b.intern_iri("http://e/\xc3\xa9");
  const TermId blank = b.intern_blank("anything", 3);
  const TermId inner = b.intern_triple(blank, p, plain);
  const TermId outer = b.intern_triple(s, p, inner);
  b.insert_quad(s, p, outer, 0);
  for (TermId o : {dir, typed, escaped, odd_iri}) b.insert_quad(s, p, o, 0);
  auto d = build(std::move(b));

  const LabelMode mode = LabelMode::first_degree(blank);
  const struct {
    TermId id;
    std::string expected;
  } cases[] = {
      {s, "<http://e/s>"},
      {plain, "\"x\""},
      {dir, "\"x\"@en--ltr"},
      {typed, "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {escaped, "\"q\\\"\\\\\\n\\t\\b\\f\\r\\u0001\\u000B\\u007F\xc2\x85\xc3\xa9\xef\xbf\xbf\""},
      {odd_iri, "<http://e/\xc3\xa9>"},
      {blank, "_:a"},
      {outer, "<<( <http://e/s> <http://e/p> <<( _:a <http://e/p> \"x\" )>> )>>"},
  };
  for (const auto& c : cases) EXPECT_EQ(write(*d, c.id, mode), c.expected);
}

TEST(CanonTermWrite, LabelModes) {
  RdfDatasetBuilder b;
  const TermId p = b.intern_iri("http://e/p");
  const TermId x = b.intern_blank("x", 0);
  const TermId y = b.intern_blank("y", 0);
  b.insert_quad(x, p, y, 0);
  auto d = build(std::move(b));
  EXPECT_EQ(write(*d, x, LabelMode::first_degree(x)), "_:a");
  EXPECT_EQ(write(*d, y, LabelMode::first_degree(x)), "_:z");
  CanonicalNumbers numbers;
  numbers.try_emplace(x, 7);
  EXPECT_EQ(write(*d, x, LabelMode::canonical(numbers)), "_:c14n7");
  try {
    write(*d, y, LabelMode::canonical(numbers));
    FAIL() << "a blank node without a canonical label must not be written";
  } catch (const base::InternalFailure& e) {
    EXPECT_NE(std::string(e.what()).find("every blank has a canonical id at output time"),
              std::string::npos);
  }
}

TEST(CanonCdtLabelMap, DecodesEscapedLabelsAndLeavesUnknownOnes) {
  RdfDatasetBuilder b;
  const TermId p = b.intern_iri("http://e/p");
  const TermId plain = b.intern_blank("b0", 0);
  const TermId scoped = b.intern_blank("b1", 7);
  b.insert_quad(plain, p, scoped, 0);
  auto d = build(std::move(b));
  CanonicalNumbers numbers;
  numbers.try_emplace(plain, 0);
  numbers.try_emplace(scoped, 1);
  const LabelMode canonical = LabelMode::canonical(numbers);
  EXPECT_EQ(canon_cdt_label_map(*d, canonical, "b0"), "_:c14n0");
  EXPECT_EQ(canon_cdt_label_map(*d, canonical, "korvanesc7_b1"), "_:c14n1");
  EXPECT_EQ(canon_cdt_label_map(*d, canonical, "b1"), std::nullopt);
  EXPECT_EQ(canon_cdt_label_map(*d, LabelMode::first_degree(scoped), "korvanesc7_b1"), "_:a");
  EXPECT_EQ(canon_cdt_label_map(*d, LabelMode::first_degree(scoped), "b0"), "_:z");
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
  using K = CanonRecordKind;
  const struct {
    CanonRecord record;
    std::string expected;
  } cases[] = {
      {{K::Quad, x, p, y, g}, "_:a <http://e/p> _:z <http://e/g> .\n"},
      {{K::Quad, x, p, x, 0}, "_:a <http://e/p> _:a .\n"},
      {{K::Reifier, x, 0, t, 0}, "_:a <urn:korvan:rdfc:reifies> " + triple + " .\n"},
      {{K::Reifier, x, 0, t, g}, "_:a <urn:korvan:rdfc:reifies> " + triple + " <http://e/g> .\n"},
      {{K::Annotation, x, p, o, 0},
       "_:a <http://e/p> <http://e/o> <urn:korvan:rdfc:annotation> .\n"},
      {{K::Annotation, x, p, o, g},
       "_:a <http://e/p> <http://e/o> <urn:korvan:rdfc:annotation> <http://e/g> .\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    canon_record_line(*d, c.record, mode, out);
    EXPECT_EQ(out, c.expected);
  }
}

}  // namespace
}  // namespace korvan::rdf_core

#include "rdf-core/terms/term_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/internal_failure.h"
#include "rdf-core/dataset/dataset_builder.h"

namespace korvan::rdf_core {
namespace {

std::shared_ptr<const RdfDataset> build(RdfDatasetBuilder b) {
  auto built = dataset_builder_build(std::move(b));
  EXPECT_TRUE(built.has_value());
  return *built;
}

std::string write(const RdfDataset& d, TermId id, const LabelMode& mode) {
  std::string out;
  canon_term_write(d, id, mode, out);
  return out;
}

TEST(CanonTermWrite, WritesEveryKindOfTerm) {
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri("http://e/s");
  const TermId p = b.intern_iri("http://e/p");
  const TermId plain = b.intern_literal("x", std::nullopt, std::nullopt, std::nullopt);
  const TermId dir = b.intern_literal("x", std::nullopt, "EN", BaseDirection::Ltr);
  const TermId typed =
      b.intern_literal("1", "http://www.w3.org/2001/XMLSchema#integer", std::nullopt, std::nullopt);
  const TermId escaped =
      b.intern_literal("q\"\\\n\t\x01", std::nullopt, std::nullopt, std::nullopt);
  const TermId blank = b.intern_blank("anything", 3);
  const TermId inner = b.intern_triple(blank, p, plain);
  const TermId outer = b.intern_triple(s, p, inner);
  b.insert_quad(s, p, outer, 0);
  for (TermId o : {dir, typed, escaped}) b.insert_quad(s, p, o, 0);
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
      {escaped, "\"q\\\"\\\\\\n\\t\\u0001\""},
      {blank, "_:a"},
      {outer, "<<( <http://e/s> <http://e/p> <<( _:a <http://e/p> \"x\" )>> )>>"},
  };
  for (const auto& c : cases) EXPECT_EQ(write(*d, c.id, mode), c.expected);
}

TEST(CanonTermWrite, FirstDegreeWritesReferenceAndOthers) {
  RdfDatasetBuilder b;
  const TermId p = b.intern_iri("http://e/p");
  const TermId x = b.intern_blank("x", 0);
  const TermId y = b.intern_blank("y", 0);
  b.insert_quad(x, p, y, 0);
  auto d = build(std::move(b));
  EXPECT_EQ(write(*d, x, LabelMode::first_degree(x)), "_:a");
  EXPECT_EQ(write(*d, y, LabelMode::first_degree(x)), "_:z");
  EXPECT_EQ(write(*d, x, LabelMode::first_degree(y)), "_:z");
}

TEST(CanonTermWrite, CanonicalLabelsAndMissingLabel) {
  RdfDatasetBuilder b;
  const TermId p = b.intern_iri("http://e/p");
  const TermId x = b.intern_blank("x", 0);
  const TermId y = b.intern_blank("y", 0);
  b.insert_quad(x, p, y, 0);
  auto d = build(std::move(b));
  IssuedLabels labels;
  labels.try_emplace(x, "c14n7");
  EXPECT_EQ(write(*d, x, LabelMode::canonical(labels)), "_:c14n7");
  try {
    write(*d, y, LabelMode::canonical(labels));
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
  IssuedLabels labels;
  labels.try_emplace(plain, "c14n0");
  labels.try_emplace(scoped, "c14n1");
  const LabelMode canonical = LabelMode::canonical(labels);
  EXPECT_EQ(canon_cdt_label_map(*d, canonical, "b0"), "_:c14n0");
  EXPECT_EQ(canon_cdt_label_map(*d, canonical, "korvanesc7_b1"), "_:c14n1");
  EXPECT_EQ(canon_cdt_label_map(*d, canonical, "b1"), std::nullopt);
  EXPECT_EQ(canon_cdt_label_map(*d, LabelMode::first_degree(scoped), "korvanesc7_b1"), "_:a");
  EXPECT_EQ(canon_cdt_label_map(*d, LabelMode::first_degree(scoped), "b0"), "_:z");
}

}  // namespace
}  // namespace korvan::rdf_core

#include "rdf-core/terms/term_ops.h"

#include <gtest/gtest.h>

#include "hash/flat_hash_map.h"

namespace korvan::rdf_core {
namespace {

RdfTerm iri(std::string text) { return RdfTerm::iri(std::move(text)); }
RdfTerm lit(std::string lexical, std::string datatype = std::string(kXsdString),
            std::optional<std::string> language = std::nullopt,
            std::optional<BaseDirection> direction = std::nullopt) {
  return RdfTerm::literal(std::move(lexical), std::move(datatype), std::move(language),
                          direction);
}

TEST(TermOps, CanonicalOrderTable) {
  // Each row: a term strictly less than the next one.
  const RdfTerm ascending[] = {
      iri(""),
      iri("a"),
      iri("ab"),
      iri("b"),
      lit("z", "a"),          // literals by datatype first
      lit("a", "b"),
      lit("a", "b", "EN"),    // then no language before a language, languages as texts
      lit("a", "b", "en"),
      lit("b", "b", "en"),    // then the lexical form
      lit("b", "b", "en", BaseDirection::Ltr),  // then no direction, Ltr, Rtl
      lit("b", "b", "en", BaseDirection::Rtl),
      RdfTerm::blank("a", 1),  // blank nodes after literals, by label then scope
      RdfTerm::blank("a", 2),
      RdfTerm::blank("b", 0),
      RdfTerm::triple(iri("a"), iri("p"), iri("o")),
      RdfTerm::triple(iri("a"), iri("p"), RdfTerm::triple(iri("a"), iri("p"), iri("o"))),
      RdfTerm::triple(iri("a"), iri("p"), RdfTerm::triple(iri("a"), iri("p"), iri("p"))),
      RdfTerm::triple(iri("b"), iri("a"), iri("a")),
  };
  const std::size_t n = std::size(ascending);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      EXPECT_EQ(rdf_term_cmp(ascending[i], ascending[j]), i <=> j) << i << " vs " << j;
      EXPECT_EQ(rdf_term_eq_nonrecursive(ascending[i], ascending[j]), i == j);
      EXPECT_EQ(rdf_term_binary_key(ascending[i]) == rdf_term_binary_key(ascending[j]), i == j);
    }
  }
}

TEST(TermOps, HashMatchesTheWriteSequence) {
  RdfTerm term = RdfTerm::triple(RdfTerm::blank("b", 7), iri("p"),
                                 lit("x", "d", "en", BaseDirection::Rtl));
  hash::FixedHasher expected;
  expected.write_int(3);
  expected.write_int(1);
  expected.write_text("b");
  expected.write_int(7);
  expected.write_int(0);
  expected.write_text("p");
  expected.write_int(2);
  expected.write_text("x");
  expected.write_text("d");
  expected.write_int(1);
  expected.write_text("en");
  expected.write_int(1);
  expected.write_int(1);
  EXPECT_EQ(rdf_term_hash_value(term), expected.finish());

  hash::FlatHashMap<RdfTerm, int> map;
  map[term] = 1;
  map[RdfTerm(term)] = 2;
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map[term], 2);
}

TEST(TermOps, BinaryKeyLayout) {
  EXPECT_EQ(rdf_term_binary_key(iri("a")), std::string("\0\1\0\0\0\0\0\0\0a", 10));
  EXPECT_EQ(rdf_term_binary_key(RdfTerm::blank("b", 258)),
            std::string("\1\1\0\0\0\0\0\0\0b\2\1\0\0", 14));
  EXPECT_EQ(rdf_term_binary_key(RdfTerm::triple(iri("s"), iri("p"), iri("o"))),
            std::string("\3", 1) + rdf_term_binary_key(iri("s")) + rdf_term_binary_key(iri("p")) +
                rdf_term_binary_key(iri("o")));
}

TEST(TermOps, IriCheck) {
  EXPECT_TRUE(rdf_term_check_iris(iri("http://e/a")));
  EXPECT_TRUE(rdf_term_check_iris(RdfTerm::blank("not an iri")));
  EXPECT_TRUE(rdf_term_check_iris(lit("x", "http://e/d", "not a tag")));
  auto relative = rdf_term_check_iris(
      RdfTerm::triple(iri("http://e/s"), iri("http://e/p"), lit("x", "string")));
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().code(), "iri-relative-no-base");
  auto empty = rdf_term_check_iris(iri(""));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().code(), "iri-relative-no-base");
  // The first offending text in pre-order is reported.
  auto first = rdf_term_check_iris(RdfTerm::triple(iri("a"), iri("http://e/p"), iri("b")));
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message(), rdf_term_check_iris(iri("a")).error().message());
}

TEST(TermOps, DebugText) {
  RdfTerm t = RdfTerm::triple(iri("a"), iri("b"), lit("x", "d"));
  EXPECT_EQ(rdf_term_debug(t),
            "Triple { s: Iri(\"a\"), p: Iri(\"b\"), o: Literal { lexical_form: \"x\", datatype: "
            "\"d\", language: None, direction: None } }");
  EXPECT_EQ(rdf_term_debug(RdfTerm::blank("b0", 1)),
            "Blank { label: \"b0\", scope: BlankScope(1) }");
  EXPECT_EQ(rdf_term_debug(RdfTerm::blank("b0", 1), true),
            "Blank {\n    label: \"b0\",\n    scope: BlankScope(\n        1,\n    ),\n}");
  EXPECT_EQ(rdf_term_debug(lit("x", "d", "en", BaseDirection::Ltr)),
            "Literal { lexical_form: \"x\", datatype: \"d\", language: Some(\"en\"), direction: "
            "Some(Ltr) }");
}

}  // namespace
}  // namespace korvan::rdf_core

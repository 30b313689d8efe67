#include "rdf/statements/statement_normalization.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvan::rdf {
namespace {

using rdf_core::QuadTerm;
using rdf_core::QuadTermLiteral;

constexpr const char* kXsdString = "http://www.w3.org/2001/XMLSchema#string";
constexpr const char* kLangString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";

QuadTerm lit(std::string lexical, std::optional<std::string> datatype,
             std::optional<std::string> language = std::nullopt) {
  return QuadTerm::literal(
      QuadTermLiteral{std::move(lexical), std::move(datatype), std::move(language), std::nullopt});
}

TEST(StatementNormalization, ParseErrorsCarryTheParseDiagnosticText) {
  auto bad = parse_turtle_statements("<urn:x:a> <urn:x:p> .");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, "statements-turtle-parse");
  EXPECT_EQ(bad.error().message.rfind("error native-codec-parse: ", 0), 0u) << bad.error().message;
  auto good = parse_turtle_statements("<urn:x:a> <urn:x:p> <urn:x:o> {| <urn:x:q> 1 |} .");
  ASSERT_TRUE(good);
  ASSERT_EQ(good->size(), 3u);
  EXPECT_EQ((*good)[1].predicate, "http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies");
}

TEST(StatementNormalization, NormalFormsAndTripleText) {
  EXPECT_EQ(normalize_owned_term(lit("x", kXsdString)), lit("x", std::nullopt));
  EXPECT_EQ(normalize_owned_term(lit("x", kLangString, "en")), lit("x", kLangString, "en"));
  std::string typed, plain;
  write_triple_term_text(typed, QuadTerm::iri("urn:x:s"), "urn:x:p", lit("x", kXsdString));
  write_triple_term_text(plain, QuadTerm::iri("urn:x:s"), "urn:x:p", lit("x", std::nullopt));
  EXPECT_EQ(typed, plain);
  EXPECT_EQ(typed, "<<( <urn:x:s> <urn:x:p> \"x\" )>>");
  QuadTerm nested = QuadTerm::triple(QuadTerm::blank("b"), "urn:x:p", lit("y", kXsdString));
  for (int i = 0; i < 50000; ++i)
    nested = QuadTerm::triple(QuadTerm::blank("b"), "urn:x:p", std::move(nested));
  QuadTerm normalized = normalize_owned_term(nested);
  const QuadTerm* inner = &normalized;
  while (inner->is_triple()) inner = &inner->as_triple().object;
  EXPECT_EQ(*inner, lit("y", std::nullopt));
}

TEST(StatementNormalization, StructuralSlotsAndMessages) {
  std::optional<QuadTerm> slot;
  const QuadTerm axiom = QuadTerm::blank("ax");
  EXPECT_TRUE(structural_slot_set(slot, QuadTerm::iri("urn:x:a"), axiom, "owl:annotatedSource"));
  EXPECT_TRUE(structural_slot_set(slot, QuadTerm::iri("urn:x:a"), axiom, "owl:annotatedSource"));
  auto conflict = structural_slot_set(slot, QuadTerm::iri("urn:x:b"), axiom, "owl:annotatedSource");
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().code, "statements-conflicting-structural");
  EXPECT_EQ(conflict.error().message,
            "_:ax has conflicting owl:annotatedSource triples (one subject carries two different "
            "values)");
  EXPECT_EQ(malformed_axiom_error(axiom, "owl:annotatedTarget").message,
            "owl:Axiom _:ax lacks owl:annotatedTarget");
  EXPECT_EQ(owned_term_kind_name(axiom), "BlankNode");
}

}  // namespace
}  // namespace korvan::rdf

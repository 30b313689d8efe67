#include "sparql-eval/expr/ground_terms.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "lex/escape/label_escape.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;
using rdf_core::RdfTerm;

constexpr std::string_view kP = "http://example.org/p";

alg::GroundTerm iri(std::string_view text) { return alg::NamedNode{alg::SharedStr(text)}; }
alg::GroundTerm blank(std::string_view label) { return alg::BlankNode{alg::SharedStr(label)}; }
alg::GroundTerm triple(alg::GroundTerm s, alg::GroundTerm o) {
  return alg::GroundTerm::Triple(alg::GroundTriple{std::move(s), alg::SharedStr(kP), std::move(o)});
}

TEST(GroundTerms, TriplesNestedThreeLevelsDeepKeepTheirPartsInOrder) {
  alg::AlgebraLiteral lit{alg::SharedStr("chat"), alg::SharedStr(""), alg::SharedStr("FR"), {}};
  lit.datatype = alg::SharedStr("http://www.w3.org/1999/02/22-rdf-syntax-ns#langString");
  const alg::GroundTerm cell = triple(
      iri("http://example.org/a"),
      triple(iri("http://example.org/b"), triple(iri("http://example.org/c"), std::move(lit))));
  const RdfTerm expected = RdfTerm::triple(
      RdfTerm::iri("http://example.org/a"), RdfTerm::iri(std::string(kP)),
      RdfTerm::triple(
          RdfTerm::iri("http://example.org/b"), RdfTerm::iri(std::string(kP)),
          RdfTerm::triple(RdfTerm::iri("http://example.org/c"), RdfTerm::iri(std::string(kP)),
                          RdfTerm::literal("chat",
                                           "http://www.w3.org/1999/02/"
                                           "22-rdf-syntax-ns#langString",
                                           std::string("fr")))));
  EXPECT_EQ(convert_ground_term(cell), expected);
}

TEST(GroundTerms, BlankNodesKeepTheScopeTheirLabelEncodes) {
  const std::string escaped(
      std::string_view(lex::escape_label_if_unsafe("b1", 7, lex::LabelKind::AnyText)));
  EXPECT_EQ(convert_ground_term(blank(escaped)), RdfTerm::blank("b1", 7));
  EXPECT_EQ(convert_ground_term(blank("b1")), RdfTerm::blank("b1", 0));
}

TEST(GroundTerms, IrisAndLiteralsAreCopied) {
  EXPECT_EQ(iri_or_literal_to_owned(iri("http://example.org/x")),
            RdfTerm::iri("http://example.org/x"));
  const alg::GroundTerm number = alg::AlgebraLiteral{
      alg::SharedStr("01"), alg::SharedStr("http://www.w3.org/2001/XMLSchema#integer"), {}, {}};
  EXPECT_EQ(iri_or_literal_to_owned(number),
            RdfTerm::literal("01", "http://www.w3.org/2001/XMLSchema#integer"));
}

}  // namespace
}  // namespace korvan::sparql_eval

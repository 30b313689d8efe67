#include "rdf/jsonld/statement_vocab.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan::rdf {
namespace {

const StatementVocabulary kVocab{"http://v/Stmt", "http://v/s", "http://v/p", "http://v/o",
                                 "http://v/lit"};

std::string convert(std::string_view text, bool vocabulary) {
  auto out = from_json_ld_nquads(text, std::nullopt,
                                 vocabulary ? std::optional(kVocab) : std::nullopt);
  if (!out) return out.error().diagnostic.code + ": " + out.error().diagnostic.message;
  return *out;
}

TEST(FromJsonLd, WithoutTripleTermsTheVocabularyChangesNothing) {
  const std::string doc = R"({"@id": "http://e/a", "http://e/p": [1, {"@id": "http://e/b"}]})";
  EXPECT_EQ(convert(doc, true), convert(doc, false));
}

TEST(FromJsonLd, ReifiersBecomeFlatStatementsInTheirGraph) {
  EXPECT_EQ(convert(R"({"@id": "http://e/g", "@graph": [
                        {"@id": "http://e/a", "http://e/p": {"@value": "v",
                          "@annotation": {"@id": "http://e/r", "http://e/src": "s"}}},
                        {"@id": "http://e/u", "http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies":
                          [{"@triple": {"@subject": {"@id": "http://e/a"}, "@predicate": "http://e/q",
                                        "@object": {"@id": "http://e/b"}}},
                           {"@id": "http://e/not-a-triple"}]}]})",
                    true),
            "<http://e/a> <http://e/p> \"v\" <http://e/g> .\n"
            "<http://e/r> <http://e/src> \"s\" <http://e/g> .\n"
            "<http://e/r> <http://v/lit> \"v\" <http://e/g> .\n"
            "<http://e/r> <http://v/p> <http://e/p> <http://e/g> .\n"
            "<http://e/r> <http://v/s> <http://e/a> <http://e/g> .\n"
            "<http://e/r> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://v/Stmt> <http://e/g> .\n"
            "<http://e/u> <http://v/o> <http://e/b> <http://e/g> .\n"
            "<http://e/u> <http://v/p> <http://e/q> <http://e/g> .\n"
            "<http://e/u> <http://v/s> <http://e/a> <http://e/g> .\n"
            "<http://e/u> <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> "
            "<http://e/not-a-triple> <http://e/g> .\n"
            "<http://e/u> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://v/Stmt> <http://e/g> .\n");
}

TEST(FromJsonLd, AReifierOfTwoTriplesIsRefused) {
  EXPECT_EQ(convert(R"({"@id": "http://e/r", "http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies": [
                        {"@triple": {"@subject": {"@id": "http://e/a"}, "@predicate": "http://e/p",
                                     "@object": 1}},
                        {"@triple": {"@subject": {"@id": "http://e/a"}, "@predicate": "http://e/p",
                                     "@object": 2}}]})",
                    true),
            "native-jsonld-decode: reifier <http://e/r> reifies more than one triple; flat "
            "statements describe one triple per reifier");
}

TEST(FromJsonLd, ParseFailuresAreReportedAsSuch) {
  auto out = from_json_ld_nquads(R"({"@id": "rel", "http://e/p": 1})", std::nullopt, kVocab);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().stage, FromJsonLdFailure::Stage::Parse);
  EXPECT_EQ(out.error().diagnostic.code, "iri-relative-no-base");
  auto based = from_json_ld_nquads(R"({"@id": "rel", "http://e/p": 1})", "http://b/", std::nullopt);
  ASSERT_TRUE(based.has_value());
  EXPECT_EQ(*based, "<http://b/rel> <http://e/p> \"1\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n");
}

}  // namespace
}  // namespace korvan::rdf

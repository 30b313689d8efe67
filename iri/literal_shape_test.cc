#include "iri/literal_shape.h"

#include <gtest/gtest.h>

namespace korvan::iri {
namespace {

constexpr std::string_view kXsdString = "http://www.w3.org/2001/XMLSchema#string";
constexpr LiteralShapeFinding kMismatch{
    "rdf-ir-literal-shape", "literal datatype does not match its language and base direction"};
constexpr LiteralShapeFinding kNeedsTagForDirection{"rdf-ir-literal-shape",
                                                    "a base direction requires a language tag"};
constexpr LiteralShapeFinding kNeedsTagForDatatype{
    "rdf-ir-literal-shape", "a language-string datatype requires a language tag"};
constexpr LiteralShapeFinding kEmptySubtag{"langtag-subtag-length-zero",
                                           "language tag has a zero-length subtag"};

TEST(LiteralShape, DatatypeLanguageAndDirectionTogether) {
  using D = std::optional<BaseDirection>;
  using L = std::optional<std::string_view>;
  struct Case {
    std::string_view datatype;
    L language;
    D direction;
    std::optional<LiteralShapeFinding> finding;
  };
  const Case cases[] = {
      {kXsdString, {}, {}, std::nullopt},
      {kRdfLangString, "en", {}, std::nullopt},
      {kRdfLangString, "en", BaseDirection::kLtr, kMismatch},
      {kRdfDirLangString, "en", BaseDirection::kRtl, std::nullopt},
      {kRdfDirLangString, "en", {}, kMismatch},
      {kXsdString, "en", {}, kMismatch},
      {kRdfLangString, {}, {}, kNeedsTagForDatatype},
      {kRdfDirLangString, {}, {}, kNeedsTagForDatatype},
      {kXsdString, {}, BaseDirection::kLtr, kNeedsTagForDirection},
      {kRdfDirLangString, {}, BaseDirection::kLtr, kNeedsTagForDirection},
      {kXsdString, "", {}, kEmptySubtag},
      {kRdfLangString, "en--us", {}, kEmptySubtag},
      {"http://www.w3.org/1999/02/22-rdf-syntax-ns#LangString", "en", {}, kMismatch},
      {kRdfLangString, "en-US-x-abcdefghijk", {}, std::nullopt},  // lenient tag check
  };
  for (const auto& c : cases) {
    EXPECT_EQ(literal_check_shape(c.datatype, c.language, c.direction), c.finding)
        << c.datatype << " @" << c.language.value_or("-");
    EXPECT_EQ(literal_shape_message(c.datatype, c.language, c.direction),
              c.finding ? std::optional(c.finding->message) : std::nullopt);
  }
}

}  // namespace
}  // namespace korvan::iri

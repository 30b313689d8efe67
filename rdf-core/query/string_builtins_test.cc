#include "rdf-core/query/string_builtins.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rdf-core/terms/term_ntriples.h"

namespace korvan::rdf_core {
namespace {

const std::string kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";

RdfTerm plain(std::string text) {
  return RdfTerm::literal(std::move(text), std::string(kXsdString));
}
RdfTerm tagged(std::string text, std::string language,
               std::optional<BaseDirection> direction = std::nullopt) {
  std::string datatype(direction ? kRdfDirLangString : kRdfLangString);
  return RdfTerm::literal(std::move(text), std::move(datatype), std::move(language), direction);
}

// The display form of an answer, or "error" for an expression error.
std::string shown(const std::optional<RdfTerm>& answer) {
  return answer ? term_to_ntriples_string(*answer) : "error";
}

TEST(StringBuiltinsTest, CaseMappings) {
  const RdfTerm strasse = tagged("straße", "de");
  const RdfTerm odos = plain("ΟΔΟΣ");
  const RdfTerm directed = tagged("abc", "ar", BaseDirection::Rtl);
  const RdfTerm number = RdfTerm::literal("1", kXsdInteger);
  const RdfTerm iri = RdfTerm::iri("http://e/a");
  EXPECT_EQ(shown(sparql_ucase(&strasse)), "\"STRASSE\"@de");
  EXPECT_EQ(shown(sparql_lcase(&odos)), "\"οδος\"");
  // The tag stays, the base direction does not.
  EXPECT_EQ(shown(sparql_ucase(&directed)), "\"ABC\"@ar");
  EXPECT_EQ(sparql_ucase(&directed)->as_literal().datatype, kRdfLangString);
  EXPECT_EQ(shown(sparql_ucase(&number)), "error");
  EXPECT_EQ(shown(sparql_lcase(&iri)), "error");
  EXPECT_EQ(shown(sparql_lcase(nullptr)), "error");
}

TEST(StringBuiltinsTest, Strlang) {
  const RdfTerm chat = plain("chat");
  const RdfTerm chat_fr = tagged("chat", "fr");
  const RdfTerm en_gb = plain("EN-gb");
  const RdfTerm en_gb_tagged = tagged("EN-gb", "de", BaseDirection::Ltr);
  const RdfTerm empty = plain("");
  const RdfTerm not_a_tag = plain("not a tag");
  const RdfTerm iri = RdfTerm::iri("http://e/en");
  struct Case {
    const RdfTerm* s;
    const RdfTerm* tag;
    std::string expected;
  };
  const Case cases[] = {
      {&chat, &en_gb, "\"chat\"@en-gb"},
      // The tag argument's own language and direction are ignored.
      {&chat, &en_gb_tagged, "\"chat\"@en-gb"},
      {&chat, &empty, "error"},
      {&chat, &not_a_tag, "error"},
      {&chat_fr, &en_gb, "error"},
      {&chat, &iri, "error"},
      {&chat, nullptr, "error"},
      {nullptr, &en_gb, "error"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(sparql_strlang(c.s, c.tag)), c.expected);
}

TEST(StringBuiltinsTest, Strdt) {
  const RdfTerm twelve = plain("12");
  const RdfTerm abc = plain("abc");
  const RdfTerm twelve_en = tagged("12", "en");
  const RdfTerm integer = RdfTerm::iri(kXsdInteger);
  const RdfTerm lang_string = RdfTerm::iri(std::string(kRdfLangString));
  const RdfTerm dir_lang_string = RdfTerm::iri(std::string(kRdfDirLangString));
  const RdfTerm not_iri = plain(kXsdInteger);
  struct Case {
    const RdfTerm* s;
    const RdfTerm* datatype;
    std::string expected;
  };
  const Case cases[] = {
      {&twelve, &integer, "\"12\"^^<" + kXsdInteger + ">"},
      // Not checked against the datatype: an ill-typed literal.
      {&abc, &integer, "\"abc\"^^<" + kXsdInteger + ">"},
      {&twelve, &lang_string, "error"},
      {&twelve, &dir_lang_string, "error"},
      {&twelve, &not_iri, "error"},
      {&twelve_en, &integer, "error"},
      {nullptr, &integer, "error"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(sparql_strdt(c.s, c.datatype)), c.expected);
}

}  // namespace
}  // namespace korvan::rdf_core

#include "rdf-core/terms/entail_term_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/internal_failure.h"
#include "rdf-core/dataset/dataset_builder.h"

namespace korvan::rdf_core {
namespace {

constexpr std::string_view kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";

RdfTerm iri(std::string text) { return RdfTerm::iri(std::move(text)); }

TEST(EntailTermText, LeafForms) {
  struct Case {
    RdfTerm term;
    std::string text;
  };
  const Case cases[] = {
      {iri("http://e.org/a"), "<http://e.org/a>"},
      // Space, "<", "}" and U+0085 are escaped; a non-ASCII letter and U+00A0 are not.
      {iri("a b<c}d\xC2\x85" "e\xC3\xA9\xC2\xA0"), "<a\\u0020b\\u003Cc\\u007Dd\\u0085e\xC3\xA9\xC2\xA0>"},
      {iri("\"\\^`{|>\x7F\x01\xC2\x9F"), "<\\u0022\\u005C\\u005E\\u0060\\u007B\\u007C\\u003E\\u007F\\u0001\\u009F>"},
      {RdfTerm::blank("b1", 0), "_:0.b1"},
      {RdfTerm::blank("x", 1), "_:1.x"},
      {RdfTerm::literal("abc", std::string(kXsdString)), "\"abc\""},
      {RdfTerm::literal("1", std::string(kXsdInteger)),
       "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {RdfTerm::literal("chat", "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString", "fr"),
       "\"chat\"@fr"},
      {RdfTerm::literal("x", "http://www.w3.org/1999/02/22-rdf-syntax-ns#dirLangString", "ar",
                        BaseDirection::Rtl),
       "\"x\"@ar--rtl"},
      // TAB, NUL and DEL are escaped in a lexical form; U+0085, U+009F and U+FFFF are not.
      {RdfTerm::literal(std::string("a\tb\0c\x7F\"\\\n\r\b\f\x1F", 13) + "\xC2\x85\xC2\x9F\xEF\xBF\xBF",
                        std::string(kXsdString)),
       "\"a\\tb\\u0000c\\u007F\\\"\\\\\\n\\r\\b\\f\\u001F\xC2\x85\xC2\x9F\xEF\xBF\xBF\""},
      // Long enough for the sixteen-byte scan to find escapes past its first block.
      {RdfTerm::literal("0123456789abcdef0123456789\"x", std::string(kXsdString)),
       "\"0123456789abcdef0123456789\\\"x\""},
      {iri("http://example.org/a-long-iri/with space"),
       "<http://example.org/a-long-iri/with\\u0020space>"},
  };
  for (const Case& c : cases) EXPECT_EQ(entail_term_write_text(c.term), c.text);
}

TEST(EntailTermText, TripleTerms) {
  RdfTerm inner = RdfTerm::triple(iri("s"), iri("p"), RdfTerm::blank("b", 2));
  EXPECT_EQ(entail_term_write_text(RdfTerm::triple(inner, iri("q"), iri("o"))),
            "<<( <<( <s> <p> _:2.b )>> <q> <o> )>>");
  EXPECT_EQ(entail_term_write_text(RdfTerm::triple(iri("s"), iri("p"), inner)),
            "<<( <s> <p> <<( <s> <p> _:2.b )>> )>>");
}

TEST(EntailTermText, DeepNestingNeedsNoRecursion) {
  constexpr int kDepth = 10000;
  RdfTerm term = iri("o");
  for (int i = 0; i < kDepth; ++i) term = RdfTerm::triple(iri("s"), iri("p"), std::move(term));
  const std::string text = entail_term_write_text(term);
  std::string expected;
  for (int i = 0; i < kDepth; ++i) expected += "<<( <s> <p> ";
  expected += "<o>";
  for (int i = 0; i < kDepth; ++i) expected += " )>>";
  EXPECT_EQ(text, expected);
}

TEST(EntailTermText, RowView) {
  RdfDatasetBuilder builder;
  const TermId a = builder.intern_iri("http://e.org/a");
  builder.insert_quad(a, a, a, 0);
  auto dataset = dataset_builder_build(std::move(builder));
  ASSERT_TRUE(dataset.has_value());
  const TermRef row = ir_term_ref_by_id(**dataset, a);
  EXPECT_EQ(row.kind, TermKind::Iri);
  EXPECT_EQ(row.text, "http://e.org/a");
  EXPECT_THROW((void)ir_term_ref_by_id(**dataset, 0), base::InternalFailure);
  EXPECT_THROW((void)ir_term_ref_by_id(**dataset, a + 1), base::InternalFailure);
}

}  // namespace
}  // namespace korvan::rdf_core

#include "rdf-core/composite_literals/cdt_lexical_form.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/internal_failure.h"

namespace korvan::rdf_core {
namespace {

constexpr const char* kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";
constexpr const char* kXsdString = "http://www.w3.org/2001/XMLSchema#string";
constexpr const char* kLangString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";

// The writer that drives the pieces.
std::string write_pieces(CdtPieceStack stack) {
  std::string out;
  while (!stack.empty()) {
    CdtPiece piece = stack.back();
    stack.pop_back();
    if (const auto* text = std::get_if<std::string_view>(&piece)) {
      out += *text;
    } else if (const auto* key = std::get_if<const CdtMapKey*>(&piece)) {
      if (const auto* iri = std::get_if<CdtIri>(*key)) {
        cdt_write_iri(out, iri->text);
      } else {
        cdt_write_literal(out, std::get<CdtLiteral>(**key));
      }
    } else {
      const CdtElement& e = *std::get<const CdtElement*>(piece);
      const CdtElement::Value& v = e.value();
      if (const auto* iri = std::get_if<CdtIri>(&v)) {
        cdt_write_iri(out, iri->text);
      } else if (const auto* blank = std::get_if<CdtBlank>(&v)) {
        out += "_:" + blank->label;
      } else if (const auto* literal = std::get_if<CdtLiteral>(&v)) {
        cdt_write_literal(out, *literal);
      } else if (std::holds_alternative<std::unique_ptr<CdtTriple>>(v)) {
        cdt_push_triple_pieces(stack, e.as_triple());
      } else if (std::holds_alternative<std::unique_ptr<CdtValue>>(v)) {
        cdt_push_value_pieces(stack, e.as_composite());
      } else {
        out += "null";
      }
    }
  }
  return out;
}

std::string write_value(const CdtValue& value) {
  CdtPieceStack stack;
  cdt_push_value_pieces(stack, value);
  return write_pieces(std::move(stack));
}

std::string write_element(const CdtElement& element) { return write_pieces({&element}); }

// A value with its two measures cached as its builder would.
CdtValue make_value(std::variant<std::vector<CdtElement>, std::vector<CdtMapEntry>> items) {
  CdtValue value;
  value.items = std::move(items);
  auto count = [&](const CdtElement& e) { value.element_count += 1 + cdt_element_member_count(e); };
  if (auto* list = std::get_if<std::vector<CdtElement>>(&value.items)) {
    for (const CdtElement& e : *list) count(e);
  } else {
    for (const CdtMapEntry& e : std::get<std::vector<CdtMapEntry>>(value.items)) count(e.value);
  }
  value.lexical_length = write_value(value).size();
  return value;
}

template <class... E>
std::vector<CdtElement> elements(E&&... e) {
  std::vector<CdtElement> v;
  (v.push_back(std::forward<E>(e)), ...);
  return v;
}

CdtElement iri(const char* t) { return CdtIri{t}; }
CdtElement lit(const char* lexical, const char* datatype) {
  return CdtLiteral{lexical, datatype, std::nullopt, std::nullopt};
}

TEST(CdtLexicalPieces, WritesListsMapsAndTriples) {
  const std::string integer = std::string("<") + kXsdInteger + ">";
  const std::string string = std::string("<") + kXsdString + ">";

  CdtValue list = make_value(elements(iri("e:a"), CdtNull{}, lit("1", kXsdInteger)));
  EXPECT_EQ(write_value(list), "[<e:a>,null,\"1\"^^" + integer + "]");

  EXPECT_EQ(write_value(make_value(std::vector<CdtElement>{})), "[]");
  EXPECT_EQ(write_value(make_value(std::vector<CdtMapEntry>{})), "{}");

  std::vector<CdtMapEntry> entries;
  entries.push_back({CdtIri{"e:k"}, lit("a\"b", kXsdString)});
  entries.push_back({CdtLiteral{"k", kXsdString, std::nullopt, std::nullopt}, CdtNull{}});
  EXPECT_EQ(write_value(make_value(std::move(entries))),
            "{<e:k>:\"a\\\"b\"^^" + string + ",\"k\"^^" + string + ":null}");

  CdtValue with_triple =
      make_value(elements(CdtElement::triple(iri("e:s"), iri("e:p"), CdtBlank{"b", 7})));
  EXPECT_EQ(write_value(with_triple), "[<<( <e:s> <e:p> _:b )>>]");

  CdtLiteral tagged{"hi", kLangString, std::string("en"), BaseDirection::Rtl};
  EXPECT_EQ(write_element(CdtElement(tagged)), "\"hi\"@en--rtl");
  EXPECT_EQ(write_element(iri("e:a b")), "<e:a\\u0020b>");
}

TEST(CdtLexicalPieces, MeasuresMatchTheWrittenText) {
  CdtValue inner = make_value(elements(lit("x\ny", kXsdString), CdtBlank{"b1"}));
  std::vector<CdtMapEntry> entries;
  entries.push_back({CdtIri{"e:k"}, CdtElement::composite(std::move(inner))});
  CdtValue map = make_value(std::move(entries));

  std::vector<CdtElement> cases;
  cases.push_back(iri("e:\x01"));
  cases.push_back(CdtBlank{"label"});
  cases.push_back(lit("tab\there", kXsdInteger));
  cases.push_back(CdtNull{});
  cases.push_back(CdtElement::composite(std::move(map)));
  cases.push_back(CdtElement::triple(
      iri("e:s"), iri("e:p"),
      CdtElement::triple(CdtBlank{"o"}, iri("e:q"),
                         CdtElement::composite(make_value(elements(CdtNull{}))))));
  for (const CdtElement& e : cases) {
    EXPECT_EQ(cdt_element_lexical_length(e), write_element(e).size()) << write_element(e);
  }
}

TEST(CdtLexicalPieces, MemberCounts) {
  EXPECT_EQ(cdt_element_member_count(iri("e:a")), 0u);
  EXPECT_EQ(cdt_element_member_count(CdtNull{}), 0u);
  CdtValue three = make_value(elements(CdtNull{}, CdtNull{}, CdtNull{}));
  EXPECT_EQ(three.element_count, 3u);
  CdtElement nested = CdtElement::composite(std::move(three));
  EXPECT_EQ(cdt_element_member_count(nested), 3u);
  CdtValue two = make_value(elements(CdtNull{}, CdtNull{}));
  CdtElement triple =
      CdtElement::triple(CdtElement::composite(std::move(two)), iri("e:p"), std::move(nested));
  EXPECT_EQ(cdt_element_member_count(triple), 5u);

  CdtValue huge;
  huge.items = std::vector<CdtElement>{};
  huge.element_count = std::numeric_limits<uint64_t>::max();
  huge.lexical_length = std::numeric_limits<uint64_t>::max() - 1;
  CdtElement saturated = CdtElement::triple(CdtElement::composite(std::move(huge)), iri("e:p"),
                                            CdtElement::composite(make_value(elements(CdtNull{}))));
  EXPECT_EQ(cdt_element_member_count(saturated), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(cdt_element_lexical_length(saturated), std::numeric_limits<uint64_t>::max());
}

TEST(CdtLexicalPieces, KeysAndTerms) {
  const CdtMapKey iri_key = CdtIri{"e:k"};
  const CdtMapKey lit_key = CdtLiteral{"v", kLangString, std::string("en"), BaseDirection::Ltr};
  EXPECT_EQ(cdt_key_to_term(iri_key), RdfTerm::iri("e:k"));
  EXPECT_EQ(cdt_key_to_term(lit_key),
            RdfTerm::literal("v", kLangString, std::string("en"), BaseDirection::Ltr));
  EXPECT_EQ(cdt_term_to_key(cdt_key_to_term(iri_key)), iri_key);
  EXPECT_EQ(cdt_term_to_key(cdt_key_to_term(lit_key)), lit_key);
  EXPECT_EQ(cdt_term_to_key(RdfTerm::blank("b")), std::nullopt);
  EXPECT_EQ(cdt_term_to_key(
                RdfTerm::triple(RdfTerm::iri("e:s"), RdfTerm::iri("e:p"), RdfTerm::iri("e:o"))),
            std::nullopt);
}

TEST(CdtValue, DeepNestingDropsWithoutRecursion) {
  CdtElement e = CdtNull{};
  for (int i = 0; i < 200000; ++i) {
    if (i % 2 == 0) {
      e = CdtElement::triple(iri("e:s"), iri("e:p"), std::move(e));
    } else {
      CdtValue v;
      v.items = elements(std::move(e));
      e = CdtElement::composite(std::move(v));
    }
  }
  EXPECT_EQ(cdt_element_member_count(e), 0u);  // the nested values carry no cached counts here
}

TEST(CdtValue, EmptiedBoxIsInternalFailure) {
  CdtElement e = CdtElement::triple(iri("e:s"), iri("e:p"), iri("e:o"));
  std::get<std::unique_ptr<CdtTriple>>(e.value()).reset();
  EXPECT_THROW(cdt_element_lexical_length(e), base::InternalFailure);
}

}  // namespace
}  // namespace korvan::rdf_core

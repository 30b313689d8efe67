#include "rdf-core/dataset/dataset_validation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "iri/iri_error.h"
#include "rdf-core/dataset/dataset_builder.h"

namespace korvan::rdf_core {
namespace {

constexpr std::string_view kXsdString = "http://www.w3.org/2001/XMLSchema#string";

// A builder with the IRIs e:a, e:p, e:o (ids 1, 2, 3).
RdfDatasetBuilder with_iris() {
  RdfDatasetBuilder b;
  b.intern_iri("http://e/a");
  b.intern_iri("http://e/p");
  b.intern_iri("http://e/o");
  return b;
}

// A chain of `length` triple terms, each the object of the next; returns the outermost.
TermId triple_chain(RdfDatasetBuilder& b, int length) {
  TermId inner = 3;
  for (int i = 0; i < length; ++i) inner = b.intern_triple(1, 2, inner);
  return inner;
}

struct Case {
  const char* name;
  std::function<void(RdfDatasetBuilder&)> fill;
  std::string code;  // empty: the builder is valid
  std::string message;
};

TEST(DatasetValidation, FirstViolationOfEachKind) {
  const std::string relative_message = iri::IriError::relative_no_base("rel").message();
  const Case cases[] = {
      {"empty builder", [](RdfDatasetBuilder&) {}, "", ""},
      {"valid content",
       [](RdfDatasetBuilder& b) {
         const TermId t = b.intern_triple(1, 2, b.intern_literal("x", {}, "en", {}));
         b.insert_quad(b.intern_blank("b", 0), 2, t, 1);
         b.push_reifier_in_graph(b.intern_blank("r", 0), t, 0);
         b.insert_annotation(1, 2, 3, 0);
       },
       "", ""},
      {"blank predicate",
       [](RdfDatasetBuilder& b) { b.insert_quad(1, b.intern_blank("b", 0), 3, 0); },
       "rdf-ir-predicate-not-iri",
       "quad #0 predicate must be an IRI, but resolves to a blank node"},
      {"triple term subject of a triple term",
       [](RdfDatasetBuilder& b) { b.intern_triple(b.intern_triple(1, 2, 3), 2, 3); },
       "rdf-ir-triple-subject",
       "triple term #4 subject must be an IRI or blank node; RDF 1.2 nests a triple term only in "
       "the OBJECT of another triple term"},
      {"object out of range",
       [](RdfDatasetBuilder& b) {
         for (int i = 0; i < 7; ++i) b.intern_iri("http://e/x" + std::to_string(i));
         b.insert_quad(1, 2, 12, 0);
       },
       "rdf-ir-term-out-of-range",
       "quad #0 object references term #11 but only 10 terms are interned"},
      {"subject id 0", [](RdfDatasetBuilder& b) { b.insert_quad(0, 2, 3, 0); },
       "rdf-ir-term-out-of-range",
       "quad #0 subject references no term (id 0) where a term is required"},
      {"two triple terms that are each other's object",
       [](RdfDatasetBuilder& b) {
         b.intern_triple(1, 2, 5);
         b.intern_triple(1, 2, 4);
       },
       "rdf-ir-triple-cycle",
       "triple term participates in a reference cycle (a triple cannot contain itself)"},
      {"triple term that is its own object", [](RdfDatasetBuilder& b) { b.intern_triple(1, 2, 4); },
       "rdf-ir-triple-cycle",
       "triple term participates in a reference cycle (a triple cannot contain itself)"},
      {"chain of 16 triple terms", [](RdfDatasetBuilder& b) { triple_chain(b, 16); }, "", ""},
      {"chain of 17 triple terms", [](RdfDatasetBuilder& b) { triple_chain(b, 17); },
       "rdf-ir-triple-nesting-limit", "triple-term nesting depth exceeds the limit of 16"},
      {"reifier of an IRI", [](RdfDatasetBuilder& b) { b.push_reifier_in_graph(1, 3, 0); },
       "rdf-ir-reifier-not-triple",
       "reifier #0 must bind a triple term, but its target resolves to an IRI"},
      {"reifier that is a triple term",
       [](RdfDatasetBuilder& b) {
         const TermId t = b.intern_triple(1, 2, 3);
         b.push_reifier_in_graph(t, t, 0);
       },
       "rdf-ir-triple-subject",
       "reifier #0 resource must be an IRI or blank node; an asserted statement cannot have a "
       "quoted triple as its subject"},
      {"graph named by a literal",
       [](RdfDatasetBuilder& b) { b.insert_quad(1, 2, 3, b.intern_literal("g", {}, {}, {})); },
       "rdf-ir-graph-name-invalid",
       "quad #0 graph must be an IRI or blank node, but resolves to a literal"},
      {"literal subject",
       [](RdfDatasetBuilder& b) { b.insert_quad(b.intern_literal("s", {}, {}, {}), 2, 3, 0); },
       "rdf-ir-literal-subject", "quad #0 subject must not be a literal"},
      {"annotation with a literal predicate",
       [](RdfDatasetBuilder& b) {
         b.insert_annotation(1, b.intern_literal("p", {}, {}, {}), 3, 0);
       },
       "rdf-ir-predicate-not-iri",
       "annotation #0 predicate must be an IRI, but resolves to a literal"},
      {"direction without language",
       [](RdfDatasetBuilder& b) { b.intern_literal("x", kXsdString, {}, BaseDirection::Rtl); },
       "rdf-ir-literal-shape", "a base direction requires a language tag"},
      {"uninternable IRI reported before a bad literal shape",
       [](RdfDatasetBuilder& b) {
         b.intern_literal("x", kXsdString, {}, BaseDirection::Rtl);
         b.intern_iri("rel");
       },
       "iri-relative-no-base",
       "IRI term \"rel\" cannot be interned into the RDF IR: " + relative_message},
  };
  for (const Case& c : cases) {
    RdfDatasetBuilder b = with_iris();
    c.fill(b);
    auto result = dataset_builder_validate(std::move(b));
    if (c.code.empty()) {
      EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error().message;
      continue;
    }
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().code, c.code) << c.name;
    EXPECT_EQ(result.error().message, c.message) << c.name;
  }
}

TEST(DatasetValidation, ValidBuilderComesBackUnchanged) {
  RdfDatasetBuilder b = with_iris();
  b.insert_quad(1, 2, 3, 0);
  auto result = dataset_builder_validate(std::move(b));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->terms().size(), 3u);
  EXPECT_EQ(result->quads().size(), 1u);
}

TEST(DatasetValidation, ReachingTheSameInnerTermTwiceIsNotACycle) {
  RdfDatasetBuilder b = with_iris();
  const TermId inner = b.intern_triple(1, 2, 3);
  const TermId outer = b.intern_triple(1, 2, inner);
  b.intern_triple(1, 2, outer);
  b.intern_triple(1, 2, inner);
  EXPECT_TRUE(dataset_builder_validate(std::move(b)).has_value());
}

}  // namespace
}  // namespace korvan::rdf_core

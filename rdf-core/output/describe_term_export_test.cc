#include "rdf-core/output/describe_term_export.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rdf-core/terms/term_export.h"

namespace korvan::rdf_core {
namespace {

constexpr std::string_view kDt = "http://e/dt";

TEST(DescribeTermExport, LeavesExportAsBoundaryTerms) {
  RdfDatasetBuilder b;
  const TermId iri = b.intern_iri("http://e/s");
  const TermId plain = b.intern_blank("b1", 0);
  const TermId scoped = b.intern_blank("b1", 3);
  const TermId typed = b.intern_literal("5", kDt, {}, {});
  const TermId dir = b.intern_literal("a", {}, "en", BaseDirection::Rtl);
  auto d = dataset_builder_freeze(std::move(b));

  const struct {
    TermId id;
    QuadTerm expected;
  } cases[] = {
      {iri, QuadTerm::iri("http://e/s")},
      {plain, QuadTerm::blank("b1")},
      {typed, QuadTerm::literal({"5", std::string(kDt), {}, {}})},
      {dir, QuadTerm::literal({"a", std::string(kRdfDirLangString), "en", BaseDirection::Rtl})},
  };
  for (const auto& c : cases) {
    auto step = describe_term_export_enter(d->terms(), c.id);
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(std::get<QuadTerm>(*step), c.expected) << quad_term_debug(c.expected);
  }
  auto step = describe_term_export_enter(d->terms(), scoped);
  ASSERT_TRUE(step.has_value());
  EXPECT_TRUE(std::get<QuadTerm>(*step).as_blank().label.starts_with("korvanesc3_"));
}

TEST(DescribeTermExport, ImportsThroughTheMemo) {
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri("http://e/s");
  const TermId p = b.intern_iri("http://e/p");
  const TermId inner = b.intern_triple(s, p, b.intern_blank("x", 3));
  const TermId outer = b.intern_triple(s, p, inner);
  auto d = dataset_builder_freeze(std::move(b));

  RdfDatasetBuilder result;
  DescribeMemo memo;
  auto id = describe_term_import(*d, result, memo, outer);
  ASSERT_TRUE(id.has_value());
  // The nested triple term arrives whole, its blank node back in scope 3.
  EXPECT_EQ(rdf_dataset_export_term(result.terms(), *id),
            rdf_dataset_export_term(d->terms(), outer));
  EXPECT_EQ(memo, (DescribeMemo{{outer, *id}}));

  // A term met again is answered from the memo alone.
  memo[outer] = 999;
  EXPECT_EQ(describe_term_import(*d, result, memo, outer), 999u);
}

TEST(DescribeTermExport, RefusesMalformedTerms) {
  // Frozen without validation, which would refuse both shapes.
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri("http://e/s");
  const TermId bad_literal = b.intern_term(TermView::literal("x", b.intern_blank("dt", 0)));
  const TermId literal = b.intern_literal("p", {}, {}, {});
  const TermId bad_triple = b.intern_triple(s, literal, s);
  const TermId nested_bad = b.intern_triple(s, s, bad_literal);
  auto d = dataset_builder_freeze(std::move(b));

  const struct {
    TermId id;
    std::string_view prefix;
  } cases[] = {
      {bad_literal, "literal datatype must resolve to an IRI, got Blank {"},
      {nested_bad, "literal datatype must resolve to an IRI, got "},
      {bad_triple, "triple predicate must resolve to an IRI, got Literal("},
  };
  for (const auto& c : cases) {
    RdfDatasetBuilder result;
    DescribeMemo memo;
    auto id = describe_term_import(*d, result, memo, c.id);
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error().code, "rdf-describe-invalid-term");
    EXPECT_TRUE(id.error().message.starts_with(c.prefix)) << id.error().message;
    EXPECT_TRUE(memo.empty());
    EXPECT_EQ(result.terms().size(), 0u);
  }
}

TEST(DescribeTermExport, DeepNestingDoesNotRecurse) {
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri("http://e/s");
  TermId t = s;
  for (int i = 0; i < 100000; ++i) t = b.intern_triple(s, s, t);
  auto d = dataset_builder_freeze(std::move(b));
  RdfDatasetBuilder result;
  DescribeMemo memo;
  auto id = describe_term_import(*d, result, memo, t);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(result.terms().size(), d->terms().size());
}

}  // namespace
}  // namespace korvan::rdf_core

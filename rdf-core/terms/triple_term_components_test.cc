#include "rdf-core/terms/triple_term_components.h"

#include <gtest/gtest.h>

#include "base/internal_failure.h"

namespace korvan::rdf_core {
namespace {

constexpr const char* kXsdString = "http://www.w3.org/2001/XMLSchema#string";
constexpr const char* kLangString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";

RdfTerm iri(const char* t) { return RdfTerm::iri(t); }
RdfTerm lit(const char* t) { return RdfTerm::literal(t, kXsdString); }
RdfTerm tri(RdfTerm s, RdfTerm p, RdfTerm o) {
  return RdfTerm::triple(std::move(s), std::move(p), std::move(o));
}

// A stand-in for the evaluation's check: a language tag must not be empty or hold a space.
bool tags_ok(const RdfTerm& term) {
  if (term.is_literal()) {
    const auto& lang = term.as_literal().language;
    return !lang || (!lang->empty() && lang->find(' ') == std::string::npos);
  }
  if (term.is_triple()) {
    const RdfTriple& t = term.as_triple();
    return tags_ok(t.subject()) && tags_ok(t.predicate()) && tags_ok(t.object());
  }
  return true;
}

TEST(TripleTermComponents, Components) {
  const RdfTerm inner = tri(iri("e:a"), iri("e:b"), lit("c"));
  const RdfTerm t = tri(RdfTerm::blank("x", 3), iri("e:p"), inner);
  EXPECT_EQ(triple_component_checked(&t, TripleComponent::kSubject, tags_ok),
            RdfTerm::blank("x", 3));
  EXPECT_EQ(triple_component_checked(&t, TripleComponent::kPredicate, tags_ok), iri("e:p"));
  EXPECT_EQ(triple_component_checked(&t, TripleComponent::kObject, tags_ok), inner);

  const RdfTerm not_triple = iri("e:p");
  EXPECT_EQ(triple_component_checked(&not_triple, TripleComponent::kPredicate, tags_ok),
            std::nullopt);
  EXPECT_EQ(triple_component_checked(nullptr, TripleComponent::kSubject, tags_ok), std::nullopt);

  const RdfTerm bad_tag =
      tri(iri("e:s"), iri("e:p"), RdfTerm::literal("x", kLangString, std::string("en us")));
  EXPECT_EQ(triple_component_checked(&bad_tag, TripleComponent::kObject, tags_ok), std::nullopt);
  EXPECT_EQ(triple_component_checked(&bad_tag, TripleComponent::kSubject, tags_ok), iri("e:s"));
}

TEST(TripleTermComponents, EmptiedSlotIsInternalFailure) {
  RdfTerm t = tri(iri("e:s"), iri("e:p"), iri("e:o"));
  t.as_triple().o.reset();
  EXPECT_THROW(triple_component_copy(&t, TripleComponent::kSubject), base::InternalFailure);
}

TEST(TripleTermComponents, ConstructAdmissibility) {
  struct Case {
    RdfTerm s, p, o;
    bool admitted;
  };
  Case cases[] = {
      {iri("e:s"), iri("e:p"), lit("o"), true},
      {RdfTerm::blank("b"), iri("e:p"), RdfTerm::blank("c"), true},
      {lit("s"), iri("e:p"), iri("e:o"), false},
      {iri("e:s"), RdfTerm::blank("p"), iri("e:o"), false},
      {tri(iri("e:a"), iri("e:b"), iri("e:c")), iri("e:p"), iri("e:o"), false},
      {iri("e:s"), iri("e:p"), tri(lit("a"), iri("e:b"), iri("e:c")), false},
      {iri("e:s"), iri("e:p"),
       tri(iri("e:a"), iri("e:b"), tri(iri("e:c"), RdfTerm::blank("d"), iri("e:e"))), false},
      {iri("e:s"), iri("e:p"),
       tri(RdfTerm::blank("a"), iri("e:b"), tri(iri("e:c"), iri("e:d"), lit("e"))), true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(construct_triple_admissible(cases[i].s, cases[i].p, cases[i].o), cases[i].admitted)
        << i;
  }
}

TEST(TripleTermComponents, ConstructTemplateTriple) {
  RdfDatasetBuilder out;
  int classified = 0;
  auto classify = [&](RdfTerm t) {
    ++classified;
    if (t.is_blank()) t.as_blank().scope = 9;
    return t;
  };
  auto ids = construct_template_triple(out, RdfTerm::blank("b"), iri("e:p"),
                                       tri(iri("e:a"), iri("e:b"), lit("c")), classify);
  ASSERT_TRUE(ids.has_value());
  EXPECT_EQ(classified, 2);
  const TermView s = out.get_term((*ids)[0]);
  EXPECT_EQ(s.kind, TermKind::Blank);
  EXPECT_EQ(s.text, "b");
  EXPECT_EQ(s.scope, 9u);
  EXPECT_EQ(out.get_term((*ids)[1]).kind, TermKind::Iri);
  EXPECT_EQ(out.get_term((*ids)[2]).kind, TermKind::Triple);

  // Skipped triples neither classify nor intern anything.
  const size_t terms = out.terms().size();
  EXPECT_EQ(construct_template_triple(out, lit("s"), iri("e:p"), iri("e:o"), classify),
            std::nullopt);
  EXPECT_EQ(construct_template_triple(out, iri("e:s"), std::nullopt, iri("e:o"), classify),
            std::nullopt);
  EXPECT_EQ(classified, 2);
  EXPECT_EQ(out.terms().size(), terms);
}

}  // namespace
}  // namespace korvan::rdf_core

#include "sparql-algebra/ast/algebra.h"

#include <gtest/gtest.h>

#include "base/internal_failure.h"
#include "sparql-algebra/ast/text_form.h"
#include "sparql-algebra/testing/algebra_builders.h"

namespace korvan::sparql_algebra {
namespace {

using namespace testing;

TEST(SharedStr, SharesStorageAndComparesByBytes) {
  SharedStr a("http://example.org/p");
  EXPECT_EQ(a.use_count(), 1u);
  {
    SharedStr b = a;
    EXPECT_TRUE(b.same_storage(a));
    EXPECT_EQ(a.use_count(), 2u);
  }
  EXPECT_EQ(a.use_count(), 1u);
  SharedStr c("http://example.org/p");
  EXPECT_FALSE(c.same_storage(a));
  EXPECT_EQ(a, c);
  EXPECT_LT(SharedStr("a"), SharedStr("b"));
  EXPECT_EQ(SharedStr(), SharedStr(""));
  EXPECT_EQ(SharedStr(std::string_view("\0x", 2)).size(), 2u);
}

// Trees far deeper than any native stack could recurse through are released iteratively, through
// boxes and through lists alike.
TEST(AlgebraRelease, DeepTreesReleaseWithoutRecursion) {
  constexpr int kDepth = 1000000;
  {
    GraphPattern p = bgp();
    for (int i = 0; i < kDepth; ++i) p = join(std::move(p), bgp());
  }
  {
    Expression e = var_e("x");
    for (int i = 0; i < kDepth; ++i) e = not_e(std::move(e));
  }
  {
    GraphPattern p = bgp();
    for (int i = 0; i < kDepth / 10; ++i) {
      GraphPattern::Union u;
      u.arms.push_back(std::move(p));
      u.arms.push_back(bgp());
      p = std::move(u);
    }
  }
  {
    Expression e = var_e("x");
    for (int i = 0; i < kDepth / 10; ++i) e = or_e(std::move(e), var_e("y"));
  }
  {
    PropertyPath path = NamedNode{s("p")};
    for (int i = 0; i < kDepth / 10; ++i) {
      PropertyPath::Sequence seq;
      seq.paths.push_back(std::move(path));
      seq.paths.push_back(NamedNode{s("q")});
      path = std::move(seq);
    }
  }
  {
    TermPattern t = var_t("x");
    for (int i = 0; i < 10000; ++i) t = quoted(std::move(t), iri_p("p"), var_t("o"));
    GraphPattern p = bgp(tp(std::move(t), iri_p("p"), var_t("o")));
  }
  {
    GroundTerm g = NamedNode{s("a")};
    for (int i = 0; i < 10000; ++i) {
      g = GroundTerm::Triple(GroundTriple{std::move(g), s("p"), NamedNode{s("b")}});
    }
    GraphPattern::Values values;
    values.variables.push_back(s("v"));
    values.bindings.emplace_back();
    values.bindings.back().push_back(std::move(g));
    GraphPattern p = std::move(values);
  }
}

TEST(AlgebraRelease, ReleasingGivesBackStringReferences) {
  SharedStr name("x");
  {
    GraphPattern p = filter(not_e(Variable{name}), bgp(tp(Variable{name}, iri_p("p"), lit_t("1"))));
    EXPECT_EQ(name.use_count(), 3u);
  }
  EXPECT_EQ(name.use_count(), 1u);
}

TEST(NestedBox, ReadingAnEmptiedBoxIsAnInternalFailure) {
  GraphPattern p = join(bgp(), bgp());
  auto& j = p.as<GraphPattern::Join>();
  NestedBox<GraphPattern> taken = std::move(j.left);
  EXPECT_TRUE(taken.occupied());
  EXPECT_FALSE(j.left.occupied());
  try {
    (void)*j.left;
    FAIL() << "no failure";
  } catch (const base::InternalFailure& failure) {
    EXPECT_EQ(failure.message(), "a nested box is emptied only while it is dropped");
  }
}

TEST(AggregateExpression, CreateChecksArityThenScalarsThenOrder) {
  using K = AggregateFunctionKind;
  using E = AggregateBuildError::Kind;
  auto args = [](int n) {
    std::vector<Expression> out;
    for (int i = 0; i < n; ++i) out.push_back(var_e("x"));
    return out;
  };
  auto scalars = [](std::string_view name) {
    std::vector<ScalarVal> out;
    if (!name.empty()) out.push_back(ScalarVal{std::string(name), literal(",")});
    return out;
  };
  auto order = [](bool present) {
    std::vector<OrderExpression> out;
    if (present) out.push_back(OrderExpression{OrderDirection::Desc, var_e("k")});
    return out;
  };
  struct Case {
    K function;
    int args;
    std::string_view scalar;
    bool order;
    std::optional<E> error;
    uint64_t supplied = 0;
    std::string_view key = {};
  } cases[] = {
      {K::Count, 0, "", false, std::nullopt},
      {K::Count, 2, "", false, E::Arity, 2},
      {K::Sum, 0, "", false, E::Arity, 0},
      {K::GroupConcat, 1, "separator", false, std::nullopt},
      {K::GroupConcat, 1, "sep", false, E::Scalarval, 0, "sep"},
      {K::Sum, 1, "separator", false, E::Scalarval, 0, "separator"},
      {K::Fold, 2, "", true, std::nullopt},
      {K::Fold, 3, "", false, E::Arity, 3},
      {K::Sum, 1, "", true, E::OrderBy},
      {K::Custom, 0, "", false, E::Arity, 0},
      {K::Custom, 2, "anything", false, std::nullopt},
      // Several rules broken: arity is reported first, then scalar values.
      {K::Sum, 2, "x", true, E::Arity, 2},
      {K::Min, 1, "x", true, E::Scalarval, 0, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.function) * 100 + c.args);
    auto built = AggregateExpression::create(AggregateFunction{c.function, {}}, args(c.args),
                                             scalars(c.scalar), order(c.order), true);
    if (!c.error) {
      ASSERT_TRUE(built.has_value());
      EXPECT_EQ(built->args.size(), static_cast<size_t>(c.args));
      EXPECT_TRUE(built->distinct);
      continue;
    }
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error().kind, *c.error);
    EXPECT_EQ(built.error().function.kind, c.function);
    EXPECT_EQ(built.error().supplied, c.supplied);
    EXPECT_EQ(built.error().key, c.key);
  }
}

TEST(TextForm, VariablesAndLiterals) {
  EXPECT_EQ(variable_text("x"), "?x");
  EXPECT_EQ(variable_text(std::string_view("\0bgpblank:x", 11)), "?\\0bgpblank:x");
  EXPECT_EQ(literal_text(literal("a\"b\\c\n")),
            "\"a\\\"b\\\\c\\n\"^^<http://www.w3.org/2001/XMLSchema#string>");
  EXPECT_EQ(literal_text(lang_literal("chat", "fr")), "\"chat\"@fr");
  EXPECT_EQ(literal_text(lang_literal("x", "ar", BaseDirection::Rtl)), "\"x\"@ar--Rtl");
}

TEST(VersionDecl, RecognisedAndOtherTexts) {
  EXPECT_EQ(VersionDecl::from_text("1.2").kind, VersionDecl::Kind::V1_2);
  EXPECT_EQ(VersionDecl::from_text("1.2-basic").kind, VersionDecl::Kind::V1_2Basic);
  VersionDecl other = VersionDecl::from_text("1.3");
  EXPECT_EQ(other.kind, VersionDecl::Kind::Other);
  EXPECT_EQ(other.text(), "1.3");
  EXPECT_EQ(VersionDecl().text(), "");
}

TEST(Functions, CdtAndExtensionNames) {
  EXPECT_EQ(cdt_function_from_iri("http://w3id.org/awslabs/neptune/SPARQL-CDTs/Map"),
            CdtFunctionKind::MapConstructor);
  EXPECT_EQ(cdt_function_from_iri("http://w3id.org/awslabs/neptune/SPARQL-CDTs/map"), std::nullopt);
  EXPECT_EQ(korvan_function_from_local_name("listGet"), KorvanFunctionKind::ListGet);
  EXPECT_EQ(korvan_function_from_local_name("ListGet"), std::nullopt);
  EXPECT_EQ(builtin_function_kind_name(BuiltinFunctionKind::HasLangDir), "HasLangDir");
  EXPECT_EQ(static_cast<int>(BuiltinFunctionKind::Custom), 64);
  EXPECT_EQ(graph_pattern_kind_name(GraphPatternKind::Unfold), "Unfold");
  EXPECT_EQ(builtin_keyword(BuiltinFunctionKind::IsIri), "isIRI");
  EXPECT_EQ(builtin_keyword(BuiltinFunctionKind::Sha3_256), "SHA3-256");
  EXPECT_EQ(builtin_keyword(BuiltinFunctionKind::Custom), std::nullopt);
  EXPECT_EQ(aggregate_keyword(AggregateFunctionKind::GroupConcat), "GROUP_CONCAT");
  EXPECT_EQ(aggregate_keyword(AggregateFunctionKind::Custom), std::nullopt);
}

}  // namespace
}  // namespace korvan::sparql_algebra

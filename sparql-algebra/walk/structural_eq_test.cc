#include "sparql-algebra/walk/structural_eq.h"

#include <gtest/gtest.h>

#include <functional>

#include "sparql-algebra/owned/owned_copy.h"
#include "sparql-algebra/testing/algebra_builders.h"

namespace korvan::sparql_algebra {
namespace {

using namespace testing;

GraphPattern slice(std::optional<uint64_t> length) {
  return GraphPattern::Slice{make_box(bgp()), 0, length};
}
GraphPattern service(bool silent) {
  return GraphPattern::Service{iri_p("http://example.org/sparql"), make_box(bgp()), silent};
}
GraphPattern range(std::optional<uint32_t> max) {
  return GraphPattern::Path{var_t("s"),
                            PropertyPath::Range{make_box(PropertyPath(NamedNode{s("p")})), 2, max},
                            var_t("o")};
}
GraphPattern with_object(TermPattern object) {
  return bgp(tp(var_t("s"), iri_p("p"), std::move(object)));
}

TEST(StructuralEq, SeparatelyBuiltTreesAndEachDifference) {
  struct Case {
    std::string_view name;
    std::function<GraphPattern()> a;
    std::function<GraphPattern()> b;
    bool equal;
  } cases[] = {
      {"same join", [] { return join(with_object(lit_t("1")), bgp()); },
       [] { return join(with_object(lit_t("1")), bgp()); }, true},
      {"join order", [] { return join(with_object(lit_t("1")), bgp()); },
       [] { return join(bgp(), with_object(lit_t("1"))); }, false},
      {"empty bgps", [] { return bgp(); }, [] { return bgp(); }, true},
      {"language tag", [] { return with_object(TermPattern(lang_literal("x", "en"))); },
       [] { return with_object(TermPattern(lang_literal("x", "de"))); }, false},
      {"direction", [] { return with_object(TermPattern(lang_literal("x", "en"))); },
       [] { return with_object(TermPattern(lang_literal("x", "en", BaseDirection::Ltr))); }, false},
      {"silent flag", [] { return service(true); }, [] { return service(false); }, false},
      {"slice length absent or 0", [] { return slice(std::nullopt); }, [] { return slice(0); },
       false},
      {"range max absent or min", [] { return range(std::nullopt); }, [] { return range(2); },
       false},
      {"triple terms", [] { return with_object(quoted(var_t("a"), iri_p("p"), var_t("b"))); },
       [] { return with_object(quoted(var_t("a"), iri_p("p"), var_t("b"))); }, true},
      {"variable or blank", [] { return with_object(var_t("x")); },
       [] { return with_object(TermPattern(BlankNode{s("x")})); }, false},
      {"filter expression", [] { return filter(not_e(var_e("x")), bgp()); },
       [] { return filter(not_e(var_e("y")), bgp()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphPattern a = c.a();
    GraphPattern b = c.b();
    EXPECT_EQ(algebra_structural_eq(a, b), c.equal);
    EXPECT_EQ(algebra_structural_eq(b, a), c.equal);
    EXPECT_TRUE(algebra_structural_eq(a, a));
  }
}

TEST(StructuralEq, KindsAreComparedByTheirEvents) {
  // A term pattern and a ground term of the same IRI have the same event stream.
  TermPattern term = NamedNode{s("http://example.org/a")};
  GroundTerm ground = NamedNode{s("http://example.org/a")};
  EXPECT_TRUE(algebra_structural_eq(term, ground));
  TermPattern variable = Variable{s("http://example.org/a")};
  EXPECT_FALSE(algebra_structural_eq(variable, ground));
}

TEST(StructuralEq, DeepChainsCompareWithoutRecursion) {
  GraphPattern a = bgp();
  for (int i = 0; i < 100000; ++i) a = join(std::move(a), bgp());
  GraphPattern b = copy_graph_pattern(a);
  EXPECT_TRUE(algebra_structural_eq(a, b));
  // A difference at the bottom of the chain is still found.
  GraphPattern* bottom = &b;
  while (auto* j = bottom->get_if<GraphPattern::Join>()) bottom = &*j->left;
  *bottom = with_object(lit_t("x"));
  EXPECT_FALSE(algebra_structural_eq(a, b));
}

TEST(StructuralEq, DebugRendering) {
  GraphPattern::Values values;
  values.variables = {s("v")};
  values.bindings.emplace_back();
  values.bindings.back().push_back(std::nullopt);
  GraphPattern p = join(range(std::nullopt), std::move(values));
  EXPECT_EQ(algebra_debug_fmt(p),
            "Join { left: Path { subject: Variable(?s), path: Range { inner: NamedNode(<p>), "
            "min: 2, max: None }, object: Variable(?o) }, right: Values { variables: [?v], "
            "bindings: [[None]] } }");
  Expression e = Expression::FunctionCall{BuiltinFunction::custom(s("http://example.org/f")), {}};
  EXPECT_EQ(algebra_debug_fmt(e), "FunctionCall(Custom(<http://example.org/f>), [])");
  EXPECT_EQ(algebra_debug_fmt(bgp(), true), "Bgp {\n    patterns: [],\n}");
}

}  // namespace
}  // namespace korvan::sparql_algebra

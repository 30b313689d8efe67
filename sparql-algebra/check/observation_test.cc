#include "sparql-algebra/check/observation.h"

#include <gtest/gtest.h>

#include <functional>

#include "sparql-algebra/testing/algebra_builders.h"

namespace korvan::sparql_algebra {
namespace {

using namespace testing;  // NOLINT

const std::string kNd = non_distinguished_variable_name("b").str();

std::string verdict(const GraphPattern& pattern) {
  auto checked = algebra_check_serializable(pattern);
  return checked ? "ok" : sparql_parse_error_fmt(checked.error());
}

GraphPattern over_nd() { return bgp(tp(var_t(kNd), iri_p("http://e/p"), var_t("o"))); }

TEST(ObservationCheck, RefusesObservedNonDistinguishedVariables) {
  const std::string refused =
      "SPARQL syntax error at byte 0: a non-distinguished variable cannot be explicitly observed";
  struct Case {
    std::string_view what;
    std::function<GraphPattern()> pattern;
    bool passes;
  } cases[] = {
      {"only in a triple pattern",
       [] {
         return GraphPattern::Project{make_box(over_nd()), {s("o")}};
       },
       true},
      {"projected",
       [] {
         return GraphPattern::Project{make_box(over_nd()), {s("o"), s(kNd)}};
       },
       false},
      {"BOUND", [] { return filter(Expression::Bound{s(kNd)}, over_nd()); }, false},
      {"compared", [] { return filter(equal_e(var_e(kNd), lit_e("1")), over_nd()); }, false},
      {"BIND target",
       [] {
         return GraphPattern::Extend{make_box(over_nd()), s(kNd), lit_e("1")};
       },
       false},
      {"GROUP BY key",
       [] {
         return GraphPattern::Group{make_box(over_nd()), {s(kNd)}, {}};
       },
       false},
      {"aggregate output",
       [] {
         GraphPattern::Group g{make_box(over_nd()), {s("o")}, {}};
         g.aggregates.push_back(
             GroupAggregate{s(kNd), *AggregateExpression::create({}, {}, {}, {}, false)});
         return g;
       },
       false},
      {"UNFOLD companion",
       [] {
         return GraphPattern::Unfold{make_box(over_nd()), var_e("o"), s("e"), s(kNd)};
       },
       false},
      {"inside an EXISTS filter",
       [] {
         GraphPattern inner = filter(var_e(kNd), over_nd());
         return filter(Expression::Exists{make_box(std::move(inner))}, bgp());
       },
       false},
      {"VALUES, GRAPH and SERVICE names",
       [] {
         GraphPattern::Values v;
         v.variables.push_back(s(kNd));
         GraphPattern graph = GraphPattern::Graph{var_p(kNd), make_box(GraphPattern(std::move(v)))};
         return GraphPattern(GraphPattern::Service{var_p(kNd), make_box(std::move(graph)), false});
       },
       true},
      {"a short name is never non-distinguished",
       [] { return filter(var_e(std::string_view("\0bg", 3)), bgp()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(verdict(c.pattern()), c.passes ? "ok" : refused);
  }
}

TEST(ObservationCheck, NameOfABlankNodesVariable) {
  EXPECT_EQ(non_distinguished_variable_name("b1").str(), std::string("\0bgpblank:b1", 12));
  EXPECT_TRUE(is_non_distinguished(non_distinguished_variable_name("").view()));
}

}  // namespace
}  // namespace korvan::sparql_algebra

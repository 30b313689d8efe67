#include "sparql-algebra/walk/pattern_variables.h"

#include <gtest/gtest.h>

#include "sparql-algebra/testing/algebra_builders.h"

namespace korvan::sparql_algebra {
namespace {

using namespace testing;

std::string in_scope(const GraphPattern& pattern) {
  InScopeVariables vars;
  collect_in_scope_variables(pattern, vars);
  std::string out;
  for (const SharedStr& name : vars.names()) {
    if (!out.empty()) out += ' ';
    out += name.view();
  }
  return out;
}

TEST(InScopeVariables, OrderOfFirstAppearanceAndScopeRules) {
  EXPECT_EQ(in_scope(join(bgp(tp(var_t("b"), var_p("p"), var_t("a"))),
                          bgp(tp(var_t("a"), var_p("q"), var_t("c"))))),
            "b p a q c");
  EXPECT_EQ(in_scope(GraphPattern::Extend{make_box(bgp(tp(var_t("s"), var_p("p"), var_t("o")))),
                                          s("x"), var_e("y")}),
            "s p o x");
  EXPECT_EQ(in_scope(GraphPattern::Project{make_box(bgp(tp(var_t("s"), var_p("p"), var_t("o")))),
                                           {s("y"), s("x")}}),
            "y x");
  EXPECT_EQ(in_scope(GraphPattern::Minus{make_box(bgp(tp(var_t("a"), iri_p("p"), var_t("b")))),
                                         make_box(bgp(tp(var_t("c"), iri_p("p"), var_t("d"))))}),
            "a b");
  EXPECT_EQ(in_scope(filter(var_e("f"), bgp(tp(var_t("a"), iri_p("p"),
                                               quoted(var_t("c"), var_p("d"), var_t("a")))))),
            "a c d");
  // Non-distinguished variables are never reported; a name differing in its fourth byte is.
  EXPECT_EQ(in_scope(bgp(tp(var_t(std::string_view("\0bgpblank:x", 11)), iri_p("p"),
                            var_t(std::string_view("\0bgq", 4))))),
            std::string("\0bgq", 4));
}

TEST(TermPatternVariables, NamesAndDepths) {
  std::set<std::string> names;
  term_pattern_variable_names(quoted(var_t("s"), var_p("p"), var_t("s")), names);
  EXPECT_EQ(names, (std::set<std::string>{"p", "s"}));

  EXPECT_EQ(term_pattern_triple_depth(var_t("x")), 0u);
  EXPECT_EQ(term_pattern_triple_depth(quoted(iri_t("a"), iri_p("p"), lit_t("b"))), 1u);
  EXPECT_EQ(term_pattern_triple_depth(
                quoted(iri_t("a"), iri_p("p"), quoted(iri_t("a"), iri_p("p"), lit_t("b")))),
            2u);
  TermPattern depth2 = quoted(quoted(iri_t("a"), iri_p("p"), lit_t("b")), iri_p("p"), lit_t("c"));
  EXPECT_EQ(term_pattern_triple_depth(quoted(std::move(depth2), iri_p("p"), lit_t("d"))), 3u);
}

}  // namespace
}  // namespace korvan::sparql_algebra

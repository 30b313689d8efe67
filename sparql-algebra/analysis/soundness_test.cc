#include "sparql-algebra/analysis/soundness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sparql-algebra/parser/query_parser.h"
#include "sparql-algebra/testing/algebra_builders.h"

namespace korvan::sparql_algebra {
namespace {

std::string sorted(const VariableSet& set) {
  std::vector<std::string> names;
  for (const SharedStr& name : set) names.push_back(name.str());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

// The WHERE pattern of a parsed query, under its Project (SELECT *) when `keep_project` is clear.
GraphPattern where(std::string_view text, bool keep_project = false) {
  auto query =
      parse_sparql_query_fresh("PREFIX : <http://e/> PREFIX pf: <http://pf/> " + std::string(text),
                               sparql_base_scope(std::nullopt));
  EXPECT_TRUE(query.has_value()) << text;
  if (!query) return GraphPattern::Bgp{};
  if (!keep_project) {
    if (auto* project = query->pattern.get_if<GraphPattern::Project>()) {
      return std::exchange(*project->inner, GraphPattern::Bgp{});
    }
  }
  return std::move(query->pattern);
}

TEST(Soundness, SummariesByNodeKind) {
  struct Case {
    std::string_view query;
    std::string_view mentioned;
    std::string_view definite;
    bool is_volatile;
    bool opaque;
  } cases[] = {
      {"SELECT * { VALUES (?a ?b) { (1 UNDEF) (2 3) } }", "a b", "a", false, false},
      {"SELECT * { VALUES ?a { } }", "a", "a", false, false},
      {"SELECT * { { ?s ?p ?o } UNION { ?s ?q ?x } }", "o p q s x", "s", false, false},
      {"SELECT * { ?s ?p ?o OPTIONAL { ?s :q ?x FILTER(?y) } }", "o p s x y", "o p s", false,
       false},
      {"SELECT * { ?s ?p ?o FILTER(?z) MINUS { ?s :q ?w } }", "o p s w z", "o p s", false, false},
      {"SELECT * { ?s ?p ?o BIND(RAND() AS ?r) }", "o p r s", "o p r s", true, false},
      {"SELECT * { ?s ?p ?o BIND(NOW() AS ?t) }", "o p s t", "o p s t", false, false},
      {"SELECT * { ?s ?p ?o FILTER(:f(?o)) }", "o p s", "o p s", true, true},
      {"SELECT * { SERVICE <x:e> { ?s ?p ?o } }", "o p s", "", true, true},
      {"SELECT * { SERVICE ?e { ?s ?p ?o } }", "e o p s", "", true, true},
      {"SELECT * { GRAPH ?g { ?s :p ?o } }", "g o s", "g o s", false, false},
      {"SELECT * { <<( ?s :p ?o )>> :q+ ?z }", "o s z", "o s z", false, true},
      {"SELECT * { <<( ?s :p ?o )>> :q ?z }", "o s z", "o s z", false, false},
      {"SELECT * { ?s :p ?o FILTER EXISTS { ?x ?p ?z } }", "o p s x z", "o s", false, false},
      {"SELECT * { ?s ?p ?o } ORDER BY (?k + RAND())", "k o p s", "o p s", true, false},
      {"SELECT ?a { ?a ?b ?c }", "a", "a", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const bool keep_project = c.query.starts_with("SELECT ?");
    const PatternSummary summary = pattern_soundness(where(c.query, keep_project));
    EXPECT_EQ(sorted(summary.mentioned), c.mentioned);
    EXPECT_EQ(sorted(summary.definite), c.definite);
    EXPECT_EQ(summary.is_volatile, c.is_volatile);
    EXPECT_EQ(summary.opaque, c.opaque);
  }
}

TEST(Soundness, GroupWithFold) {
  // GROUP BY ?g with FOLD over ?x ordered by ?y, bound to ?f: opaque; definite = ({g} ∩ inner) ∪
  // {f} plus the hidden value of the aggregate.
  GraphPattern pattern = where(
      "SELECT ?g (FOLD(?x ORDER BY ?y) AS ?f) { ?s :p ?x OPTIONAL { ?s :q ?g } ?s :r ?y } "
      "GROUP BY ?g",
      true);
  const GraphPattern* at = &pattern;
  while (!at->is<GraphPattern::Group>()) {
    std::visit(
        [&at](const auto& n) {
          if constexpr (requires { n.inner; }) at = &*n.inner;
        },
        at->node);
  }
  const PatternSummary summary = pattern_soundness(*at);
  EXPECT_TRUE(summary.opaque);
  EXPECT_FALSE(summary.is_volatile);
  EXPECT_EQ(sorted(summary.mentioned), std::string("\0korvan_agg_0 g s x y", 21));
  EXPECT_EQ(sorted(summary.definite), std::string("\0korvan_agg_0", 13));
}

TEST(Soundness, MemoEntriesAndReuse) {
  const GraphPattern pattern = where("SELECT * { ?s :p ?o FILTER EXISTS { ?x ?p ?z } }");
  SummaryMemo memo;
  SoundnessStacks stacks;
  analyze_soundness(pattern, memo, stacks);
  // Filter, its Bgp and the EXISTS pattern.
  EXPECT_EQ(memo.size(), 3u);
  const std::string first = sorted(stacks.patterns.back().mentioned);

  SoundnessStacks again;
  analyze_soundness(pattern, memo, again);
  EXPECT_EQ(memo.size(), 3u);
  ASSERT_EQ(again.patterns.size(), 1u);
  EXPECT_EQ(sorted(again.patterns.back().mentioned), first);
}

TEST(Soundness, ExpressionsAndTermVariables) {
  GraphPattern pattern =
      where("SELECT * { FILTER(IF(?a, BNODE(), EXISTS { ?b :p <<( ?c ?d 1 )>> })) }");
  const Expression& condition = pattern.as<GraphPattern::Filter>().expr;
  const ExpressionSummary summary = expression_soundness(condition);
  EXPECT_EQ(sorted(summary.variables), "a b c d");
  EXPECT_TRUE(summary.is_volatile);
  EXPECT_FALSE(summary.opaque);
  EXPECT_FALSE(expression_is_opaque(condition));

  TermPattern ground = TermPattern::Triple(TriplePattern{
      NamedNode{SharedStr("x:a")}, NamedNode{SharedStr("x:b")}, NamedNode{SharedStr("x:c")}});
  EXPECT_FALSE(triple_term_has_variable(ground));
  EXPECT_FALSE(triple_term_has_variable(TermPattern(Variable{SharedStr("v")})));
}

TEST(Soundness, DeepTreesWithoutRecursion) {
  GraphPattern pattern = testing::deep_tree(GraphPattern::Bgp{}, 100000);
  EXPECT_EQ(sorted(pattern_soundness(pattern).mentioned), "x");
}

}  // namespace
}  // namespace korvan::sparql_algebra

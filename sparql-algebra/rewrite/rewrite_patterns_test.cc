#include "sparql-algebra/rewrite/rewrite_patterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sparql-algebra/testing/algebra_builders.h"
#include "sparql-algebra/testing/parsed_queries.h"
#include "sparql-algebra/walk/structural_eq.h"

namespace korvan::sparql_algebra {
namespace {

using testing::parsed;

// Renames the predicate :p to :q in every basic graph pattern it enters, and records what it saw.
class Renamer : public PatternRewriter {
 public:
  struct Seen {
    GraphPatternKind kind;
    bool flag;
  };
  std::vector<Seen> seen;
  ExpressionTest test = nullptr;

  bool enter(GraphPattern& pattern, bool flag) override {
    seen.push_back({pattern.kind(), flag});
    if (auto* bgp = pattern.get_if<GraphPattern::Bgp>()) {
      for (TriplePattern& triple : bgp->patterns) {
        if (triple.predicate.text().view() == "http://e/p") {
          triple.predicate = NamedNode{SharedStr("http://e/q")};
        }
      }
    }
    return true;
  }
  ExpressionTest aggregate_test() const override { return test; }
};

std::string rewritten(std::string_view text, Renamer& renamer) {
  return algebra_debug_fmt(rewrite_patterns(parsed(text), renamer));
}

TEST(RewritePatterns, ReachesEveryPatternAndRebuildsTheTree) {
  struct Case {
    std::string_view query;
    std::string_view expected;  // the query as the rewrite should leave it
  } cases[] = {
      {"SELECT * { ?s :p ?o }", "SELECT * { ?s :q ?o }"},
      {"SELECT * { ?s :p ?o OPTIONAL { ?o :p ?z FILTER(?z || EXISTS { ?z :p 1 }) } MINUS { ?s :p 2 "
       "} }",
       "SELECT * { ?s :q ?o OPTIONAL { ?o :q ?z FILTER(?z || EXISTS { ?z :q 1 }) } MINUS { ?s :q 2 "
       "} }"},
      {"SELECT ?s (COUNT(DISTINCT ?o) AS ?n) (FOLD(?o, ?s ORDER BY DESC(EXISTS { ?s :p ?o }) ?s) "
       "AS ?f) "
       "(SUM(IF(EXISTS { ?o :p 3 }, 1, 0)) AS ?m) { ?s :p ?o } GROUP BY ?s ORDER BY (EXISTS { ?s "
       ":p 4 })",
       "SELECT ?s (COUNT(DISTINCT ?o) AS ?n) (FOLD(?o, ?s ORDER BY DESC(EXISTS { ?s :q ?o }) ?s) "
       "AS ?f) "
       "(SUM(IF(EXISTS { ?o :q 3 }, 1, 0)) AS ?m) { ?s :q ?o } GROUP BY ?s ORDER BY (EXISTS { ?s "
       ":q 4 })"},
      {"SELECT * { { ?s :p ?o } UNION { GRAPH ?g { ?s :p ?o } } BIND(NOT EXISTS { ?s :p 5 } AS ?b) "
       "}",
       "SELECT * { { ?s :q ?o } UNION { GRAPH ?g { ?s :q ?o } } BIND(NOT EXISTS { ?s :q 5 } AS ?b) "
       "}"},
      {"SELECT * { ?s :p ?o SERVICE <x:e> { ?s :p ?o } }",
       "SELECT * { ?s :q ?o SERVICE <x:e> { ?s :p ?o } }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    Renamer renamer;
    EXPECT_EQ(rewritten(c.query, renamer), algebra_debug_fmt(parsed(c.expected)));
  }
}

TEST(RewritePatterns, ABasicGraphPatternRootIsOneHookCall) {
  Renamer renamer;
  GraphPattern root = GraphPattern::Bgp{};
  EXPECT_TRUE(algebra_structural_eq(rewrite_patterns(std::move(root), renamer),
                                    GraphPattern(GraphPattern::Bgp{})));
  ASSERT_EQ(renamer.seen.size(), 1u);
  EXPECT_FALSE(renamer.seen[0].flag);
}

TEST(RewritePatterns, ExistsBodiesEnterWithTheFlagClear) {
  // EXISTS inside NOT inside a FILTER inside EXISTS: the innermost body is entered with false,
  // the filtered pattern with the hook's answer.
  Renamer renamer;
  (void)rewritten("ASK { FILTER(EXISTS { ?a :r 1 FILTER(!EXISTS { ?a :p 2 }) }) }", renamer);
  std::vector<std::pair<GraphPatternKind, bool>> seen;
  for (const auto& s : renamer.seen) seen.emplace_back(s.kind, s.flag);
  const std::vector<std::pair<GraphPatternKind, bool>> expected = {
      {GraphPatternKind::Filter, false},
      {GraphPatternKind::Filter, false},
      {GraphPatternKind::Bgp, false},
      {GraphPatternKind::Bgp, true},
      {GraphPatternKind::Bgp, true}};
  EXPECT_EQ(seen, expected);
}

bool holds_exists(const Expression& expression) {
  std::vector<const Expression*> stack{&expression};
  while (!stack.empty()) {
    const Expression* e = stack.back();
    stack.pop_back();
    if (e->kind() == ExpressionKind::Exists) return true;
    if (const auto* i = e->get_if<Expression::If>()) stack.push_back(&*i->condition);
  }
  return false;
}

TEST(RewritePatterns, AggregatesNotTakenApartStayInPlace) {
  GraphPattern root = parsed(
      "SELECT (SUM(?o) AS ?a) (SUM(IF(EXISTS { ?o :p 3 }, 1, 0)) AS ?m) { ?s :p ?o } GROUP BY ?s");
  auto group_of = [](GraphPattern& p) -> GraphPattern::Group& {
    GraphPattern* at = &p;
    while (!at->is<GraphPattern::Group>()) {
      std::visit(
          [&at](auto& n) {
            if constexpr (requires { n.inner; }) at = &*n.inner;
          },
          at->node);
    }
    return at->as<GraphPattern::Group>();
  };
  const Expression* untouched = &group_of(root).aggregates[0].aggregate.args[0];
  Renamer renamer;
  renamer.test = holds_exists;
  GraphPattern result = rewrite_patterns(std::move(root), renamer);
  GraphPattern::Group& group = group_of(result);
  EXPECT_EQ(&group.aggregates[0].aggregate.args[0], untouched);
  EXPECT_EQ(
      algebra_debug_fmt(result),
      algebra_debug_fmt(parsed("SELECT (SUM(?o) AS ?a) (SUM(IF(EXISTS { ?o :q 3 }, 1, 0)) AS ?m) "
                               "{ ?s :q ?o } GROUP BY ?s")));
}

TEST(RewritePatterns, DeepTreesWithoutRecursion) {
  GraphPattern pattern = testing::deep_tree(parsed("SELECT * { ?s :p ?o }"), 100000);
  Renamer renamer;
  GraphPattern result = rewrite_patterns(std::move(pattern), renamer);
  EXPECT_EQ(renamer.seen.size(), 200003u);
}

}  // namespace
}  // namespace korvan::sparql_algebra

#include "sparql-algebra/analysis/subpatterns.h"

#include <gtest/gtest.h>

#include "sparql-algebra/owned/owned_copy.h"
#include "sparql-algebra/testing/parsed_queries.h"
#include "sparql-algebra/walk/structural_eq.h"

namespace korvan::sparql_algebra {
namespace {

using testing::parsed;

const GraphPattern& inner_of_project(const GraphPattern& p) {
  return *p.as<GraphPattern::Project>().inner;
}

TEST(Subpatterns, ExistsPatternsOfAnExpressionInOrder) {
  const GraphPattern query = parsed(
      "SELECT * { ?s :p ?o FILTER(EXISTS { ?s :a ?x FILTER EXISTS { ?x :n 1 } } && "
      "NOT EXISTS { ?s :b ?y }) }");
  const auto& filter = inner_of_project(query).as<GraphPattern::Filter>();
  SubpatternList found;
  enumerate_subpatterns(filter.expr, found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].context, kExistsContext);
  EXPECT_EQ(found[1].context, kExistsContext);
  EXPECT_EQ(algebra_debug_fmt(*found[1].pattern),
            "Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: <http://e/b>, "
            "object: Variable(?y) }] }");
  EXPECT_EQ(found[0].pattern->kind(), GraphPatternKind::Filter);

  SubpatternList child;
  enumerate_subpatterns(*filter.inner, SubpatternContext{0, 1}, child);
  ASSERT_EQ(child.size(), 1u);
  EXPECT_EQ(child[0].pattern, &*filter.inner);
  EXPECT_EQ(child[0].context, (SubpatternContext{0, 1}));
}

TEST(Subpatterns, CopiesMapToTheirSources) {
  const GraphPattern source = parsed(
      "SELECT * { ?s :p ?o OPTIONAL { ?o :q ?z FILTER EXISTS { ?z :r 1 } } "
      "{ ?s :a 1 } UNION { ?s :b 2 } }");
  const GraphPattern copy = copy_graph_pattern(source);
  CopyMap map;
  map_copy_to_source(source, copy, map);
  // Project, Join, LeftJoin and its two Bgps, the EXISTS Bgp of its condition, the Union and
  // its two arms.
  EXPECT_EQ(map.size(), 9u);
  const auto root = map.find(reinterpret_cast<uintptr_t>(&copy));
  ASSERT_NE(root, map.end());
  EXPECT_EQ(root->second.source, &source);
  EXPECT_TRUE(root->second.origin);
  for (const auto& [copied, from] : map) {
    EXPECT_TRUE(
        algebra_structural_eq(*reinterpret_cast<const GraphPattern*>(copied), *from.source));
  }

  // A union copy with fewer branches: only the leading branches are paired.
  const GraphPattern three = parsed("SELECT * { { ?s :a 1 } UNION { ?s :b 2 } UNION { ?s :c 3 } }");
  const GraphPattern two = parsed("SELECT * { { ?s :a 1 } UNION { ?s :b 2 } }");
  CopyMap partial;
  map_copy_to_source(three, two, partial);
  EXPECT_EQ(partial.size(), 4u);
}

TEST(Subpatterns, VariableServiceEndpoints) {
  struct Case {
    std::string_view query;
    bool found;
  } cases[] = {
      {"SELECT * { ?s :p ?o OPTIONAL { SERVICE ?e { ?s :q ?z } } }", true},
      {"SELECT * { SERVICE <x:a> { SERVICE ?e { ?s :q ?z } } }", false},
      {"SELECT * { ?s :p ?o FILTER EXISTS { SERVICE ?e { ?s :q ?z } } }", true},
      {"SELECT * { ?s :p ?o BIND(IF(?o, 1, EXISTS { SERVICE ?e { } }) AS ?b) }", true},
      {"SELECT * { ?s :p ?o MINUS { SERVICE <x:a> { ?s :q ?z } } }", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(has_variable_service_endpoint(parsed(c.query)), c.found);
  }
}

}  // namespace
}  // namespace korvan::sparql_algebra

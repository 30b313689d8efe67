#include "sparql-eval/engine/query_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sparql-algebra/parser/query_parser.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;

alg::Query parse(const std::string& text) {
  auto parsed = alg::parse_sparql_query_fresh(text, alg::sparql_base_scope(std::nullopt));
  EXPECT_TRUE(parsed) << text;
  return std::move(*parsed);
}

TEST(PreboundNames, SortedWithoutDuplicatesAndFlaggedWhenEmpty) {
  const std::vector<alg::SharedStr> names = {alg::SharedStr("b"), alg::SharedStr("a"),
                                             alg::SharedStr("b")};
  const PreboundNames some = prebound_names_new(names, false);
  ASSERT_EQ(some.names.size(), 2u);
  EXPECT_EQ(some.names[0].view(), "a");
  EXPECT_EQ(some.names[1].view(), "b");
  EXPECT_FALSE(some.flag);
  EXPECT_TRUE(prebound_names_new({}, false).flag);
}

TEST(QueryEquality, SameTextSameQueryAndEachPartTells) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"SELECT ?s { ?s ?p ?o }", "SELECT ?s { ?s ?p ?o }", true},
      {"SELECT ?s { ?s ?p ?o }", "SELECT ?o { ?s ?p ?o }", false},
      {"SELECT ?s { ?s ?p ?o }", "ASK { ?s ?p ?o }", false},
      {"SELECT * FROM <http://e/g> { ?s ?p ?o }", "SELECT * { ?s ?p ?o }", false},
      {"BASE <http://e/> SELECT * { ?s ?p ?o }", "SELECT * { ?s ?p ?o }", false},
      {"CONSTRUCT { ?s <http://e/p> ?o . ?o <http://e/q> ?s } { ?s ?p ?o }",
       "CONSTRUCT { ?o <http://e/q> ?s . ?s <http://e/p> ?o } { ?s ?p ?o }", false},
      {"DESCRIBE <http://e/a> { }", "DESCRIBE <http://e/a> { }", true},
      {"DESCRIBE <http://e/a> { }", "DESCRIBE <http://e/b> { }", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(query_equality(parse(c.a), parse(c.b)), c.equal) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace korvan::sparql_eval

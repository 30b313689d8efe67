// The plan survey over every query of the W3C syntax suites that parses: each node is found
// again by its id, subtree ranges nest, and the survey of a tree against its own copy marks
// nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lex/testing/seeded_fuzz.h"
#include "sparql-algebra/owned/owned_copy.h"
#include "sparql-algebra/parser/query_parser.h"
#include "sparql-eval/plan/plan_survey.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;

TEST(PlanSurveySuite, EveryParsedQueryIsSurveyedConsistently) {
  std::vector<std::string> queries;
  lex::append_suite_files(
      queries, "rdf-tests",
      {"rdf-tests/sparql/sparql11/syntax-query", "rdf-tests/sparql/sparql12/syntax",
       "rdf-tests/sparql/sparql12/syntax-triple-terms-positive"},
      ".rq");
  if (queries.empty()) GTEST_SKIP() << "the W3C suites are not present";
  const alg::SparqlBaseInput base = alg::sparql_base_scope("http://example.org/base/");
  size_t surveyed = 0;
  for (const std::string& text : queries) {
    auto parsed = alg::parse_sparql_query(text, base, alg::SparqlParseContext{});
    if (!parsed) continue;
    ++surveyed;
    const alg::GraphPattern& root = parsed->query.pattern;
    const SurveyHandle handle = plan_survey_summaries(root);
    const PlanSurvey& survey = *handle.survey;
    for (uint32_t id = 0; id < survey.nodes.size(); ++id) {
      const SurveyNode& node = survey.nodes[id];
      const auto* pattern = reinterpret_cast<const alg::GraphPattern*>(node.identity);
      ASSERT_EQ(survey_node_id(survey, *pattern), id) << text;
      ASSERT_LE(node.subtree_end, survey.nodes.size()) << text;
      if (node.has_parent) {
        const SurveyNode& parent = survey.nodes[node.parent];
        ASSERT_LT(node.parent, id) << text;
        ASSERT_LE(node.subtree_end, parent.subtree_end) << text;
        ASSERT_EQ(node.depth, parent.depth + 1) << text;
      }
    }
    const alg::GraphPattern copy = alg::copy_graph_pattern(root);
    const SurveyHandle moved = survey_value_moved_copy(root, copy);
    ASSERT_TRUE(moved.survey->expression_changed.empty()) << text;
    ASSERT_TRUE(moved.survey->exists_changed.empty()) << text;
    ASSERT_EQ(moved.survey->nodes.size(), survey.nodes.size()) << text;
  }
  EXPECT_GT(surveyed, 0u);
}

}  // namespace
}  // namespace korvan::sparql_eval

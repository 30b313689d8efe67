#include "sparql-eval/plan/plan_survey.h"

#include <gtest/gtest.h>

#include <string>

#include "base/internal_failure.h"
#include "sparql-algebra/parser/query_parser.h"
#include "sparql-algebra/testing/algebra_builders.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;
using alg::GraphPattern;
using alg::testing::bgp;
using alg::testing::iri_p;
using alg::testing::tp;
using alg::testing::var_t;

GraphPattern one(std::string_view s) { return bgp(tp(var_t(s), iri_p("x:p"), var_t("o"))); }

GraphPattern parsed(std::string_view text) {
  auto query = alg::parse_sparql_query_fresh("PREFIX : <http://e/> " + std::string(text),
                                             alg::sparql_base_scope(std::nullopt));
  EXPECT_TRUE(query.has_value()) << text;
  return query ? std::move(query->pattern) : GraphPattern(GraphPattern::Bgp{});
}

std::string names(const EndpointNames& list) {
  if (list == nullptr) return "absent";
  std::string out = "[";
  for (const alg::SharedStr& name : *list) out += (out.size() > 1 ? " " : "") + name.str();
  return out + "]";
}

TEST(PlanSurvey, OneBasicGraphPattern) {
  const GraphPattern root = one("s");
  const SurveyHandle handle = plan_survey_summaries(root);
  const PlanSurvey& survey = *handle.survey;
  ASSERT_EQ(survey.nodes.size(), 1u);
  EXPECT_FALSE(survey.nodes[0].has_parent);
  EXPECT_EQ(survey.nodes[0].depth, 0u);
  EXPECT_EQ(survey.nodes[0].subtree_end, 1u);
  EXPECT_TRUE(survey.side_owners.empty());
  EXPECT_FALSE(survey.endpoints.has_value());
  EXPECT_EQ(survey_node_id(survey, root), 0u);
  EXPECT_EQ(plan_survey_summaries(root).serial, handle.serial + 1);
}

TEST(PlanSurvey, ChildrenBeforeTheExistsPatternsOfExpressions) {
  // FILTER(EXISTS { A }) over Join(B, C).
  GraphPattern root = alg::testing::filter(alg::Expression::Exists{alg::make_box(one("a"))},
                                           alg::testing::join(one("b"), one("c")));
  const SurveyHandle handle = plan_survey_summaries(root);
  const PlanSurvey& survey = *handle.survey;
  ASSERT_EQ(survey.nodes.size(), 5u);
  const auto& filter = root.as<GraphPattern::Filter>();
  const auto& join = filter.inner->as<GraphPattern::Join>();
  const auto& exists = filter.expr.as<alg::Expression::Exists>();
  EXPECT_EQ(survey_node_id(survey, *filter.inner), 1u);
  EXPECT_EQ(survey_node_id(survey, *join.left), 2u);
  EXPECT_EQ(survey_node_id(survey, *join.right), 3u);
  EXPECT_EQ(survey_node_id(survey, *exists.pattern), 4u);
  EXPECT_EQ(survey_node_id(survey, one("z")), std::nullopt);
  EXPECT_EQ(survey.nodes[0].first_side, 0u);
  EXPECT_EQ(survey.nodes[0].end_side, 1u);
  ASSERT_EQ(survey.exists.size(), 1u);
  EXPECT_EQ(survey.exists[0].node, 4u);
  EXPECT_EQ(survey.exists[0].side, 0u);
  EXPECT_EQ(survey.nodes[1].subtree_end, 4u);
  EXPECT_EQ(survey.nodes[0].subtree_end, 5u);
  EXPECT_EQ(survey.nodes[4].edge, (SurveyEdge{1, 2}));
  EXPECT_EQ(survey.nodes[4].depth, 1u);
  EXPECT_EQ(survey.nodes[3].depth, 2u);
  EXPECT_EQ(survey.nodes[3].parent, 1u);
}

GraphPattern service(std::string_view endpoint) {
  return GraphPattern::Service{alg::testing::var_p(endpoint), alg::make_box(one("z")), false};
}

TEST(PlanSurvey, EndpointTables) {
  struct Case {
    std::string_view what;
    GraphPattern right;      // joined to a basic graph pattern
    std::string_view entry;  // the right operand's operand-table entry
  } cases[] = {
      {"open", service("e"), "[e]"},
      {"under a LIMIT", GraphPattern::Slice{alg::make_box(service("e")), 0, 3}, "[]"},
      {"under an OFFSET", GraphPattern::Slice{alg::make_box(service("e")), 2, std::nullopt}, "[]"},
      {"under a bare slice", GraphPattern::Slice{alg::make_box(service("e")), 0, std::nullopt},
       "[e]"},
      {"grouped by the endpoint",
       GraphPattern::Group{alg::make_box(service("e")), {alg::SharedStr("e")}, {}}, "[e]"},
      {"grouped by another variable",
       GraphPattern::Group{alg::make_box(service("e")), {alg::SharedStr("x")}, {}}, "[]"},
      {"projected away", GraphPattern::Project{alg::make_box(service("e")), {alg::SharedStr("z")}},
       "[]"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GraphPattern root = alg::testing::join(one("s"), std::move(c.right));
    const SurveyHandle handle = plan_survey_summaries(root);
    const PlanSurvey& survey = *handle.survey;
    ASSERT_TRUE(survey.endpoints.has_value());
    EXPECT_EQ(names(survey.endpoints->operands[1]), "[]");
    EXPECT_EQ(names(survey.endpoints->operands[2]), c.entry);
    EXPECT_EQ(names(survey.endpoints->operands[0]), "absent");
  }
  const GraphPattern nested = parsed("SELECT * { SERVICE <x:a> { SERVICE ?e { ?s :q ?z } } }");
  EXPECT_FALSE(plan_survey_summaries(nested).survey->endpoints.has_value());

  const GraphPattern exists =
      parsed("SELECT * { ?s :p ?o FILTER EXISTS { SERVICE ?e { ?s :q ?z } } }");
  const SurveyHandle handle = plan_survey_summaries(exists);
  const PlanSurvey& survey = *handle.survey;
  ASSERT_TRUE(survey.endpoints.has_value());
  ASSERT_EQ(survey.exists.size(), 1u);
  EXPECT_EQ(names(survey.endpoints->exists[survey.exists[0].node]), "[e]");
}

TEST(PlanSurvey, RowWindowsNumberedFromTheStartNode) {
  const GraphPattern root = parsed("SELECT * { ?s :p ?o { SELECT ?o { ?o :q ?z } LIMIT 4 } }");
  const SurveyHandle handle = plan_survey_summaries(root);
  const auto& join = root.as<GraphPattern::Project>().inner->as<GraphPattern::Join>();
  const auto table = survey_row_window_table(handle, *join.right, UINT64_MAX);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->base_id, *survey_node_id(*handle.survey, *join.right));
  EXPECT_EQ(table->serial, handle.serial);
  ASSERT_EQ(table->entries.size(), 3u);  // Slice, Project, Bgp
  EXPECT_EQ(table->entries[1], 4u);
  // Outside the survey, and a subtree without a limiting Slice: nothing.
  EXPECT_EQ(survey_row_window_table(handle, one("z"), UINT64_MAX), std::nullopt);
  EXPECT_EQ(survey_row_window_table(handle, *join.left, UINT64_MAX), std::nullopt);
}

TEST(PlanSurvey, ValueMovedCopies) {
  const GraphPattern retained =
      parsed("SELECT * { ?s :p ?o FILTER(?o > 1) FILTER EXISTS { ?s :q 2 } BIND(?o + 1 AS ?n) }");
  {
    const GraphPattern same =
        parsed("SELECT * { ?s :p ?o FILTER(?o > 1) FILTER EXISTS { ?s :q 2 } BIND(?o + 1 AS ?n) }");
    const SurveyHandle handle = survey_value_moved_copy(retained, same);
    EXPECT_TRUE(handle.survey->expression_changed.empty());
    EXPECT_TRUE(handle.survey->overrides.empty());
    EXPECT_TRUE(handle.survey->exists_changed.empty());
  }
  {
    // Another constant in the BIND: its side record alone is flagged, every slot gets an override.
    const GraphPattern copy =
        parsed("SELECT * { ?s :p ?o FILTER(?o > 1) FILTER EXISTS { ?s :q 2 } BIND(?o + 7 AS ?n) }");
    const SurveyHandle handle = survey_value_moved_copy(retained, copy);
    const PlanSurvey& survey = *handle.survey;
    ASSERT_EQ(survey.expression_changed.size(), survey.side_owners.size());
    EXPECT_EQ(survey.overrides.size(), survey.side_owners.size());
    size_t flagged = 0;
    for (size_t side = 0; side < survey.side_owners.size(); ++side) {
      if (survey.expression_changed[side] == 0) continue;
      ++flagged;
      EXPECT_EQ(survey.nodes[survey.side_owners[side]].kind, alg::GraphPatternKind::Extend);
    }
    EXPECT_EQ(flagged, 1u);
    EXPECT_TRUE(survey.exists_changed.empty());
  }
  {
    // Another constant inside the EXISTS pattern: its record and its expression are flagged.
    const GraphPattern copy =
        parsed("SELECT * { ?s :p ?o FILTER(?o > 1) FILTER EXISTS { ?s :q 3 } BIND(?o + 1 AS ?n) }");
    const SurveyHandle handle = survey_value_moved_copy(retained, copy);
    EXPECT_EQ(handle.survey->exists_changed, std::vector<uint8_t>{1});
  }
  const GraphPattern other = parsed("SELECT * { ?s :p ?o }");
  EXPECT_THROW((void)survey_value_moved_copy(retained, other), base::InternalFailure);
}

TEST(PlanSurvey, DeepTreesWithoutRecursion) {
  GraphPattern root = service("e");
  for (int i = 0; i < 100000; ++i) root = alg::testing::join(std::move(root), one("s"));
  const SurveyHandle handle = plan_survey_summaries(root);
  const PlanSurvey& survey = *handle.survey;
  EXPECT_EQ(survey.nodes.size(), 200002u);
  EXPECT_EQ(survey.nodes[0].subtree_end, 200002u);
  ASSERT_TRUE(survey.endpoints.has_value());
  EXPECT_EQ(names(survey.endpoints->operands[1]), "[e]");
}

}  // namespace
}  // namespace korvan::sparql_eval

#include "sparql-eval/engine/query_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "sparql-algebra/parser/query_parser.h"
#include "sparql-eval/engine/answer_cap.h"
#include "sparql-eval/operators/eval_node.h"
#include "sparql-eval/scratch/scratch_terms.h"
#include "sparql-eval/testing/fixtures.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;
using testing::iri;
using testing::lit;

std::shared_ptr<const RdfDataset> five_rows() {
  std::vector<testing::TestTriple> triples;
  for (int i = 1; i <= 5; ++i) {
    triples.push_back({iri("s" + std::to_string(i)), iri("p"), lit(std::to_string(i), kXsdInteger)});
  }
  return testing::dataset_of(triples);
}

alg::Query parse(std::string_view text) {
  auto parsed = alg::parse_sparql_query_fresh(text, alg::sparql_base_scope(std::nullopt));
  EXPECT_TRUE(parsed) << text;
  return std::move(*parsed);
}

struct Governed {
  EvalCtx ctx;
  std::shared_ptr<GovernorState> governor = std::make_shared<GovernorState>();
  explicit Governed(uint64_t ceiling)
      : ctx(eval_ctx_assemble(five_rows(), run_now_from_seconds(0), 0)) {
    governor->limits[rdf_core::kDimAnswerRows] = ceiling;
    ctx.governor = governor;
  }
};

constexpr std::string_view kAll = "SELECT ?s WHERE { ?s <http://example.org/p> ?o }";

TEST(QueryRun, TheAnswerCapCutsSelectRowsAtTheCeiling) {
  Governed run(2);
  const alg::Query query = parse(kAll);
  auto outcome = query_run_by_form(query, run.ctx);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->solutions.rows.size(), 2u);
  ASSERT_TRUE(outcome->solutions.certainty);
  EXPECT_EQ(certainty_fold(outcome->solutions.certainty->tokens), Certainty::Certain);
  const GovernorStop stop = run.governor->first_stop();
  EXPECT_EQ(stop, (GovernorStop{GovernorStop::kExhausted, rdf_core::kDimAnswerRows, 2, 3}));
  // Evaluation was asked for one row past the ceiling.
  EXPECT_EQ(node_row_cap(run.ctx, query.pattern), 3u);
}

TEST(QueryRun, AnAnswerWithinTheCeilingIsWhole) {
  Governed run(5);
  auto outcome = query_run_by_form(parse(kAll), run.ctx);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->solutions.rows.size(), 5u);
  EXPECT_FALSE(outcome->solutions.certainty);
  EXPECT_TRUE(run.governor->first_stop().is_none());
}

TEST(QueryRun, AnswerRowsCountedEarlierInTheCallLeaveNoRoom) {
  Governed run(2);
  run.governor->add_consumed(rdf_core::kDimAnswerRows, 2);
  auto outcome = query_run_by_form(parse(kAll), run.ctx);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->solutions.rows.empty());
}

TEST(QueryRun, NestedRunsCountNoAnswerRows) {
  Governed run(2);
  run.ctx.user_function_depth = 1;
  const alg::Query query = parse(kAll);
  auto outcome = query_run_by_form(query, run.ctx);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->solutions.rows.size(), 5u);
  EXPECT_EQ(run.governor->consumed(rdf_core::kDimAnswerRows), 0u);
  EXPECT_TRUE(run.governor->first_stop().is_none());
  EXPECT_FALSE(node_row_cap(run.ctx, query.pattern));
}

TEST(QueryRun, AskAnswersWhetherACertainSolutionExists) {
  Governed run(rdf_core::kNoLimit);
  auto yes = query_run_by_form(parse("ASK { ?s <http://example.org/p> 3 }"), run.ctx);
  auto no = query_run_by_form(parse("ASK { ?s <http://example.org/p> 9 }"), run.ctx);
  ASSERT_TRUE(yes && no);
  EXPECT_TRUE(yes->boolean);
  EXPECT_FALSE(no->boolean);
  // The answer cap leaves ASK alone.
  Governed capped(0);
  auto still = query_run_by_form(parse("ASK { ?s <http://example.org/p> 3 }"), capped.ctx);
  ASSERT_TRUE(still);
  EXPECT_TRUE(still->boolean);
}

TEST(QueryRun, AnAnswerWithoutRowsKeepsNoSnapshot) {
  Governed run(rdf_core::kNoLimit);
  auto outcome = query_run_by_form(parse("SELECT ?s WHERE { ?s <http://example.org/absent> ?o }"),
                                   run.ctx);
  ASSERT_TRUE(outcome);
  const QueryResult result = query_result_from_outcome(std::move(*outcome), run.ctx);
  EXPECT_EQ(result.row_count, 0u);
  EXPECT_NE(result.dataset, run.ctx.dataset);
  EXPECT_EQ(result.dataset->quads().size(), 0u);
}

TEST(QueryRun, AValuesBlockStopsAtTheCellsLimit) {
  // Three variables under a limit of 10 cells: three rows fit, the fourth would read 12.
  Governed run(rdf_core::kNoLimit);
  run.governor->limits[rdf_core::kDimIntermediateCells] = 10;
  const alg::Query query =
      parse("SELECT * WHERE { VALUES (?a ?b ?c) { (1 2 3) (4 5 6) (7 8 9) (1 1 1) (2 2 2) } }");
  auto outcome = query_run_by_form(query, run.ctx);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->solutions.rows.size(), 3u);
  EXPECT_EQ(run.governor->first_stop(),
            (GovernorStop{GovernorStop::kExhausted, rdf_core::kDimIntermediateCells, 10, 12}));
  // A block without variables is not subject to the limit: one empty row per block row.
  Governed none(rdf_core::kNoLimit);
  none.governor->limits[rdf_core::kDimIntermediateCells] = 0;
  auto empty_rows = query_run_by_form(parse("SELECT * WHERE { VALUES () { () () } }"), none.ctx);
  ASSERT_TRUE(empty_rows);
  EXPECT_EQ(empty_rows->solutions.rows.size(), 2u);
}

TEST(AnswerCap, OnlyAtMostFormulasTurnUnknown) {
  CertaintyFormula at_most;
  at_most.tokens.push_back(CertaintyToken{1, 0, 1});
  const CertaintyFormula marked = mark_certainty_answer_cap(at_most);
  EXPECT_EQ(certainty_fold(marked.tokens), Certainty::Unknown);
  EXPECT_EQ(marked.barrier, "answer-cap");
  CertaintyFormula certain;
  certain.tokens.push_back(CertaintyToken{1, 0, 0});
  EXPECT_EQ(mark_certainty_answer_cap(certain).tokens.size(), 1u);
  EXPECT_TRUE(mark_certainty_answer_cap(CertaintyFormula{}).tokens.empty());
}

TEST(AnswerCap, AGovernorWithoutAccountsCountsOnlyAfterAStop) {
  GovernorState g;
  g.metering = false;
  g.limits[rdf_core::kDimAnswerRows] = 1;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(admit_answer_row(g, GovernorStop::none()).is_none());
  EXPECT_EQ(g.consumed(rdf_core::kDimAnswerRows), 0u);
  const GovernorStop latched{GovernorStop::kInterrupted, rdf_core::kProbeDeadline, 0, 0};
  EXPECT_TRUE(admit_answer_row(g, latched).is_none());
  EXPECT_EQ(admit_answer_row(g, latched), latched);
}

}  // namespace
}  // namespace korvan::sparql_eval

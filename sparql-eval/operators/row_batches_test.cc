// FILTER and BIND under a governor: the rows kept and the stop recorded do not depend on whether
// the rows were evaluated in order or in parallel chunks.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sparql-algebra/parser/query_parser.h"
#include "sparql-eval/engine/eval_ctx.h"
#include "sparql-eval/operators/eval_node.h"
#include "sparql-eval/testing/fixtures.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;

alg::Query parse(std::string_view text) {
  auto parsed = alg::parse_sparql_query_fresh(text, alg::sparql_base_scope(std::nullopt));
  EXPECT_TRUE(parsed) << text;
  return std::move(*parsed);
}

// "SELECT * { VALUES ?x { 1 2 ... n } <tail> }"
std::string values_query(int n, std::string_view tail) {
  std::string text = "SELECT * WHERE { VALUES ?x {";
  for (int i = 1; i <= n; ++i) text += " " + std::to_string(i);
  return text + " } " + std::string(tail) + " }";
}

struct Outcome {
  std::vector<std::vector<Slot>> rows;
  GovernorStop stop;
  uint64_t fuel = 0;
};

// Evaluates the query's pattern under a fuel limit (and optionally an interrupt probe that
// always continues), in order or in chunks.
Outcome run(const alg::Query& query, uint64_t fuel, bool sequential, bool probe = false) {
  EvalCtx ctx = eval_ctx_assemble(testing::dataset_of({}), run_now_from_seconds(0), 0);
  auto governor = std::make_shared<GovernorState>();
  governor->limits[rdf_core::kDimFuel] = fuel;
  if (probe) governor->probe = [](uint64_t, uint8_t) { return rdf_core::kProbeContinue; };
  ctx.governor = governor;
  ctx.sequential = sequential;
  auto solutions = eval_node_governed(query.pattern, ctx);
  EXPECT_TRUE(solutions);
  Outcome out;
  for (const Row& row : solutions->rows) out.rows.emplace_back(row.begin(), row.end());
  out.stop = governor->first_stop();
  out.fuel = governor->consumed(rdf_core::kDimFuel);
  return out;
}

TEST(RowBatches, AFuelLimitCutsTheSameRowsInOrderAndInChunks) {
  const alg::Query filter = parse(values_query(3000, "FILTER(?x > 10 && ?x != 2500)"));
  const alg::Query bind = parse(values_query(3000, "BIND(?x * 2 AS ?y)"));
  for (const alg::Query* query : {&filter, &bind}) {
    const Outcome whole = run(*query, rdf_core::kNoLimit - 1, true);
    ASSERT_TRUE(whole.stop.is_none());
    // Limits that stop before, inside and after the expression's rows.
    for (uint64_t fuel : {3u, 20u, 1500u, 2600u, 5900u, 9000u}) {
      for (bool probe : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "fuel " << fuel << (probe ? " with probe" : ""));
        const Outcome in_order = run(*query, fuel, true, probe);
        const Outcome chunked = run(*query, fuel, false, probe);
        EXPECT_EQ(in_order.rows, chunked.rows);
        EXPECT_EQ(in_order.stop, chunked.stop);
        EXPECT_EQ(in_order.fuel, chunked.fuel);
        ASSERT_LE(in_order.rows.size(), whole.rows.size());
        for (size_t i = 0; i < in_order.rows.size(); ++i) {
          EXPECT_EQ(in_order.rows[i], whole.rows[i]);
        }
        if (in_order.rows.size() < whole.rows.size()) {
          EXPECT_FALSE(in_order.stop.is_none());
        }
      }
    }
  }
}

TEST(RowBatches, AStoppingProbeCutsTheRowsWhereItStops) {
  // Without a fuel limit the probe is asked at every row; it stops at its 50th question.
  const alg::Query query = parse(values_query(2000, "BIND(?x + 1 AS ?y)"));
  for (bool sequential : {true, false}) {
    EvalCtx ctx = eval_ctx_assemble(testing::dataset_of({}), run_now_from_seconds(0), 0);
    auto governor = std::make_shared<GovernorState>();
    std::atomic<int> asked = 0;
    governor->probe = [&](uint64_t, uint8_t) {
      return ++asked >= 50 ? rdf_core::kProbeCancelled : rdf_core::kProbeContinue;
    };
    ctx.governor = governor;
    ctx.sequential = sequential;
    auto solutions = eval_node_governed(query.pattern, ctx);
    ASSERT_TRUE(solutions);
    EXPECT_EQ(governor->first_stop().family, rdf_core::GovernorStop::kInterrupted);
    EXPECT_LT(solutions->rows.size(), 2000u);
    ASSERT_TRUE(solutions->certainty);
  }
}

}  // namespace
}  // namespace korvan::sparql_eval

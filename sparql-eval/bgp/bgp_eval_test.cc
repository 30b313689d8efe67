#include "sparql-eval/bgp/bgp_eval.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sparql-algebra/parser/query_parser.h"
#include "sparql-eval/scratch/scratch_terms.h"
#include "sparql-eval/testing/fixtures.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;
using testing::iri;
using testing::lit;

// The parsed `SELECT * WHERE { <where> }` and its first basic graph pattern's triple patterns.
struct Parsed {
  alg::Query query;
  std::span<const alg::TriplePattern> patterns;
};
Parsed patterns_of(std::string_view where) {
  const std::string text = "PREFIX : <http://example.org/> SELECT * WHERE { " +
                           std::string(where) + " }";
  auto parsed = alg::parse_sparql_query_fresh(text, alg::sparql_base_scope(std::nullopt));
  EXPECT_TRUE(parsed) << text;
  Parsed out{std::move(*parsed), {}};
  const alg::GraphPattern* node = &out.query.pattern;
  while (node->kind() != alg::GraphPatternKind::Bgp) {
    node = &*node->as<alg::GraphPattern::Project>().inner;
  }
  out.patterns = node->as<alg::GraphPattern::Bgp>().patterns;
  return out;
}

// Subjects s0..s<n-1>, each with :p <its number> and :q o.
std::shared_ptr<const RdfDataset> numbered(int n) {
  std::vector<testing::TestTriple> triples;
  for (int i = 0; i < n; ++i) {
    triples.push_back({iri("s" + std::to_string(i)), iri("p"), lit(std::to_string(i), kXsdInteger)});
    triples.push_back({iri("s" + std::to_string(i)), iri("q"), iri("o")});
  }
  triples.push_back({iri("x"), iri("r"), iri("x")});
  triples.push_back({iri("x"), iri("r"), iri("y")});
  return testing::dataset_of(triples);
}

struct Bgp {
  EvalCtx ctx;
  std::shared_ptr<GovernorState> governor = std::make_shared<GovernorState>();
  explicit Bgp(int n) : ctx(eval_ctx_assemble(numbered(n), run_now_from_seconds(0), 0)) {
    ctx.governor = governor;
  }
  Solutions run(std::string_view where, std::optional<uint64_t> row_cap = std::nullopt) {
    const Parsed parsed = patterns_of(where);
    auto result = bgp_evaluate(parsed.patterns, ctx, row_cap);
    EXPECT_TRUE(result);
    return std::move(*result);
  }
};

TEST(BgpEval, RepeatedVariablesAndScratchBindings) {
  Bgp b(3);
  EXPECT_EQ(b.run("?x :r ?x").rows.size(), 1u);
  EXPECT_EQ(b.run("?x :r ?y").rows.size(), 2u);
  // A constant the dataset lacks matches nothing; so does a blank node key shared across
  // patterns that no statement joins.
  EXPECT_TRUE(b.run("?x :absent ?y").rows.empty());
  EXPECT_EQ(b.run("_:k :p ?n . _:k :q ?o").rows.size(), 3u);
  EXPECT_EQ(b.run("_:k :p ?n . _:k :q ?o").schema->names.size(), 2u);
  EXPECT_TRUE(b.run("_:k :p ?n . _:k :r ?o").rows.empty());
}

TEST(BgpEval, TheCellsLimitStopsANonLastStepAtItsCap) {
  // Width 3 under a limit of 10: three rows fit, the fourth trips with reading 12.
  Bgp b(5);
  b.governor->limits[rdf_core::kDimIntermediateCells] = 10;
  EXPECT_TRUE(b.run("?s :q ?o . ?s :p ?n").rows.empty());
  EXPECT_EQ(b.governor->first_stop(),
            (GovernorStop{GovernorStop::kExhausted, rdf_core::kDimIntermediateCells, 10, 12}));
}

TEST(BgpEval, AWidthAboveTheCellsLimitStopsAtOnce) {
  Bgp b(5);
  b.governor->limits[rdf_core::kDimIntermediateCells] = 2;
  EXPECT_TRUE(b.run("?s :q ?o . ?s :p ?n").rows.empty());
  EXPECT_EQ(b.governor->first_stop().reading, 3u);
}

TEST(BgpEval, TheCellsCapKeepsTheRowsOfTheLastStep) {
  Bgp b(5);
  b.governor->limits[rdf_core::kDimIntermediateCells] = 6;  // width 2: three rows
  EXPECT_EQ(b.run("?s :p ?n").rows.size(), 3u);
  EXPECT_EQ(b.governor->first_stop().reading, 8u);
}

TEST(BgpEval, ARefusedFuelChargeKeepsTheRowsOfEarlierInputRows) {
  // Step 1 examines 5 quads; in step 2 each input row examines one quad.
  Bgp b(5);
  b.governor->limits[rdf_core::kDimFuel] = 7;
  const Solutions s = b.run("?s :q ?o . ?s :p ?n");
  EXPECT_EQ(s.rows.size(), 2u);
  EXPECT_EQ(b.governor->first_stop().family, GovernorStop::kExhausted);
  EXPECT_EQ(b.governor->first_stop().kind, rdf_core::kDimFuel);
}

TEST(BgpEval, AStoppingProbeEndsMatchingAtTheNextCandidate) {
  Bgp b(5);
  int asked = 0;
  b.governor->probe = [&](uint64_t, uint8_t) -> uint8_t {
    return ++asked == 3 ? rdf_core::kProbeCancelled : rdf_core::kProbeContinue;
  };
  EXPECT_EQ(b.run("?s :p ?n").rows.size(), 2u);
  EXPECT_EQ(b.governor->first_stop(),
            (GovernorStop{GovernorStop::kInterrupted, rdf_core::kProbeCancelled, 0, 0}));
  EXPECT_TRUE(b.run("?s :q ?o").rows.empty());
}

TEST(BgpEval, TheRowWindowStopsTheLastPattern) {
  Bgp b(5);
  b.ctx.governor.reset();
  EXPECT_EQ(b.run("?s :q ?o . ?s :p ?n", 2).rows.size(), 2u);
}

}  // namespace
}  // namespace korvan::sparql_eval

namespace korvan::sparql_eval {
namespace {

struct Planned {
  BgpLeafPlan plan;
  double terms;
};

Planned plan_of(std::string_view where, const BgpIncoming& incoming = {}) {
  Bgp b(5);
  const Parsed parsed = patterns_of(where);
  auto plan = bgp_plan_leaf(parsed.patterns, b.ctx, incoming);
  EXPECT_TRUE(plan);
  return {std::move(*plan), static_cast<double>(b.ctx.data().terms().size())};
}

TEST(BgpPlanLeaf, EstimatesFromStoredCountsAndBoundPositions) {
  // :q and :p have 5 statements each; the second pattern finds ?s bound.
  const Planned two = plan_of("?s :q ?o . ?s :p ?n");
  EXPECT_EQ(two.plan.estimated_rows, static_cast<uint64_t>(5.0 * 5.0 / two.terms));
  EXPECT_EQ(two.plan.row_bound, 5u);
  EXPECT_EQ(two.plan.join_order, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(two.plan.width, 3u);
  // Every position bound: divided by the term count cubed.
  const Planned all = plan_of("?s ?p ?o . ?s ?p ?o");
  EXPECT_EQ(all.plan.estimated_rows, static_cast<uint64_t>(12.0 * 12.0 / (all.terms * all.terms * all.terms)));
  EXPECT_EQ(all.plan.row_bound, 12u);
}

TEST(BgpPlanLeaf, AnAbsentConstantEstimatesNothing) {
  const Planned p = plan_of("?s :absent ?o . ?s :p ?n");
  EXPECT_EQ(p.plan.estimated_rows, 0u);
  EXPECT_EQ(p.plan.row_bound, 0u);
  EXPECT_EQ(p.plan.join_order, (std::vector<uint32_t>{0, 1}));
}

TEST(BgpPlanLeaf, BlankNodesWidenButStayHidden) {
  const Planned p = plan_of("_:k :p ?n . _:k :q ?o");
  EXPECT_EQ(p.plan.width, 3u);
  ASSERT_EQ(p.plan.output_schema->names.size(), 2u);
  EXPECT_EQ(*p.plan.output_schema->names[0], "n");
}

TEST(BgpPlanLeaf, NoPatternsAnswerTheIncomingRows) {
  Bgp b(1);
  auto incoming_schema = std::make_shared<SolutionSchema>();
  rdf_core::schema_var_intern(*incoming_schema, rdf_core::make_shared_text("x"));
  auto plan = bgp_plan_leaf({}, b.ctx, BgpIncoming{incoming_schema, {"x"}, 7});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->estimated_rows, 7u);
  EXPECT_EQ(plan->row_bound, 7u);
  EXPECT_TRUE(plan->join_order.empty());
  EXPECT_EQ(plan->output_schema->names.size(), 1u);
  // Incoming rows and bound names feed the estimate.
  const Planned p = plan_of("?s :p ?n", BgpIncoming{incoming_schema, {"s"}, 10});
  EXPECT_EQ(p.plan.estimated_rows, static_cast<uint64_t>(10.0 * 5.0 / p.terms));
  EXPECT_EQ(p.plan.row_bound, 10u);
}

}  // namespace
}  // namespace korvan::sparql_eval

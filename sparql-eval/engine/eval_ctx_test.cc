#include "sparql-eval/engine/eval_ctx.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sparql-eval/scratch/scratch_terms.h"
#include "sparql-eval/testing/fixtures.h"
#include "xsd/canonical.h"

namespace korvan::sparql_eval {
namespace {

EvalCtx context() {
  return eval_ctx_assemble(testing::dataset_of({}), run_now_from_seconds(0), 0);
}

TEST(EvalCtx, NowFromTheClock) {
  struct Case {
    int64_t seconds;
    std::string_view text;
  };
  const Case cases[] = {
      {-5, "1970-01-01T00:00:00Z"},
      {0, "1970-01-01T00:00:00Z"},
      {86399, "1970-01-01T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {4107542400, "2100-03-01T00:00:00Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xsd::xsd_value_canonical_lexical(run_now_from_seconds(c.seconds)), c.text);
  }
}

TEST(EvalCtx, TheRandomStreamIsSplitMix64) {
  EvalCtx ctx = context();
  EXPECT_EQ(rand_next_u64(ctx), 0xE220A8397B1DCDAFULL);
  EXPECT_EQ(rand_next_u64(ctx), 0x6E789E6AA1B965F4ULL);
}

TEST(EvalCtx, FreshBlankLabels) {
  EvalCtx plain = context();
  for (std::string_view expected : {"bnode1", "bnode2", "bnode3"}) {
    EXPECT_EQ(scratch_term(plain, mint_fresh_blank(plain).id).as_blank().label, expected);
  }
  EvalCtx prefixed = context();
  ASSERT_TRUE(eval_ctx_configure(prefixed, {std::string("q"), 0}));
  EXPECT_EQ(scratch_term(prefixed, mint_fresh_blank(prefixed).id).as_blank().label, "qbnode1");
}

TEST(EvalCtx, MintPrefixes) {
  for (std::string_view ok : {"", "a.b", "_x", "9-z"}) {
    EvalCtx ctx = context();
    EXPECT_TRUE(eval_ctx_configure(ctx, {std::string(ok), 0})) << ok;
  }
  for (std::string_view bad : {"-x", ".x", "x y", "a:b"}) {
    EvalCtx ctx = context();
    auto refused = eval_ctx_configure(ctx, {std::string(bad), 0});
    ASSERT_FALSE(refused) << bad;
    const lex::RdfDiagnostic d = eval_error_to_diagnostic(refused.error(), RequestKind::Query);
    EXPECT_EQ(d.code, "native-sparql-bnode-mint-prefix");
    EXPECT_TRUE(d.message.starts_with(
        "the dataset this request builds refused it: invalid evaluation configuration: "
        "blank-node mint prefix \""));
  }
}

TEST(EvalCtx, LabelledBlankNodesAreOnePerLabelAndSolution) {
  EvalCtx ctx = context();
  ctx.solution_ordinal = reserve_solution_identities(ctx, 2);
  const Slot a = mint_labelled_blank(ctx, "x");
  EXPECT_EQ(mint_labelled_blank(ctx, "x"), a);
  EXPECT_NE(mint_labelled_blank(ctx, "y"), a);
  ctx.solution_ordinal += 1;
  EXPECT_NE(mint_labelled_blank(ctx, "x"), a);
  // Another operator's rows never reuse an identity of the first one.
  const uint64_t other = reserve_solution_identities(ctx, 2);
  EXPECT_EQ(other, 2u);
}

TEST(EvalCtx, WorkerCopiesResetTheirCachesAndContinueTheStreams) {
  EvalCtx ctx = context();
  boolean_slot(ctx, true);
  mint_fresh_blank(ctx);
  rand_next_u64(ctx);
  EvalCtx worker = eval_ctx_worker_copy(ctx);
  EXPECT_TRUE(worker.boolean_slots[1].is_unbound());
  EXPECT_TRUE(worker.bnode_label_memo.empty());
  EXPECT_EQ(worker.bnode_counter, 1u);
  EXPECT_EQ(rand_next_u64(worker), rand_next_u64(ctx));
  EXPECT_EQ(worker.scratch_count(), ctx.scratch_count());
  EXPECT_EQ(worker.scratch.size(), 0u);
}

}  // namespace
}  // namespace korvan::sparql_eval

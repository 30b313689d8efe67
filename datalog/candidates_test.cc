#include "datalog/candidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvan::datalog {
namespace {

class Candidates : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* s : {"<a>", "<b>", "<c>", "<d>"})
      (void)store_.insert_fact(s, "<e>", "<x>", "");
    store_.refresh_name_order();
    a_ = store_.ids().lookup("<a>");
    e_ = store_.ids().lookup("<e>");
    x_ = store_.ids().lookup("<x>");
    g_ = store_.ids().lookup("");
  }
  DatalogStore store_;
  uint32_t a_ = 0, e_ = 0, x_ = 0, g_ = 0;
};

TEST_F(Candidates, TheLeastDerivationWinsWhateverTheOrder) {
  const HeadValue key[4] = {HeadValue::of_id(a_), HeadValue::of_id(e_), HeadValue::of_id(a_),
                            HeadValue::of_id(g_)};
  const std::vector<uint32_t> p12 = {1, 2}, p34 = {3, 4}, p21 = {2, 1};
  for (const bool reversed : {false, true}) {
    RoundOutput out;
    const Derivation deep{p12, 0, 5, 3};
    const Derivation shallow{p34, 1, 5, 2};
    out.offer(key, reversed ? shallow : deep, store_);
    out.offer(key, reversed ? deep : shallow, store_);
    ASSERT_EQ(out.candidate_count(), 1u);
    EXPECT_EQ(out.entries()[0].depth, 2u);
  }
  // Equal depth and sum: the premises sorted by surface decide before the rule index...
  RoundOutput by_premises;
  by_premises.offer(key, Derivation{p34, 0, 0, 1}, store_);
  by_premises.offer(key, Derivation{p12, 1, 0, 1}, store_);
  EXPECT_EQ(by_premises.entries()[0].rule_index, 1u);
  // ...then the rule index, then the premises in recorded order; a complete tie keeps the first.
  RoundOutput by_rule;
  by_rule.offer(key, Derivation{p21, 2, 0, 1}, store_);
  by_rule.offer(key, Derivation{p12, 1, 0, 1}, store_);
  EXPECT_EQ(by_rule.entries()[0].rule_index, 1u);
  RoundOutput by_order;
  by_order.offer(key, Derivation{p21, 1, 0, 1}, store_);
  by_order.offer(key, Derivation{p12, 1, 0, 1}, store_);
  EXPECT_EQ(std::vector<uint32_t>(by_order.premises_of(by_order.entries()[0]).begin(),
                                  by_order.premises_of(by_order.entries()[0]).end()),
            p12);
}

TEST_F(Candidates, TextsCompareByBytesAndComputedValuesMarkTheOutput) {
  const HeadValue surface[4] = {HeadValue::surface("<new>"), HeadValue::of_id(e_),
                                HeadValue::of_id(x_), HeadValue::of_id(g_)};
  const HeadValue computed[4] = {HeadValue::computed("<new>"), HeadValue::of_id(e_),
                                 HeadValue::of_id(x_), HeadValue::of_id(g_)};
  RoundOutput out;
  out.offer(surface, Derivation{{}, 0, 0, 1}, store_);
  EXPECT_FALSE(out.generated_term);
  // The same bytes as a computed value are the same fact; the losing derivation still marks its
  // rule as term-generating.
  out.offer(computed, Derivation{{}, 7, 0, 2}, store_);
  EXPECT_EQ(out.candidate_count(), 1u);
  EXPECT_EQ(out.entries()[0].rule_index, 0u);
  EXPECT_TRUE(out.generated_term);
  EXPECT_EQ(out.term_generating_rules, (std::set<uint64_t>{7}));
  // Merging rebuilds the record from the candidates each output keeps.
  RoundOutput accumulator;
  merge_job_output(accumulator, std::move(out), store_);
  EXPECT_FALSE(accumulator.generated_term);
  RoundOutput second;
  second.offer(computed, Derivation{{}, 3, 0, 1}, store_);
  merge_job_output(accumulator, std::move(second), store_);
  EXPECT_TRUE(accumulator.generated_term);
  EXPECT_EQ(accumulator.term_generating_rules, (std::set<uint64_t>{3}));
  EXPECT_EQ(accumulator.entries()[0].rule_index, 0u);
}

TEST(CandidatesMerge, ShardsGiveTheWinnersOfTheMergeInJobOrder) {
  // Four job outputs offering overlapping facts over a small store, with derivations of every
  // depth and premise order: the sharded fold keeps, for every fact, the derivation the fold in
  // job order keeps, and sums the join steps.
  DatalogStore store;
  for (int i = 0; i < 64; ++i) {
    (void)store.insert_fact("<n" + std::to_string(i) + ">", "<e>",
                            "<n" + std::to_string(i % 7) + ">", "");
  }
  store.refresh_name_order();
  const uint32_t e = store.ids().lookup("<e>");
  const uint32_t g = store.ids().lookup("");
  std::vector<RoundOutput> jobs(4);
  uint64_t state = 12345;
  const auto next = [&state](uint64_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % bound;
  };
  for (size_t j = 0; j < jobs.size(); ++j) {
    jobs[j].join_steps = 10 + j;
    for (int k = 0; k < 3000; ++k) {
      const uint32_t s = static_cast<uint32_t>(1 + next(40)),
                     o = static_cast<uint32_t>(1 + next(40));
      const HeadValue key[4] = {HeadValue::of_id(s), HeadValue::of_id(e), HeadValue::of_id(o),
                                HeadValue::of_id(g)};
      const std::vector<uint32_t> premises = {static_cast<uint32_t>(1 + next(64)),
                                              static_cast<uint32_t>(1 + next(64))};
      jobs[j].offer(key, Derivation{premises, j, next(3), static_cast<uint32_t>(1 + next(3))},
                    store);
    }
  }
  ASSERT_TRUE(RoundOutput::shardable(jobs));
  RoundOutput folded;
  std::vector<RoundOutput> copies;
  for (const RoundOutput& job : jobs) {
    RoundOutput copy;
    for (const auto& entry : job.entries()) copy.offer_entry(job, entry, store);
    copy.join_steps = job.join_steps;
    merge_job_output(folded, std::move(copy), store);
  }
  const RoundOutput sharded = RoundOutput::merge_sharded(std::move(jobs), store);
  EXPECT_EQ(sharded.join_steps, folded.join_steps);
  const auto listing = [](const RoundOutput& out) {
    std::vector<std::vector<uint64_t>> rows;
    for (const auto& entry : out.entries()) {
      std::vector<uint64_t> row(entry.values, entry.values + 4);
      row.insert(row.end(), {entry.rule_index, entry.depth_sum, entry.depth});
      for (const uint32_t p : out.premises_of(entry)) row.push_back(p);
      rows.push_back(std::move(row));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  EXPECT_EQ(listing(sharded), listing(folded));
  EXPECT_GT(sharded.candidate_count(), 1000u);
  // A text in any output keeps the fold in job order.
  std::vector<RoundOutput> with_text(2);
  const HeadValue text_key[4] = {HeadValue::surface("<new>"), HeadValue::of_id(e),
                                 HeadValue::of_id(e), HeadValue::of_id(g)};
  with_text[1].offer(text_key, Derivation{{}, 0, 0, 1}, store);
  EXPECT_FALSE(RoundOutput::shardable(with_text));
}

}  // namespace
}  // namespace korvan::datalog

#include "datalog/seminaive.h"

#include <gtest/gtest.h>

#include "datalog/schedule.h"

namespace korvan::datalog {
namespace {

DatalogTerm v(const char* name) { return DatalogTerm::var(name); }

DatalogAtom edge(DatalogTerm s, DatalogTerm o) { return datalog_atom_triple(std::move(s), "e", std::move(o)); }
DatalogAtom path(DatalogTerm s, DatalogTerm o) { return datalog_atom_triple(std::move(s), "p", std::move(o)); }

std::vector<DatalogRule> closure() {
  std::vector<DatalogRule> rules;
  rules.push_back(datalog_rule_single_head(path(v("?x"), v("?y")), {edge(v("?x"), v("?y"))}));
  rules.push_back(datalog_rule_single_head(path(v("?x"), v("?z")),
                                           {path(v("?x"), v("?y")), edge(v("?y"), v("?z"))}));
  return rules;
}

TEST(Seminaive, ChainClosure) {
  DatalogStore store;
  const int n = 50;
  for (int i = 0; i < n; ++i) {
    store.insert_fact("n" + std::to_string(i), "<e>", "n" + std::to_string(i + 1), "");
  }
  auto program = datalog_schedule_program(closure());
  ASSERT_TRUE(program.has_value()) << program.error().message();
  DefaultGuardEvaluator guards;
  auto outcome = datalog_run_seminaive(*program, std::move(store), nullptr, guards, EvalOptions{});
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  EXPECT_EQ(outcome->store().fact_count(), uint64_t(n + n * (n + 1) / 2));
  EXPECT_EQ(outcome->derivation_count(), size_t(n * (n + 1) / 2));
}

}  // namespace
}  // namespace korvan::datalog

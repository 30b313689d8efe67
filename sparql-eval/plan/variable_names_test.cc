#include "sparql-eval/plan/variable_names.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace korvan::sparql_eval {
namespace {

// Runs `body` on a thread of its own, whose interner and accounting start empty.
template <typename F>
void on_fresh_thread(F body) {
  std::thread t(body);
  t.join();
}

TEST(VariableNames, ANameIsSharedAndChargedOnce) {
  on_fresh_thread([] {
    const sparql_algebra::SharedStr a = intern_variable_name("name");
    const sparql_algebra::SharedStr b = intern_variable_name("name");
    EXPECT_EQ(a.view().data(), b.view().data());
    PlanMemoryTotals t = thread_plan_accounting()->totals();
    EXPECT_EQ(static_cast<uint64_t>(t.cached_bytes), 4u + 32u);
    EXPECT_EQ(static_cast<uint64_t>(t.live_plans), 1u);
    (void)intern_variable_name("");
    t = thread_plan_accounting()->totals();
    EXPECT_EQ(static_cast<uint64_t>(t.cached_bytes), 36u + 32u);
  });
}

TEST(VariableNames, TheTableEmptiesWholesaleAtItsCapacity) {
  on_fresh_thread([] {
    for (size_t i = 0; i < kVariableNameCapacity; ++i) (void)intern_variable_name(std::to_string(i));
    const sparql_algebra::SharedStr first = intern_variable_name("0");
    (void)intern_variable_name("overflow");  // the 1025th name: the table is emptied first
    EXPECT_EQ(static_cast<uint64_t>(thread_plan_accounting()->totals().cached_bytes), 8u + 32u);
    const sparql_algebra::SharedStr again = intern_variable_name("0");
    EXPECT_EQ(again.view(), "0");
    EXPECT_NE(again.view().data(), first.view().data());
  });
}

TEST(PlanMemory, ReservationsCountWhileTheyLive) {
  auto accounting = std::make_shared<PlanMemoryAccounting>();
  {
    std::unique_ptr<PlanMemoryReservation> r = plan_memory_reserve(accounting, 120);
    plan_memory_mark_cached(*r);
    plan_memory_mark_cached(*r);
    PlanMemoryTotals t = accounting->totals();
    EXPECT_EQ(static_cast<uint64_t>(t.live_bytes), 120u);
    EXPECT_EQ(static_cast<uint64_t>(t.cached_plans), 1u);
    plan_memory_unmark_cached(*r);
    plan_memory_unmark_cached(*r);
    EXPECT_EQ(static_cast<uint64_t>(accounting->totals().cached_bytes), 0u);
    plan_memory_mark_cached(*r);
  }
  const PlanMemoryTotals t = accounting->totals();
  EXPECT_EQ(static_cast<uint64_t>(t.live_plans + t.live_bytes + t.cached_plans + t.cached_bytes),
            0u);
}

}  // namespace
}  // namespace korvan::sparql_eval

#include "base/worker_pool.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "base/internal_failure.h"

namespace korvan::base {
namespace {

TEST(WorkerPoolTest, RunOnWorkersReturnsResultsAndRethrowsFailures) {
  std::unique_ptr<int> moved = run_on_workers([] { return std::make_unique<int>(7); });
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(*moved, 7);

  int ran = 0;
  run_on_workers([&] { ++ran; });
  EXPECT_EQ(ran, 1);

  try {
    run_on_workers([]() -> int { throw_internal_failure("a row lost its term"); });
    FAIL() << "the failure did not reach the caller";
  } catch (const InternalFailure& failure) {
    EXPECT_EQ(failure.message(), "a row lost its term");
  }
}

TEST(WorkerPoolTest, WorkRunsInTheOneArenaSizedFromTheCpus) {
  const int size = run_on_workers([] { return tbb::this_task_arena::max_concurrency(); });
  EXPECT_EQ(size, std::max(1, tbb::info::default_concurrency()));
  // Entering again from inside, on every worker at once, runs in place.
  const std::int64_t sum = run_on_workers([] {
    return tbb::parallel_reduce(
        tbb::blocked_range<int>(0, 256, 1), std::int64_t{0},
        [](const tbb::blocked_range<int>& r, std::int64_t acc) {
          for (int i = r.begin(); i < r.end(); ++i) acc += run_on_workers([i] { return i; });
          return acc;
        },
        [](std::int64_t a, std::int64_t b) { return a + b; });
  });
  EXPECT_EQ(sum, 255 * 256 / 2);
}

TEST(WorkerPoolTest, ManyCallersShareTheArena) {
  // More callers than the arena has slots: some callers' work runs on the arena's threads.
  const int callers = std::max(4, 2 * tbb::info::default_concurrency());
  std::vector<std::int64_t> sums(callers, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < callers; ++t) {
    threads.emplace_back([&sums, t] {
      sums[t] = run_on_workers([t] {
        std::atomic<std::int64_t> total{0};
        tbb::parallel_for(0, 10000, [&](int i) { total += i + t; });
        return total.load();
      });
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < callers; ++t) EXPECT_EQ(sums[t], 9999LL * 10000 / 2 + 10000LL * t);
}

TEST(WorkerPoolTest, ConcurrencyFollowsTheArenaAndTheGlobalLimit) {
  EXPECT_EQ(max_concurrency(), tbb::this_task_arena::max_concurrency());
  tbb::task_arena(1).execute([] {
    EXPECT_EQ(max_concurrency(), 1);
    EXPECT_FALSE(several_threads());
  });
  {
    // The arena still reports its own size under a global limit; the pool's figure does not.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_EQ(max_concurrency(), 1);
    EXPECT_FALSE(several_threads());
    EXPECT_FALSE(run_on_workers([] { return several_threads(); }));
  }
  if (tbb::info::default_concurrency() > 1) {
    tbb::task_arena(2).execute([] {
      EXPECT_EQ(max_concurrency(), 2);
      EXPECT_TRUE(several_threads());
    });
  }
}

}  // namespace
}  // namespace korvan::base

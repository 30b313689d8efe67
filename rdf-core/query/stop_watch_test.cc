#include "rdf-core/query/stop_watch.h"

#include <gtest/gtest.h>

#include <thread>

namespace korvan::rdf_core {
namespace {

using TimePoint = std::chrono::steady_clock::time_point;

TEST(StopWatch, WithoutTokenOrDeadlineItNeverStopsOnItsOwn) {
  StopWatch watch(nullptr, std::nullopt, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(watch.check(), kProbeContinue);
}

TEST(StopWatch, CancellationIsFinal) {
  auto token = std::make_shared<CancellationToken>();
  StopWatch watch(token, /*deadline_ms=*/0, nullptr);
  std::thread([token] { token->cancel(); }).join();
  EXPECT_EQ(watch.check(), kProbeCancelled);
  EXPECT_EQ(watch.check(), kProbeCancelled);  // even though the deadline has passed too
}

TEST(StopWatch, AZeroDeadlineStopsAtTheFirstCheck) {
  StopWatch watch(std::make_shared<CancellationToken>(), /*deadline_ms=*/0, nullptr);
  EXPECT_EQ(watch.check(), kProbeDeadline);
  EXPECT_EQ(watch.check(), kProbeDeadline);
}

TEST(StopWatch, SignalsArePolledAtMostOnceAnInterval) {
  TimePoint now{};
  int polls = 0;
  bool raise = false;
  StopWatch watch(
      nullptr, std::nullopt,
      [&] {
        ++polls;
        return raise;
      },
      [&] { return now; });
  EXPECT_EQ(watch.check(), kProbeContinue);
  now += std::chrono::milliseconds(5);
  EXPECT_EQ(watch.check(), kProbeContinue);
  EXPECT_EQ(polls, 1);
  now += std::chrono::milliseconds(20);
  raise = true;
  EXPECT_EQ(watch.check(), kProbeCancelled);
  EXPECT_EQ(polls, 2);
  EXPECT_TRUE(watch.interrupted());
  EXPECT_EQ(watch.check(), kProbeCancelled);
  EXPECT_EQ(polls, 2);
}

}  // namespace
}  // namespace korvan::rdf_core

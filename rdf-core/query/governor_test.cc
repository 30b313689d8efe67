#include "rdf-core/query/governor.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvan::rdf_core {
namespace {

TEST(Governor, ALimitAdmitsItsUnitsAndTripsOnTheNext) {
  for (uint64_t limit : {0u, 1u, 3u}) {
    GovernorState g;
    g.limits[kDimFuel] = limit;
    for (uint64_t i = 0; i < limit; ++i) EXPECT_TRUE(governor_charge(g, kDimFuel, 1).is_none());
    const GovernorStop stop = governor_charge(g, kDimFuel, 1);
    EXPECT_EQ(stop, (GovernorStop{GovernorStop::kExhausted, kDimFuel, limit, limit + 1}));
    // Once recorded, every later charge answers that stop and charges nothing.
    EXPECT_EQ(governor_charge(g, kDimFuel, 5), stop);
    EXPECT_EQ(g.consumed(kDimFuel), limit + 1);
    EXPECT_TRUE(g.stopped());
  }
}

TEST(Governor, CountersSaturate) {
  GovernorState g;
  governor_charge(g, kDimBytes, ~uint64_t{0} - 1);
  governor_charge(g, kDimBytes, 10);
  EXPECT_EQ(g.consumed(kDimBytes), ~uint64_t{0});
}

TEST(Governor, TheProbeIsAskedWhenFuelCrossesAMultipleOf4093) {
  GovernorState g;
  g.limits[kDimFuel] = 1'000'000;
  std::vector<uint64_t> asks;
  g.probe = [&](uint64_t steps, uint8_t) {
    asks.push_back(steps);
    return kProbeContinue;
  };
  for (int i = 0; i < 8186; ++i) ASSERT_TRUE(governor_charge(g, kDimFuel, 1).is_none());
  EXPECT_EQ(asks, (std::vector<uint64_t>{4093, 4093}));
}

TEST(Governor, AProbeStopIsRecordedAsAnInterruption) {
  GovernorState g;
  g.probe = [](uint64_t, uint8_t) { return kProbeDeadline; };
  EXPECT_EQ(governor_poll(g), kProbeDeadline);
  EXPECT_EQ(g.first_stop(), (GovernorStop{GovernorStop::kInterrupted, kProbeDeadline, 0, 0}));
}

TEST(Governor, MergeKeepsTheMoreSevereOfAProbeStopAndTheCandidate) {
  struct Case {
    uint8_t probe_answer;
    GovernorStop candidate;
    GovernorStop kept;
  };
  const GovernorStop cancelled{GovernorStop::kInterrupted, kProbeCancelled, 0, 0};
  const GovernorStop deadline{GovernorStop::kInterrupted, kProbeDeadline, 0, 0};
  const GovernorStop fuel{GovernorStop::kExhausted, kDimFuel, 1, 2};
  const Case cases[] = {
      {kProbeContinue, fuel, fuel},
      {kProbeCancelled, fuel, cancelled},
      {kProbeDeadline, cancelled, cancelled},
      {kProbeCancelled, deadline, cancelled},
  };
  for (const Case& c : cases) {
    GovernorState g;
    const uint8_t answer = c.probe_answer;
    g.probe = [answer](uint64_t, uint8_t) { return answer; };
    EXPECT_EQ(governor_merge_stop(g, c.candidate), c.kept);
  }
}

TEST(Governor, TheFirstStopWins) {
  GovernorState g;
  const GovernorStop a{GovernorStop::kExhausted, kDimFuel, 1, 2};
  const GovernorStop b{GovernorStop::kExhausted, kDimIntermediateCells, 1, 2};
  EXPECT_EQ(governor_merge_stop(g, a), a);
  EXPECT_EQ(governor_merge_stop(g, b), a);
}

TEST(Governor, PeakReadings) {
  GovernorState g;
  g.limits[kDimIntermediateCells] = 10;
  EXPECT_TRUE(governor_observe_peak(g, kDimIntermediateCells, 10).is_none());
  EXPECT_EQ(g.peak(kDimIntermediateCells), 10u);
  const GovernorStop stop = governor_observe_peak(g, kDimIntermediateCells, 12);
  EXPECT_EQ(stop, (GovernorStop{GovernorStop::kExhausted, kDimIntermediateCells, 10, 12}));
  // After the stop, a larger reading changes nothing and answers the recorded stop.
  EXPECT_EQ(governor_observe_peak(g, kDimIntermediateCells, 99), stop);
  EXPECT_EQ(g.peak(kDimIntermediateCells), 12u);
}

TEST(Governor, BatchChargeReportsTheItemThatTripped) {
  GovernorState g;
  g.limits[kDimFuel] = 5;
  const BatchChargeItem items[] = {{3, 7}, {4, 2}, {1, 1}};
  BatchChargeOutcome out = governor_charge_batch(g, items);
  EXPECT_EQ(out.item, 1u);
  EXPECT_EQ(out.rows_before, 7u);
  EXPECT_EQ(out.stop, (GovernorStop{GovernorStop::kExhausted, kDimFuel, 5, 7}));
  GovernorState empty;
  EXPECT_TRUE(governor_charge_batch(empty, {}).stop.is_none());
}

}  // namespace
}  // namespace korvan::rdf_core

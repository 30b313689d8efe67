#include "rdf-core/retrieval/float_environment_probe.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace korvan::rdf_core {
namespace {

using Kind = FloatEnvironmentDefect::Kind;

TEST(FloatEnvironmentProbeTest, ACorrectThreadHasNoDefect) {
  EXPECT_EQ(probe_float_environment(), std::nullopt);
}

#if defined(__x86_64__) || defined(__i386__)
// Runs the probe on a fresh thread whose MXCSR has `set` bits added (the state is per thread,
// so the test's own thread is never touched).
std::optional<FloatEnvironmentDefect> probe_with_mxcsr_bits(uint32_t set) {
  std::optional<FloatEnvironmentDefect> result;
  std::thread([&] {
    _mm_setcsr(_mm_getcsr() | set);
    result = probe_float_environment();
  }).join();
  return result;
}

TEST(FloatEnvironmentProbeTest, ControlRegisterDefectsAreReportedWithTheRegister) {
  const struct {
    uint32_t bits;
    Kind kind;
  } cases[] = {
      {0x8000, Kind::SubnormalsFlushed},  // flush to zero
      {0x0040, Kind::SubnormalsFlushed},  // denormals are zero
      {0x6000, Kind::RoundingDirection},  // toward zero
      {0x2000, Kind::RoundingDirection},  // down
      {0x4000, Kind::RoundingDirection},  // up
  };
  for (const auto& c : cases) {
    std::optional<FloatEnvironmentDefect> d = probe_with_mxcsr_bits(c.bits);
    ASSERT_TRUE(d.has_value()) << c.bits;
    EXPECT_EQ(d->kind, c.kind);
    const auto* reg = std::get_if<FloatEnvironmentDefect::Register>(&d->evidence);
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->name, "MXCSR");
    EXPECT_EQ(reg->value & c.bits, c.bits);
  }
}
#endif

TEST(FloatEnvironmentProbeTest, SimdLevelFollowsTheFeatureTable) {
  EXPECT_EQ(simd_level_from_features(true, true, true), 4);
  EXPECT_EQ(simd_level_from_features(false, true, true), 1);  // no AVX-512F
  EXPECT_EQ(simd_level_from_features(true, true, false), 1);  // no FMA
  EXPECT_EQ(simd_level_from_features(true, false, true), 0);  // no AVX2
  const uint8_t level = simd_level_detect();
  EXPECT_TRUE(level == 0 || level == 1 || level == 4);
  EXPECT_EQ(simd_level_detect(), level);  // cached
}

}  // namespace
}  // namespace korvan::rdf_core

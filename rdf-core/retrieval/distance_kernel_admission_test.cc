#include "rdf-core/retrieval/distance_kernel_admission.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace korvan::rdf_core {
namespace {

using lex::DistanceBackend;

TEST(DistanceKernelAdmission, ACorrectThreadGetsTheBackendOfItsVectorLevel) {
  const auto expected = static_cast<DistanceBackend>(simd_level_detect());
  EXPECT_TRUE(expected == DistanceBackend::Portable || expected == DistanceBackend::Avx2 ||
              expected == DistanceBackend::Avx512f);
  auto path = exact_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, expected);
  auto admitted = distance_kernel_admit(1);
  ASSERT_TRUE(admitted.has_value());
  EXPECT_EQ(*admitted, expected);
}

TEST(DistanceKernelAdmission, AnotherContractVersionIsRefused) {
  for (uint32_t version : {0u, 2u, 0xFFFFFFFFu}) {
    auto admitted = distance_kernel_admit(version);
    ASSERT_FALSE(admitted.has_value()) << version;
    EXPECT_EQ(std::get<UnsupportedDistanceContract>(admitted.error()),
              (UnsupportedDistanceContract{"binary64-lane16-tree-v1", version}));
  }
}

#if defined(__x86_64__) || defined(__i386__)
TEST(DistanceKernelAdmission, AThreadThatFlushesSubnormalsIsRefusedWithTheProbesDefect) {
  std::expected<DistanceBackend, FloatEnvironmentDefect> path;
  std::expected<DistanceBackend, DistanceKernelRefusal> admitted;
  std::thread([&] {
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush to zero, denormals are zero
    path = exact_path();
    admitted = distance_kernel_admit(1);
  }).join();
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ(path.error().kind, FloatEnvironmentDefect::Kind::SubnormalsFlushed);
  ASSERT_FALSE(admitted.has_value());
  ASSERT_TRUE(std::holds_alternative<FloatEnvironmentDefect>(admitted.error()));
  EXPECT_EQ(std::get<FloatEnvironmentDefect>(admitted.error()).kind,
            FloatEnvironmentDefect::Kind::SubnormalsFlushed);
}
#endif

}  // namespace
}  // namespace korvan::rdf_core

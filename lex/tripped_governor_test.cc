#include "lex/tripped_governor.h"

#include <gtest/gtest.h>

#include "lex/distance_backend.h"

namespace korvan::lex {
namespace {

TEST(TrippedGovernorTest, Messages) {
  using D = GovernorDimension;
  EXPECT_EQ(tripped_governor_fmt(TrippedGovernor::budget(D::AnswerRows, 10, 11)),
            "answer-rows budget exceeded: consumed 11, limit 10");
  EXPECT_EQ(tripped_governor_fmt(TrippedGovernor::interrupt(false)), "cancelled");
  EXPECT_EQ(tripped_governor_fmt(TrippedGovernor::interrupt(true)), "deadline exceeded");
  EXPECT_EQ(tripped_governor_fmt(TrippedGovernor::admission(D::ScratchBytes, 1024, 4096)),
            "scratch-bytes admission refused: estimated 4096, limit 1024");
  EXPECT_EQ(governor_dimension_label(D::UdfDepth), "udf-depth");
  EXPECT_EQ(governor_dimension_label(D::Bytes), "bytes");
}

TEST(DistanceBackendTest, NamesAndUnreachableSentence) {
  EXPECT_EQ(distance_backend_name(DistanceBackend::Avx2Fma), "avx2+fma");
  EXPECT_EQ(distance_backend_name(DistanceBackend::WasmSimd128), "wasm-simd128");
  EXPECT_EQ(distance_backend_unreachable_message(DistanceBackend::Neon),
            "internal error: entered unreachable code: neon is not an exact path of this build; "
            "only `exact_path` produces one");
}

}  // namespace
}  // namespace korvan::lex

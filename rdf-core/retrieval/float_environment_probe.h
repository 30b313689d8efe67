// Probes that guard the exact vector-distance arithmetic: whether the calling thread computes
// IEEE 754 binary64 exactly (round to nearest, ties to even; subnormals kept; no double
// rounding through a wider format), and which vector instruction level this processor offers.
//
//   if (std::optional<FloatEnvironmentDefect> d = probe_float_environment()) refuse(*d);
//   uint8_t level = simd_level_detect();   // 4: AVX-512F + AVX2 + FMA, 1: AVX2, 0: neither
//
// The floating-point state belongs to a thread, so the environment probe must run on the
// thread that computes; it reads one register and does at most 13 operations. The SIMD level is
// detected once per process and cached.
#ifndef KORVAN_RDF_CORE_RETRIEVAL_FLOAT_ENVIRONMENT_PROBE_H_
#define KORVAN_RDF_CORE_RETRIEVAL_FLOAT_ENVIRONMENT_PROBE_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace korvan::rdf_core {

struct FloatEnvironmentDefect {
  enum class Kind : uint8_t {
    // Subnormal results are flushed to zero, or subnormal inputs read as zero.
    SubnormalsFlushed = 0,
    // The rounding direction is not round to nearest, ties to even.
    RoundingDirection = 1,
    // Results are rounded twice, through a wider format.
    DoubleRounding = 2,
    // A requested arithmetic the caller does not know (never reported by the probe).
    UnknownArithmetic = 3,
  };
  // The control register that shows the defect.
  struct Register {
    std::string_view name;  // "MXCSR"
    uint64_t value = 0;
    friend bool operator==(const Register&, const Register&) = default;
  };
  // The probe case whose result differed.
  struct Case {
    std::string_view name;
    uint64_t expected_bits = 0;
    uint64_t observed_bits = 0;
    friend bool operator==(const Case&, const Case&) = default;
  };

  Kind kind = Kind::SubnormalsFlushed;
  std::variant<Register, Case> evidence;
};

// The first defect of the calling thread's binary64 arithmetic, or nothing when it computes as
// IEEE 754 defines. Changes nothing.
std::optional<FloatEnvironmentDefect> probe_float_environment();

// The vector instruction level of this processor: 4 with AVX-512F, AVX2 and FMA usable, else 1
// with AVX2 usable, else 0. Usable means present and enabled by the operating system.
uint8_t simd_level_detect();

// The level for a set of usable features.
constexpr uint8_t simd_level_from_features(bool avx512f, bool avx2, bool fma) {
  if (avx512f && avx2 && fma) return 4;
  return avx2 ? 1 : 0;
}

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_RETRIEVAL_FLOAT_ENVIRONMENT_PROBE_H_

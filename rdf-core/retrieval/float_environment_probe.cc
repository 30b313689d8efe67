#include "rdf-core/retrieval/float_environment_probe.h"

#include <atomic>
#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define KORVAN_HAS_MXCSR 1
#else
#define KORVAN_HAS_MXCSR 0
#endif

namespace korvan::rdf_core {
namespace {

using Kind = FloatEnvironmentDefect::Kind;

enum class Op : uint8_t { Add, Multiply, Divide };

struct ProbeCase {
  std::string_view name;
  uint64_t first;
  Op op;
  uint64_t second;
  uint64_t expected;
  Kind kind;
};

// Subnormal production and consumption, then rounding midpoints, then results that a wider
// intermediate format would round to the other neighbour. Expected bits are the binary64
// round-to-nearest-even results.
constexpr ProbeCase kCases[] = {
    {"f64::MIN_POSITIVE * 0.5", 0x0010000000000000, Op::Multiply, 0x3fe0000000000000,
     0x0008000000000000, Kind::SubnormalsFlushed},
    {"2^-1074 * 2^1023", 0x0000000000000001, Op::Multiply, 0x7fe0000000000000, 0x3cc0000000000000,
     Kind::SubnormalsFlushed},
    {"1 + 0.75 ulp", 0x3ff0000000000000, Op::Add, 0x3ca8000000000000, 0x3ff0000000000001,
     Kind::RoundingDirection},
    {"1 + 0.25 ulp", 0x3ff0000000000000, Op::Add, 0x3c90000000000000, 0x3ff0000000000000,
     Kind::RoundingDirection},
    {"-1 - 0.75 ulp", 0xbff0000000000000, Op::Add, 0xbca8000000000000, 0xbff0000000000001,
     Kind::RoundingDirection},
    {"-1 - 0.25 ulp", 0xbff0000000000000, Op::Add, 0xbc90000000000000, 0xbff0000000000000,
     Kind::RoundingDirection},
    {"1 + 0.5 ulp", 0x3ff0000000000000, Op::Add, 0x3ca0000000000000, 0x3ff0000000000000,
     Kind::RoundingDirection},
    {"(1 + ulp) + 0.5 ulp", 0x3ff0000000000001, Op::Add, 0x3ca0000000000000, 0x3ff0000000000002,
     Kind::RoundingDirection},
    {"1 + (2^-53 + 2^-78)", 0x3ff0000000000000, Op::Add, 0x3ca0000008000000, 0x3ff0000000000001,
     Kind::DoubleRounding},
    {"(1 + ulp) + (2^-53 - 2^-78)", 0x3ff0000000000001, Op::Add, 0x3c9ffffff0000000,
     0x3ff0000000000001, Kind::DoubleRounding},
    {"(1 - 0.5 ulp) * (1 + 2 ulp)", 0x3fefffffffffffff, Op::Multiply, 0x3ff0000000000002,
     0x3ff0000000000001, Kind::DoubleRounding},
    {"2^-512 (1 + 4 ulp) * 2^-511 (1 - ulp)", 0x1ff0000000000004, Op::Multiply, 0x1ffffffffffffffe,
     0x0008000000000001, Kind::DoubleRounding},
    {"2^-512 / (2^511 (1 - ulp))", 0x1ff0000000000000, Op::Divide, 0x5fdffffffffffffe,
     0x0008000000000001, Kind::DoubleRounding},
};

// One operation at run time: the operands pass through volatile storage so that the compiler
// cannot fold the case at build time under its own rounding.
uint64_t compute(const ProbeCase& c) {
  volatile double a = std::bit_cast<double>(c.first);
  volatile double b = std::bit_cast<double>(c.second);
  volatile double r = 0.0;
  switch (c.op) {
    case Op::Add:
      r = a + b;
      break;
    case Op::Multiply:
      r = a * b;
      break;
    case Op::Divide:
      r = a / b;
      break;
  }
  return std::bit_cast<uint64_t>(static_cast<double>(r));
}

constexpr uint32_t kFlushMask = 0x8040;     // flush-to-zero (bit 15), denormals-are-zero (bit 6)
constexpr uint32_t kRoundingMask = 0x6000;  // rounding control (bits 13 and 14)

// Bits of the cached feature set: 1 known, 2 AVX-512F, 4 AVX2, 8 FMA.
std::atomic<uint32_t> g_features{0};

uint32_t detect_features() {
  uint32_t bits = 1;
#if defined(__x86_64__) || defined(__i386__)
  // GCC's runtime detection reads CPUID and checks, through XGETBV, that the operating system
  // saves the wider register state before it reports AVX2 or AVX-512F.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) bits |= 2;
  if (__builtin_cpu_supports("avx2")) bits |= 4;
  if (__builtin_cpu_supports("fma")) bits |= 8;
#endif
  return bits;
}

}  // namespace

std::optional<FloatEnvironmentDefect> probe_float_environment() {
#if KORVAN_HAS_MXCSR
  const uint32_t mxcsr = _mm_getcsr();
  if ((mxcsr & kFlushMask) != 0) {
    return FloatEnvironmentDefect{Kind::SubnormalsFlushed,
                                  FloatEnvironmentDefect::Register{"MXCSR", mxcsr}};
  }
  if ((mxcsr & kRoundingMask) != 0) {
    return FloatEnvironmentDefect{Kind::RoundingDirection,
                                  FloatEnvironmentDefect::Register{"MXCSR", mxcsr}};
  }
#endif
  for (const ProbeCase& c : kCases) {
    const uint64_t observed = compute(c);
    if (observed != c.expected) {
      return FloatEnvironmentDefect{c.kind,
                                    FloatEnvironmentDefect::Case{c.name, c.expected, observed}};
    }
  }
  return std::nullopt;
}

uint8_t simd_level_detect() {
  uint32_t bits = g_features.load(std::memory_order_relaxed);
  if (bits == 0) {
    // Concurrent first calls may both detect; they store the same value.
    bits = detect_features();
    g_features.store(bits, std::memory_order_relaxed);
  }
  return simd_level_from_features((bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0);
}

}  // namespace korvan::rdf_core

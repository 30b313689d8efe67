// The backends of the exact vector-distance kernels, their names, and the message of a dispatch
// that meets a backend this build never selects.
#ifndef KORVAN_LEX_DISTANCE_BACKEND_H_
#define KORVAN_LEX_DISTANCE_BACKEND_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan::lex {

enum class DistanceBackend : uint8_t {
  Portable = 0,
  Avx2 = 1,
  Sse2 = 2,
  Avx2Fma = 3,
  Avx512f = 4,
  Neon = 5,
  WasmSimd128 = 6,
  WasmScalar = 7,
};

// "portable", "avx2", "sse2", "avx2+fma", "avx512f", "neon", "wasm-simd128", "wasm-scalar".
std::string_view distance_backend_name(DistanceBackend backend);

// The identifier and version of the one distance-kernel contract this build serves.
inline constexpr std::string_view kDistanceKernelContract = "binary64-lane16-tree-v1";
inline constexpr uint32_t kDistanceKernelContractVersion = 1;

// The internal-error sentence of a kernel dispatch handed a backend that the backend selection
// cannot return in this build.
std::string distance_backend_unreachable_message(DistanceBackend backend);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_DISTANCE_BACKEND_H_

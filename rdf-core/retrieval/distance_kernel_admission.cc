#include "rdf-core/retrieval/distance_kernel_admission.h"

#include <optional>
#include <utility>

#include "base/try.h"

namespace korvan::rdf_core {

[[nodiscard]] std::expected<lex::DistanceBackend, FloatEnvironmentDefect> exact_path() {
  if (std::optional<FloatEnvironmentDefect> defect = probe_float_environment()) {
    return std::unexpected(std::move(*defect));
  }
  // The vector levels are the values of the backends they select: 0 portable, 1 avx2,
  // 4 avx512f.
  return static_cast<lex::DistanceBackend>(simd_level_detect());
}

[[nodiscard]] std::expected<lex::DistanceBackend, DistanceKernelRefusal> distance_kernel_admit(
    uint32_t version) {
  if (version != lex::kDistanceKernelContractVersion) {
    return std::unexpected(UnsupportedDistanceContract{lex::kDistanceKernelContract, version});
  }
  return KORVAN_TRY(exact_path());
}

}  // namespace korvan::rdf_core

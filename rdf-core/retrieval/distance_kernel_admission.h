// Admission of the exact vector-distance kernels: the backend they may run on this thread, or
// why they may not run at all.
//
// The kernels compute binary64 distances whose bits are fixed by their contract, so they run
// only where the thread's arithmetic is exactly IEEE 754 binary64 (`probe_float_environment`)
// and only under the one contract version this build serves. `exact_path` gives the backend the
// processor's vector level selects, or the probe's defect; `distance_kernel_admit` checks the
// contract version the caller asks for first.
//
//   auto backend = distance_kernel_admit(1);
//   if (!backend) refuse(backend.error());          // a defect or an unsupported contract
//   else run_kernels(*backend);                      // e.g. DistanceBackend::Avx2
#ifndef KORVAN_RDF_CORE_RETRIEVAL_DISTANCE_KERNEL_ADMISSION_H_
#define KORVAN_RDF_CORE_RETRIEVAL_DISTANCE_KERNEL_ADMISSION_H_

#include <cstdint>
#include <expected>
#include <string_view>
#include <variant>

#include "lex/distance_backend.h"
#include "rdf-core/retrieval/float_environment_probe.h"

namespace korvan::rdf_core {

// A contract version this build does not serve, with the identifier of the contract it does.
struct UnsupportedDistanceContract {
  std::string_view contract;  // kDistanceKernelContract
  uint32_t version = 0;       // the version asked for
  friend bool operator==(const UnsupportedDistanceContract&,
                         const UnsupportedDistanceContract&) = default;
};

// Why the kernels may not run.
using DistanceKernelRefusal = std::variant<FloatEnvironmentDefect, UnsupportedDistanceContract>;

// The backend of the exact kernels on the calling thread: the floating-point probe's defect
// when the thread's arithmetic is not exactly binary64, else the backend of the processor's
// vector level (portable, avx2 or avx512f). Runs the probe, so call it on the computing thread.
[[nodiscard]] std::expected<lex::DistanceBackend, FloatEnvironmentDefect> exact_path();

// `exact_path` for a caller that asks for contract `version`; any version other than
// kDistanceKernelContractVersion is refused before the probe runs.
[[nodiscard]] std::expected<lex::DistanceBackend, DistanceKernelRefusal> distance_kernel_admit(
    uint32_t version);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_RETRIEVAL_DISTANCE_KERNEL_ADMISSION_H_

#include "lex/distance_backend.h"

#include "lex/text/text_format.h"

namespace korvan::lex {

std::string_view distance_backend_name(DistanceBackend backend) {
  switch (backend) {
    case DistanceBackend::Portable:
      return "portable";
    case DistanceBackend::Avx2:
      return "avx2";
    case DistanceBackend::Sse2:
      return "sse2";
    case DistanceBackend::Avx2Fma:
      return "avx2+fma";
    case DistanceBackend::Avx512f:
      return "avx512f";
    case DistanceBackend::Neon:
      return "neon";
    case DistanceBackend::WasmSimd128:
      return "wasm-simd128";
    case DistanceBackend::WasmScalar:
      return "wasm-scalar";
  }
  return "portable";
}

std::string distance_backend_unreachable_message(DistanceBackend backend) {
  return str_cat("internal error: entered unreachable code: ", distance_backend_name(backend),
                 " is not an exact path of this build; only `exact_path` produces one");
}

}  // namespace korvan::lex

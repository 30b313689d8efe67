#include "rdf-core/mutable/internal/insert_checks.h"

namespace korvan::rdf_core::internal {

MutableDatasetError refused(std::string_view code, std::string message) {
  return MutableDatasetError{dataset_error_diagnostic(code, std::move(message))};
}

}  // namespace korvan::rdf_core::internal

#include "rdf-core/view_retention.h"

#include <string>

#include "rdf-core/dataset_validation.h"

namespace korvan::rdf_core {

std::expected<void, lex::RdfDiagnostic> view_retention_check(const ViewRetentionLimits& limits,
                                                             const ViewRetentionCounts& counts) {
  const struct {
    uint64_t count;
    uint64_t limit;
    const char* name;
  } checks[] = {
      {counts.sources, limits.sources, "sources"},
      {counts.terms, limits.terms, "terms"},
      {counts.rows, limits.rows, "rows"},
      {counts.payload_bytes, limits.payload_bytes, "payload bytes"},
      {counts.auxiliary_bytes, limits.auxiliary_bytes, "auxiliary bytes"},
  };
  for (const auto& c : checks) {
    if (c.count <= c.limit) continue;
    return std::unexpected(dataset_error_diagnostic(
        "view-retention-limit", "view retains " + std::to_string(c.count) + " " + c.name +
                                    ", limit is " + std::to_string(c.limit)));
  }
  return {};
}

}  // namespace korvan::rdf_core

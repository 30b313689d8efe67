#include "rdf-core/mutable/view_retention.h"

#include <string>

#include "rdf-core/dataset/dataset_validation.h"
#include "rdf-core/dataset/rdf_dataset.h"

namespace korvan::rdf_core {

uint64_t view_dataset_rows(const RdfDataset& d) {
  return saturating_add(saturating_add(d.quad_count(), d.reifiers().size()),
                        d.annotations().size());
}

uint64_t view_dataset_payload_bytes(const RdfDataset& d) {
  uint64_t p = saturating_mul(28, d.term_count());
  p = saturating_add(p, saturating_mul(12, d.reifiers().size()));
  p = saturating_add(p, saturating_mul(16, saturating_add(d.quad_count(), d.annotations().size())));
  p = saturating_add(p, d.terms().arena().size());
  return saturating_add(p, saturating_mul(4, d.named_graphs().size()));
}

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> view_retention_check(
    const ViewRetentionLimits& limits, const ViewRetentionCounts& counts) {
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

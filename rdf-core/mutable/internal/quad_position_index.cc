#include "rdf-core/mutable/internal/quad_position_index.h"

#include <string>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "hash/row_index_build.h"

namespace korvan::rdf_core::internal {

size_t QuadPositionIndex::insert_batch(std::span<const QuadRow> rows, std::span<const QuadRow> keys,
                                       std::span<const uint64_t> hashes, std::span<uint8_t> want) {
  if (keys.empty()) return 0;
  if (rows.size() + keys.size() >= kAbsent) {
    base::throw_internal_failure("broken invariant: a batch of positions was placed unreserved");
  }
  const uint32_t first = base::to_u32_or_fail(rows.size(), "quad rows fit in 32-bit positions");
  return index_.insert_batch(first, hashes, want, {}, [&](uint32_t value, uint32_t i) {
    return value >= first ? keys[value - first] == keys[i] : rows[value] == keys[i];
  });
}

void QuadPositionIndex::reserve_live(std::span<const QuadRow> rows, size_t more) {
  if (index_.group_count() != 0 && index_.room() >= more) return;
  const size_t live = index_.size();
  if (rows.size() >= kAbsent) {
    reserve(rows, more, [](const QuadRow& r) { return r.s == 0; });
    return;
  }
  index_.rebuild(
      hash::RowIndex::groups_for(live + more, index_.group_count()), rows.size(),
      [&](uint32_t p) { return quad_row_hash(rows[p]); },
      [&](uint32_t p) { return rows[p].s != 0; });
  if (index_.size() != live) {
    base::throw_internal_failure("broken invariant: the position index counts " +
                                 std::to_string(live) + " rows but " +
                                 std::to_string(index_.size()) + " are live");
  }
}

}  // namespace korvan::rdf_core::internal

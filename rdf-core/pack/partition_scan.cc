#include "rdf-core/pack/partition_scan.h"

namespace korvan::rdf_core {

std::optional<LocalTriple> PartitionScan::next() {
  const PartitionRef& p = *partition_;
  if (x_ >= p.n_triples) return std::nullopt;
  const LocalTriple out{subject_, p.sp.get(pair_), p.so.get(x_)};
  if (p.bo.get(x_)) {
    if (p.bp.get(pair_)) ++subject_;
    ++pair_;
  }
  ++x_;
  return out;
}

uint64_t PartitionScan::advance(uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) {
    if (!next()) return n - i;
  }
  return 0;
}

std::optional<PackQuad> SectionScan::next() {
  while (!finished_) {
    if (!scan_) {
      if (partition_ >= section_->partitions.size()) {
        finished_ = true;
        break;
      }
      scan_.emplace(section_->partitions[partition_]);
    }
    const PartitionRef& p = section_->partitions[partition_];
    if (std::optional<LocalTriple> t = scan_->next()) {
      return PackQuad{p.local_s.get(t->s), p.local_p.get(t->p), p.local_o.get(t->o), p.graph};
    }
    scan_.reset();
    ++partition_;
  }
  return std::nullopt;
}

}  // namespace korvan::rdf_core

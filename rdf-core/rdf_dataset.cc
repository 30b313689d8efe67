#include "rdf-core/rdf_dataset.h"

#include <algorithm>

namespace korvan::rdf_core {

const ContentId* RdfDataset::content_id(TermId id) const {
  auto it = std::lower_bound(content_ids_.begin(), content_ids_.end(), id,
                             [](const auto& entry, TermId key) { return entry.first < key; });
  return it != content_ids_.end() && it->first == id ? &it->second : nullptr;
}

const lex::RdfLocation* RdfDataset::quad_location(QuadHandle quad) const {
  auto it =
      std::lower_bound(locations_.begin(), locations_.end(), quad,
                       [](const QuadLocation& entry, QuadHandle key) { return entry.quad < key; });
  return it != locations_.end() && it->quad == quad ? &it->location : nullptr;
}

}  // namespace korvan::rdf_core

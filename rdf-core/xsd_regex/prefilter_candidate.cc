// See prefilter_candidate.h.
#include "rdf-core/xsd_regex/prefilter_candidate.h"

#include <algorithm>

namespace korvan::rdf_core {

void sort_prefilter_candidates(std::span<PrefilterCandidate> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const PrefilterCandidate& a, const PrefilterCandidate& b) {
                     if (a.rarity != b.rarity) return a.rarity < b.rarity;
                     return a.position < b.position;
                   });
}

}  // namespace korvan::rdf_core

// The candidate positions of the XSD-regex literal prefilter and their order.
//
// Before the prefilter chooses the positions of its window whose bytes it scans for, it sorts
// its candidates so that the rarest byte set comes first (lower `rarity`), the earlier position
// first among equally rare ones; the first candidate of the sorted list is its anchor.
//
//   std::vector<PrefilterCandidate> c = ...;
//   sort_prefilter_candidates(c);   // c[0] is the anchor
#ifndef KORVAN_RDF_CORE_XSD_REGEX_PREFILTER_CANDIDATE_H_
#define KORVAN_RDF_CORE_XSD_REGEX_PREFILTER_CANDIDATE_H_

#include <cstdint>
#include <span>

namespace korvan::rdf_core {

struct PrefilterCandidate {
  // Index of the candidate's byte set in the window sequence; distinct within one list.
  uint64_t position = 0;
  // 0: one or two single bytes; 1: one or two inclusive byte ranges.
  uint8_t shape = 0;
  // The bytes of the shape, packed.
  uint32_t bytes = 0;
  // Cost class of the byte set: the lower, the less often it matches ordinary text.
  uint8_t rarity = 0;
};

// Sorts stably by ascending `rarity`, then ascending `position`.
void sort_prefilter_candidates(std::span<PrefilterCandidate> candidates);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_XSD_REGEX_PREFILTER_CANDIDATE_H_

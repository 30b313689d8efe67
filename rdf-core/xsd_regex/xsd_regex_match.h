// Matching with a compiled XSD regular expression, as XPath fn:matches does: a match anywhere in
// the text counts unless the pattern's own "^" / "$" anchors say otherwise.
//
// The literal matcher answers alone where its byte-level facts decide (a literal found or
// absent, a prefix or suffix that fails) and otherwise narrows where the engine must look; the
// engine runs only where the matcher cannot decide.
//
//   auto re = xsd_regex_compile("abc", "");
//   xsd_regex_is_match(**re, "xxabcxx")  // true, without building the engine
#ifndef KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_MATCH_H_
#define KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_MATCH_H_

#include <cstddef>
#include <string_view>

#include "rdf-core/xsd_regex/xsd_regex.h"
#include "rdf-core/xsd_regex/xsd_regex_matcher.h"

namespace korvan::rdf_core {

// Whether `re` matches somewhere in `text` (UTF-8).
bool xsd_regex_is_match(const CompiledXsdRegex& re, std::string_view text);

// False only when the matcher proves that `text` holds no match; never runs the engine.
bool xsd_regex_may_match(const XsdRegexMatcher& matcher, std::string_view text);

enum class RunSearchOutcome { Found, GaveUp, NoMoreCandidates };

struct RunSearchResult {
  RunSearchOutcome outcome;
  size_t position = 0;  // Found: the run start; GaveUp: the last candidate start
};

// Looks for the next verified run starting at or after `start`. `failed` counts the failed
// candidates of the whole call; the search gives up when candidates keep failing densely.
RunSearchResult xsd_regex_run_search(const RunMatcher& run, std::string_view text, size_t start,
                                     size_t& failed);

// Whether the first bytes of `slice` satisfy `piece`.
bool xsd_regex_edge_check(const EdgePiece& piece, std::string_view slice);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_MATCH_H_

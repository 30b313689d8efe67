// The per-run cache of compiled regular expressions, keyed by (pattern text, flags text).
//
// REGEX and REPLACE take their pattern and flags as run-time values, usually the same on every
// row; the cache compiles each pair at most once per run, failures included (an invalid pattern
// is remembered as none and not compiled again).
//
//   std::shared_ptr<const CompiledXsdRegex> re = regex_cache_get(cache, governor, "^a", "i");
//
// The cache is bounded: it holds at most `kRegexCacheMaxEntries` pairs, and a miss that finds it
// full empties it first. Each entry it stores is charged to the governor's scratch-bytes
// dimension (its texts plus the compiled pattern's translation), so a query that feeds ever new
// patterns is stopped by the scratch-bytes limit instead of growing without end.
#ifndef KORVAN_SPARQL_EVAL_EXPR_REGEX_CACHE_H_
#define KORVAN_SPARQL_EVAL_EXPR_REGEX_CACHE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "hash/flat_hash_map.h"
#include "rdf-core/query/governor.h"
#include "rdf-core/xsd_regex/xsd_regex.h"

namespace korvan::sparql_eval {

using CompiledRegex = std::shared_ptr<const rdf_core::CompiledXsdRegex>;

inline constexpr size_t kRegexCacheMaxEntries = 1024;

class RegexCache {
 public:
  // The stored outcome of a pair: found with its value (none for a pattern that did not
  // compile), or not found.
  struct Lookup {
    bool found = false;
    CompiledRegex regex;
  };
  Lookup find(std::string_view pattern, std::string_view flags) const;
  // Stores the outcome of a pair, emptying the cache first when it is full; answers the bytes
  // the entry retains.
  uint64_t insert(std::string_view pattern, std::string_view flags, CompiledRegex regex);
  size_t size() const { return size_; }
  void clear() {
    patterns_.clear();
    size_ = 0;
  }

 private:
  hash::FlatHashMap<std::string, hash::FlatHashMap<std::string, CompiledRegex>> patterns_;
  size_t size_ = 0;
};

// The compiled expression of (pattern, flags), compiled on a miss (`regex_cache_get`); none when
// the pattern does not compile. A new entry is charged to `governor`'s scratch-bytes dimension
// when there is one.
CompiledRegex regex_cache_get(RegexCache& cache, rdf_core::GovernorState* governor,
                              std::string_view pattern, std::string_view flags);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_EXPR_REGEX_CACHE_H_

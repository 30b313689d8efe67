#include "sparql-eval/expr/regex_cache.h"

namespace korvan::sparql_eval {

RegexCache::Lookup RegexCache::find(std::string_view pattern, std::string_view flags) const {
  if (patterns_.empty()) return {};
  auto outer = patterns_.find(pattern);
  if (outer == patterns_.end() || outer->second.empty()) return {};
  auto inner = outer->second.find(flags);
  if (inner == outer->second.end()) return {};
  return {true, inner->second};
}

uint64_t RegexCache::insert(std::string_view pattern, std::string_view flags,
                            CompiledRegex regex) {
  if (size_ >= kRegexCacheMaxEntries) clear();
  uint64_t bytes = pattern.size() + flags.size() + 64;
  if (regex) bytes += regex->translated().size();
  auto [outer, fresh_pattern] = patterns_.try_emplace(std::string(pattern));
  (void)fresh_pattern;
  auto [inner, fresh_flags] = outer->second.insert_or_assign(std::string(flags), std::move(regex));
  (void)inner;
  if (fresh_flags) ++size_;
  return bytes;
}

CompiledRegex regex_cache_get(RegexCache& cache, rdf_core::GovernorState* governor,
                              std::string_view pattern, std::string_view flags) {
  RegexCache::Lookup hit = cache.find(pattern, flags);
  if (hit.found) return hit.regex;
  CompiledRegex compiled;
  if (auto re = rdf_core::xsd_regex_compile(pattern, flags)) compiled = std::move(*re);
  const uint64_t bytes = cache.insert(pattern, flags, compiled);
  if (governor != nullptr && governor->has_limit(rdf_core::kDimScratchBytes)) {
    (void)rdf_core::governor_charge(*governor, rdf_core::kDimScratchBytes, bytes);
  }
  return compiled;
}

}  // namespace korvan::sparql_eval

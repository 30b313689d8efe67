// Compact IRIs; see curie.h.
#include "iri/curie.h"

namespace korvan::iri {
namespace {

size_t last_separator(std::string_view iri) { return iri.find_last_of("#/:"); }

bool is_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_turtle_safe_local(std::string_view local) {
  if (local.empty() || !(is_alnum(local[0]) || local[0] == '_')) return false;
  for (char c : local.substr(1)) {
    if (!(is_alnum(c) || c == '-' || c == '.' || c == '_')) return false;
  }
  return local.back() != '.';
}

// The entry with the longest namespace that `accept` admits; the first in order on ties.
template <typename Accept>
const PrefixMap::value_type* best_entry(const PrefixMap& prefixes, Accept accept) {
  const PrefixMap::value_type* best = nullptr;
  for (const auto& entry : prefixes) {
    if (!accept(entry)) continue;
    if (best == nullptr || entry.second.size() > best->second.size()) best = &entry;
  }
  return best;
}

}  // namespace

std::string_view iri_split_namespace(std::string_view iri) {
  const size_t sep = last_separator(iri);
  return sep == std::string_view::npos ? iri : iri.substr(sep + 1);
}

std::pair<std::string_view, std::string_view> iri_split_namespace_parts(std::string_view iri) {
  const size_t sep = last_separator(iri);
  if (sep == std::string_view::npos) return {std::string_view(), iri};
  return {iri.substr(0, sep + 1), iri.substr(sep + 1)};
}

std::optional<std::string_view> compact_iri_split(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  if (text.substr(colon + 1).starts_with("//")) return std::nullopt;
  return text.substr(0, colon);
}

std::optional<std::string> curie_compact(std::string_view iri, const PrefixMap& prefixes) {
  const auto* best = best_entry(prefixes, [&](const PrefixMap::value_type& e) {
    return !e.first.empty() && !e.second.empty() && iri.starts_with(e.second);
  });
  if (best == nullptr) return std::nullopt;
  std::string out;
  out.reserve(best->first.size() + 1 + iri.size() - best->second.size());
  out += best->first;
  out += ':';
  out += iri.substr(best->second.size());
  return out;
}

std::optional<TurtleCurie> curie_compact_for_turtle(std::string_view iri,
                                                    const PrefixMap& prefixes) {
  if (iri.ends_with('.')) return std::nullopt;
  const auto* best = best_entry(prefixes, [&](const PrefixMap::value_type& e) {
    return !e.second.empty() && iri.size() > e.second.size() && iri.starts_with(e.second) &&
           is_turtle_safe_local(iri.substr(e.second.size()));
  });
  if (best == nullptr) return std::nullopt;
  TurtleCurie curie;
  curie.text.reserve(best->first.size() + 1 + iri.size() - best->second.size());
  curie.text += best->first;
  curie.text += ':';
  curie.text += iri.substr(best->second.size());
  curie.colon = best->first.size();
  return curie;
}

}  // namespace korvan::iri

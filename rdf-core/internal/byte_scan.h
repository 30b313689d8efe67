// Byte scanners for the literal matcher of XSD regular expressions: the first position of a
// byte, of either of two bytes, or of a pair of byte tests at a fixed distance.
#ifndef KORVAN_RDF_CORE_INTERNAL_BYTE_SCAN_H_
#define KORVAN_RDF_CORE_INTERNAL_BYTE_SCAN_H_

#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

namespace korvan::rdf_core::internal {

// First index i >= from with s[i] == b.
inline std::optional<size_t> find_byte(std::string_view s, size_t from, unsigned char b) {
  if (from >= s.size()) return std::nullopt;
  const void* hit = std::memchr(s.data() + from, b, s.size() - from);
  if (hit == nullptr) return std::nullopt;
  return static_cast<size_t>(static_cast<const char*>(hit) - s.data());
}

// First index i in [from, last] with first(s[i]) and, when `distance` is set, second(s[i + d]).
// Positions whose partner would lie past the end are not hits.
template <typename First, typename Second>
std::optional<size_t> find_pair(std::string_view s, size_t from, size_t last, const First& first,
                                const Second& second, std::optional<size_t> distance) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  if (last >= s.size()) {
    if (s.empty()) return std::nullopt;
    last = s.size() - 1;
  }
  for (size_t i = from; i <= last; ++i) {
    if (!first(p[i])) continue;
    if (!distance) return i;
    if (i + *distance < s.size() && second(p[i + *distance])) return i;
  }
  return std::nullopt;
}

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_INTERNAL_BYTE_SCAN_H_

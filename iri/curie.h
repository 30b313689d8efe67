// Compact IRIs: shortening IRIs to prefixed names, and splitting namespaces and prefixes.
//
// These operations are purely textual: they never parse or resolve an IRI, and a namespace is
// any text that an IRI begins with. `curie_compact` accepts any remainder as the local name (for
// display); `curie_compact_for_turtle` only local names that the Turtle grammar reads back
// without escapes.
//
//   PrefixMap prefixes{{"ex", "http://x/"}, {"exa", "http://x/a/"}};
//   curie_compact("http://x/a/b", prefixes);  // "exa:b" (the longest namespace wins)
//   iri_split_namespace("http://x/a#b");      // "b"
#ifndef KORVAN_IRI_CURIE_H_
#define KORVAN_IRI_CURIE_H_

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace korvan::iri {

// Prefix name -> namespace IRI, in ascending byte order of the prefix names.
using PrefixMap = std::map<std::string, std::string, std::less<>>;

// The local name: the text after the last '#', '/' or ':'; the whole text when it holds none.
std::string_view iri_split_namespace(std::string_view iri);

// (namespace, local name): the namespace runs up to and including the last '#', '/' or ':'; with
// none, the namespace is empty and the local name is the whole text.
std::pair<std::string_view, std::string_view> iri_split_namespace_parts(std::string_view iri);

// The prefix of a compact IRI "prefix:suffix": the text before the first ':', when that ':' is
// not the first character and the suffix does not begin with "//"; otherwise none.
std::optional<std::string_view> compact_iri_split(std::string_view text);

// "prefix:local" for the entry of `prefixes` with the longest namespace that `iri` begins with
// (ties: the prefix name that sorts first); entries with an empty name or namespace are skipped.
// The local name may be empty and is not examined.
std::optional<std::string> curie_compact(std::string_view iri, const PrefixMap& prefixes);

struct TurtleCurie {
  std::string text;  // "prefix:local"
  size_t colon = 0;  // byte index of the ':' (the length of the prefix name)

  friend bool operator==(const TurtleCurie&, const TurtleCurie&) = default;
};

// As curie_compact, for the Turtle writer: the local name must be non-empty and Turtle-safe (an
// ASCII letter, digit or '_', then ASCII letters, digits, '-', '.' and '_', not ending in '.'),
// and the empty prefix name is allowed (":local").
std::optional<TurtleCurie> curie_compact_for_turtle(std::string_view iri,
                                                    const PrefixMap& prefixes);

}  // namespace korvan::iri

#endif  // KORVAN_IRI_CURIE_H_

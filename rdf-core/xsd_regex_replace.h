// Replacement of every match of a compiled XSD regular expression, as XPath fn:replace (SPARQL
// REPLACE) does: successive leftmost-first matches without overlap, each replaced by the
// expansion of the replacement string, where $N names a capture group and \$ and \\ stand for
// "$" and "\". With flag q the replacement is inserted as it stands.
//
//   auto re = xsd_regex_compile("(a)(b)?", "");
//   xsd_regex_replace(**re, "xaby", "[$2$1]")  // "x[ba]y"
#ifndef KORVAN_RDF_CORE_XSD_REGEX_REPLACE_H_
#define KORVAN_RDF_CORE_XSD_REGEX_REPLACE_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rdf-core/xsd_regex.h"

namespace korvan::rdf_core {

// A malformed replacement string: the kind and the byte offset of the offending character.
struct ReplacementError {
  enum class Kind : uint8_t {
    BadBackslash = 0,  // a "\" followed neither by "\" nor by "$"
    BadDollar = 1,     // a "$" not followed by a digit
  };
  Kind kind;
  size_t offset;
};

// One piece of a parsed replacement string: literal text, or a capture group by number (group 0
// is the whole match).
struct ReplacementPiece {
  bool is_group = false;
  uint32_t group = 0;
  std::string text;
};

// Parses an XPath replacement string for a pattern with `groups` capture groups.
std::expected<std::vector<ReplacementPiece>, ReplacementError> parse_replacement(
    std::string_view replacement, uint32_t groups);

// Replaces every match of `re` in `input`. The result is nothing when the input is returned
// unchanged (no match), otherwise the new text. An invalid replacement string is reported even
// when the input holds no match.
std::expected<std::optional<std::string>, ReplacementError> xsd_regex_replace(
    const CompiledXsdRegex& re, std::string_view input, std::string_view replacement);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_XSD_REGEX_REPLACE_H_

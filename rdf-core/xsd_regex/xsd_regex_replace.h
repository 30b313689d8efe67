// Replacement of every match of a compiled XSD regular expression, as XPath fn:replace (SPARQL
// REPLACE) does: successive leftmost-first matches without overlap, each replaced by the
// expansion of the replacement string, where $N names a capture group and \$ and \\ stand for
// "$" and "\". With flag q the replacement is inserted as it stands.
//
//   auto re = xsd_regex_compile("(a)(b)?", "");
//   xsd_regex_replace(**re, "xaby", "[$2$1]")  // "x[ba]y"
#ifndef KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_REPLACE_H_
#define KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_REPLACE_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/xsd_regex/xsd_regex.h"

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
[[nodiscard]] std::expected<std::vector<ReplacementPiece>, ReplacementError> parse_replacement(
    std::string_view replacement, uint32_t groups);

// Replaces every match of `re` in `input`. The result is nothing when the input is returned
// unchanged (no match), otherwise the new text. An invalid replacement string is reported even
// when the input holds no match.
[[nodiscard]] std::expected<std::optional<std::string>, ReplacementError> xsd_regex_replace(
    const CompiledXsdRegex& re, std::string_view input, std::string_view replacement);

// Compiles a pattern under flags for the REPLACE built-in, typically through the evaluation's
// cache; nullptr when the pattern does not compile.
using XsdRegexCompileFn = std::function<std::shared_ptr<const CompiledXsdRegex>(
    std::string_view pattern, std::string_view flags)>;

// The SPARQL REPLACE built-in over evaluated arguments; an argument whose evaluation failed is
// nullptr. `flags` is nothing in the three-argument form. `precompiled`, when given, is the
// expression the caller compiled in advance (nullptr inside: that compilation failed), and the
// pattern and flags are then not compiled again.
//
// Input, pattern, replacement and flags must be string literals (xsd:string, rdf:langString or
// rdf:dirLangString; the tags of pattern, replacement and flags are ignored). The result keeps
// the input's language tag but not its base direction. Nothing is returned for an expression
// error: a missing or non-string argument, a pattern that does not compile, or a malformed
// replacement string.
std::optional<RdfTerm> sparql_replace(
    const RdfTerm* input, const RdfTerm* pattern, const RdfTerm* replacement,
    std::optional<const RdfTerm*> flags, const XsdRegexCompileFn& compile,
    const std::optional<std::shared_ptr<const CompiledXsdRegex>>& precompiled = std::nullopt);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_REPLACE_H_

// The syntax tree of a translated XSD regular expression, and its parser.
//
// Translation (xsd_regex.h) writes patterns in a small engine syntax: literal characters and
// backslash escapes, "\u{hex}", "\p{Cat}"/"\P{Cat}", bracket classes with ranges, nested classes
// (union) and the difference operator "--", ".", groups "(", "(?:", "(?flags)" and
// "(?flags:...)" with the flags i, m, s, anchors, alternation and the quantifiers * + ? {n}
// {n,} {n,m} with their lazy forms. `parse_regex_tree` reads that syntax under the flags i, m and
// s into a tree whose classes are explicit code-point sets (case folding and categories already
// applied) and whose nodes carry their maximum match length in bytes and the sets of assertions
// they hold. The literal matcher is derived from the tree and the engine program is written from
// it.
//
//   auto tree = parse_regex_tree("a[0-9]+$", {});
//   tree->node(tree->root).kind  // RegexNodeKind::Concat
#ifndef KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_TREE_H_
#define KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_TREE_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rdf-core/xsd_regex/xsd_regex_charset.h"

namespace korvan::rdf_core {

// Assertion bits.
enum RegexLook : uint8_t {
  kLookStartText = 1,
  kLookEndText = 2,
  kLookStartLine = 4,
  kLookEndLine = 8,
};

enum class RegexNodeKind : uint8_t {
  Empty,
  Literal,
  Class,
  Look,
  Repetition,
  Capture,
  Concat,
  Alternation,
};

struct RegexFlags {
  bool case_insensitive = false;
  bool multi_line = false;
  bool dot_all = false;
};

inline constexpr uint64_t kRegexUnbounded = UINT64_MAX;

struct RegexNode {
  RegexNodeKind kind = RegexNodeKind::Empty;
  std::string literal;  // Literal: UTF-8 bytes
  CodePointSet set;     // Class
  uint8_t look = 0;     // Look: one bit
  uint32_t min = 0;     // Repetition
  std::optional<uint32_t> max;
  bool greedy = true;
  uint32_t capture_index = 0;      // Capture: 1-based
  std::vector<uint32_t> children;  // node indices; one child for Repetition and Capture

  // Properties, computed when the node is made.
  uint64_t max_len = 0;      // most bytes of a match, kRegexUnbounded when unbounded
  uint8_t looks = 0;         // assertions anywhere inside
  uint8_t looks_prefix = 0;  // assertions holding at the start of every match
  uint8_t looks_suffix = 0;  // assertions holding at the end of every match
  uint64_t cost = 0;         // lower bound of engine program instructions (saturating)
  bool has_capture = false;
};

struct RegexTree {
  std::vector<RegexNode> nodes;
  uint32_t root = 0;
  uint32_t captures = 0;

  const RegexNode& node(uint32_t i) const { return nodes[i]; }
};

// Most nested groups and classes a pattern may open.
inline constexpr size_t kRegexNestingLimit = 250;

// Parses translated pattern text; the error is the parser's own message.
[[nodiscard]] std::expected<RegexTree, std::string> parse_regex_tree(std::string_view text,
                                                                     RegexFlags flags);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_TREE_H_

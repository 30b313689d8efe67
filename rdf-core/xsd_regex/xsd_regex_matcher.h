// The literal matcher of a compiled XSD regular expression: byte-level facts that every match
// must satisfy (a required run of bytes, a whole literal, a fixed prefix or suffix), derived from
// the pattern's syntax tree, which let most texts be decided by byte scans without running the
// regular-expression engine. Matching with it is in xsd_regex_match.h.
//
//   XsdRegexMatcher m = xsd_regex_matcher_build(*parse_regex_tree("x[0-9]y", {}));
//   std::get<RunMatcher>(m).complete  // true: a verified run is a match
#ifndef KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_MATCHER_H_
#define KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_MATCHER_H_

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rdf-core/xsd_regex/xsd_regex_tree.h"

namespace korvan::rdf_core {

// The bytes allowed at one offset of a match.
using ByteSet = std::bitset<256>;

// What a scan looks for at one position: one or two byte values (one value held twice), or one
// or two inclusive byte ranges (one range held twice).
struct ByteMatcher {
  enum class Kind : uint8_t { ByteValues, ByteRanges };
  Kind kind = Kind::ByteValues;
  uint8_t v1 = 0, v2 = 0;                      // ByteValues
  uint8_t lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;  // ByteRanges

  bool matches(uint8_t b) const {
    return kind == Kind::ByteValues ? b == v1 || b == v2
                                    : (b >= lo1 && b <= hi1) || (b >= lo2 && b <= hi2);
  }
};

// What may precede a required run inside a match, read backwards.
struct BackPiece {
  enum class Kind : uint8_t { BoundedPiece, SetRunPiece };
  Kind kind = Kind::BoundedPiece;
  uint64_t length = 0;  // BoundedPiece: at most this many bytes
  ByteSet set;          // SetRunPiece: any number of bytes of this set
};

// A fixed prefix or suffix: literal bytes, or one byte set per position.
struct EdgePiece {
  bool is_literal = true;
  std::string literal;        // PieceLiteral
  std::vector<ByteSet> sets;  // PieceSets

  size_t size() const { return is_literal ? literal.size() : sets.size(); }
};

struct RunAnchor {
  uint32_t offset = 0;
  ByteMatcher matcher;
};

struct NoMatcher {};

struct RunMatcher {
  std::vector<ByteSet> positions;      // at most 64
  std::optional<std::string> literal;  // when every position is one byte
  RunAnchor anchor1;                   // anchors in ascending offset order
  std::optional<RunAnchor> anchor2;
  std::optional<std::vector<BackPiece>> back_pieces;  // nothing: unknown
  uint64_t window_span = 0;
  bool bounded = false;
  bool complete = false;
};

struct LiteralMatcher {
  std::string bytes;
  uint32_t anchor1_offset = 0;
  uint8_t anchor1 = 0;
  uint32_t anchor2_offset = 0;
  uint8_t anchor2 = 0;
  bool pair = false;  // anchor 2 present
};

struct PrefixSuffixMatcher {
  EdgePiece prefix;
  EdgePiece suffix;
  uint8_t mode = 0;  // 0 the pieces decide; 1 and the text is exactly the prefix; 2 the engine
};

using XsdRegexMatcher = std::variant<NoMatcher, RunMatcher, LiteralMatcher, PrefixSuffixMatcher>;

// Derives the matcher of a pattern from its tree; NoMatcher when nothing useful is found.
XsdRegexMatcher xsd_regex_matcher_build(const RegexTree& tree);

// The matcher of a pattern that is exactly the literal `text`.
XsdRegexMatcher xsd_regex_matcher_for_literal(std::string_view text);

// Classification and rarity score of one position (exposed for tests).
std::optional<ByteMatcher> classify_byte_set(const ByteSet& set);
int byte_set_score(const ByteSet& set);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_MATCHER_H_

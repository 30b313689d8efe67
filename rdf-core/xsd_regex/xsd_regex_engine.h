// The regular-expression engine behind XSD patterns: a translated pattern, parsed into a
// RegexTree, is written out in RE2 syntax with every class as explicit code-point ranges (case
// folding, categories, blocks and subtraction already applied, so RE2's own Unicode tables are
// never consulted) and compiled by RE2, which matches leftmost-first in linear time.
//
//   auto engine = XsdRegexEngine::build("a[0-9]+", {});
//   (*engine)->search("xa12", 0, 4)  // true
#ifndef KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_ENGINE_H_
#define KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_ENGINE_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rdf-core/xsd_regex/xsd_regex_tree.h"

namespace re2 {
class RE2;
}

namespace korvan::rdf_core {

// The compiled-program size limit of the engine, in bytes.
inline constexpr int64_t kXsdRegexSizeLimit = 10485760;

// A span of a capture group; `start == kNoSpan` when the group took no part in the match.
struct RegexSpan {
  static constexpr size_t kNoSpan = SIZE_MAX;
  size_t start = kNoSpan;
  size_t end = kNoSpan;
};

// Writes the RE2 form of a tree. Fails with the size-limit message when the program would exceed
// the size limit.
[[nodiscard]] std::expected<std::string, std::string> emit_re2_pattern(const RegexTree& tree);

class XsdRegexEngine {
 public:
  ~XsdRegexEngine();
  XsdRegexEngine(const XsdRegexEngine&) = delete;
  XsdRegexEngine& operator=(const XsdRegexEngine&) = delete;

  // Parses translated pattern text under the flags and compiles it. The error is the engine's
  // message (a parse error, or "Compiled regex exceeds size limit of 10485760 bytes.").
  [[nodiscard]] static std::expected<std::unique_ptr<const XsdRegexEngine>, std::string> build(
      std::string_view translated, RegexFlags flags);
  [[nodiscard]] static std::expected<std::unique_ptr<const XsdRegexEngine>, std::string> build(
      const RegexTree& tree);

  // Whether an unanchored match lies inside text[start, end); the engine sees the text cut at
  // `end`.
  bool search(std::string_view text, size_t start, size_t end) const;

  // The leftmost-first match starting at or after `start`; `groups` receives the spans of group 0
  // (the whole match) and of every capture group.
  bool find(std::string_view text, size_t start, std::vector<RegexSpan>& groups) const;

  // The number of capture groups, group 0 not counted.
  uint32_t capture_count() const { return captures_; }

 private:
  XsdRegexEngine() = default;

  std::unique_ptr<re2::RE2> re_;
  uint32_t captures_ = 0;
};

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_ENGINE_H_

// Compilation of XSD/XPath regular expressions (the dialect of SPARQL REGEX and REPLACE, SHACL
// sh:pattern and ShEx pattern facets) with the XPath flags i, m, s, x and q.
//
// A pattern is scanned into tokens, everything the dialect does not define is refused with a
// full-sentence error, and the tokens are translated into the engine syntax of xsd_regex_tree.h.
// A compiled pattern also decides how matching is accelerated: a pure literal keeps a literal
// matcher and defers building the engine until a text needs it; other patterns build the engine
// at once and either skip the matcher or derive one on first use.
//
//   auto re = xsd_regex_compile("[a-z-[aeiou]]+", "i");
//   if (!re) return re.error().message;
//   xsd_regex_is_match(**re, "xyz");  // see xsd_regex_match.h
#ifndef KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_H_
#define KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_H_

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "rdf-core/xsd_regex/xsd_regex_engine.h"
#include "rdf-core/xsd_regex/xsd_regex_error.h"
#include "rdf-core/xsd_regex/xsd_regex_matcher.h"

namespace korvan::rdf_core {

inline constexpr size_t kXsdRegexMaxPatternBytes = 65536;
inline constexpr size_t kXsdRegexMaxTranslatedBytes = 1048576;
inline constexpr size_t kXsdRegexMaxFoldedNameEscapes = 32;

// A compiled XSD regular expression. Immutable apart from its two cells (the literal matcher
// and the engine), each filled at most once, by the first thread that needs it, while concurrent
// first users wait; safe to share between threads.
class CompiledXsdRegex {
  struct Key {};  // only xsd_regex_compile makes compiled patterns

 public:
  explicit CompiledXsdRegex(Key) {}
  CompiledXsdRegex(const CompiledXsdRegex&) = delete;
  CompiledXsdRegex& operator=(const CompiledXsdRegex&) = delete;

  // The translated text, kept only when the engine is built later (deferred); empty otherwise.
  const std::string& engine_pattern() const { return engine_pattern_; }
  // The translated text in every plan.
  const std::string& translated() const { return translated_; }

  bool case_insensitive() const { return case_insensitive_; }
  bool dot_all() const { return dot_all_; }
  bool multi_line() const { return multi_line_; }
  bool literal_mode() const { return literal_mode_; }

  // The literal matcher, derived on first use when compilation left the cell empty.
  const XsdRegexMatcher& matcher() const;
  // The engine, built on first use when compilation deferred it. A deferred build that fails is
  // an internal error.
  const XsdRegexEngine& engine() const;

  // Whether the cells are filled (for tests and diagnostics).
  bool matcher_ready() const;
  bool engine_ready() const;

 private:
  friend std::expected<std::shared_ptr<const CompiledXsdRegex>, XsdRegexError> xsd_regex_compile(
      std::string_view pattern, std::string_view flags);

  std::string engine_pattern_;
  std::string translated_;
  bool case_insensitive_ = false;
  bool dot_all_ = false;
  bool multi_line_ = false;
  bool literal_mode_ = false;

  mutable std::once_flag matcher_once_;
  mutable std::optional<XsdRegexMatcher> matcher_;
  mutable std::atomic<bool> matcher_set_{false};
  mutable std::once_flag engine_once_;
  mutable std::unique_ptr<const XsdRegexEngine> engine_;
  mutable std::atomic<bool> engine_set_{false};
};

// Compiles `pattern` (UTF-8) under the flag letters in `flags`. Pure: equal arguments give equal
// results, failures included.
[[nodiscard]] std::expected<std::shared_ptr<const CompiledXsdRegex>, XsdRegexError>
xsd_regex_compile(std::string_view pattern, std::string_view flags);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_H_

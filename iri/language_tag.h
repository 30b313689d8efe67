// BCP 47 language tags: validation against RFC 5646 and the looser LANGTAG terminal.
//
// `language_tag_parse` checks a tag and locates its subtags; it never changes the text (no case
// folding). Three modes: strict (the RFC 5646 `Language-Tag` grammar, every subtag at most 8
// characters), long private-use (as strict, but subtags after the private-use singleton "x" may
// be longer), and lenient (long private-use first, then, when that fails, the LANGTAG terminal
// of the RDF text syntaxes: letters, then '-'-separated runs of letters and digits).
//
//   auto tag = language_tag_parse("de-CH-1996", LanguageTagMode::Strict);
//   tag->region;  // the range of "CH"
//
// The result borrows the text it was given.
#ifndef KORVAN_IRI_LANGUAGE_TAG_H_
#define KORVAN_IRI_LANGUAGE_TAG_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace korvan::iri {

enum class LanguageTagMode : uint8_t {
  Strict = 0,
  LongPrivateUse = 1,
  Lenient = 2,
};

enum class LanguageTagKind : uint8_t {
  Langtag = 0,          // the `langtag` production; subtag ranges are set
  PrivateUse = 1,       // the whole tag is a private-use sequence ("x-..."); see `private_use`
  Grandfathered = 2,    // one of the 26 grandfathered tags
  LangtagTerminal = 3,  // accepted in lenient mode by the LANGTAG terminal alone; no ranges
};

// A half-open byte range [begin, end) of the tag text.
struct SubtagRange {
  size_t begin = 0;
  size_t end = 0;

  friend bool operator==(const SubtagRange&, const SubtagRange&) = default;
};

struct LanguageTag {
  std::string_view text;
  LanguageTagKind kind = LanguageTagKind::Langtag;
  std::optional<SubtagRange> language;
  std::optional<SubtagRange> extlang[3];
  std::optional<SubtagRange> script;
  std::optional<SubtagRange> region;
  std::optional<SubtagRange> variants;     // the run of all variant subtags
  std::optional<SubtagRange> extensions;   // the run of all extension groups
  std::optional<SubtagRange> private_use;  // "x" and its subtags

  // The text of a range of this tag.
  std::string_view slice(SubtagRange r) const { return text.substr(r.begin, r.end - r.begin); }
};

enum class LanguageTagError : uint8_t {
  SubtagLengthZero = 0,
  SubtagLengthOverEight = 1,
  LanguageProductionUnmatched = 2,
  ExtlangRepetitionExceeded = 3,
  SingletonWithoutSubtag = 4,
  PrivateUseWithoutSubtag = 5,
  UnconsumedSubtag = 6,
  TerminalPrimaryNotAlpha = 7,
  TerminalSubtagNotAlphanum = 8,
};

// The report label of an error, e.g. "langtag-subtag-length-zero".
std::string_view language_tag_error_label(LanguageTagError error);

// The message of an error, e.g. "language tag has a zero-length subtag".
std::string_view language_tag_error_message(LanguageTagError error);

[[nodiscard]] std::expected<LanguageTag, LanguageTagError> language_tag_parse(std::string_view text,
                                                                              LanguageTagMode mode);

// A copy of `bytes` with 'A'-'Z' mapped to 'a'-'z' and every other byte unchanged.
std::string ascii_lowercase_copy(std::string_view bytes);

}  // namespace korvan::iri

#endif  // KORVAN_IRI_LANGUAGE_TAG_H_

// IRI references: the validating parser and the parsed value.
//
// Every IRI that enters the system goes through `iri_parse`, which accepts an IRI reference of
// RFC 3987 (an absolute IRI or a relative reference), records where each component lies and
// refuses anything malformed with an `IriError` naming the byte offset and the offending
// character or text. The parser never normalises: the text is kept byte for byte (case, percent
// escapes, dot segments and empty components all stay). It is one forward pass over the bytes;
// the only allocation on success is the owned copy of the text (none with
// `iri_parse_components`, which only borrows).
//
//   auto iri = iri_parse("http://example.org/a?b#c");
//   if (iri) iri->authority();  // "example.org"
#ifndef KORVAN_IRI_PARSED_IRI_H_
#define KORVAN_IRI_PARSED_IRI_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "iri/iri_error.h"

namespace korvan::iri {

// A half-open byte range [begin, end) of an IRI text.
struct IriRange {
  size_t begin = 0;
  size_t end = 0;

  size_t size() const { return end - begin; }
  friend bool operator==(const IriRange&, const IriRange&) = default;
};

// The component layout of one IRI reference, as byte offsets into its text.
struct IriPositions {
  std::optional<IriRange> scheme;     // without the ':'
  std::optional<IriRange> authority;  // after "//"; present exactly when "//" was seen
  IriRange path;                      // always present, possibly empty
  std::optional<IriRange> query;      // after '?'; present exactly when '?' was seen
  std::optional<IriRange> fragment;   // after the first '#'; present exactly when '#' was seen

  friend bool operator==(const IriPositions&, const IriPositions&) = default;
};

// An owned IRI reference text together with its component layout. Immutable; cheap to move.
class ParsedIri {
 public:
  const std::string& text() const { return text_; }
  const IriPositions& positions() const { return positions_; }
  bool is_absolute() const { return positions_.scheme.has_value(); }

  std::optional<std::string_view> scheme() const { return slice(positions_.scheme); }
  std::optional<std::string_view> authority() const { return slice(positions_.authority); }
  std::string_view path() const { return slice(positions_.path); }
  std::optional<std::string_view> query() const { return slice(positions_.query); }
  std::optional<std::string_view> fragment() const { return slice(positions_.fragment); }

  friend bool operator==(const ParsedIri& a, const ParsedIri& b) { return a.text_ == b.text_; }

 private:
  friend std::expected<ParsedIri, IriError> iri_parse_owned(std::string text);
  friend std::expected<ParsedIri, IriError> iri_parse(std::string_view text);

  ParsedIri(std::string text, IriPositions positions)
      : text_(std::move(text)), positions_(positions) {}

  std::string_view slice(IriRange r) const {
    return std::string_view(text_).substr(r.begin, r.size());
  }
  std::optional<std::string_view> slice(const std::optional<IriRange>& r) const {
    if (!r) return std::nullopt;
    return slice(*r);
  }

  std::string text_;
  IriPositions positions_;
};

// The further ASCII characters a component admits beyond unreserved, sub-delims and
// percent-encodings; combine with '|'.
enum IriExtraChars : uint8_t {
  kIriExtraNone = 0,
  kIriExtraColon = 1,     // ':'
  kIriExtraAt = 2,        // '@'
  kIriExtraSlash = 4,     // '/'
  kIriExtraQuestion = 8,  // '?'
};

// Parses `text` as an IRI reference and returns its component layout; the text is borrowed.
[[nodiscard]] std::expected<IriPositions, IriError> iri_parse_components(std::string_view text);

// Parses `text` and keeps an owned copy of it.
[[nodiscard]] std::expected<ParsedIri, IriError> iri_parse(std::string_view text);

// As iri_parse, taking ownership of `text` instead of copying it.
[[nodiscard]] std::expected<ParsedIri, IriError> iri_parse_owned(std::string text);

// The character check of one component: `bytes` is the component, `start` its byte offset in
// the whole input (added to the offsets of errors), `extra` the further ASCII characters it
// admits, `iprivate` whether private-use characters are admitted (queries only). Fails with
// BadPercentEncoding or DisallowedChar.
[[nodiscard]] std::expected<void, IriError> iri_check_component(std::string_view bytes,
                                                                uint64_t start, uint8_t extra,
                                                                bool iprivate);

}  // namespace korvan::iri

#endif  // KORVAN_IRI_PARSED_IRI_H_

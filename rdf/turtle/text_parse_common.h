// Small routines every RDF text parser of this component shares: the line splitter, columns
// and their limit, language tags with base directions, IRI resolution with a located error,
// and the located errors themselves.
//
// Lines end at LF, CR or CRLF; columns count Unicode scalar values from 1; lines count from 1
// in 64 bits.
#ifndef KORVAN_RDF_TURTLE_TEXT_PARSE_COMMON_H_
#define KORVAN_RDF_TURTLE_TEXT_PARSE_COMMON_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "iri/base_scope.h"
#include "lex/diagnostic.h"

namespace korvan::rdf {

// The nesting bound of the recursive-descent text parsers.
inline constexpr uint32_t kMaxTermNesting = 128;

// One line of a text and the length of its terminator (0 for a last line without one).
struct SourceLine {
  std::string_view text;
  size_t terminator = 0;
};

// The next line of `rest`, advancing it; none when nothing is left (so a text ending with a
// terminator has no empty last line). A CR directly followed by LF is one terminator.
std::optional<SourceLine> next_source_line(std::string_view& rest);

// The number of characters from which a line is too long for the text readers: columns are
// 32-bit, so a line of u32::MAX characters or more is refused.
inline constexpr uint64_t kLineCharacterLimit = 0xFFFFFFFFu;

// The refusal of a line that reaches kLineCharacterLimit: "native-codec-limit", "source column
// exceeds u32::MAX", located at `line` only.
lex::RdfDiagnostic line_column_limit_error(uint64_t line);

// A line of u32::MAX characters or more fails with line_column_limit_error(line).
[[nodiscard]] std::expected<void, lex::RdfDiagnostic> check_line_column_limit(
    std::string_view line_text, uint64_t line);

// The column of `offset`, counted from the line's first byte that is not space, tab, LF or CR.
uint32_t source_column_at(std::string_view line_text, size_t offset);

// The column (1-based, in characters) of the byte offset `pos` within `line_text`.
uint32_t column_of(std::string_view line_text, size_t pos);

// Splits "en--rtl" into ("en", "rtl"): the part after the last "--" must be exactly "ltr" or
// "rtl" and the part before it non-empty ("invalid literal base direction" otherwise).
[[nodiscard]] std::expected<std::pair<std::string_view, std::optional<std::string_view>>,
                            lex::RdfDiagnostic>
split_language_direction(std::string_view tag, uint64_t line, uint32_t column);

// Validates a language tag (lenient BCP 47 check); the failure kind's code and "invalid
// language tag {tag}: {reason}".
[[nodiscard]] std::expected<void, lex::RdfDiagnostic> check_language_tag(std::string_view language,
                                                                         uint64_t line,
                                                                         uint32_t column);

// Resolves an IRI reference against the innermost base; the IRI error as a located
// diagnostic.
[[nodiscard]] std::expected<std::string, lex::RdfDiagnostic> resolve_iri_at(
    const iri::BaseStack& bases, std::string_view text, uint64_t line, uint32_t column);

// A "native-codec-parse" error at (line, column).
lex::RdfDiagnostic parse_error_at(std::string message, uint64_t line, uint32_t column);

// "term nesting exceeds the parser limit of 128 levels" at (line, column).
lex::RdfDiagnostic nesting_limit_error(uint64_t line, uint32_t column);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_TURTLE_TEXT_PARSE_COMMON_H_

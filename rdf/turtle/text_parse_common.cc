#include "rdf/turtle/text_parse_common.h"

#include <limits>

#include "base/internal_failure.h"
#include "iri/iri_error.h"
#include "iri/language_tag.h"
#include "iri/parsed_iri.h"
#include "lex/text/byte_scan.h"
#include "rdf/codec/codec_error.h"

namespace korvan::rdf {
namespace {

bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

uint64_t count_chars(std::string_view bytes) {
  uint64_t n = 0;
  for (char c : bytes) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::optional<SourceLine> next_source_line(std::string_view& rest) {
  if (rest.empty()) return std::nullopt;
  std::optional<size_t> at = lex::scan_find_byte_pair(rest, '\r', '\n');
  if (!at) {
    SourceLine line{rest, 0};
    rest = {};
    return line;
  }
  size_t term = (rest[*at] == '\r' && *at + 1 < rest.size() && rest[*at + 1] == '\n') ? 2 : 1;
  SourceLine line{rest.substr(0, *at), term};
  rest.remove_prefix(*at + term);
  return line;
}

lex::RdfDiagnostic line_column_limit_error(uint64_t line) {
  return located(codec_plain_error("native-codec-limit", "source column exceeds u32::MAX"), line,
                 0);
}

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> check_line_column_limit(
    std::string_view line_text, uint64_t line) {
  static_assert(kLineCharacterLimit == std::numeric_limits<uint32_t>::max());
  if (line_text.size() < kLineCharacterLimit || count_chars(line_text) < kLineCharacterLimit) {
    return {};
  }
  return std::unexpected(line_column_limit_error(line));
}

uint32_t column_of(std::string_view line_text, size_t pos) {
  if (pos > line_text.size()) pos = line_text.size();
  while (pos > 0 && pos < line_text.size() &&
         (static_cast<uint8_t>(line_text[pos]) & 0xC0) == 0x80) {
    --pos;
  }
  uint64_t n = count_chars(line_text.substr(0, pos));
  if (n >= std::numeric_limits<uint32_t>::max()) {
    base::throw_internal_failure("source line admitted to bounded column space");
  }
  return static_cast<uint32_t>(n + 1);
}

uint32_t source_column_at(std::string_view line_text, size_t offset) {
  size_t lead = 0;
  while (lead < line_text.size() && is_blank_byte(line_text[lead])) ++lead;
  return column_of(line_text, lead + offset);
}

[[nodiscard]] std::expected<std::pair<std::string_view, std::optional<std::string_view>>,
                            lex::RdfDiagnostic>
split_language_direction(std::string_view tag, uint64_t line, uint32_t column) {
  size_t at = tag.rfind("--");
  if (at == std::string_view::npos) return std::pair{tag, std::optional<std::string_view>()};
  std::string_view language = tag.substr(0, at);
  std::string_view direction = tag.substr(at + 2);
  if (language.empty() || (direction != "ltr" && direction != "rtl")) {
    return std::unexpected(parse_error_at("invalid literal base direction", line, column));
  }
  return std::pair{language, std::optional<std::string_view>(direction)};
}

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> check_language_tag(std::string_view language,
                                                                         uint64_t line,
                                                                         uint32_t column) {
  auto r = iri::language_tag_parse(language, iri::LanguageTagMode::Lenient);
  if (r) return {};
  lex::RdfDiagnostic d(lex::DiagnosticSeverity::Error,
                       std::string(iri::language_tag_error_label(r.error())));
  d.message = "invalid language tag " + std::string(language) + ": " +
              std::string(iri::language_tag_error_message(r.error()));
  return std::unexpected(located(std::move(d), line, column));
}

[[nodiscard]] std::expected<std::string, lex::RdfDiagnostic> resolve_iri_at(
    const iri::BaseStack& bases, std::string_view text, uint64_t line, uint32_t column) {
  // An absolute reference stands unchanged: validate it in place and copy it once.
  if (auto positions = iri::iri_parse_components(text); positions && positions->scheme) {
    return std::string(text);
  }
  auto r = iri::iri_resolve_against_innermost_base(bases, text);
  if (!r) return std::unexpected(located(iri::iri_error_to_diagnostic(r.error()), line, column));
  return std::string(r->text());
}

lex::RdfDiagnostic parse_error_at(std::string message, uint64_t line, uint32_t column) {
  return located(codec_parse_error(std::move(message)), line, column);
}

lex::RdfDiagnostic nesting_limit_error(uint64_t line, uint32_t column) {
  return located(
      codec_plain_error("native-codec-parse", "term nesting exceeds the parser limit of " +
                                                  std::to_string(kMaxTermNesting) + " levels"),
      line, column);
}

}  // namespace korvan::rdf

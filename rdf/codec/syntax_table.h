// The RDF syntaxes the system reads and writes: one fixed table of nine rows.
//
// An `RdfSyntax` is the one-byte row index (0 Turtle, 1 TriG, 2 N-Triples, 3 N-Quads, 4 RDF/XML,
// 5 TriX, 6 HexTuples, 7 JSON-LD, 8 YAML-LD). Each `SyntaxRow` gives the syntax its names (format
// id, media type, file extension, aliases) and the capability flags that loaders, serializers
// and loss accounting read instead of naming syntaxes one by one.
//
//   auto syntax = media_type_lookup("Text/Turtle; charset=utf-8");  // RdfSyntax::Turtle
//   syntax_row(*syntax).named_graphs;                                // 0
#ifndef KORVAN_RDF_CODEC_SYNTAX_TABLE_H_
#define KORVAN_RDF_CODEC_SYNTAX_TABLE_H_

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "lex/diagnostic.h"

namespace korvan::rdf {

enum class RdfSyntax : uint8_t {
  Turtle = 0,
  TriG = 1,
  NTriples = 2,
  NQuads = 3,
  RdfXml = 4,
  TriX = 5,
  HexTuples = 6,
  JsonLd = 7,
  YamlLd = 8,
};

struct SyntaxRow {
  std::optional<std::string_view> alt_name;
  std::string_view format_id;
  std::string_view extension;
  std::string_view media_type;
  std::span<const std::string_view> aliases;
  RdfSyntax syntax;
  uint8_t writes_triple_terms;
  uint8_t writes_base_direction;
  uint8_t named_graphs;
  uint8_t turtle_family;
  uint8_t line_per_statement;
  uint8_t declares_prefixes;
  uint8_t writes_base;
};

// The nine rows in id order.
std::span<const SyntaxRow> syntax_table();

// The row of `syntax`; an id above 7 yields row 8.
const SyntaxRow& syntax_row(RdfSyntax syntax);
std::string_view syntax_format_id(RdfSyntax syntax);
std::string_view syntax_extension(RdfSyntax syntax);

// Finds the syntax named by a media type, format id or alias: the text is cut at its first ';',
// trimmed of spaces and tabs, ASCII-lower-cased and compared with each row's format id, media
// type and aliases in id order. No match: "native-codec-unsupported-format" naming the
// normalized text.
[[nodiscard]] std::expected<RdfSyntax, lex::RdfDiagnostic> media_type_lookup(std::string_view text);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_CODEC_SYNTAX_TABLE_H_

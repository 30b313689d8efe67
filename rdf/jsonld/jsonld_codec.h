// The JSON-LD and YAML-LD codecs: the parse and serialize operations of their rows of the syntax
// table.
//
// YAML-LD is read by turning the one YAML document (core schema, no anchors or aliases) into
// JSON text for the JSON-LD reader, and written by the JSON-LD writer with YAML output after a
// fixed header comment that points YAML editors at a JSON schema.
//
//   CodecOptions options;
//   auto dataset = parse_yamlld("'@id': http://e/a\nhttp://e/p: 1\n", options);
#ifndef KORVAN_RDF_JSONLD_JSONLD_CODEC_H_
#define KORVAN_RDF_JSONLD_JSONLD_CODEC_H_

#include <optional>
#include <string_view>

#include "lex/text/output_sink.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/jsonld/carrier/carrier_output.h"
#include "rdf/statements/parsed_statements.h"

namespace korvan::rdf {

// The schema reference of a YAML-LD header when the caller gives none.
inline constexpr std::string_view kYamlLdDefaultSchema = "korvan.schema.json";

[[nodiscard]] DatasetResult parse_jsonld_codec(std::string_view text, CodecOptions& options);
[[nodiscard]] SerializeResult jsonld_serialize(const ParsedStatements& set,
                                               lex::BufferedSink& sink);

[[nodiscard]] DatasetResult parse_yamlld(std::string_view text, CodecOptions& options);
[[nodiscard]] SerializeResult yamlld_serialize(const ParsedStatements& set,
                                               lex::BufferedSink& sink);

// "# yaml-language-server: $schema=", the reference, then the fixed two-line comment.
[[nodiscard]] JsonLdResult<void> yamlld_write_header(LimitedOutputSink& sink,
                                                     std::optional<std::string_view> schema);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_JSONLD_CODEC_H_

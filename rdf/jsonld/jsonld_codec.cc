#include "rdf/jsonld/jsonld_codec.h"

#include <string>

#include "base/try.h"
#include "lex/json/json_write.h"
#include "lex/yaml/yaml_read.h"
#include "rdf/jsonld/jsonld_reader.h"
#include "rdf/jsonld/writer/jsonld_writer.h"

namespace korvan::rdf {
namespace {

constexpr std::string_view kYamlHeaderStart = "# yaml-language-server: $schema=";
constexpr std::string_view kYamlHeaderComment =
    "\n# The default reference is the bundled korvan.schema.json; pass an explicit\n"
    "# schema_url to point editors at a hosted copy.\n";

}  // namespace

[[nodiscard]] DatasetResult parse_jsonld_codec(std::string_view text, CodecOptions& options) {
  return parse_jsonld(text, options.bases);
}

[[nodiscard]] SerializeResult jsonld_serialize(const ParsedStatements& set,
                                               lex::BufferedSink& sink) {
  return jsonld_write_dataset(set, sink);
}

[[nodiscard]] DatasetResult parse_yamlld(std::string_view text, CodecOptions& options) {
  if (auto bad = utf8_check(text)) {
    return decode_failure("YAML-LD-star bytes are not UTF-8: " + bad->message);
  }
  lex::YamlReadOptions yaml;
  yaml.max_depth = 128;
  yaml.max_nodes = 1048576;
  yaml.accept_anchors = false;
  // The byte order mark is taken off here, so that the first line's indentation is measured
  // from its first character.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto value = lex::yaml_read_document(text, yaml);
  if (!value) {
    if (value.error().kind == lex::YamlErrorKind::AnchorsRefused) {
      return decode_failure("YAML-LD-star must not use anchors or aliases: " +
                            value.error().to_string());
    }
    return decode_failure("parse YAML-LD-star: " + value.error().to_string());
  }
  const std::string json = lex::json_to_vec_compact(*value);
  return parse_jsonld(json, options.bases);
}

[[nodiscard]] JsonLdResult<void> yamlld_write_header(LimitedOutputSink& sink,
                                                     std::optional<std::string_view> schema) {
  for (std::string_view piece :
       {kYamlHeaderStart, schema.value_or(kYamlLdDefaultSchema), kYamlHeaderComment}) {
    if (auto written = limited_sink_write(sink, piece); !written) {
      return decode_failure("YAML-LD output: " + written.error());
    }
  }
  return {};
}

[[nodiscard]] SerializeResult yamlld_serialize(const ParsedStatements& set,
                                               lex::BufferedSink& sink) {
  CarrierTree tree = KORVAN_TRY(jsonld_writer_main(set));
  if (set.base) return std::unexpected(jsonld_base_output_unsupported("YAML-LD"));
  LimitedOutputSink limited{sink};
  KORVAN_TRY(yamlld_write_header(limited, std::nullopt));
  CarrierOutputState state{std::nullopt, limited};
  state.yaml = true;
  return write_carrier_document(tree, state, lex::JsonValue::object());
}

}  // namespace korvan::rdf

// Writing a carrier tree as JSON-LD or YAML-LD text by streaming, never the whole document at
// once.
//
// The document is {"@context": ..., "@graph": [...]}. The writer renders a small skeleton whose
// "@graph" holds one placeholder (U+E000 and a counter that occurs nowhere else in it), writes the
// skeleton's text up to the placeholder's line, then each item (a node object, or a named graph
// object whose own "@graph" is spliced the same way) indented to the placeholder's column, then
// the rest. The spliced text equals the rendering of the whole document.
//
//   lex::BufferedSink sink;
//   write_carrier_without_context(tree, sink);   // {"@context": {}, "@graph": [...]}
#ifndef KORVAN_RDF_JSONLD_CARRIER_CARRIER_OUTPUT_H_
#define KORVAN_RDF_JSONLD_CARRIER_CARRIER_OUTPUT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lex/json/json_value.h"
#include "lex/text/output_sink.h"
#include "rdf/jsonld/carrier/carrier_tree.h"
#include "rdf/jsonld/jsonld_diagnostic.h"

namespace korvan::rdf {

// The 2^32-byte bound of every JSON-LD and YAML-LD output.
inline constexpr uint64_t kJsonLdOutputLimit = uint64_t{1} << 32;

struct LimitedOutputSink {
  lex::BufferedSink& sink;
  uint64_t written = 0;
  uint64_t limit = kJsonLdOutputLimit;
};

struct CarrierOutputState {
  std::optional<std::string> pending;
  LimitedOutputSink& sink;
  uint64_t indent = 0;
  bool yaml = false;
  bool item_mode = false;
  bool item_written = false;
};

// Appends the bytes, or fails with "JSON-LD output exceeds {limit} bytes" (nothing written).
[[nodiscard]] std::expected<void, std::string> limited_sink_write(LimitedOutputSink& sink,
                                                                  std::string_view bytes);

// Inserts n spaces before every character met at the start of a line (LF only for JSON; LF, CR,
// U+0085, U+2028 and U+2029 for YAML). Empty lines get none.
std::string indent_lines(std::string_view text, uint64_t n, bool at_line_start, bool yaml);

[[nodiscard]] JsonLdResult<void> output_write_text(LimitedOutputSink& sink, bool yaml,
                                                   std::string_view text, uint64_t n,
                                                   bool at_line_start);

[[nodiscard]] JsonLdResult<void> output_begin_item(CarrierOutputState& state);

// JSON with two-space indentation, or a YAML document (the value as one "- " entry with `wrap`).
std::string render_json_or_yaml(const lex::JsonValue& value, bool yaml, bool wrap);

[[nodiscard]] JsonLdResult<void> output_write_value(CarrierOutputState& state,
                                                    lex::JsonValue value);

[[nodiscard]] JsonLdResult<void> write_carrier_document(const CarrierTree& tree,
                                                        CarrierOutputState& state,
                                                        const lex::JsonValue& context);

// Uncompacted JSON-LD: "@context" is the empty object.
[[nodiscard]] JsonLdResult<void> write_carrier_without_context(const CarrierTree& tree,
                                                               lex::BufferedSink& sink);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_CARRIER_CARRIER_OUTPUT_H_

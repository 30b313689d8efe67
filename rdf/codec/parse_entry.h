// The one entry that turns RDF input bytes into a frozen dataset, whatever the syntax, and the
// codec interface behind it.
//
// `native_codecs_parse_bytes` resolves the syntax by media type, format id or alias, validates
// the base IRI, validates the bytes as UTF-8 and hands the text to the syntax's codec.
// `parse_bytes_with_context` does the same and also returns the document's final base and its
// prefix declarations, so that a caller reading several documents can carry them along.
//
//   auto dataset = native_codecs_parse_bytes(bytes, "text/turtle", "http://example.org/");
//   auto doc = parse_bytes_with_context(bytes, "trig", std::nullopt);
//   if (doc) doc->prefixes;  // [("ex", "http://example.org/ns#"), ...]
#ifndef KORVAN_RDF_CODEC_PARSE_ENTRY_H_
#define KORVAN_RDF_CODEC_PARSE_ENTRY_H_

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "iri/base_scope.h"
#include "lex/diagnostic.h"
#include "lex/text/output_sink.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf/statements/parsed_statements.h"
#include "rdf/codec/syntax_table.h"

namespace korvan::rdf {

// The parse options of a codec: the base stack, innermost base last. The parse entry seeds it
// with no entry or the caller's base; a syntax that changes its base in the document leaves the
// final base as the last entry.
struct CodecOptions {
  iri::BaseStack bases;
};

using DatasetResult =
    std::expected<std::shared_ptr<const rdf_core::RdfDataset>, lex::RdfDiagnostic>;

using SerializeResult = std::expected<void, lex::RdfDiagnostic>;

// The codec of one syntax. Codec objects are static singletons.
class RdfCodec {
 public:
  virtual ~RdfCodec() = default;
  // Parses UTF-8 text (already validated) into a frozen dataset, never a partial one.
  // `sequential` keeps the work on the calling thread.
  [[nodiscard]] virtual DatasetResult parse(std::string_view text, CodecOptions& options,
                                            bool sequential) const = 0;
  // Writes a statement set (in its canonical order) in the codec's syntax through the sink.
  // A term or row the syntax cannot express is refused with a codec error; a write error of
  // the sink stays pending in the sink for the caller to report.
  [[nodiscard]] virtual SerializeResult serialize(const ParsedStatements& set,
                                                  lex::BufferedSink& sink) const = 0;
};

// The codec of `syntax` (an id above 8 names row 8): the Turtle family for ids 0-3, RDF/XML 4,
// TriX 5, HexTuples 6, JSON-LD 7, YAML-LD 8.
const RdfCodec& codec_for_syntax(RdfSyntax syntax);

// The codec of Turtle, TriG, N-Triples and N-Quads: the text parse driver, then the fold.
[[nodiscard]] DatasetResult line_codec_parse(RdfSyntax syntax, std::string_view text,
                                             CodecOptions& options, bool sequential);

// No base: empty options; else the base parsed and required absolute ("invalid base IRI: "
// and the IRI error's text, under the IRI error's code).
[[nodiscard]] std::expected<CodecOptions, lex::RdfDiagnostic> parse_options_from_base(
    const std::optional<std::string_view>& base);

// The first UTF-8 fault of `bytes` as a "native-codec-utf8" diagnostic, or nothing.
std::optional<lex::RdfDiagnostic> utf8_check(std::string_view bytes);

[[nodiscard]] DatasetResult native_codecs_parse_bytes(std::string_view bytes,
                                                      std::string_view media_type,
                                                      const std::optional<std::string_view>& base);

struct ParsedDocument {
  std::optional<iri::ParsedIri> base;
  std::vector<std::pair<std::string, std::string>> prefixes;
  std::shared_ptr<const rdf_core::RdfDataset> dataset;
};

struct ParseFailure {
  lex::RdfDiagnostic diagnostic;
  std::optional<iri::ParsedIri> base;                         // the caller's base when it is valid
  std::vector<std::pair<std::string, std::string>> prefixes;  // always empty
};

[[nodiscard]] std::expected<ParsedDocument, std::unique_ptr<ParseFailure>> parse_bytes_with_context(
    std::string_view bytes, std::string_view media_type,
    const std::optional<std::string_view>& base);

[[nodiscard]] std::expected<ParsedDocument, lex::RdfDiagnostic> parse_bytes_with_context_or_error(
    std::string_view bytes, std::string_view media_type,
    const std::optional<std::string_view>& base);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_CODEC_PARSE_ENTRY_H_

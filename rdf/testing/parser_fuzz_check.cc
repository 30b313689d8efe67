#include "rdf/testing/parser_fuzz_check.h"

#include <algorithm>
#include <cstdlib>
#include <expected>
#include <utility>
#include <vector>

#include "iri/base_scope.h"
#include "lex/diagnostic.h"
#include "lex/escape/label_escape.h"
#include "lex/json/json_read.h"
#include "lex/cbor/cbor_decode.h"
#include "lex/cbor/cbor_value.h"
#include "lex/json/json_write.h"
#include "lex/xml/xml_reader.h"
#include "lex/yaml/yaml_read.h"
#include "lex/yaml/yaml_write.h"
#include "lex/text/utf8.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf/codec/load_batch.h"
#include "rdf/turtle/ntriples_parser.h"
#include "rdf/codec/parse_driver.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/codec/serialize_with_loss.h"
#include "rdf/codec/syntax_table.h"
#include "rdf/rdfxml/rdfxml_parser.h"
#include "rdf/turtle/text_parse_common.h"

namespace korvan::rdf::fuzz {
namespace {

constexpr std::string_view kNTriplesExt[] = {".nt"};
constexpr std::string_view kNQuadsExt[] = {".nq", ".nt"};
constexpr std::string_view kTurtleExt[] = {".ttl", ".nt"};
constexpr std::string_view kTrigExt[] = {".trig", ".ttl", ".nq"};
constexpr std::string_view kJsonExt[] = {".json", ".jsonld", ".srj"};
constexpr std::string_view kHexExt[] = {".hext"};
constexpr std::string_view kXmlExt[] = {".rdf", ".srx"};
constexpr std::string_view kRdfXmlExt[] = {".rdf"};
constexpr std::string_view kTrixExt[] = {".trix"};
constexpr std::string_view kYamlExt[] = {".yaml", ".json"};
constexpr std::string_view kCborExt[] = {".cbor"};
constexpr std::string_view kJsonLdExt[] = {".jsonld", ".json"};
constexpr std::string_view kYamlLdExt[] = {".yamlld", ".yaml"};

constexpr FuzzTargetInfo kTargets[] = {
    {FuzzTarget::NTriples, "ntriples", "application/n-triples", FuzzGrammar::TurtleFamily,
     kNTriplesExt},
    {FuzzTarget::NQuads, "nquads", "application/n-quads", FuzzGrammar::TurtleFamily, kNQuadsExt},
    {FuzzTarget::Turtle, "turtle", "text/turtle", FuzzGrammar::TurtleFamily, kTurtleExt},
    {FuzzTarget::TriG, "trig", "application/trig", FuzzGrammar::TurtleFamily, kTrigExt},
    {FuzzTarget::Json, "json", "", FuzzGrammar::Json, kJsonExt},
    {FuzzTarget::HexTuples, "hextuples", "application/x-hextuples", FuzzGrammar::Json, kHexExt},
    {FuzzTarget::Xml, "xml", "", FuzzGrammar::Xml, kXmlExt},
    {FuzzTarget::RdfXml, "rdfxml", "application/rdf+xml", FuzzGrammar::Xml, kRdfXmlExt},
    {FuzzTarget::TriX, "trix", "application/trix", FuzzGrammar::Xml, kTrixExt},
    {FuzzTarget::Yaml, "yaml", "", FuzzGrammar::Yaml, kYamlExt},
    {FuzzTarget::Cbor, "cbor", "", FuzzGrammar::Cbor, kCborExt},
    {FuzzTarget::JsonLd, "jsonld", "application/ld+json", FuzzGrammar::JsonLd, kJsonLdExt},
    {FuzzTarget::YamlLd, "yamlld", "application/ld+yaml", FuzzGrammar::Yaml, kYamlLdExt},
};

// ---- Text forms for comparing parses ----

void render_term(std::string& out, const ParsedTerm& t) {
  switch (t.kind) {
    case ParsedTermKind::Iri:
      out += "<" + t.value + ">";
      return;
    case ParsedTermKind::Blank:
      out += "_:" + t.value;
      return;
    case ParsedTermKind::Literal:
      out += "\"" + t.value + "\"";
      if (t.language) out += "@" + *t.language;
      if (t.direction) out += "--" + *t.direction;
      if (t.datatype) out += "^^<" + *t.datatype + ">";
      return;
    case ParsedTermKind::Triple:
      // The parsers bound nesting at 128 levels, so this walk stays shallow.
      out += "<<( ";
      render_term(out, t.triple->s);
      out += " ";
      render_term(out, t.triple->p);
      out += " ";
      render_term(out, t.triple->o);
      out += " )>>";
      return;
  }
}

std::string render_statements(const std::vector<ParsedStatement>& statements) {
  std::string out;
  for (const ParsedStatement& st : statements) {
    for (const ParsedTerm& t : st.spo) {
      render_term(out, t);
      out += ' ';
    }
    if (st.graph) render_term(out, *st.graph);
    out += " .\n";
  }
  return out;
}

}  // namespace

std::string statement_set_text(const ParsedStatements& set) {
  std::string out;
  auto opt = [&](const auto& v) {
    if (v) {
      out += std::to_string(*v);
    } else {
      out += '-';
    }
    out += ' ';
  };
  for (const StatementTerm& t : set.terms) {
    out += std::string(statement_term_kind_name(t.kind)) + " ";
    out += t.value ? "\"" + *t.value + "\" " : "- ";
    out += t.language ? *t.language + " " : "- ";
    out += t.direction ? *t.direction + " " : "- ";
    opt(t.datatype);
    opt(t.triple_key);
    out += '\n';
  }
  for (const StatementRow& r : set.rows) {
    out += "row " + std::to_string(r.subject) + " " + std::to_string(r.predicate) + " " +
           std::to_string(r.object) + " " + std::to_string(r.has_graph) + " " +
           std::to_string(r.graph) + "\n";
  }
  for (const TripleRow& r : set.triple_rows) {
    out += "triple " + std::to_string(r.key) + " " + std::to_string(r.subject) + " " +
           std::to_string(r.predicate) + " " + std::to_string(r.object) + " " +
           std::to_string(r.has_graph) + " " + std::to_string(r.graph) + "\n";
  }
  for (uint64_t g : set.graph_names) out += "graph " + std::to_string(g) + "\n";
  return out;
}

namespace {

template <class T>
std::string render_outcome(const std::expected<T, lex::RdfDiagnostic>& r,
                           std::string (*render)(const T&)) {
  if (!r) return "error: " + r.error().debug_text();
  return render(*r);
}

// ---- Positions ----

uint64_t char_count(std::string_view text) {
  uint64_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  return chars;
}

// The length in characters of each line of `text`. The line syntaxes end a line at LF, CR or
// CRLF; the Turtle family locates errors by lines split at LF only, a CR being a character.
std::vector<uint64_t> line_lengths(std::string_view text, bool lf_only) {
  std::vector<uint64_t> lengths;
  std::string_view rest = text;
  if (lf_only) {
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      lengths.push_back(char_count(rest.substr(0, end)));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    return lengths;
  }
  while (std::optional<SourceLine> line = next_source_line(rest)) {
    lengths.push_back(char_count(line->text));
  }
  return lengths;
}

// A diagnostic of a parse of `input` (valid UTF-8): never a panic; a parse error located at a
// line and column inside the input (one past the end of a line, or a line after the last, for
// an input cut short).
std::optional<std::string> check_diagnostic(const lex::RdfDiagnostic& d, std::string_view input,
                                            bool lf_only) {
  if (d.code == "native-codec-panic") return "the parser panicked: " + d.to_string();
  if (d.message.empty()) return "a diagnostic without a message: " + d.debug_text();
  // Errors of the parse itself are located; those of the fold that follows it are about terms,
  // no longer about places in the text.
  const bool parse_error = d.code == "native-codec-parse" || d.code.starts_with("iri-") ||
                           d.code.starts_with("langtag-");
  if (!parse_error) return std::nullopt;
  if (!d.location || !d.location->line || !d.location->column) {
    return "a parse error without a line and column: " + d.to_string();
  }
  uint64_t line = *d.location->line;
  uint32_t column = *d.location->column;
  std::vector<uint64_t> lengths = line_lengths(input, lf_only);
  if (line == 0 || column == 0 || line > lengths.size() + 1) {
    return "a parse error located outside the input (" + std::to_string(lengths.size()) +
           " lines): " + d.to_string();
  }
  uint64_t limit = line <= lengths.size() ? lengths[line - 1] + 1 : 1;
  if (column > limit) {
    return "a parse error located past the end of its line (" + std::to_string(limit - 1) +
           " characters): " + d.to_string();
  }
  return std::nullopt;
}

// ---- The parallel line parse ----

// The first parallel chunk ends at the first line end at or after this offset (the smallest
// chunk the driver cuts).
constexpr size_t kChunkFloor = 262144;

// `count` statement lines of filler, then one comment line that pads the filler to `bytes`.
std::string filler(size_t count, size_t bytes, std::string_view tag) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += "<urn:fill:" + std::string(tag) + "> <urn:p> \"" + std::to_string(i % 7) + "\" .\n";
  }
  if (out.size() + 2 < bytes) {
    out += '#';
    out.append(bytes - out.size() - 1, 'x');
    out += '\n';
  }
  return out;
}

std::optional<std::string> check_parallel(bool quads, std::string_view input,
                                          const iri::BaseStack& bases, uint64_t variant) {
  size_t into = input.empty() ? 0 : static_cast<size_t>(variant % (input.size() + 1));
  into = std::min(into, kChunkFloor - 4096);
  std::string doc = filler(40, kChunkFloor - into, "a");
  const size_t prefix_lines = 41;
  doc += input;
  // A line end first, so that the input's last line stays its own.
  doc += '\n';
  doc += filler(40, kLineParallelMinBytes + 65536 - doc.size(), "b");

  auto seq_lines = parse_ntriples_lines(doc, quads, 1, bases);
  auto par_lines = parse_ntriples_parallel(doc, quads, bases);
  std::string seq_text = render_outcome(seq_lines, render_statements);
  std::string par_text = render_outcome(par_lines, render_statements);
  if (seq_text != par_text) {
    return "parallel line parse differs from the sequential one:\n--- sequential\n" +
           seq_text.substr(0, 2000) + "\n--- parallel\n" + par_text.substr(0, 2000);
  }
  // The input's own error, moved down by the filler lines before it.
  auto alone = parse_ntriples_lines(input, quads, 1, bases);
  if (alone.has_value() != seq_lines.has_value()) {
    return "the input parses " + std::string(alone ? "alone" : "among filler lines") + " but not " +
           std::string(alone ? "among filler lines" : "alone") + ": " +
           (alone ? seq_lines.error() : alone.error()).to_string();
  }
  if (!alone) {
    lex::RdfDiagnostic moved = alone.error();
    if (moved.location && moved.location->line) *moved.location->line += prefix_lines;
    if (!(moved == seq_lines.error())) {
      return "the error among filler lines is not the input's own error moved by " +
             std::to_string(prefix_lines) + " lines: " + moved.to_string() + " / " +
             seq_lines.error().to_string();
    }
  }

  const RdfSyntax syntax = quads ? RdfSyntax::NQuads : RdfSyntax::NTriples;
  iri::BaseStack seq_bases = bases, par_bases = bases;
  std::vector<std::pair<std::string, std::string>> seq_prefixes, par_prefixes;
  auto seq_set = text_parse_document(syntax, doc, seq_bases, true, seq_prefixes);
  auto par_set = text_parse_document(syntax, doc, par_bases, false, par_prefixes);
  std::string seq_set_text = render_outcome(seq_set, statement_set_text);
  std::string par_set_text = render_outcome(par_set, statement_set_text);
  if (seq_set_text != par_set_text) {
    return "parallel statement set differs from the sequential one:\n--- sequential\n" +
           seq_set_text.substr(0, 2000) + "\n--- parallel\n" + par_set_text.substr(0, 2000);
  }
  return std::nullopt;
}

// ---- JSON ----

lex::JsonLimits json_limits(uint64_t variant) {
  lex::JsonLimits limits;
  switch (variant % 4) {
    case 0:
      break;
    case 1:
      limits.max_depth = 128;
      break;
    case 2:
      limits.max_depth = 16;
      limits.max_values = 200;
      limits.max_string_bytes = 1000;
      limits.refuse_repeated_names = true;
      break;
    default:
      limits.max_depth = (variant >> 8) % 300;
      limits.max_values = (variant >> 20) % 5000;
      limits.max_string_bytes = (variant >> 40) % 5000;
      limits.refuse_repeated_names = ((variant >> 60) & 1) != 0;
      break;
  }
  return limits;
}

std::string json_error_text(const lex::JsonError& e) {
  return e.to_string() + " (kind " + std::to_string(static_cast<int>(e.kind)) + ", limit " +
         std::to_string(e.limit) + ")";
}

// The deepest nesting of brackets and braces in a JSON text.
size_t json_text_depth(std::string_view text) {
  size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::optional<std::string> check_json(std::string_view input, uint64_t variant,
                                      std::string& outcome) {
  const lex::JsonLimits limits = json_limits(variant);
  auto parsed = lex::json_parse_bytes(input, limits);
  outcome =
      parsed ? "value" : "error-kind-" + std::to_string(static_cast<int>(parsed.error().kind));
  if (!lex::utf8_is_valid(input)) {
    if (parsed) return std::string("invalid UTF-8 was accepted");
    if (parsed.error().kind != lex::JsonErrorKind::NotUtf8) {
      return "invalid UTF-8 refused with another error: " + json_error_text(parsed.error());
    }
    return std::nullopt;
  }
  if (!parsed) {
    if (parsed.error().offset > input.size()) {
      return "an error located past the end of the input: " + json_error_text(parsed.error());
    }
    if (parsed.error().message().empty()) return std::string("an error without a message");
  }

  // The skipping walk reads exactly what the reading one does.
  lex::JsonCursor cursor(input, limits);
  std::expected<void, lex::JsonError> skipped = lex::json_skip_value(cursor);
  if (skipped) skipped = lex::json_expect_end(cursor);
  if (skipped.has_value() != parsed.has_value()) {
    return std::string("the skipping walk ") + (skipped ? "accepts" : "refuses") +
           " what the reader " + (parsed ? "accepts" : "refuses") + ": " +
           json_error_text(skipped ? parsed.error() : skipped.error());
  }
  if (!parsed) {
    if (json_error_text(skipped.error()) != json_error_text(parsed.error())) {
      return "the skipping walk refuses otherwise: " + json_error_text(skipped.error()) + " / " +
             json_error_text(parsed.error());
    }
    return std::nullopt;
  }

  // What was read writes and reads back unchanged, compact and indented; a copy is equal. The
  // indented text repeats the indent once per level on every line, so it is written only for
  // shallow values.
  std::string compact = lex::json_to_vec_compact(*parsed);
  std::vector<const std::string*> texts = {&compact};
  std::string indented;
  if (json_text_depth(compact) <= 64) {
    lex::json_write_value(indented, *parsed, lex::JsonWriteOptions{.indent = std::string("  ")});
    texts.push_back(&indented);
  }
  for (const std::string* text : texts) {
    auto again = lex::json_parse_bytes(*text, limits);
    if (!again) {
      return "a value read does not read back from its written text: " +
             json_error_text(again.error()) + "\nwritten: " + text->substr(0, 2000);
    }
    if (!lex::json_value_equal_exact(*parsed, *again)) {
      return "a value read back differs from the one written: " + text->substr(0, 2000);
    }
    if (lex::json_to_vec_compact(*again) != compact) {
      return "a value read back writes another text: " + text->substr(0, 2000);
    }
  }
  lex::JsonValue copy = *parsed;
  if (!lex::json_value_equal_exact(copy, *parsed)) return std::string("a copy differs");
  return std::nullopt;
}
// ---- XML ----

lex::XmlReadOptions xml_options(uint64_t variant) {
  lex::XmlReadOptions options;
  switch (variant % 3) {
    case 0:
      options.entity_expansion_cap = 1048576;
      break;
    case 1:  // no document type declaration
      break;
    default:
      options.entity_expansion_cap = (variant >> 8) % 4096;
      options.max_element_depth = (variant >> 24) % 24;
      break;
  }
  return options;
}

// The invariants of a tree the reader returned: document order, ranges and links that agree,
// merged text runs, one root element and no element deeper than the limit.
std::optional<std::string> check_xml_tree(const lex::XmlDocument& d, uint64_t max_depth) {
  const size_t n = d.nodes.size();
  if (n == 0 || d.nodes[0].kind != lex::XmlNodeKind::Document || d.nodes[0].subtree_end != n ||
      d.nodes[0].parent != lex::kNoNode) {
    return std::string("node 0 is not a document node spanning the tree");
  }
  std::vector<uint64_t> depth(n, 0);
  size_t root_elements = 0;
  for (size_t i = 0; i < n; ++i) {
    const lex::XmlNode& node = d.nodes[i];
    const std::string at = "node " + std::to_string(i) + ": ";
    if (i > 0) {
      if (node.kind == lex::XmlNodeKind::Document) return at + "a second document node";
      if (node.parent >= i) return at + "its parent does not come before it";
      const lex::XmlNode& parent = d.nodes[node.parent];
      if (parent.kind != lex::XmlNodeKind::Element && parent.kind != lex::XmlNodeKind::Document) {
        return at + "its parent is neither an element nor the document";
      }
      if (node.subtree_end <= i || node.subtree_end > parent.subtree_end) {
        return at + "its subtree lies outside its parent's";
      }
      depth[i] = depth[node.parent] + (node.kind == lex::XmlNodeKind::Element ? 1 : 0);
      if (depth[i] > max_depth) return at + "an element deeper than the limit";
      if (node.parent == 0 && node.kind == lex::XmlNodeKind::Element) ++root_elements;
      const bool first = node.previous_sibling == lex::kNoNode;
      if (first ? parent.first_child != i : d.nodes[node.previous_sibling].next_sibling != i) {
        return at + "its previous sibling link disagrees";
      }
      if (node.next_sibling == lex::kNoNode ? parent.last_child != i
                                            : node.next_sibling != node.subtree_end) {
        return at + "its next sibling link disagrees";
      }
      if (node.kind == lex::XmlNodeKind::Text && !first &&
          d.nodes[node.previous_sibling].kind == lex::XmlNodeKind::Text) {
        return at + "two text nodes side by side";
      }
    }
    const bool holds_children =
        node.kind == lex::XmlNodeKind::Element || node.kind == lex::XmlNodeKind::Document;
    if (!holds_children && node.first_child != lex::kNoNode) return at + "children of a leaf";
    if (node.first_child != lex::kNoNode && node.first_child != i + 1) {
      return at + "its first child does not follow it";
    }
    if ((node.first_child == lex::kNoNode) != (node.subtree_end == i + 1)) {
      return at + "its subtree and its children disagree";
    }
    if (node.kind == lex::XmlNodeKind::Element) {
      if (node.payload >= d.elements.size()) return at + "its element record is out of range";
      const lex::XmlElement& e = d.elements[node.payload];
      if (e.attribute_begin > e.attribute_end || e.attribute_end > d.attributes.size() ||
          e.namespace_decl_begin > e.namespace_decl_end ||
          e.namespace_decl_end > d.namespace_decls.size()) {
        return at + "its attribute or declaration range is out of range";
      }
    }
  }
  if (root_elements != 1) return "the document has " + std::to_string(root_elements) + " root elements";
  return std::nullopt;
}

std::optional<std::string> check_xml(std::string_view input, uint64_t variant,
                                     std::string& outcome) {
  const lex::XmlReadOptions options = xml_options(variant);
  auto doc = lex::xml_parse_document(input, options);
  outcome = doc ? "document" : "error-kind-" + std::to_string(static_cast<int>(doc.error().kind));
  if (!doc) {
    const lex::XmlError& e = doc.error();
    if (e.offset > input.size()) return "an error located past the end of the input: " + e.to_string();
    if (e.message().empty()) return std::string("an error without a message");
    return std::nullopt;
  }
  // The reader takes text its caller has checked to be UTF-8; given other bytes it must still
  // end cleanly, but what it reads from them is not specified.
  if (!lex::utf8_is_valid(input)) return std::nullopt;
  return check_xml_tree(*doc, options.max_element_depth);
}

// A diagnostic of the RDF/XML or TriX reader: never a panic, always a message, and every byte
// offset it names inside the input.
std::optional<std::string> check_byte_diagnostic(const lex::RdfDiagnostic& d,
                                                 std::string_view input) {
  if (d.code == "native-codec-panic") return "the parser panicked: " + d.to_string();
  if (d.message.empty()) return "a diagnostic without a message: " + d.debug_text();
  constexpr std::string_view kAtByte = " at byte ";
  for (size_t at = d.message.find(kAtByte); at != std::string::npos;
       at = d.message.find(kAtByte, at + 1)) {
    const uint64_t offset = std::strtoull(d.message.c_str() + at + kAtByte.size(), nullptr, 10);
    if (offset > input.size()) return "an error located past the end of the input: " + d.message;
  }
  return std::nullopt;
}

// A document the reader took writes back in its syntax, and the written text reads again with
// as many statements (when the syntax carried everything).
std::optional<std::string> check_written_back(RdfSyntax syntax, std::string_view media_type,
                                              const rdf_core::RdfDataset& dataset) {
  auto written = serialize_dataset_counting_loss(dataset, syntax, std::nullopt);
  if (!written) {
    if (written.error().code == "native-codec-panic") {
      return "the writer panicked: " + written.error().to_string();
    }
    return std::nullopt;
  }
  auto again = native_codecs_parse_bytes(written->bytes, media_type, std::nullopt);
  if (!again) {
    return "the written document does not read back: " + again.error().to_string() +
           "\nwritten: " + written->bytes.substr(0, 2000);
  }
  const bool whole = written->statement_rows_dropped == 0 &&
                     written->directional_literals_dropped == 0 &&
                     written->named_graph_rows_dropped == 0;
  if (whole && (*again)->quads().size() != dataset.quads().size()) {
    return "the written document reads back with " + std::to_string((*again)->quads().size()) +
           " statements instead of " + std::to_string(dataset.quads().size()) +
           "\nwritten: " + written->bytes.substr(0, 2000);
  }
  return std::nullopt;
}

// A JSON-LD or YAML-LD dataset writes back (expanded) and reads again with every quad, reifier
// and annotation.
std::optional<std::string> check_jsonld_written_back(RdfSyntax syntax, std::string_view media_type,
                                                     const rdf_core::RdfDataset& dataset) {
  auto written = serialize_dataset_counting_loss(dataset, syntax, std::nullopt);
  if (!written) {
    // Only the writer's own limits may refuse a dataset the reader built, and an rdf:type
    // statement whose object is a literal or a triple term, which has no place among types.
    if (written.error().code != "native-jsonld-decode" &&
        !written.error().message.starts_with("expected IRI or blank node, got ")) {
      return "the writer refused: " + written.error().to_string();
    }
    return std::nullopt;
  }
  auto again = native_codecs_parse_bytes(written->bytes, media_type, std::nullopt);
  if (!again) {
    return "the written document does not read back: " + again.error().to_string() +
           "\nwritten: " + written->bytes.substr(0, 2000);
  }
  const rdf_core::RdfDataset& d = **again;
  if (d.quads().size() != dataset.quads().size() ||
      d.reifiers().size() != dataset.reifiers().size() ||
      d.annotations().size() != dataset.annotations().size()) {
    return "the written document reads back with other statements\nwritten: " +
           written->bytes.substr(0, 2000);
  }
  return std::nullopt;
}

// A failed RDF/XML parse leaves the caller's bases and prefixes as they were.
std::optional<std::string> check_rdfxml_failure_changes_nothing(std::string_view input,
                                                                const FuzzCheckOptions& options,
                                                                bool whole_parsed) {
  auto opts = parse_options_from_base(options.base);
  if (!opts) return std::nullopt;
  iri::BaseStack bases = opts->bases;
  const std::vector<std::pair<std::string, std::string>> kept = {{"kept", "urn:kept#"}};
  std::vector<std::pair<std::string, std::string>> prefixes = kept;
  auto parsed = parse_rdfxml(input, bases, &prefixes);
  if (parsed.has_value() != whole_parsed) {
    return std::string("the direct parse and the entry's parse end differently");
  }
  if (parsed) return std::nullopt;
  bool same_bases = bases.size() == opts->bases.size();
  for (size_t i = 0; same_bases && i < bases.size(); ++i) {
    same_bases = bases[i].iri == opts->bases[i].iri;
  }
  if (!same_bases) return std::string("a failed parse changed the caller's bases");
  if (prefixes != kept) return std::string("a failed parse changed the caller's prefixes");
  return std::nullopt;
}

// ---- YAML ----

lex::YamlReadOptions yaml_options(uint64_t variant) {
  lex::YamlReadOptions options;
  switch (variant % 3) {
    case 0:
      break;
    case 1:
      options.accept_anchors = true;
      options.scalar_keys_as_text = true;
      break;
    default:
      options.max_depth = (variant >> 8) % 40;
      options.max_nodes = (variant >> 16) % 2000;
      options.accept_anchors = ((variant >> 40) & 1) != 0;
      options.scalar_keys_as_text = ((variant >> 41) & 1) != 0;
      break;
  }
  return options;
}

std::optional<std::string> check_yaml(std::string_view input, uint64_t variant,
                                      std::string& outcome) {
  // The reader takes text already known to be UTF-8.
  if (!lex::utf8_is_valid(input)) {
    outcome = "not-utf8";
    return std::nullopt;
  }
  auto value = lex::yaml_read_document(input, yaml_options(variant));
  outcome = value ? "value" : "error-kind-" + std::to_string(static_cast<int>(value.error().kind));
  if (!value) {
    const lex::YamlError& e = value.error();
    if (e.offset > input.size()) return "an error located past the end of the input: " + e.to_string();
    const lex::YamlError placed = lex::yaml_make_error(input, e.kind, e.offset);
    if (placed.line != e.line || placed.column != e.column) {
      return "an error whose line and column are not its offset's: " + e.to_string();
    }
    return std::nullopt;
  }
  // What was read writes as YAML that reads back into an equal value.
  const std::string written = lex::yaml_write_document(*value);
  lex::YamlReadOptions wide;
  wide.max_depth = UINT64_MAX;
  wide.max_nodes = UINT64_MAX;
  auto again = lex::yaml_read_document(written, wide);
  if (!again) {
    return "a value read does not read back from its written text: " + again.error().to_string() +
           "\nwritten: " + written.substr(0, 2000);
  }
  if (!lex::json_value_equal_exact(*value, *again)) {
    return "a value read back differs from the one written: " + written.substr(0, 2000);
  }
  return std::nullopt;
}

// ---- CBOR ----

std::optional<std::string> check_cbor(std::string_view input, std::string& outcome) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(input.data()),
                                       input.size());
  auto value = lex::cbor_decode_exact(bytes);
  outcome = value ? "value" : "error-kind-" + std::to_string(static_cast<int>(value.error().kind));
  if (!value) {
    if (value.error().offset > input.size()) {
      return "an error located past the end of the input: " + value.error().to_string();
    }
    return std::nullopt;
  }
  (void)lex::cbor_diagnostic_text(*value);
  // The deterministic encoding and the encoding in stored order each decode and encode again
  // to the same bytes; a copy encodes as the original.
  const std::vector<uint8_t> deterministic = lex::cbor_to_vec(*value);
  const std::vector<uint8_t> stored = lex::cbor_to_vec_in_stored_order(*value);
  auto again = lex::cbor_decode_exact(deterministic);
  if (!again) return "the deterministic encoding does not decode: " + again.error().to_string();
  if (lex::cbor_to_vec(*again) != deterministic) {
    return std::string("the deterministic encoding encodes otherwise once decoded");
  }
  auto again_stored = lex::cbor_decode_exact(stored);
  if (!again_stored) return "the stored-order encoding does not decode: " + again_stored.error().to_string();
  if (lex::cbor_to_vec_in_stored_order(*again_stored) != stored) {
    return std::string("the stored-order encoding encodes otherwise once decoded");
  }
  if (lex::cbor_to_vec(lex::cbor_value_clone(*value)) != deterministic) {
    return std::string("a copy encodes otherwise");
  }
  return std::nullopt;
}

}  // namespace

std::span<const FuzzTargetInfo> fuzz_targets() { return kTargets; }

const FuzzTargetInfo& fuzz_target_info(FuzzTarget target) {
  return kTargets[static_cast<size_t>(target)];
}

namespace {

// The load batch of a document against the parse through the dataset: a batch exactly when that
// parse succeeds with plain statements only, and then the same prefixes and the same quads in the
// same order.
std::optional<std::string> check_load_batch(RdfSyntax syntax, std::string_view input,
                                            const FuzzCheckOptions& options,
                                            const ParsedDocument* parsed) {
  std::optional<LoadBatch> batch = load_batch_read(input, syntax, options.base, !options.parallel);
  bool plain = parsed != nullptr && parsed->dataset->reifiers().empty() &&
               parsed->dataset->annotations().empty();
  if (plain) {
    for (const rdf_core::InternedTerm& row : parsed->dataset->terms().rows()) {
      if (row.is_triple()) plain = false;
    }
  }
  if (batch.has_value() != plain) {
    return std::string(batch ? "a load batch was read from a document the dataset parse does "
                               "not read as plain statements"
                             : "no load batch was read from a plain document");
  }
  if (!batch) return std::nullopt;
  if (batch->prefixes != parsed->prefixes) return std::string("the load batch's prefixes differ");
  const rdf_core::RdfDataset& dataset = *parsed->dataset;
  const std::span<const rdf_core::QuadRow> quads = dataset.quads();
  if (batch->rows.size() != quads.size()) {
    return "the load batch has " + std::to_string(batch->rows.size()) + " rows, the dataset " +
           std::to_string(quads.size());
  }
  for (size_t i = 0; i < quads.size(); ++i) {
    const rdf_core::QuadRow& a = quads[i];
    const rdf_core::QuadRow& b = batch->rows[i];
    const rdf_core::TermId left[] = {a.s, a.p, a.o, a.g};
    const rdf_core::TermId right[] = {b.s, b.p, b.o, b.g};
    for (int k = 0; k < 4; ++k) {
      const std::string want = syntax == RdfSyntax::RdfXml
                                   ? exported_term_key(dataset.terms(), left[k])
                                   : plain_term_key(dataset.terms(), left[k]);
      if (want != plain_term_key(batch->terms, right[k])) {
        return "the load batch's row " + std::to_string(i) + " differs from the dataset's";
      }
    }
  }
  // The batch an empty store takes whole leaves the state that inserting the batch leaves.
  constexpr rdf_core::BlankScope kScope = 3;
  std::optional<LoadBatch> store =
      load_batch_read_for_store(input, syntax, options.base, kScope, !options.parallel);
  if (!store) return std::string("no store-form batch was read from a plain document");
  rdf_core::MutableDatasetState inserted, adopted;
  auto by_insert = inserted.insert_batch(batch->terms, batch->rows, kScope);
  auto by_adopt = adopted.adopt_batch(std::move(store->terms), std::move(store->rows), kScope);
  if (by_insert.has_value() != by_adopt.has_value() || (by_insert && *by_insert != *by_adopt) ||
      (!by_insert && by_insert.error().message() != by_adopt.error().message())) {
    return std::string("taking the store-form batch whole differs in outcome from inserting it");
  }
  const rdf_core::TermTable& want = inserted.delta_terms();
  const rdf_core::TermTable& got = adopted.delta_terms();
  bool same = want.size() == got.size();
  for (rdf_core::TermId id = 1; same && id <= want.size(); ++id) {
    same = rdf_core::term_view_debug(want.get(id)) == rdf_core::term_view_debug(got.get(id));
  }
  const std::span<const rdf_core::QuadRow> want_rows = inserted.inserted_slots();
  const std::span<const rdf_core::QuadRow> got_rows = adopted.inserted_slots();
  same = same && std::equal(want_rows.begin(), want_rows.end(), got_rows.begin(), got_rows.end()) &&
         inserted.change_size() == adopted.change_size();
  if (!same) return std::string("taking the store-form batch whole leaves another state");
  return std::nullopt;
}

std::optional<std::string> check_input(FuzzTarget target, std::string_view input,
                                       const FuzzCheckOptions& options,
                                       const DatasetResult& whole) {
  const FuzzTargetInfo& info = fuzz_target_info(target);
  const bool lines = target == FuzzTarget::NTriples || target == FuzzTarget::NQuads;
  const bool turtle_family = lines || target == FuzzTarget::Turtle || target == FuzzTarget::TriG;
  const bool xml_syntax = target == FuzzTarget::RdfXml || target == FuzzTarget::TriX;
  const bool valid_utf8 = lex::utf8_is_valid(input);

  if (!valid_utf8) {
    if (whole) return std::string("invalid UTF-8 was accepted");
    if (whole.error().code != "native-codec-utf8") {
      return "invalid UTF-8 refused with another error: " + whole.error().to_string();
    }
    return std::nullopt;
  }
  if (!whole) {
    if (whole.error().code == "native-codec-utf8") {
      return "valid UTF-8 refused as invalid: " + whole.error().to_string();
    }
    if (target == FuzzTarget::HexTuples || target == FuzzTarget::JsonLd ||
        target == FuzzTarget::YamlLd) {
      // HexTuples names the line in the message of a malformed line and no place at all for a
      // bad IRI or label; JSON-LD diagnostics carry no location (a JSON error names its byte
      // offset in the message). Only a panic is a fault.
      if (whole.error().code == "native-codec-panic") {
        return "the parser panicked: " + whole.error().to_string();
      }
    } else if (xml_syntax) {
      if (auto fault = check_byte_diagnostic(whole.error(), input)) return fault;
    } else if (auto fault = check_diagnostic(whole.error(), input, !lines)) {
      return fault;
    }
  }

  // The entry that also hands back the base and prefixes agrees with the plain one.
  auto with_context = parse_bytes_with_context(input, info.media_type, options.base);
  if (with_context.has_value() != whole.has_value()) {
    return std::string("the parse with context ") + (whole ? "failed" : "succeeded") +
           " where the plain parse did not";
  }
  if (!whole && !(with_context.error()->diagnostic == whole.error())) {
    return "the parse with context failed otherwise: " +
           with_context.error()->diagnostic.to_string() + " / " + whole.error().to_string();
  }

  // A store load reads plain documents into a batch of its own; it must read them as the
  // dataset parse does.
  static constexpr RdfSyntax kSyntaxes[] = {RdfSyntax::NTriples, RdfSyntax::NQuads,
                                            RdfSyntax::Turtle, RdfSyntax::TriG};
  if (turtle_family || target == FuzzTarget::RdfXml) {
    const ParsedDocument* parsed = with_context ? &*with_context : nullptr;
    const RdfSyntax syntax =
        turtle_family ? kSyntaxes[static_cast<size_t>(target)] : RdfSyntax::RdfXml;
    if (auto fault = check_load_batch(syntax, input, options, parsed)) return fault;
  }

  if (target == FuzzTarget::RdfXml) {
    if (auto fault = check_rdfxml_failure_changes_nothing(input, options, whole.has_value())) {
      return fault;
    }
  }
  if ((target == FuzzTarget::JsonLd || target == FuzzTarget::YamlLd) && whole) {
    const RdfSyntax syntax = target == FuzzTarget::JsonLd ? RdfSyntax::JsonLd : RdfSyntax::YamlLd;
    if (auto fault = check_jsonld_written_back(syntax, info.media_type, **whole)) return fault;
  }
  if (xml_syntax && whole) {
    const RdfSyntax syntax = target == FuzzTarget::RdfXml ? RdfSyntax::RdfXml : RdfSyntax::TriX;
    if (auto fault = check_written_back(syntax, info.media_type, **whole)) return fault;
  }

  if (lines && options.parallel) {
    auto opts = parse_options_from_base(options.base);
    if (!opts) return std::nullopt;
    return check_parallel(target == FuzzTarget::NQuads, input, opts->bases, options.variant);
  }
  return std::nullopt;
}

}  // namespace

FuzzCheckResult fuzz_check_input(FuzzTarget target, std::string_view input,
                                 const FuzzCheckOptions& options) {
  FuzzCheckResult lexical;
  switch (target) {
    case FuzzTarget::Json:
      lexical.fault = check_json(input, options.variant, lexical.outcome);
      return lexical;
    case FuzzTarget::Xml:
      lexical.fault = check_xml(input, options.variant, lexical.outcome);
      return lexical;
    case FuzzTarget::Yaml:
      lexical.fault = check_yaml(input, options.variant, lexical.outcome);
      return lexical;
    case FuzzTarget::Cbor:
      lexical.fault = check_cbor(input, lexical.outcome);
      return lexical;
    default:
      break;
  }
  // The whole entry: media type, base, UTF-8 check, parse and fold.
  DatasetResult whole =
      native_codecs_parse_bytes(input, fuzz_target_info(target).media_type, options.base);
  FuzzCheckResult result;
  result.outcome = whole ? std::string("dataset") : whole.error().code;
  result.fault = check_input(target, input, options, whole);
  return result;
}

std::string fuzz_escape_input(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  bool after_hex = false;
  for (unsigned char c : bytes) {
    bool hex_digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (after_hex && hex_digit) out += "\" \"";
    after_hex = false;
    switch (c) {
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      after_hex = true;
    }
  }
  return out;
}

std::string plain_term_key(const rdf_core::TermTable& table, rdf_core::TermId id) {
  if (id == rdf_core::kNoTerm) return "default graph";
  const rdf_core::TermView v = table.get(id);
  std::string key(1, static_cast<char>('0' + static_cast<int>(v.kind)));
  key += v.text;
  if (v.kind == rdf_core::TermKind::Literal) {
    key += '\0';
    key += table.get(v.datatype).text;
    key += '\0';
    key += v.language.value_or("-");
    key += v.direction ? static_cast<char>('0' + static_cast<int>(*v.direction)) : '-';
  }
  return key;
}

std::string exported_term_key(const rdf_core::TermTable& table, rdf_core::TermId id) {
  if (id == rdf_core::kNoTerm || table.get(id).kind != rdf_core::TermKind::Blank) {
    return plain_term_key(table, id);
  }
  const lex::CowText label =
      lex::escape_label_if_unsafe(table.get(id).text, 0, lex::LabelKind::AnyText);
  return std::string(1, static_cast<char>('0' + static_cast<int>(rdf_core::TermKind::Blank))) +
         std::string(label.view());
}

}  // namespace korvan::rdf::fuzz

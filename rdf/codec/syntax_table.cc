#include "rdf/codec/syntax_table.h"

#include <string>

namespace korvan::rdf {
namespace {

using sv = std::string_view;

constexpr sv kTurtleAliases[] = {"application/turtle", "turtle", "ttl", ".ttl"};
constexpr sv kTrigAliases[] = {"trig", ".trig"};
constexpr sv kNTriplesAliases[] = {"n-triples", "ntriples", "nt", ".nt"};
constexpr sv kNQuadsAliases[] = {"n-quads", "nquads", "nq", ".nq"};
constexpr sv kRdfXmlAliases[] = {"rdf+xml", "rdf",    "owl",  "xml",
                                 "rdf/xml", "rdfxml", ".rdf", ".owl"};
constexpr sv kTrixAliases[] = {"trix", ".trix"};
constexpr sv kHexAliases[] = {"application/hex+x-ndjson", "hext", "hextuples", ".hext"};
constexpr sv kJsonLdAliases[] = {"ld+json", "jsonld", "json-ld", ".jsonld"};
constexpr sv kYamlLdAliases[] = {"ld+yaml", "yamlld", "yaml-ld", ".yamlld"};

constexpr SyntaxRow kRows[] = {
    {sv("turtle"), "turtle", "ttl", "text/turtle", kTurtleAliases, RdfSyntax::Turtle, 1, 1, 0, 1, 0,
     1, 1},
    {sv("trig"), "trig", "trig", "application/trig", kTrigAliases, RdfSyntax::TriG, 1, 1, 1, 1, 0,
     1, 1},
    {sv("ntriples"), "ntriples", "nt", "application/n-triples", kNTriplesAliases,
     RdfSyntax::NTriples, 1, 1, 0, 1, 1, 0, 0},
    {sv("nquads"), "nquads", "nq", "application/n-quads", kNQuadsAliases, RdfSyntax::NQuads, 1, 1,
     1, 1, 1, 0, 0},
    {sv("rdfxml"), "rdfxml", "rdf", "application/rdf+xml", kRdfXmlAliases, RdfSyntax::RdfXml, 0, 1,
     0, 0, 0, 1, 1},
    {std::nullopt, "trix", "trix", "application/trix", kTrixAliases, RdfSyntax::TriX, 0, 0, 1, 0, 0,
     0, 0},
    {std::nullopt, "hextuples", "hext", "application/x-hextuples", kHexAliases,
     RdfSyntax::HexTuples, 0, 0, 1, 0, 1, 0, 0},
    {sv("jsonld-star"), "jsonld", "jsonld", "application/ld+json", kJsonLdAliases,
     RdfSyntax::JsonLd, 1, 1, 1, 0, 0, 1, 1},
    {sv("yaml-ld-star"), "yamlld", "yamlld", "application/ld+yaml", kYamlLdAliases,
     RdfSyntax::YamlLd, 1, 1, 1, 0, 0, 1, 1},
};

}  // namespace

std::span<const SyntaxRow> syntax_table() { return kRows; }

const SyntaxRow& syntax_row(RdfSyntax syntax) {
  size_t i = static_cast<size_t>(syntax);
  return kRows[i > 8 ? 8 : i];
}

std::string_view syntax_format_id(RdfSyntax syntax) { return syntax_row(syntax).format_id; }
std::string_view syntax_extension(RdfSyntax syntax) { return syntax_row(syntax).extension; }

[[nodiscard]] std::expected<RdfSyntax, lex::RdfDiagnostic> media_type_lookup(
    std::string_view text) {
  if (size_t semi = text.find(';'); semi != std::string_view::npos) text = text.substr(0, semi);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::string name(text);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const SyntaxRow& row : kRows) {
    if (name == row.format_id || name == row.media_type) return row.syntax;
    for (std::string_view alias : row.aliases) {
      if (name == alias) return row.syntax;
    }
  }
  lex::RdfDiagnostic d(lex::DiagnosticSeverity::Error, "native-codec-unsupported-format");
  d.message = "unsupported RDF media type or format id `" + name + "`";
  return std::unexpected(std::move(d));
}

}  // namespace korvan::rdf

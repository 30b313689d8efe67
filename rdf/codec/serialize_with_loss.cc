#include "rdf/codec/serialize_with_loss.h"

#include <string>

#include "base/try.h"
#include "iri/resolve.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/term_lookup.h"
#include "rdf/codec/codec_error.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/statements/statement_set_from_dataset.h"

namespace korvan::rdf {

[[nodiscard]] std::expected<std::optional<iri::ParsedIri>, lex::RdfDiagnostic>
serialize_base_option(RdfSyntax syntax, std::optional<std::string_view> base) {
  if (!base) return std::nullopt;
  auto parsed = iri::iri_parse(*base);
  if (parsed) parsed = iri::iri_require_absolute_base(std::move(*parsed));
  if (!parsed) {
    lex::RdfDiagnostic d(lex::DiagnosticSeverity::Error, std::string(parsed.error().code()));
    d.message = "serialization base IRI `" + std::string(*base) +
                "` is unusable: " + parsed.error().message();
    return std::unexpected(std::move(d));
  }
  if (syntax_row(syntax).writes_base != 1) return std::nullopt;
  return std::optional<iri::ParsedIri>(std::move(*parsed));
}

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> codec_serialize(RdfSyntax syntax,
                                                                      const ParsedStatements& set,
                                                                      lex::BufferedSink& sink) {
  return codec_for_syntax(syntax).serialize(set, sink);
}

[[nodiscard]] std::expected<SerializedWithLoss, lex::RdfDiagnostic> serialize_dataset_counting_loss(
    const rdf_core::RdfDataset& dataset, RdfSyntax syntax, std::optional<std::string_view> base) {
  const SyntaxRow& row = syntax_row(syntax);
  const StatementLayer layer =
      row.writes_triple_terms == 1 ? StatementLayer::Emit : StatementLayer::Project;
  const bool has_reifies =
      rdf_core::rdf_dataset_find_iri(dataset.terms(), rdf_core::kRdfReifies) != rdf_core::kNoTerm;
  SerializedWithLoss out;
  if (row.writes_base_direction == 0) {
    for (const rdf_core::QuadRow& q : dataset.quads()) {
      const rdf_core::TermView o = dataset.terms().get(q.o);
      if (o.kind == rdf_core::TermKind::Literal && o.direction) ++out.directional_literals_dropped;
    }
  }
  uint64_t named_bindings = 0, named_annotations = 0;
  for (const rdf_core::ReifierRow& r : dataset.reifiers()) named_bindings += r.graph != 0;
  for (const rdf_core::AnnotationRow& a : dataset.annotations()) named_annotations += a.graph != 0;
  if (!has_reifies) named_bindings = 0;
  const uint64_t bindings = has_reifies ? dataset.reifiers().size() : 0;
  if (row.named_graphs == 0) {
    for (const rdf_core::QuadRow& q : dataset.quads()) out.named_graph_rows_dropped += q.g != 0;
    out.named_graph_rows_dropped += named_bindings + named_annotations;
  }
  auto base_option = KORVAN_TRY(serialize_base_option(syntax, base));
  const auto set =
      KORVAN_TRY(materialize_statements(dataset, syntax, layer, std::move(base_option)));
  lex::BufferedSink sink;
  KORVAN_TRY(codec_serialize(syntax, set, sink));
  if (layer == StatementLayer::Project) {
    out.statement_rows_dropped = bindings + dataset.annotations().size();
    if (row.named_graphs == 0) {
      out.statement_rows_dropped -= named_bindings + named_annotations;
    }
  }
  if (const auto& error = sink.pending_error()) {
    return std::unexpected(codec_plain_error("native-codec-write", error->message));
  }
  out.bytes = sink.take_buffer();
  return out;
}

}  // namespace korvan::rdf

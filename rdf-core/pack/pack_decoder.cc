#include "rdf-core/pack/pack_decoder.h"

#include "base/internal_failure.h"
#include "hash/sha256.h"
#include "rdf-core/canon/canonical_nquads.h"
#include "rdf-core/pack/partition_scan.h"
#include "rdf-core/pack/unified_id_import.h"

namespace korvan::rdf_core {
namespace {

uint64_t nonzero(uint64_t id) {
  if (id == 0) base::throw_internal_failure("pack: a decoded unified id is never 0");
  return id;
}

}  // namespace

[[nodiscard]] std::expected<RdfDatasetBuilder, lex::RdfDiagnostic> pack_decode_view(
    const PackedContainer& container) {
  const PackDict& dict = container.dictionary;
  if (dict.term_count() > kU32Max) {
    lex::RdfDiagnostic d(lex::DiagnosticSeverity::Error, "source-read");
    d.message = "dataset import exceeds resident address capacity";
    return std::unexpected(std::move(d));
  }
  uint64_t quads = 0;
  for (const PartitionRef& p : container.triples.partitions) quads += p.n_triples;
  RdfDatasetBuilder builder;
  builder.reserve(0, 0, quads);
  TermTable table;
  table.reserve(dict.term_count(), dict.arena_bytes());
  PackImport import(table, dict);

  SectionScan scan(container.triples);
  while (std::optional<PackQuad> q = scan.next()) {
    const TermId s = pack_import_unified_id(import, nonzero(q->s));
    const TermId p = pack_import_unified_id(import, nonzero(q->p));
    const TermId o = pack_import_unified_id(import, nonzero(q->o));
    const TermId g = q->graph ? pack_import_unified_id(import, nonzero(*q->graph)) : kNoTerm;
    // The parse has checked that a partition's triples are distinct, and graphs differ
    // between partitions: no quad needs probing.
    builder.append_unique_quad(s, p, o, g);
  }
  const SideSection& side = container.side;
  std::vector<ReifierRow> reifiers;
  reifiers.reserve(side.reifier_rows());
  for (uint64_t i = 0; i < side.reifier_rows(); ++i) {
    const TermId reifier = pack_import_unified_id(import, nonzero(side.reifier.get(i)));
    const TermId triple = pack_import_unified_id(import, nonzero(side.reifier_triple.get(i)));
    const uint64_t graph = side.reifier_graph.get(i);
    reifiers.push_back(
        {reifier, triple, graph == 0 ? kNoTerm : pack_import_unified_id(import, graph)});
    // Adding the first reifier row interns rdf:reifies: it takes its id here.
    if (i == 0) pack_import_unified_id(import, nonzero(side.reifies_predicate));
  }
  std::vector<AnnotationRow> annotations;
  annotations.reserve(side.annotation_rows());
  uint64_t run = 0;
  for (uint64_t u = 0; u < side.annotation_rows(); ++u) {
    while (run + 1 < side.local_reifier.count() &&
           u >= side.annotation_offset.get(run) + side.annotation_count.get(run)) {
      ++run;
    }
    const TermId reifier = pack_import_unified_id(import, nonzero(side.local_reifier.get(run)));
    const TermId predicate =
        pack_import_unified_id(import, nonzero(side.annotation_predicate.get(u)));
    const TermId object = pack_import_unified_id(import, nonzero(side.annotation_object.get(u)));
    const uint64_t graph = side.annotation_graph.get(u);
    annotations.push_back(
        {reifier, predicate, object, graph == 0 ? kNoTerm : pack_import_unified_id(import, graph)});
  }
  std::vector<TermId> graphs;
  for (const auto& [graph, position] : container.triples.graph_index) {
    graphs.push_back(pack_import_unified_id(import, nonzero(graph)));
  }
  builder.adopt_terms(std::move(table));
  for (const ReifierRow& r : reifiers) builder.push_reifier_in_graph(r.reifier, r.triple, r.graph);
  for (const AnnotationRow& a : annotations) {
    builder.insert_annotation(a.reifier, a.predicate, a.object, a.graph);
  }
  for (TermId g : graphs) builder.declare_named_graph(g);
  return builder;
}

[[nodiscard]] std::expected<std::shared_ptr<const RdfDataset>, std::string> pack_restore_dataset(
    std::span<const uint8_t> bytes, bool verify_identity) {
  std::expected<PackedContainer, PackContainerError> container = pack_container_parse(bytes);
  if (!container) return std::unexpected(pack_container_error_display(container.error()));
  std::expected<RdfDatasetBuilder, lex::RdfDiagnostic> builder = pack_decode_view(*container);
  if (!builder) return std::unexpected(builder.error().to_string());
  std::expected<std::shared_ptr<const RdfDataset>, lex::RdfDiagnostic> dataset =
      dataset_builder_build(std::move(*builder));
  if (!dataset) return std::unexpected(dataset.error().to_string());
  if (verify_identity) {
    std::expected<CanonOutput, CanonError> canonical = try_canonicalize(**dataset);
    if (!canonical) {
      return std::unexpected(pack_container_error_display(
          PackContainerError::canonicalization(std::move(canonical.error()))));
    }
    const hash::Sha256Digest recomputed = hash::sha256_digest(canonical->nquads);
    if (recomputed != container->identity_digest) {
      return std::unexpected(pack_container_error_display(
          PackContainerError::identity_digest_mismatch(container->identity_digest, recomputed)));
    }
  }
  return std::move(*dataset);
}

}  // namespace korvan::rdf_core

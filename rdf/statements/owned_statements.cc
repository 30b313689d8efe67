#include "rdf/statements/owned_statements.h"

#include "rdf-core/dataset/dataset_builder.h"

namespace korvan::rdf {

std::vector<rdf_core::OwnedQuadRecord> dataset_into_owned_statements(
    const rdf_core::RdfDataset& dataset) {
  std::vector<rdf_core::OwnedQuadRecord> out;
  out.reserve(dataset.quad_count() + dataset.reifiers().size() + dataset.annotations().size());
  auto quads = dataset.quads();
  for (size_t i = 0; i < quads.size(); ++i) {
    out.push_back(rdf_core::rdf_dataset_quad_to_owned(dataset, static_cast<rdf_core::QuadHandle>(i),
                                                      quads[i]));
  }
  for (const rdf_core::ReifierRow& r : dataset.reifiers()) {
    rdf_core::OwnedReifierRecord rec =
        rdf_core::rdf_dataset_reifier_to_owned(dataset, r.reifier, r.triple, r.graph);
    rdf_core::OwnedQuadRecord record;
    record.subject = std::move(rec.reifier);
    record.predicate = std::string(rdf_core::kRdfReifies);
    record.object =
        rdf_core::QuadTerm(std::make_unique<rdf_core::QuadTermTriple>(std::move(rec.triple)));
    record.graph_name = std::move(rec.graph_name);
    out.push_back(std::move(record));
  }
  for (const rdf_core::AnnotationRow& a : dataset.annotations()) {
    out.push_back(rdf_core::rdf_dataset_annotation_to_owned(dataset, a.reifier, a.predicate,
                                                            a.object, a.graph));
  }
  return out;
}

[[nodiscard]] std::expected<std::shared_ptr<const rdf_core::RdfDataset>, std::string>
dataset_from_quads_verbatim(const std::vector<rdf_core::OwnedQuadRecord>& records) {
  rdf_core::RdfDatasetBuilder builder;
  for (const rdf_core::OwnedQuadRecord& record : records) {
    rdf_core::dataset_builder_add_owned_quad(builder, record, 0);
  }
  auto built = rdf_core::dataset_builder_build(std::move(builder));
  if (!built) return std::unexpected(built.error().to_string());
  return std::move(*built);
}

}  // namespace korvan::rdf

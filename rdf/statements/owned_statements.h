// Frozen datasets read as plain owned statements, and built back verbatim from them.
//
// `dataset_into_owned_statements` lists a dataset's quads (SPOG order), then one `rdf:reifies`
// statement per reifier binding (its triple term as the object), then the annotation rows.
// `dataset_from_quads_verbatim` builds a dataset from such records without rebuilding the
// statement layer: `rdf:reifies` statements and statements about reifiers stay ordinary quads,
// which is how the Python quad model carries them.
//
//   std::vector<rdf_core::OwnedQuadRecord> records = dataset_into_owned_statements(*dataset);
//   auto copy = dataset_from_quads_verbatim(records);   // shared dataset or an error text
#ifndef KORVAN_RDF_STATEMENTS_OWNED_STATEMENTS_H_
#define KORVAN_RDF_STATEMENTS_OWNED_STATEMENTS_H_

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "rdf-core/terms/quad_term.h"
#include "rdf-core/dataset/rdf_dataset.h"

namespace korvan::rdf {

std::vector<rdf_core::OwnedQuadRecord> dataset_into_owned_statements(
    const rdf_core::RdfDataset& dataset);

// The dataset of the records (a repeated quad is kept once), or the display text of the first
// validation failure.
[[nodiscard]] std::expected<std::shared_ptr<const rdf_core::RdfDataset>, std::string>
dataset_from_quads_verbatim(const std::vector<rdf_core::OwnedQuadRecord>& records);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_STATEMENTS_OWNED_STATEMENTS_H_

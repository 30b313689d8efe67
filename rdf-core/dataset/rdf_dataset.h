// The frozen dataset: the immutable form of an RDF 1.2 dataset that every reader holds.
//
// An `RdfDataset` is made once, by validating and freezing an `RdfDatasetBuilder`
// (dataset_builder.h), and never changes afterwards, except that each of its five quad
// permutations is built once, on first use. It is shared through `std::shared_ptr<const
// RdfDataset>` and read from any number of threads without locks.
//
// It holds: quads as 16-byte rows of term ids in strictly ascending SPOG order (the position of
// a quad is its `QuadHandle`); the statement layer beside them (reifier rows and annotation
// rows, each strictly ascending by their columns); the source locations of quads; capability
// flags; the named graphs the dataset declares or uses; and the content ids of content-addressed
// IRIs. Quad patterns are answered by quad_scan.h.
//
//   std::shared_ptr<const RdfDataset> d = *dataset_builder_build(std::move(builder));
//   for (const QuadRow& q : d->quads()) ...        // SPOG order
//   QuadMatches m = rdf_dataset_quads_for_pattern(*d, 0, p, 0, GraphMode::AllGraphs, 0);

#ifndef KORVAN_RDF_CORE_DATASET_RDF_DATASET_H_
#define KORVAN_RDF_CORE_DATASET_RDF_DATASET_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lex/diagnostic.h"
#include "rdf-core/dataset/quad_index.h"
#include "rdf-core/dataset/quad_row.h"
#include "rdf-core/terms/quad_term.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_id.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {

class RdfDatasetBuilder;

// What a dataset holds beyond plain default-graph quads.
struct RdfStoreCapabilities {
  bool named_graphs = false;      // some quad, reifier row or annotation row has a graph
  bool quoted_triples = false;    // some term is a triple term
  bool reifiers = false;          // the reifier table is not empty
  bool annotations = false;       // the annotation table is not empty
  bool source_locations = false;  // some quad carries a source location
  bool loss_records = false;      // always false in a frozen dataset
  bool lookaside = false;         // always false in a frozen dataset

  friend bool operator==(const RdfStoreCapabilities&, const RdfStoreCapabilities&) = default;
};

// The source location of one quad.
struct QuadLocation {
  QuadHandle quad = 0;
  lex::RdfLocation location;
};

// The 32 bytes a content-addressed IRI names: the 64 lower-case hexadecimal digits after the
// content scheme's prefix, two digits per byte.
using ContentId = std::array<uint8_t, 32>;

class RdfDataset {
 public:
  RdfDataset(const RdfDataset&) = delete;
  RdfDataset& operator=(const RdfDataset&) = delete;

  // The term table: every term once, `TermId` n in row n - 1; lookups never intern.
  const TermTable& terms() const { return terms_; }
  size_t term_count() const { return terms_.size(); }

  // Quads in strictly ascending SPOG order; a quad's position is its `QuadHandle`.
  std::span<const QuadRow> quads() const { return quads_; }
  size_t quad_count() const { return quads_.size(); }

  // Reifier rows, strictly ascending by (reifier, triple, graph).
  std::span<const ReifierRow> reifiers() const { return reifiers_; }

  // Annotation rows, strictly ascending by (reifier, predicate, object, graph).
  std::span<const AnnotationRow> annotations() const { return annotations_; }

  // Source locations of quads, ascending by quad; entries of one quad in recorded order.
  std::span<const QuadLocation> locations() const { return locations_; }
  // The first location recorded for quad `quad`, or nullptr.
  const lex::RdfLocation* quad_location(QuadHandle quad) const;

  const RdfStoreCapabilities& caps() const { return caps_; }

  // Every graph name the dataset declares or uses, strictly ascending.
  std::span<const TermId> named_graphs() const { return named_graphs_; }

  // Content ids of content-addressed IRIs, ascending by term id; empty without a scheme.
  std::span<const std::pair<TermId, ContentId>> content_ids() const { return content_ids_; }
  // The content id of IRI term `id`, or nullptr when it is not content-addressed.
  const ContentId* content_id(TermId id) const;
  // The IRI prefix that marks content-addressed IRIs, if the dataset was built with one.
  const std::optional<std::string>& content_scheme() const { return content_scheme_; }

  // The term id of the derivation predicate named when the dataset was built, or 0.
  TermId derivation_predicate() const { return derivation_predicate_; }

  // The lazily built permutations of the quad table (quad_scan.h reads them).
  const QuadIndexes& indexes() const { return indexes_; }

 private:
  friend class RdfDatasetBuilder;
  RdfDataset() = default;

  TermTable terms_;
  LargeArray<QuadRow> quads_;
  LargeArray<ReifierRow> reifiers_;
  LargeArray<AnnotationRow> annotations_;
  std::vector<QuadLocation> locations_;
  RdfStoreCapabilities caps_;
  QuadIndexes indexes_;
  std::vector<TermId> named_graphs_;
  std::vector<std::pair<TermId, ContentId>> content_ids_;
  std::optional<std::string> content_scheme_;
  TermId derivation_predicate_ = kNoTerm;
};

// ---- Rows as owned records ----
//
// The exchange form of a frozen dataset's rows: every term exported as an owned `QuadTerm`
// (a blank node of a non-zero scope carries its scope inside its label), the predicate as IRI
// text. `dataset_builder_add_owned_quad` and `dataset_builder_add_owned_reifier` add them back.

// An exported reifier row: the reified triple, the reifier and the graph (absent for the
// default graph), all owned.
struct OwnedReifierRecord {
  QuadTermTriple triple;
  std::optional<lex::RdfLocation> location;  // of the reifier row; absent on export
  QuadTerm reifier;
  std::optional<QuadTerm> graph_name;
};

// The term `id` of `dataset` as an owned term (`rdf_dataset_export_term_checked`). A literal
// whose datatype is not an IRI is the internal error "every literal this dataset interns has an
// IRI datatype".
RdfTerm rdf_dataset_export_term_checked(const RdfDataset& dataset, TermId id);

// The term `id` as an owned boundary term; internal errors as above and "a frozen dataset's
// triple terms have IRI predicates".
QuadTerm rdf_dataset_export_quad_term(const RdfDataset& dataset, TermId id);

// Quad `row` at position `position`, with a copy of its source location when it has one.
OwnedQuadRecord rdf_dataset_quad_to_owned(const RdfDataset& dataset, QuadHandle position,
                                          const QuadRow& row);

// The reifier row (reifier, triple, graph or 0); its records carry no location.
OwnedReifierRecord rdf_dataset_reifier_to_owned(const RdfDataset& dataset, TermId reifier,
                                                TermId triple, TermId graph);

// The annotation row (reifier, predicate, object, graph or 0) in the record of a quad, without
// location.
OwnedQuadRecord rdf_dataset_annotation_to_owned(const RdfDataset& dataset, TermId reifier,
                                                TermId predicate, TermId object, TermId graph);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_DATASET_RDF_DATASET_H_

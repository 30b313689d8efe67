#include "rdf-core/dataset/rdf_dataset.h"

#include <algorithm>
#include <expected>
#include <string>

#include "base/internal_failure.h"
#include "rdf-core/terms/term_export.h"

namespace korvan::rdf_core {

const ContentId* RdfDataset::content_id(TermId id) const {
  auto it = std::lower_bound(content_ids_.begin(), content_ids_.end(), id,
                             [](const auto& entry, TermId key) { return entry.first < key; });
  return it != content_ids_.end() && it->first == id ? &it->second : nullptr;
}

const lex::RdfLocation* RdfDataset::quad_location(QuadHandle quad) const {
  auto it =
      std::lower_bound(locations_.begin(), locations_.end(), quad,
                       [](const QuadLocation& entry, QuadHandle key) { return entry.quad < key; });
  return it != locations_.end() && it->quad == quad ? &it->location : nullptr;
}

RdfTerm rdf_dataset_export_term_checked(const RdfDataset& dataset, TermId id) {
  std::expected<RdfTerm, ForeignId> term = rdf_dataset_export_term(dataset.terms(), id);
  if (!term) base::throw_internal_failure(kEveryLiteralHasIriDatatype);
  return std::move(*term);
}

QuadTerm rdf_dataset_export_quad_term(const RdfDataset& dataset, TermId id) {
  std::optional<QuadTerm> term =
      rdf_term_to_quad_term(rdf_dataset_export_term_checked(dataset, id));
  if (!term) base::throw_internal_failure("a frozen dataset's triple terms have IRI predicates");
  return std::move(*term);
}

namespace {

// The text of an IRI in a predicate position.
std::string predicate_text(const RdfDataset& dataset, TermId id) {
  const TermView view = dataset.terms().get(id);
  if (view.kind != TermKind::Iri) {
    base::throw_internal_failure(
        "internal error: entered unreachable code: expected an IRI in this position, got " +
        term_view_debug(view));
  }
  return std::string(view.text);
}

std::optional<QuadTerm> graph_term(const RdfDataset& dataset, TermId graph) {
  if (graph == kNoTerm) return std::nullopt;
  return rdf_dataset_export_quad_term(dataset, graph);
}

}  // namespace

OwnedQuadRecord rdf_dataset_quad_to_owned(const RdfDataset& dataset, QuadHandle position,
                                          const QuadRow& row) {
  OwnedQuadRecord record;
  record.subject = rdf_dataset_export_quad_term(dataset, row.s);
  record.predicate = predicate_text(dataset, row.p);
  record.object = rdf_dataset_export_quad_term(dataset, row.o);
  record.graph_name = graph_term(dataset, row.g);
  if (const lex::RdfLocation* location = dataset.quad_location(position)) {
    if (!location->empty()) record.location = *location;
  }
  return record;
}

OwnedReifierRecord rdf_dataset_reifier_to_owned(const RdfDataset& dataset, TermId reifier,
                                                TermId triple, TermId graph) {
  const TermView view = dataset.terms().get(triple);
  if (view.kind != TermKind::Triple) {
    base::throw_internal_failure(
        "internal error: entered unreachable code: a reifier must bind a triple term, got " +
        term_view_debug(view));
  }
  OwnedReifierRecord record;
  record.triple.subject = rdf_dataset_export_quad_term(dataset, view.s);
  record.triple.predicate = predicate_text(dataset, view.p);
  record.triple.object = rdf_dataset_export_quad_term(dataset, view.o);
  record.reifier = rdf_dataset_export_quad_term(dataset, reifier);
  record.graph_name = graph_term(dataset, graph);
  return record;
}

OwnedQuadRecord rdf_dataset_annotation_to_owned(const RdfDataset& dataset, TermId reifier,
                                                TermId predicate, TermId object, TermId graph) {
  OwnedQuadRecord record;
  record.subject = rdf_dataset_export_quad_term(dataset, reifier);
  record.predicate = predicate_text(dataset, predicate);
  record.object = rdf_dataset_export_quad_term(dataset, object);
  record.graph_name = graph_term(dataset, graph);
  return record;
}

}  // namespace korvan::rdf_core

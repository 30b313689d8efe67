#include "rdf/statements/rdf_collections.h"

#include "rdf-core/collections/rdf_list_read.h"
#include "rdf-core/collections/rdf_list_walk.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf {

using rdf_core::GraphMode;
using rdf_core::RdfDataset;
using rdf_core::RdfListLink;
using rdf_core::TermId;

RdfListWalk rdf_list_walk(const RdfDataset& dataset, TermId head, GraphMode scope) {
  const rdf_core::TermTable& terms = dataset.terms();
  const TermId first = rdf_core::rdf_dataset_find_iri(terms, rdf_core::kRdfFirstIri);
  const TermId rest = rdf_core::rdf_dataset_find_iri(terms, rdf_core::kRdfRestIri);
  const TermId nil = rdf_core::rdf_dataset_find_iri(terms, rdf_core::kRdfNilIri);
  const rdf_core::ActiveGraphScope graphs{scope, rdf_core::kNoTerm, {}};
  auto sole = [&](TermId cell, RdfListLink link) {
    return rdf_core::rdf_list_sole_object(graphs, dataset, cell,
                                          link == RdfListLink::First ? first : rest);
  };
  auto has_rest = [&](TermId cell) {
    return sole(cell, RdfListLink::Rest).count != rdf_core::SoleObject<TermId>::Count::None;
  };

  RdfListWalk walk;
  std::expected<bool, rdf_core::RdfListWalkDefect<TermId>> walked = rdf_core::rdf_list_walk_into(
      head, [nil](TermId cell) { return nil != rdf_core::kNoTerm && cell == nil; }, sole,
      walk.members);
  if (walked) {
    if (!*walked) {
      walk.end = RdfListWalkEnd::MissingFirst;
      walk.cell = head;
      walk.cell_has_rest = has_rest(head);
    }
    return walk;
  }
  const rdf_core::RdfListWalkDefect<TermId>& defect = walked.error();
  walk.cell = defect.cell;
  switch (defect.defect) {
    case rdf_core::RdfListDefect::Cycle:
      walk.end = RdfListWalkEnd::Cycle;
      break;
    case rdf_core::RdfListDefect::MissingFirst:
      walk.end = RdfListWalkEnd::MissingFirst;
      walk.cell_has_rest = has_rest(defect.cell);
      break;
    case rdf_core::RdfListDefect::MultipleFirst:
      walk.end = RdfListWalkEnd::SeveralFirsts;
      break;
    case rdf_core::RdfListDefect::MissingRest:
      walk.end = RdfListWalkEnd::MissingRest;
      break;
    case rdf_core::RdfListDefect::MultipleRest:
      walk.end = RdfListWalkEnd::SeveralRests;
      break;
    case rdf_core::RdfListDefect::NilHasLinks:
      walk.end = RdfListWalkEnd::NilCarriesStatements;
      break;
  }
  return walk;
}

[[nodiscard]] std::expected<std::vector<TermId>, lex::RdfListShapeError> rdf_list_members(
    const RdfDataset& dataset, TermId head) {
  RdfListWalk walk = rdf_list_walk(dataset, head, GraphMode::DefaultOnly);
  switch (walk.end) {
    case RdfListWalkEnd::ReachedNil:
    case RdfListWalkEnd::NilCarriesStatements:
    case RdfListWalkEnd::MissingRest:
    case RdfListWalkEnd::Cycle:
      return std::move(walk.members);
    case RdfListWalkEnd::SeveralFirsts:
      return std::unexpected(lex::RdfListShapeError::MultipleFirst);
    case RdfListWalkEnd::SeveralRests:
      return std::unexpected(lex::RdfListShapeError::MultipleRest);
    case RdfListWalkEnd::MissingFirst:
      if (walk.cell_has_rest) return std::unexpected(lex::RdfListShapeError::MissingFirst);
      if (walk.cell == head) return std::vector<TermId>{};
      return std::unexpected(lex::RdfListShapeError::BadRest);
  }
  return std::move(walk.members);
}

}  // namespace korvan::rdf

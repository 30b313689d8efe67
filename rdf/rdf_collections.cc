#include "rdf/rdf_collections.h"

#include "lex/internal_failure.h"
#include "rdf-core/quad_scan.h"
#include "rdf-core/term_lookup.h"

namespace korvan::rdf {
namespace {

using rdf_core::GraphMode;
using rdf_core::RdfDataset;
using rdf_core::TermId;

// The objects of (subject, predicate): none, one value, or several distinct values.
struct Single {
  TermId value = rdf_core::kNoTerm;
  bool several = false;
  bool found() const { return value != rdf_core::kNoTerm; }
};

Single scan_single(const RdfDataset& dataset, TermId subject, TermId predicate, GraphMode scope) {
  Single result;
  if (predicate == rdf_core::kNoTerm) return result;
  rdf_core::QuadMatches matches =
      rdf_core::rdf_dataset_quads_for_pattern(dataset, subject, predicate, 0, scope, 0);
  while (const rdf_core::QuadRow* row = rdf_core::quad_matches_next(matches)) {
    if (!result.found()) {
      result.value = row->o;
    } else if (row->o != result.value) {
      result.several = true;
      break;
    }
  }
  return result;
}

TermId rest_of_validated(const RdfDataset& dataset, TermId cell, TermId rest, GraphMode scope) {
  Single next = scan_single(dataset, cell, rest, scope);
  if (!next.found() || next.several) {
    lex::throw_internal_failure(
        "internal error: entered unreachable code: the walk validated every cell on the cycle");
  }
  return next.value;
}

}  // namespace

RdfListWalk rdf_list_walk(const RdfDataset& dataset, TermId head, GraphMode scope) {
  const rdf_core::TermTable& terms = dataset.terms();
  const TermId first = rdf_core::rdf_dataset_find_iri(terms, kRdfFirstIri);
  const TermId rest = rdf_core::rdf_dataset_find_iri(terms, kRdfRestIri);
  const TermId nil = rdf_core::rdf_dataset_find_iri(terms, kRdfNilIri);
  RdfListWalk walk;
  uint64_t power = 1;
  uint64_t steps = 0;
  TermId saved = head;
  TermId cell = head;
  for (;;) {
    if (nil != rdf_core::kNoTerm && cell == nil) {
      const bool carries = scan_single(dataset, nil, first, scope).found() ||
                           scan_single(dataset, nil, rest, scope).found();
      walk.end = carries ? RdfListWalkEnd::NilCarriesStatements : RdfListWalkEnd::ReachedNil;
      return walk;
    }
    walk.cell = cell;
    const Single f = scan_single(dataset, cell, first, scope);
    if (!f.found() || f.several) {
      walk.end = f.several ? RdfListWalkEnd::SeveralFirsts : RdfListWalkEnd::MissingFirst;
      if (!f.several) walk.cell_has_rest = scan_single(dataset, cell, rest, scope).found();
      return walk;
    }
    const Single n = scan_single(dataset, cell, rest, scope);
    walk.members.push_back(f.value);
    if (!n.found() || n.several) {
      walk.end = n.several ? RdfListWalkEnd::SeveralRests : RdfListWalkEnd::MissingRest;
      return walk;
    }
    const uint64_t next_steps = steps + 1;
    if (n.value == saved) {
      // Brent: the cycle's length is known; find where it starts.
      const uint64_t lambda = next_steps;
      TermId hare = head;
      for (uint64_t i = 0; i < lambda; ++i) hare = rest_of_validated(dataset, hare, rest, scope);
      TermId tortoise = head;
      uint64_t mu = 0;
      while (tortoise != hare) {
        tortoise = rest_of_validated(dataset, tortoise, rest, scope);
        hare = rest_of_validated(dataset, hare, rest, scope);
        ++mu;
      }
      if (walk.members.size() > mu + lambda) walk.members.resize(mu + lambda);
      walk.end = RdfListWalkEnd::Cycle;
      walk.mu = mu;
      walk.lambda = lambda;
      return walk;
    }
    if (next_steps == power) {
      power *= 2;
      steps = 0;
      saved = n.value;
    } else {
      steps = next_steps;
    }
    cell = n.value;
  }
}

std::expected<std::vector<TermId>, lex::RdfListShapeError> rdf_list_members(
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

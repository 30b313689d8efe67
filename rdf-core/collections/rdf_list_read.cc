#include "rdf-core/collections/rdf_list_read.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/terms/term_export.h"
#include "rdf-core/terms/term_lookup.h"
#include "rdf-core/terms/term_ops.h"

namespace korvan::rdf_core {
namespace {

using Sole = SoleObject<TermId>;

// Folds the objects of one scan into `acc`; false once a second distinct object is seen.
bool pool_objects(QuadMatches matches, Sole& acc) {
  while (const QuadRow* row = quad_matches_next(matches)) {
    if (acc.count == Sole::Count::None) {
      acc = Sole::one(row->o);
    } else if (row->o != acc.value) {
      acc = Sole::many();
      return false;
    }
  }
  return true;
}

bool is_nil_iri(const RdfTerm& term) { return term.is_iri() && term.as_iri().text == kRdfNilIri; }

RdfListError malformed(RdfListDefect defect, std::string_view cell, uint64_t members) {
  return RdfListError{RdfListError::Kind::Data, rdf_list_malformed_message(defect, cell, members)};
}

// ---- The dataset walk ----

// The members of the list at `head` in the dataset: no value when the dataset does not hold
// the list.
[[nodiscard]] std::expected<std::optional<std::vector<RdfTerm>>, RdfListError> read_from_dataset(
    const RdfDataset& dataset, const ActiveGraphScope& scope, TermId head) {
  const TermTable& terms = dataset.terms();
  const TermId first = rdf_dataset_find_iri(terms, kRdfFirstIri);
  if (first == kNoTerm) return std::nullopt;
  const TermId rest = rdf_dataset_find_iri(terms, kRdfRestIri);
  const TermId nil = rdf_dataset_find_iri(terms, kRdfNilIri);
  RdfListWalkResult<TermId> walk = rdf_list_walk<TermId>(
      head, [nil](TermId cell) { return cell == nil; },
      [&](TermId cell, RdfListLink link) {
        return rdf_list_sole_object(scope, dataset, cell,
                                    link == RdfListLink::First ? first : rest);
      });
  if (!walk) {
    const RdfListWalkDefect<TermId>& d = walk.error();
    return std::unexpected(malformed(d.defect, term_id_debug(d.cell), d.members));
  }
  if (!*walk) return std::nullopt;
  std::expected<std::vector<RdfTerm>, ForeignId> members =
      rdf_dataset_export_term_list(terms, **walk);
  if (!members) {
    return std::unexpected(
        RdfListError{RdfListError::Kind::SourceRead, std::string(kExportListFailure)});
  }
  return std::optional<std::vector<RdfTerm>>(std::move(*members));
}

// ---- The extra-triples walk ----

// A cell of the extra triples: a borrowed owned term, compared by value.
struct TermCell {
  const RdfTerm* term = nullptr;

  friend bool operator==(const TermCell& a, const TermCell& b) {
    return a.term == b.term || rdf_term_eq_nonrecursive(*a.term, *b.term);
  }
};

// The rdf:first and rdf:rest triples ordered by the hash of their subject, so that a cell's
// objects are found by one binary search however many triples the context holds.
class ExtraTripleIndex {
 public:
  explicit ExtraTripleIndex(std::span<const ContextTriple> triples) : triples_(triples) {
    for (size_t i = 0; i < triples.size(); ++i) {
      const RdfTerm& p = triples[i].predicate;
      if (!p.is_iri()) continue;
      RdfListLink link;
      if (p.as_iri().text == kRdfFirstIri) {
        link = RdfListLink::First;
      } else if (p.as_iri().text == kRdfRestIri) {
        link = RdfListLink::Rest;
      } else {
        continue;
      }
      entries_.push_back(Entry{rdf_term_hash_value(triples[i].subject), link, i});
    }
    std::sort(entries_.begin(), entries_.end());
  }

  SoleObject<TermCell> sole(const TermCell& cell, RdfListLink link) {
    if (cell.term != hashed_) {
      hashed_ = cell.term;
      hash_ = rdf_term_hash_value(*cell.term);
    }
    using Count = SoleObject<TermCell>::Count;
    SoleObject<TermCell> acc;
    auto at = std::lower_bound(entries_.begin(), entries_.end(), Entry{hash_, link, 0});
    for (; at != entries_.end() && at->hash == hash_ && at->link == link; ++at) {
      const ContextTriple& triple = triples_[at->index];
      if (!rdf_term_eq_nonrecursive(triple.subject, *cell.term)) continue;
      const TermCell object{&triple.object};
      if (acc.count == Count::None) {
        acc = SoleObject<TermCell>::one(object);
      } else if (!(acc.value == object)) {
        return SoleObject<TermCell>::many();
      }
    }
    return acc;
  }

 private:
  struct Entry {
    uint64_t hash;
    RdfListLink link;
    size_t index;
    friend bool operator<(const Entry& a, const Entry& b) {
      return std::tie(a.hash, a.link, a.index) < std::tie(b.hash, b.link, b.index);
    }
  };

  std::span<const ContextTriple> triples_;
  std::vector<Entry> entries_;
  const RdfTerm* hashed_ = nullptr;
  uint64_t hash_ = 0;
};

}  // namespace

[[nodiscard]] std::expected<std::optional<std::vector<RdfTerm>>, ContextListDefect>
rdf_list_walk_triples(std::span<const ContextTriple> triples, const RdfTerm& head) {
  if (triples.empty()) return std::nullopt;
  ExtraTripleIndex index(triples);
  RdfListWalkResult<TermCell> walk = rdf_list_walk<TermCell>(
      TermCell{&head}, [](const TermCell& cell) { return is_nil_iri(*cell.term); },
      [&index](const TermCell& cell, RdfListLink link) { return index.sole(cell, link); });
  if (!walk) {
    const RdfListWalkDefect<TermCell>& d = walk.error();
    return std::unexpected(ContextListDefect{d.defect, d.cell.term, d.members});
  }
  if (!*walk) return std::nullopt;
  std::vector<RdfTerm> members;
  members.reserve((*walk)->size());
  for (const TermCell& member : **walk) members.push_back(rdf_term_clone(*member.term));
  return std::optional<std::vector<RdfTerm>>(std::move(members));
}

SoleObject<TermId> rdf_list_sole_object(const ActiveGraphScope& scope, const RdfDataset& dataset,
                                        TermId cell, TermId predicate) {
  Sole acc;
  if (predicate == kNoTerm) return acc;
  if (scope.graphs) {
    for (TermId g : *scope.graphs) {
      if (!pool_objects(
              rdf_dataset_quads_for_pattern(dataset, cell, predicate, 0, GraphMode::OneGraph, g),
              acc)) {
        break;
      }
    }
    return acc;
  }
  pool_objects(rdf_dataset_quads_for_pattern(dataset, cell, predicate, 0, scope.mode, scope.graph),
               acc);
  return acc;
}

[[nodiscard]] std::expected<std::optional<std::vector<RdfTerm>>, RdfListError> rdf_list_read(
    const RdfListReadContext& ctx, const RdfTerm& head) {
  if (is_nil_iri(head)) return std::optional<std::vector<RdfTerm>>(std::vector<RdfTerm>());
  if (ctx.dataset != nullptr) {
    const TermId id = rdf_dataset_find_term(ctx.dataset->terms(), head);
    if (id != kNoTerm) {
      auto members = read_from_dataset(*ctx.dataset, ctx.scope, id);
      if (!members || *members) return members;
    }
  }
  auto members = rdf_list_walk_triples(ctx.extra_triples, head);
  if (!members) {
    const ContextListDefect& d = members.error();
    return std::unexpected(malformed(d.defect, rdf_term_debug(*d.cell), d.members));
  }
  return std::move(*members);
}

}  // namespace korvan::rdf_core

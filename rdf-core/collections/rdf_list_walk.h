// The walk of an RDF collection, a chain of rdf:first / rdf:rest cells ending at rdf:nil, shared
// by every reader of collections whatever names its cells (frozen-dataset TermIds, references
// into a layered view, owned terms).
//
// A reader supplies the head cell, a test for rdf:nil and the sole-object lookup of a cell's
// rdf:first or rdf:rest (none, exactly one distinct object, or more than one). The walk checks
// every cell on the way and answers the members in chain order, "no list" (the head itself has
// no rdf:first), or the first defect with the cell where it was found and the member count the
// defect's message reports. Cycles are found with Brent's method: no set of visited cells, and
// each cell costs two lookups.
//
//   auto walk = rdf_list_walk<TermId>(
//       head, [&](TermId c) { return c == nil; },
//       [&](TermId c, RdfListLink link) { return sole_object(c, link); });
//   if (!walk) report(rdf_list_malformed_message(walk.error().defect,
//                                                term_id_debug(walk.error().cell),
//                                                walk.error().members));
//
// Cells are compared with `==`, so a cell type that borrows owned terms compares the terms.
#ifndef KORVAN_RDF_CORE_COLLECTIONS_RDF_LIST_WALK_H_
#define KORVAN_RDF_CORE_COLLECTIONS_RDF_LIST_WALK_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/internal_failure.h"
#include "base/try.h"
#include "rdf-core/collections/rdf_list_defect.h"

namespace korvan::rdf_core {

// The collection vocabulary.
inline constexpr std::string_view kRdfFirstIri = "http://www.w3.org/1999/02/22-rdf-syntax-ns#first";
inline constexpr std::string_view kRdfRestIri = "http://www.w3.org/1999/02/22-rdf-syntax-ns#rest";
inline constexpr std::string_view kRdfNilIri = "http://www.w3.org/1999/02/22-rdf-syntax-ns#nil";

// The broken invariant of a cycle's re-walk: every cell on it was checked on the way in.
inline constexpr std::string_view kCycleCellsValidated =
    "internal error: entered unreachable code: the walk validated every cell on the cycle";

// The two links of a cell.
enum class RdfListLink : uint8_t { First = 0, Rest = 1 };

// The distinct objects of one cell and link: none, exactly one (`value`), or more than one.
template <typename Cell>
struct SoleObject {
  enum class Count : uint8_t { None = 0, One = 1, Many = 2 };
  Count count = Count::None;
  Cell value{};

  static SoleObject none() { return {}; }
  static SoleObject one(Cell cell) { return {Count::One, std::move(cell)}; }
  static SoleObject many() { return {Count::Many, Cell{}}; }
};

// A defect with the cell it was found at and the member count its message reports: for
// MissingFirst and MultipleFirst the members before the cell; for MissingRest and MultipleRest
// those and the cell's own member; for Cycle the distinct cells of the chain; for NilHasLinks
// every member.
template <typename Cell>
struct RdfListWalkDefect {
  RdfListDefect defect = RdfListDefect::Cycle;
  Cell cell{};
  uint64_t members = 0;
};

// The members in chain order, no value when the head has no rdf:first, or the defect.
template <typename Cell>
using RdfListWalkResult = std::expected<std::optional<std::vector<Cell>>, RdfListWalkDefect<Cell>>;

// Walks the chain from `head` into `members`, which keeps what was walked when a defect ends the
// walk: the members before the cell for MissingFirst, MultipleFirst and NilHasLinks, those and the
// cell's own member for MissingRest and MultipleRest, and each distinct cell's member once for
// Cycle. `is_nil(cell)` tells whether a cell is rdf:nil; `sole(cell, link)` answers a
// `SoleObject<Cell>`. Answers true when the chain reached rdf:nil and false when the head has no
// rdf:first (no list). A head equal to rdf:nil is the empty list (callers that know the head by
// its text test that before resolving it).
template <typename Cell, typename IsNilFn, typename SoleFn>
[[nodiscard]] std::expected<bool, RdfListWalkDefect<Cell>> rdf_list_walk_into(
    const Cell& head, IsNilFn&& is_nil, SoleFn&& sole, std::vector<Cell>& members) {
  using Sole = SoleObject<Cell>;
  using Defect = RdfListWalkDefect<Cell>;
  Cell cell = head;
  // Brent's method: `saved` is the cell the chain is compared with, moved forward each time the
  // step count reaches the power; the first return to it gives the cycle's length.
  Cell saved = head;
  uint64_t power = 1;
  uint64_t steps = 0;
  for (;;) {
    if (is_nil(cell)) {
      if (sole(cell, RdfListLink::First).count != Sole::Count::None ||
          sole(cell, RdfListLink::Rest).count != Sole::Count::None) {
        return std::unexpected(Defect{RdfListDefect::NilHasLinks, cell, members.size()});
      }
      return true;
    }
    Sole first = sole(cell, RdfListLink::First);
    if (first.count == Sole::Count::None) {
      // Only the head can have no member before it.
      if (members.empty()) return false;
      return std::unexpected(Defect{RdfListDefect::MissingFirst, cell, members.size()});
    }
    if (first.count == Sole::Count::Many) {
      return std::unexpected(Defect{RdfListDefect::MultipleFirst, cell, members.size()});
    }
    Sole rest = sole(cell, RdfListLink::Rest);
    members.push_back(std::move(first.value));
    if (rest.count != Sole::Count::One) {
      const RdfListDefect defect = rest.count == Sole::Count::None ? RdfListDefect::MissingRest
                                                                   : RdfListDefect::MultipleRest;
      return std::unexpected(Defect{defect, cell, members.size()});
    }
    ++steps;
    if (rest.value == saved) {
      // The chain returns to `saved` after `steps` cells: that is the cycle's length. Walking
      // from the head with a second cell that far ahead, the two meet at the cycle's first cell.
      const uint64_t cycle = steps;
      auto next = [&](const Cell& c) -> Cell {
        Sole r = sole(c, RdfListLink::Rest);
        if (r.count != Sole::Count::One) base::throw_internal_failure(kCycleCellsValidated);
        return std::move(r.value);
      };
      Cell ahead = head;
      for (uint64_t i = 0; i < cycle; ++i) ahead = next(ahead);
      Cell behind = head;
      uint64_t lead = 0;
      while (!(behind == ahead)) {
        behind = next(behind);
        ahead = next(ahead);
        ++lead;
      }
      if (members.size() > lead + cycle) {
        members.erase(members.begin() + static_cast<std::ptrdiff_t>(lead + cycle), members.end());
      }
      return std::unexpected(Defect{RdfListDefect::Cycle, std::move(behind), lead + cycle});
    }
    if (steps == power) {
      saved = rest.value;
      power *= 2;
      steps = 0;
    }
    cell = std::move(rest.value);
  }
}

// The members in chain order, no value when the head has no rdf:first, or the defect (the
// members walked before it are dropped).
template <typename Cell, typename IsNilFn, typename SoleFn>
[[nodiscard]] RdfListWalkResult<Cell> rdf_list_walk(const Cell& head, IsNilFn&& is_nil,
                                                    SoleFn&& sole) {
  std::vector<Cell> members;
  const bool walked = KORVAN_TRY(
      rdf_list_walk_into(head, std::forward<IsNilFn>(is_nil), std::forward<SoleFn>(sole), members));
  if (!walked) return std::optional<std::vector<Cell>>();
  return std::optional<std::vector<Cell>>(std::move(members));
}

// "malformed rdf:List: {reason} (at {cell}, after {n} member(s))", the cell written by the
// reader in its own debug form.
std::string rdf_list_malformed_message(RdfListDefect defect, std::string_view cell,
                                       uint64_t members);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_COLLECTIONS_RDF_LIST_WALK_H_

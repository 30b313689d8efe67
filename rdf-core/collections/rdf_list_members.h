// Reading an RDF collection (a chain of rdf:first / rdf:rest cells ending in rdf:nil) from the
// layered view of a query evaluation, or from the owned triples the evaluation carries.
//
// The walk checks the list's shape as it goes and stops at the first defect: a cell without or
// with several rdf:first or rdf:rest values, an rdf:nil that carries either property, and a
// chain that returns to a cell already walked (found with Brent's method, in constant memory).
//
//   RdfListContext ctx{&view, LocalSlot::unbound(), std::nullopt, {}};
//   auto members = rdf_list_members(ctx, head);
//   if (!members) report(members.error().message);  // "malformed rdf:List: a cell has no ..."
//   else if (!*members) ...;                        // the head is not a list cell
#ifndef KORVAN_RDF_CORE_COLLECTIONS_RDF_LIST_MEMBERS_H_
#define KORVAN_RDF_CORE_COLLECTIONS_RDF_LIST_MEMBERS_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rdf-core/mutable/delta_view.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/dataset/scan_vocabulary.h"

namespace korvan::rdf_core {

// An owned triple the evaluation carries beside its view.
struct ContextTriple {
  RdfTerm subject;
  RdfTerm predicate;
  RdfTerm object;
};

// Where lists are read. `graph` is a pattern graph slot (origin 2 any graph, 3 the default graph
// only, 0 or 1 one named graph); when it is the default-only slot and `graphs` is given, the
// active graph is the merge of the listed graphs instead.
struct RdfListContext {
  const DeltaView* view = nullptr;
  LocalSlot graph = LocalSlot::unbound();
  std::optional<std::span<const LocalSlot>> graphs;
  std::span<const ContextTriple> triples;
};

// The objects of one (subject, predicate) in the selected graphs, equal objects counted once.
struct SoleValue {
  enum class Count : uint8_t { None, One, Many };
  Count count = Count::None;
  LocalSlot value;
  friend bool operator==(const SoleValue&, const SoleValue&) = default;
};

// `acc` after reading every object of (s, p); a predicate of origin 2 (unknown to the view) has
// no values.
SoleValue delta_view_sole_value(const RdfListContext& ctx, LocalSlot s, LocalSlot p,
                                SoleValue acc = {});

// "Base(TermId(7))" or "Delta(TermId(7))"; with `alternate`, the multi-line form.
std::string view_term_ref_debug(LocalSlot ref, bool alternate = false);

// The failure of a list read, as the query engine reports it.
struct RdfListError {
  enum class Kind : uint8_t { Data, SourceRead };
  Kind kind = Kind::Data;
  std::string message;
  friend bool operator==(const RdfListError&, const RdfListError&) = default;
};

// The error code the query engine gives a `Data` failure.
inline constexpr std::string_view kQueryEvalErrorCode = "native-sparql-query-eval";

// The members of the list at `head`, in order; none when the head is not a list cell (no
// rdf:first in the view nor in the context triples); an error for a malformed list.
[[nodiscard]] std::expected<std::optional<std::vector<RdfTerm>>, RdfListError> rdf_list_members(
    const RdfListContext& ctx, const RdfTerm& head);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_COLLECTIONS_RDF_LIST_MEMBERS_H_

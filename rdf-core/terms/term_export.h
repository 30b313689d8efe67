// Exporting terms of a term table as owned RdfTerms.
//
// A dataset names its terms by TermId; whoever needs the term itself (a query result, a
// CONSTRUCT template, a rule, a copy into another dataset) exports it. Triple terms are folded
// bottom-up over an explicit stack (term_fold.h), so no export recurses on a term's depth.
//
//   std::expected<RdfTerm, ForeignId> term = rdf_dataset_export_term(dataset.terms(), id);
//   if (!term) base::throw_internal_failure(kEveryLiteralHasIriDatatype);   // frozen data
//
// The only failure is `ForeignId`: a literal, possibly nested in a triple term, whose datatype
// id does not name an IRI row. A validated dataset never holds one, so callers that export from
// frozen data treat it as a broken invariant. An id of 0 or past the last row is an internal
// error of the row read.
#ifndef KORVAN_RDF_CORE_TERMS_TERM_EXPORT_H_
#define KORVAN_RDF_CORE_TERMS_TERM_EXPORT_H_

#include <expected>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_id.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {

// The content-free failure of an export that meets an id it cannot turn into a term. Its debug
// text is "ForeignId".
struct ForeignId {
  friend bool operator==(ForeignId, ForeignId) = default;
};

inline constexpr std::string_view kForeignIdDebug = "ForeignId";

// The sentence with which callers holding frozen data refuse a ForeignId.
inline constexpr std::string_view kEveryLiteralHasIriDatatype =
    "every literal this dataset interns has an IRI datatype";

// The message of the failed list export, carried by the query engine's source-read error.
inline constexpr std::string_view kExportListFailure =
    "the term id does not name a term of this view: a literal's datatype does not resolve to an "
    "IRI";

// The export of one row: an owned leaf term, the three ids of a triple term, or ForeignId.
struct ExportedTriple {
  TermId s = kNoTerm;
  TermId p = kNoTerm;
  TermId o = kNoTerm;
};
using ExportedLeaf = std::variant<RdfTerm, ExportedTriple, ForeignId>;

ExportedLeaf rdf_dataset_export_term_leaf(const TermTable& table, TermId id);

// The whole term of an id, nested triple terms included.
[[nodiscard]] std::expected<RdfTerm, ForeignId> rdf_dataset_export_term(const TermTable& table,
                                                                        TermId id);

// The terms of a list of ids, in order; the first id that cannot be exported fails the whole
// export (the query engine reports it with `kExportListFailure`) and nothing is returned.
[[nodiscard]] std::expected<std::vector<RdfTerm>, ForeignId> rdf_dataset_export_term_list(
    const TermTable& table, std::span<const TermId> ids);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_TERM_EXPORT_H_

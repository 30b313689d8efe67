// Copying terms of a frozen dataset into the result of a DESCRIBE query, checking their shape.
//
// A DESCRIBE result is a new dataset built from the statements about the described resources.
// Every source term is exported as an owned boundary term (`QuadTerm`) and interned into the
// result builder; a memo owned by the DESCRIBE run makes each source term cost one export however
// many statements it occurs in. The export refuses two malformed shapes with the code
// "rdf-describe-invalid-term": a literal whose datatype is not an IRI, and a triple term whose
// predicate is not an IRI. Triple terms are exported inner first over an explicit stack
// (term_fold.h), so no depth of nesting recurses.
//
//   DescribeMemo memo;
//   for (const QuadRow& q : described) {
//     // A refusal has the code "rdf-describe-invalid-term" and a message that says why.
//     const TermId s = KORVAN_TRY(describe_term_import(source, result, memo, q.s));
//     ...
//   }
//
// A blank node leaves under its label escaped with its scope (kind AnyText), so blank nodes of
// different scopes stay apart and come back into the result builder with their scopes. The
// error record (`DescribeError`, `kDescribeInvalidTerm`) is the one the layered-view DESCRIBE
// import (eval_view_terms.h) reports with.
#ifndef KORVAN_RDF_CORE_OUTPUT_DESCRIBE_TERM_EXPORT_H_
#define KORVAN_RDF_CORE_OUTPUT_DESCRIBE_TERM_EXPORT_H_

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/mutable/eval_view_terms.h"
#include "rdf-core/terms/quad_term.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/term_export.h"
#include "rdf-core/terms/term_id.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {

// Source TermId -> result TermId, for one DESCRIBE run.
using DescribeMemo = std::map<TermId, TermId>;

// The enter step of the export: the exported leaf, or the three source ids of a triple term.
using DescribeExportStep = std::variant<QuadTerm, ExportedTriple>;

// Exports source term `id` of `terms` when it is a leaf: an IRI as a named node, a blank node
// with its label escaped with its scope (kind AnyText), a literal with its lexical form,
// datatype IRI, language and direction; a literal whose datatype is not an IRI is refused with
// "literal datatype must resolve to an IRI, got {term}" ({term} the debug text of the row found
// there). A triple term answers its three ids.
[[nodiscard]] std::expected<DescribeExportStep, DescribeError> describe_term_export_enter(
    const TermTable& terms, TermId id);

// The result id of source term `id`: from the memo, or exported whole (a triple term whose
// exported predicate is not a named node is refused with "triple predicate must resolve to an
// IRI, got {term}", {term} the debug text of that predicate), interned into `result` and
// recorded. A refused term interns nothing and leaves the memo unchanged.
[[nodiscard]] std::expected<TermId, DescribeError> describe_term_import(const RdfDataset& source,
                                                                        RdfDatasetBuilder& result,
                                                                        DescribeMemo& memo,
                                                                        TermId id);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_OUTPUT_DESCRIBE_TERM_EXPORT_H_

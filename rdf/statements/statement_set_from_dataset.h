// The statement set of a frozen dataset for one target syntax, in canonical order, and the
// N-Triples-family text of its terms.
//
// `materialize_statements` turns a dataset into a `ParsedStatements` set: each dataset term is
// materialized once (blank-node labels made safe for the syntax's label grammar, literals with
// their language, direction and non-string datatype, triple terms as `Triple` terms with a
// defining triple row), the quads become rows (the default graph's only, for a syntax without
// named graphs), and under `StatementLayer::Emit` the reifier bindings and annotation rows are
// added. The set is then sorted by the text of its terms, so the same dataset always gives the
// same bytes.
//
//   auto set = materialize_statements(dataset, RdfSyntax::NTriples, StatementLayer::Emit, {});
//   std::string text;
//   statement_term_write(set->terms, triple_map_build(set->triple_rows), 0, nullptr, false,
//                        text);
#ifndef KORVAN_RDF_STATEMENTS_STATEMENT_SET_FROM_DATASET_H_
#define KORVAN_RDF_STATEMENTS_STATEMENT_SET_FROM_DATASET_H_

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hash/flat_hash_map.h"
#include "iri/parsed_iri.h"
#include "lex/diagnostic.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf/statements/parsed_statements.h"
#include "rdf/codec/syntax_table.h"

namespace korvan::rdf {

// Whether reifier bindings and annotation rows are materialized for writing.
enum class StatementLayer : uint8_t { Emit = 0, Project = 1 };

// Triple key -> (subject, predicate, object) term indexes.
using TripleMap = hash::FlatHashMap<uint64_t, std::array<uint64_t, 3>>;

// The canonically ordered statement set of `dataset` for `syntax`. Errors:
// "native-codec-capacity", "native-codec-datatype-not-iri", "native-codec-reifier-not-triple".
[[nodiscard]] std::expected<ParsedStatements, lex::RdfDiagnostic> materialize_statements(
    const rdf_core::RdfDataset& dataset, RdfSyntax syntax, StatementLayer layer,
    std::optional<iri::ParsedIri> base);

// Sorts a set in place: rows by subject, predicate, object, graph text (no graph first);
// triple rows by key, subject, predicate, object, graph; annotation rows as rows; graph names by
// text, adjacent repeats removed.
void parsed_statements_sort(ParsedStatements& set);

// Key -> parts of every triple row; for a repeated key the first row wins.
TripleMap triple_map_build(const std::vector<TripleRow>& rows);

// Appends the text of term `n`: "<iri>" (relativized against `base` when given; "rdf:reifies"
// for that IRI when `abbreviate_reifies`), "_:label" ("_:b" and n without a label), a quoted
// literal with "@lang--dir" or "^^" datatype, "<<( s p o )>>" for a triple found in `map`.
// A term index out of range, and a triple term whose key is not in `map`, are broken
// invariants of the set (InternalFailure); the text is never made up.
void statement_term_write(const std::vector<StatementTerm>& terms, const TripleMap& map, uint64_t n,
                          const iri::ParsedIri* base, bool abbreviate_reifies, std::string& out);

// The IRI text to write: relative to `base` when it parses and a relative reference exists.
std::string iri_text_for_write(std::string_view iri, const iri::ParsedIri* base);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_STATEMENTS_STATEMENT_SET_FROM_DATASET_H_

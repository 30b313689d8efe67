// Validation of a dataset builder before it is frozen.
//
// A builder accepts terms and rows cheaply and defers every structural check to this one pass.
// It either hands the builder back unchanged, ready to freeze, or releases it and reports the
// first violation as one diagnostic with an "rdf-ir-*" code (or the code of an IRI that could
// not be interned). So every frozen dataset satisfies: predicates are IRIs; subjects, reifiers
// and graph names are IRIs or blank nodes; reifiers bind triple terms; every id names a term;
// triple terms nest acyclically and at most 16 deep; every IRI is absolute and every literal
// is well shaped.
//
//   auto valid = dataset_builder_validate(std::move(builder));
//   if (!valid) report(valid.error());   // e.g. "rdf-ir-predicate-not-iri"
//   else auto dataset = dataset_builder_freeze(std::move(*valid));

#ifndef KORVAN_RDF_CORE_DATASET_DATASET_VALIDATION_H_
#define KORVAN_RDF_CORE_DATASET_DATASET_VALIDATION_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lex/diagnostic.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {

// The deepest nesting of triple terms a dataset admits: a triple term whose parts hold no
// triple term has height 1.
inline constexpr uint32_t kTripleNestingLimit = 16;

// Why a triple term cannot stand as a subject, in the messages that refuse it: inside another
// triple term, and in an asserted statement.
inline constexpr std::string_view kNestedTripleReason =
    "RDF 1.2 nests a triple term only in the OBJECT of another triple term";
inline constexpr std::string_view kAssertedTripleReason =
    "an asserted statement cannot have a quoted triple as its subject";

// An error diagnostic of this pass: severity error, the code and the message, nothing else.
lex::RdfDiagnostic dataset_error_diagnostic(std::string_view code, std::string message);

// The refusals of this pass that readers also raise where they read the fault, with its
// location attached: a literal in the subject position `where` names ("quad #3 subject"), and
// triple terms nested deeper than kTripleNestingLimit.
lex::RdfDiagnostic literal_subject_error(std::string_view where);
lex::RdfDiagnostic triple_nesting_limit_error();

// Checks the builder and hands it back, or returns the first violation (the builder is
// released then).
[[nodiscard]] std::expected<RdfDatasetBuilder, lex::RdfDiagnostic> dataset_builder_validate(
    RdfDatasetBuilder builder);

// The cycle and nesting check of the triple terms of a term table, shared by every starting
// row so that each row is walked once (`dataset_builder_check_triple_nesting`).
class TripleNestingCheck {
 public:
  explicit TripleNestingCheck(const TermTable& terms);

  // Checks the triple term `start` (a triple-term id of the table whose parts are in range):
  // "rdf-ir-triple-cycle" when it takes part in a reference cycle, "rdf-ir-triple-nesting-limit"
  // when it nests deeper than the limit.
  std::optional<lex::RdfDiagnostic> check(TermId start);

 private:
  static constexpr uint8_t kInProgress = 0xff;
  static constexpr uint8_t kUnvisited = 0xfe;

  const TermTable& terms_;
  std::vector<uint8_t> marks_;  // per row: unvisited, in progress, or the height once done
};

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_DATASET_DATASET_VALIDATION_H_

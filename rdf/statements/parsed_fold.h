// Folding a parsed statement set into a frozen dataset.
//
// `fold_parsed_statements` interns every term of a `ParsedStatements` set into a fresh dataset
// builder (triple terms from the inside out, with an explicit stack), turns each reifier
// binding of the triple rows into an `rdf:reifies` row with an inline triple, checks IRI
// positions and literal directions, folds the rows with `codec_quads_into_dataset`, and
// validates and freezes the builder.
//
//   auto dataset = fold_parsed_statements(set);   // shared RdfDataset or one diagnostic
#ifndef KORVAN_RDF_STATEMENTS_PARSED_FOLD_H_
#define KORVAN_RDF_STATEMENTS_PARSED_FOLD_H_

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "lex/diagnostic.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf/statements/parsed_statements.h"

namespace korvan::rdf {

[[nodiscard]] std::expected<std::shared_ptr<const rdf_core::RdfDataset>, lex::RdfDiagnostic>
fold_parsed_statements(const ParsedStatements& set);

// The direction byte of a literal (0 ltr, 1 rtl, 2 none): a direction must be exactly "ltr" or
// "rtl" ("gts-invalid-direction") and needs a non-empty language
// ("gts-direction-without-language").
[[nodiscard]] std::expected<uint8_t, lex::RdfDiagnostic> check_literal_direction(
    const std::optional<std::string>& direction, const std::optional<std::string>& language);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_STATEMENTS_PARSED_FOLD_H_

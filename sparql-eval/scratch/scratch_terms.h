// Terms as slots: interning made terms, reading a slot's term, its XSD value and its effective
// boolean value, over the frozen dataset of a run and its scratch table.
//
// A term the dataset holds is always named by its dataset id; any other term is stored once in
// the run's scratch table. Hence two slots name one RDF term exactly when kind and id agree,
// and sameTerm, joins, grouping and DISTINCT compare slots alone.
//
//   Slot s = scratch_intern_term(ctx, RdfTerm::literal("3", std::string(kXsdInteger)));
//   std::optional<xsd::XsdValue> v = slot_xsd_value(ctx, s);   // 3
//   uint8_t ebv = slot_effective_boolean(ctx, s);               // 1 (true)
//
// Blank nodes of the query-local scope (minted by BNODE(), written in the query) are never
// looked up in the dataset, so they never stand for a stored node of the same label.
#ifndef KORVAN_SPARQL_EVAL_SCRATCH_SCRATCH_TERMS_H_
#define KORVAN_SPARQL_EVAL_SCRATCH_SCRATCH_TERMS_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_table.h"
#include "sparql-eval/engine/eval_ctx.h"
#include "sparql-eval/error/eval_error.h"
#include "xsd/value.h"

namespace korvan::sparql_eval {

inline constexpr std::string_view kXsdBoolean = "http://www.w3.org/2001/XMLSchema#boolean";
inline constexpr std::string_view kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";
inline constexpr std::string_view kRdfReifies = "http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies";

// The slot of a term: its dataset id when the dataset holds it (query-local blank nodes never
// are looked up), else its scratch position, storing it when new. Storing charges the term's
// bytes to the governor's scratch-bytes dimension when that is limited.
Slot scratch_intern_term(EvalCtx& ctx, RdfTerm term);

// The scratch slot of a term the dataset does not hold (the caller has made sure), storing it
// when new.
Slot scratch_store(EvalCtx& ctx, RdfTerm term);

// Marks an XSD datatype the dataset does not hold, in `EvalCtx::xsd_datatype_ids`.
inline constexpr TermId kAbsentDatatype = 0xFFFFFFFFu;

// The slot of "true" or "false" typed xsd:boolean, interned once per context.
Slot boolean_slot(EvalCtx& ctx, bool value);

// The slot of a literal with no language.
Slot intern_typed_literal(EvalCtx& ctx, std::string lexical, std::string_view datatype);

// The slot of the canonical literal of an XSD value.
Slot intern_xsd_value_literal(EvalCtx& ctx, const xsd::XsdValue& value);

// The canonical literal of an XSD value, as an owned term.
RdfTerm xsd_value_literal_term(const xsd::XsdValue& value);

// The full datatype IRI of a value's literal.
std::string xsd_value_datatype_iri(const xsd::XsdValue& value);

// Kinds of a bound slot's term.
bool slot_is_literal(const EvalCtx& ctx, Slot slot);
bool slot_is_triple(const EvalCtx& ctx, Slot slot);
bool slot_is_composite_literal(const EvalCtx& ctx, Slot slot);

// The XSD value of a bound slot's term, or nothing (not a literal of a known XSD datatype, or
// an invalid lexical form). Dataset terms are parsed once per context.
std::optional<xsd::XsdValue> slot_xsd_value(EvalCtx& ctx, Slot slot);

// The XSD value of a literal's parts, or nothing.
std::optional<xsd::XsdValue> literal_xsd_value(std::string_view lexical, std::string_view datatype,
                                               bool has_language);

// The effective boolean value of a bound slot: 0 false, 1 true, 2 error.
uint8_t slot_effective_boolean(EvalCtx& ctx, Slot slot);

// The effective boolean value of a literal's XSD value: 0 false, 1 true, 2 error (a value kind
// without one, such as a date).
uint8_t xsd_value_effective_boolean(const xsd::XsdValue& value);

// The owned term of a dataset id; a literal whose datatype does not name an IRI is the
// `SourceRead` error.
[[nodiscard]] std::expected<RdfTerm, EvalError> dataset_term_to_owned(const RdfDataset& dataset,
                                                                      TermId id);

// The owned term of a bound slot.
[[nodiscard]] std::expected<RdfTerm, EvalError> slot_to_owned_term(const EvalCtx& ctx, Slot slot);

// What string operations read from a string literal.
struct StringParts {
  std::string lexical;
  std::optional<std::string> language;
  std::optional<rdf_core::BaseDirection> direction;
};

// The same parts read in place from a dataset term (the frozen dataset's texts outlive the run).
struct StringPartsView {
  std::string_view lexical;
  std::optional<std::string_view> language;
  std::optional<rdf_core::BaseDirection> direction;
};

// The string parts of a dataset term, read in place: none when it is not a string literal; a
// literal whose datatype id is not an IRI fails to export.
[[nodiscard]] std::expected<std::optional<StringPartsView>, EvalError> dataset_string_parts(
    const EvalCtx& ctx, TermId id);

// The parts of a literal typed xsd:string, rdf:langString or rdf:dirLangString; none otherwise.
std::optional<StringParts> term_string_parts(RdfTerm term);
[[nodiscard]] std::expected<std::optional<StringParts>, EvalError> slot_string_parts(
    const EvalCtx& ctx, Slot slot);

// The view of a dataset slot's term (kind 0).
inline rdf_core::TermView dataset_term_view(const EvalCtx& ctx, Slot slot) {
  return ctx.dataset->terms().get(slot.id);
}

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_SCRATCH_SCRATCH_TERMS_H_

// SPARQL `=`, the four ordering tests and the IN test, as the expression machine answers them.
//
// Each answers true, false or error (`kAnswerFalse`, `kAnswerTrue`, `kAnswerError`); the machine
// pushes a boolean for the first two and the unbound slot for an error. Slots are compared
// first: two different slots name two different terms, so identical slots need no term content,
// and a term is materialised or read as an XSD value only when the answer depends on it.
//
//   uint8_t a = slot_equal(ctx, left, right);              // 1 for "1"^^xsd:integer = 1.0
//   uint8_t b = slot_compare(ctx, kCmpLess, left, right);  // 2 for two different IRIs
#ifndef KORVAN_SPARQL_EVAL_EXPR_COMPARE_H_
#define KORVAN_SPARQL_EVAL_EXPR_COMPARE_H_

#include <cstdint>
#include <expected>

#include "rdf-core/terms/rdf_term.h"
#include "sparql-eval/engine/eval_ctx.h"
#include "sparql-eval/error/eval_error.h"
#include "xsd/value.h"

namespace korvan::sparql_eval {

inline constexpr uint8_t kAnswerFalse = 0;
inline constexpr uint8_t kAnswerTrue = 1;
inline constexpr uint8_t kAnswerError = 2;

// Value equality of two XSD values: NaN equals NaN, durations by months and seconds, otherwise
// the partial order (incomparable is an error).
uint8_t xsd_values_equal(const xsd::XsdValue& x, const xsd::XsdValue& y);

// RDF term equality with value equality of XSD literals, nested triple terms part by part; any
// unequal pair makes the whole false, otherwise any error makes it an error.
uint8_t owned_term_equal(const rdf_core::RdfTerm& a, const rdf_core::RdfTerm& b);

// An ordering test of two XSD values (`op` one of kCmpGreater ... kCmpLessOrEqual): error when
// they are incomparable.
uint8_t xsd_values_compare(uint32_t op, const xsd::XsdValue& x, const xsd::XsdValue& y);

// An ordering test of a term against itself: true for `>=` and `<=`, false for `>` and `<`.
uint8_t identical_terms_compare(uint32_t op);

// SPARQL `=` of two slots.
[[nodiscard]] std::expected<uint8_t, EvalError> slot_equal(EvalCtx& ctx, Slot left, Slot right);

// An ordering test of two slots (`op` one of kCmpGreater ... kCmpLessOrEqual).
[[nodiscard]] std::expected<uint8_t, EvalError> slot_compare(EvalCtx& ctx, uint32_t op, Slot left,
                                                             Slot right);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_EXPR_COMPARE_H_

#include "sparql-eval/expr/compare.h"

#include <cmath>
#include <utility>
#include <vector>

#include "base/try.h"
#include "rdf-core/terms/term_ops.h"
#include "sparql-eval/expr/expr_program.h"
#include "sparql-eval/scratch/scratch_terms.h"
#include "xsd/compare.h"
#include "xsd/numeric.h"

namespace korvan::sparql_eval {
namespace {

bool is_nan(const xsd::XsdValue& v) {
  if (const auto* f = std::get_if<xsd::XsdFloat>(&v)) return std::isnan(f->value);
  if (const auto* d = std::get_if<xsd::XsdDouble>(&v)) return std::isnan(d->value);
  return false;
}

}  // namespace

uint8_t xsd_values_equal(const xsd::XsdValue& x, const xsd::XsdValue& y) {
  if (is_nan(x) && is_nan(y)) return kAnswerTrue;
  if (!is_nan(x)) {
    const auto* dx = std::get_if<xsd::XsdDuration>(&x);
    const auto* dy = std::get_if<xsd::XsdDuration>(&y);
    if (dx != nullptr && dy != nullptr) {
      if (dx->months != dy->months) return kAnswerFalse;
      return xsd::xsd_decimal_cmp(dx->seconds, dy->seconds) == 0 ? kAnswerTrue : kAnswerFalse;
    }
  }
  switch (xsd::xsd_value_partial_cmp(x, y)) {
    case xsd::XsdOrdering::Incomparable:
      return kAnswerError;
    case xsd::XsdOrdering::Equal:
      return kAnswerTrue;
    default:
      return kAnswerFalse;
  }
}

uint8_t owned_term_equal(const rdf_core::RdfTerm& a, const rdf_core::RdfTerm& b) {
  std::vector<std::pair<const rdf_core::RdfTerm*, const rdf_core::RdfTerm*>> work{{&a, &b}};
  bool error = false;
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    uint8_t answer;
    if (x->is_triple() && y->is_triple()) {
      const rdf_core::RdfTriple& tx = x->as_triple();
      const rdf_core::RdfTriple& ty = y->as_triple();
      work.push_back({&tx.object(), &ty.object()});
      work.push_back({&tx.predicate(), &ty.predicate()});
      work.push_back({&tx.subject(), &ty.subject()});
      continue;
    }
    std::optional<xsd::XsdValue> vx, vy;
    if (x->is_literal() && y->is_literal()) {
      const rdf_core::RdfLiteral& lx = x->as_literal();
      const rdf_core::RdfLiteral& ly = y->as_literal();
      vx = literal_xsd_value(lx.lexical_form, lx.datatype, lx.language.has_value());
      if (vx) vy = literal_xsd_value(ly.lexical_form, ly.datatype, ly.language.has_value());
    }
    if (vx && vy) {
      answer = xsd_values_equal(*vx, *vy);
    } else if (rdf_core::rdf_term_eq_nonrecursive(*x, *y)) {
      answer = kAnswerTrue;
    } else {
      answer = x->is_literal() && y->is_literal() ? kAnswerError : kAnswerFalse;
    }
    if (answer == kAnswerFalse) return kAnswerFalse;
    if (answer == kAnswerError) error = true;
  }
  return error ? kAnswerError : kAnswerTrue;
}

[[nodiscard]] std::expected<uint8_t, EvalError> slot_equal(EvalCtx& ctx, Slot left, Slot right) {
  if (left.is_unbound() || right.is_unbound()) return kAnswerError;
  if (left == right) return kAnswerTrue;
  if (slot_is_triple(ctx, left) && slot_is_triple(ctx, right)) {
    const rdf_core::RdfTerm l = KORVAN_TRY(slot_to_owned_term(ctx, left));
    const rdf_core::RdfTerm r = KORVAN_TRY(slot_to_owned_term(ctx, right));
    return owned_term_equal(l, r);
  }
  std::optional<xsd::XsdValue> vl = slot_xsd_value(ctx, left);
  if (vl) {
    std::optional<xsd::XsdValue> vr = slot_xsd_value(ctx, right);
    if (vr) return xsd_values_equal(*vl, *vr);
  }
  return slot_is_literal(ctx, left) && slot_is_literal(ctx, right) ? kAnswerError : kAnswerFalse;
}

uint8_t xsd_values_compare(uint32_t op, const xsd::XsdValue& x, const xsd::XsdValue& y) {
  const xsd::XsdOrdering o = xsd::xsd_value_partial_cmp(x, y);
  if (o == xsd::XsdOrdering::Incomparable) return kAnswerError;
  bool result = false;
  switch (op) {
    case kCmpGreater:
      result = o == xsd::XsdOrdering::Greater;
      break;
    case kCmpGreaterOrEqual:
      result = o != xsd::XsdOrdering::Less;
      break;
    case kCmpLess:
      result = o == xsd::XsdOrdering::Less;
      break;
    default:
      result = o != xsd::XsdOrdering::Greater;
      break;
  }
  return result ? kAnswerTrue : kAnswerFalse;
}

uint8_t identical_terms_compare(uint32_t op) {
  return op == kCmpGreaterOrEqual || op == kCmpLessOrEqual ? kAnswerTrue : kAnswerFalse;
}

[[nodiscard]] std::expected<uint8_t, EvalError> slot_compare(EvalCtx& ctx, uint32_t op, Slot left, Slot right) {
  if (left.is_unbound() || right.is_unbound()) return kAnswerError;
  if (left == right) return identical_terms_compare(op);
  std::optional<xsd::XsdValue> vl = slot_xsd_value(ctx, left);
  if (!vl) return kAnswerError;
  std::optional<xsd::XsdValue> vr = slot_xsd_value(ctx, right);
  if (!vr) return kAnswerError;
  return xsd_values_compare(op, *vl, *vr);
}

}  // namespace korvan::sparql_eval

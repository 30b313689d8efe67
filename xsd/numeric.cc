#include "xsd/numeric.h"

#include <cmath>

#include "base/internal_failure.h"
#include "base/try.h"
#include "xsd/canonical.h"
#include "xsd/decimal_convert.h"
#include "xsd/internal/int128.h"

namespace korvan::xsd {

namespace {

enum class Op { Add, Sub, Mul, Div };

XsdDecimal as_decimal(const XsdValue& v) {
  if (const auto* i = std::get_if<XsdInteger>(&v)) return XsdDecimal{i->value, 0};
  return std::get<XsdDecimal>(v);
}

std::string_view non_numeric_reason(Op op) {
  switch (op) {
    case Op::Add:
      return "non-numeric operand in add";
    case Op::Sub:
      return "non-numeric operand in sub";
    case Op::Mul:
      return "non-numeric operand in mul";
    case Op::Div:
      return "non-numeric operand in div";
  }
  return {};
}

// Brings both mantissas to the larger scale; false when a mantissa leaves 128 bits.
bool align(XsdDecimal& a, XsdDecimal& b) {
  if (a.scale < b.scale) {
    if (__builtin_mul_overflow(a.mantissa, internal::pow10_i128(b.scale - a.scale), &a.mantissa))
      return false;
    a.scale = b.scale;
  } else if (b.scale < a.scale) {
    if (__builtin_mul_overflow(b.mantissa, internal::pow10_i128(a.scale - b.scale), &b.mantissa))
      return false;
    b.scale = a.scale;
  }
  return true;
}

template <typename F>
F apply_floating(Op op, F a, F b) {
  switch (op) {
    case Op::Add:
      return a + b;
    case Op::Sub:
      return a - b;
    case Op::Mul:
      return a * b;
    case Op::Div:
      return a / b;
  }
  return a;
}

[[nodiscard]] XsdResult<XsdValue> numeric_op(Op op, const XsdValue& left, const XsdValue& right) {
  if (!xsd_value_is_numeric(left) || !xsd_value_is_numeric(right)) {
    return std::unexpected(XsdError::type_mismatch(non_numeric_reason(op)));
  }
  size_t rank = std::max(left.index(), right.index());
  if (rank == static_cast<size_t>(XsdValueTag::Double)) {
    return XsdDouble{apply_floating(op, xsd_numeric_to_f64(left), xsd_numeric_to_f64(right))};
  }
  if (rank == static_cast<size_t>(XsdValueTag::Float)) {
    return XsdFloat{apply_floating(op, xsd_numeric_to_f32(left), xsd_numeric_to_f32(right))};
  }
  if (rank == static_cast<size_t>(XsdValueTag::Integer) && op != Op::Div) {
    Int128 a = std::get<XsdInteger>(left).value;
    Int128 b = std::get<XsdInteger>(right).value;
    Int128 r;
    bool overflow = op == Op::Add   ? __builtin_add_overflow(a, b, &r)
                    : op == Op::Sub ? __builtin_sub_overflow(a, b, &r)
                                    : __builtin_mul_overflow(a, b, &r);
    if (overflow) {
      return std::unexpected(XsdError::out_of_range(XsdDatatypeCode::Integer,
                                                    "overflow in integer arithmetic",
                                                    "integer arithmetic overflow"));
    }
    return XsdInteger{r, XsdDatatypeCode::Integer};
  }
  XsdDecimal a = as_decimal(left);
  XsdDecimal b = as_decimal(right);
  switch (op) {
    case Op::Add:
    case Op::Sub: {
      auto r = op == Op::Add ? xsd_decimal_checked_add(a, b) : xsd_decimal_checked_sub(a, b);
      if (!r) {
        return std::unexpected(XsdError::out_of_range(
            XsdDatatypeCode::Decimal, "",
            op == Op::Add ? "decimal addition overflow" : "decimal subtraction overflow"));
      }
      return *r;
    }
    case Op::Mul: {
      Int128 product;
      if (__builtin_mul_overflow(a.mantissa, b.mantissa, &product)) {
        return std::unexpected(XsdError::out_of_range(XsdDatatypeCode::Decimal, "",
                                                      "decimal multiplication overflow"));
      }
      int scale = a.scale + b.scale;
      if (scale > kXsdMaxScale) {
        product /= internal::pow10_i128(scale - kXsdMaxScale);
        scale = kXsdMaxScale;
      }
      return XsdDecimal{product, static_cast<uint8_t>(scale)};
    }
    case Op::Div: {
      if (b.mantissa == 0) {
        bool integers = left.index() == 0 && right.index() == 0;
        return std::unexpected(XsdError::division_by_zero(integers ? XsdDatatypeCode::Integer
                                                                   : XsdDatatypeCode::Decimal));
      }
      return KORVAN_TRY(decimal_quotient(a, b));
    }
  }
  return std::unexpected(XsdError::type_mismatch(non_numeric_reason(op)));
}

}  // namespace

float xsd_numeric_to_f32(const XsdValue& v) {
  switch (xsd_value_tag(v)) {
    case XsdValueTag::Integer:
      return internal::i128_to_float<float>(std::get<XsdInteger>(v).value);
    case XsdValueTag::Decimal:
      return xsd_decimal_to_f32(std::get<XsdDecimal>(v));
    case XsdValueTag::Float:
      return std::get<XsdFloat>(v).value;
    case XsdValueTag::Double:
      return static_cast<float>(std::get<XsdDouble>(v).value);
    default:
      return std::numeric_limits<float>::quiet_NaN();
  }
}

double xsd_numeric_to_f64(const XsdValue& v) {
  switch (xsd_value_tag(v)) {
    case XsdValueTag::Integer:
      return internal::i128_to_float<double>(std::get<XsdInteger>(v).value);
    case XsdValueTag::Decimal:
      return xsd_decimal_to_f64(std::get<XsdDecimal>(v));
    case XsdValueTag::Float:
      return std::get<XsdFloat>(v).value;
    case XsdValueTag::Double:
      return std::get<XsdDouble>(v).value;
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

std::optional<XsdDecimal> xsd_decimal_checked_add(XsdDecimal a, XsdDecimal b) {
  if (!align(a, b)) return std::nullopt;
  Int128 sum;
  if (__builtin_add_overflow(a.mantissa, b.mantissa, &sum)) return std::nullopt;
  return XsdDecimal{sum, a.scale};
}

std::optional<XsdDecimal> xsd_decimal_checked_sub(XsdDecimal a, XsdDecimal b) {
  if (!align(a, b)) return std::nullopt;
  Int128 difference;
  if (__builtin_sub_overflow(a.mantissa, b.mantissa, &difference)) return std::nullopt;
  return XsdDecimal{difference, a.scale};
}

[[nodiscard]] XsdResult<XsdDecimal> decimal_quotient(XsdDecimal dividend, XsdDecimal divisor) {
  int shift = kXsdMaxScale + divisor.scale - dividend.scale;
  if (shift < 0) {
    base::throw_internal_failure(
        "decimal scale invariant (scale <= 18) keeps shift_exp non-negative");
  }
  auto overflow = [] {
    return std::unexpected(XsdError::out_of_range(XsdDatatypeCode::Decimal, "",
                                                  "decimal division intermediate overflow"));
  };
  Int128 scaled;
  if (__builtin_mul_overflow(dividend.mantissa, internal::pow10_i128(shift), &scaled)) {
    return overflow();
  }
  // −2^127 ÷ −1 is the one quotient that leaves 128 bits; it is reported as the same overflow.
  if (scaled == kInt128Min && divisor.mantissa == -1) return overflow();
  return XsdDecimal{scaled / divisor.mantissa, kXsdMaxScale};
}

[[nodiscard]] XsdResult<XsdValue> numeric_add(const XsdValue& left, const XsdValue& right) {
  return numeric_op(Op::Add, left, right);
}
[[nodiscard]] XsdResult<XsdValue> numeric_sub(const XsdValue& left, const XsdValue& right) {
  return numeric_op(Op::Sub, left, right);
}
[[nodiscard]] XsdResult<XsdValue> numeric_mul(const XsdValue& left, const XsdValue& right) {
  return numeric_op(Op::Mul, left, right);
}
[[nodiscard]] XsdResult<XsdValue> numeric_div(const XsdValue& left, const XsdValue& right) {
  return numeric_op(Op::Div, left, right);
}

[[nodiscard]] XsdResult<XsdValue> xsd_value_negate(const XsdValue& operand) {
  switch (xsd_value_tag(operand)) {
    case XsdValueTag::Integer: {
      const XsdInteger& i = std::get<XsdInteger>(operand);
      if (i.value == kInt128Min) {
        return std::unexpected(XsdError::out_of_range(
            i.datatype, xsd_integer_canonical_lexical(i.value),
            "integer unary minus overflow (i128::MIN has no positive counterpart)"));
      }
      // The negation may leave the operand's derived range (−5 as negativeInteger gives 5), so
      // the result is an xsd:integer.
      return XsdInteger{-i.value, XsdDatatypeCode::Integer};
    }
    case XsdValueTag::Decimal: {
      const XsdDecimal& d = std::get<XsdDecimal>(operand);
      if (d.mantissa == kInt128Min) {
        return std::unexpected(
            XsdError::out_of_range(XsdDatatypeCode::Decimal, xsd_decimal_canonical_lexical(d),
                                   "decimal unary minus overflow (mantissa is i128::MIN)"));
      }
      return XsdDecimal{-d.mantissa, d.scale};
    }
    case XsdValueTag::Float:
      return XsdFloat{-std::get<XsdFloat>(operand).value};
    case XsdValueTag::Double:
      return XsdDouble{-std::get<XsdDouble>(operand).value};
    case XsdValueTag::Duration: {
      const XsdDuration& d = std::get<XsdDuration>(operand);
      if (d.months == INT64_MIN) {
        return std::unexpected(
            XsdError::out_of_range(d.datatype, "", "duration negation overflow"));
      }
      if (d.seconds.mantissa == kInt128Min) {
        return std::unexpected(XsdError::out_of_range(
            d.datatype, "", "decimal negation overflow (mantissa is i128::MIN)"));
      }
      KORVAN_TRY(xsd_make_duration(d.months, d.seconds, d.datatype));
      return XsdDuration{-d.months, XsdDecimal{-d.seconds.mantissa, d.seconds.scale}, d.datatype};
    }
    default:
      return std::unexpected(
          XsdError::type_mismatch("unary minus: operand has no XSD arithmetic value"));
  }
}

int xsd_decimal_cmp(XsdDecimal a, XsdDecimal b) {
  if (a.scale == b.scale) return a.mantissa < b.mantissa ? -1 : a.mantissa > b.mantissa ? 1 : 0;
  int sa = internal::sign_of(a.mantissa);
  int sb = internal::sign_of(b.mantissa);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  Int128 pa = internal::pow10_i128(a.scale);
  Int128 pb = internal::pow10_i128(b.scale);
  Int128 ia = a.mantissa / pa;
  Int128 ib = b.mantissa / pb;
  if (ia != ib) return ia < ib ? -1 : 1;
  Int128 ra = a.mantissa - ia * pa;
  Int128 rb = b.mantissa - ib * pb;
  if (a.scale < b.scale) {
    ra *= internal::pow10_i128(b.scale - a.scale);
  } else {
    rb *= internal::pow10_i128(a.scale - b.scale);
  }
  return ra < rb ? -1 : ra > rb ? 1 : 0;
}

}  // namespace korvan::xsd

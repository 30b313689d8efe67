#include "xsd/value.h"

#include "lex/escape/quote.h"

namespace korvan::xsd {

XsdDatatypeCode xsd_value_datatype(const XsdValue& v) {
  switch (xsd_value_tag(v)) {
    case XsdValueTag::Integer:
      return std::get<XsdInteger>(v).datatype;
    case XsdValueTag::Decimal:
      return XsdDatatypeCode::Decimal;
    case XsdValueTag::Float:
      return XsdDatatypeCode::Float;
    case XsdValueTag::Double:
      return XsdDatatypeCode::Double;
    case XsdValueTag::Boolean:
      return XsdDatatypeCode::Boolean;
    case XsdValueTag::String:
      return XsdDatatypeCode::String;
    case XsdValueTag::DateTime:
      return XsdDatatypeCode::DateTime;
    case XsdValueTag::Date:
      return XsdDatatypeCode::Date;
    case XsdValueTag::Time:
      return XsdDatatypeCode::Time;
    case XsdValueTag::Duration:
      return std::get<XsdDuration>(v).datatype;
    case XsdValueTag::Gregorian:
      return std::get<XsdGregorian>(v).datatype;
    case XsdValueTag::Binary:
      return std::get<XsdBinary>(v).datatype;
  }
  return XsdDatatypeCode::String;
}

XsdError XsdError::invalid_lexical(XsdDatatypeCode datatype, std::string_view lexical,
                                   std::string_view reason) {
  return XsdError{XsdErrorKind::InvalidLexical, datatype, std::string(lexical), reason};
}

XsdError XsdError::out_of_range(XsdDatatypeCode datatype, std::string_view lexical,
                                std::string_view reason) {
  return XsdError{XsdErrorKind::OutOfRange, datatype, std::string(lexical), reason};
}

XsdError XsdError::division_by_zero(XsdDatatypeCode datatype) {
  return XsdError{XsdErrorKind::DivisionByZero, datatype, {}, {}};
}

XsdError XsdError::type_mismatch(std::string_view reason) {
  return XsdError{XsdErrorKind::TypeMismatch, XsdDatatypeCode::Integer, {}, reason};
}

XsdError XsdError::indeterminate(std::string_view reason) {
  return XsdError{XsdErrorKind::Indeterminate, XsdDatatypeCode::Integer, {}, reason};
}

std::string XsdError::message() const {
  std::string out;
  switch (kind) {
    case XsdErrorKind::InvalidLexical:
      out = "invalid lexical form ";
      lex::append_quoted_text(out, lexical);
      out += " for <";
      out += xsd_datatype_iri(datatype);
      out += ">: ";
      out += reason;
      break;
    case XsdErrorKind::OutOfRange:
      out = "lexical form ";
      lex::append_quoted_text(out, lexical);
      out += " is out of representable range for <";
      out += xsd_datatype_iri(datatype);
      out += ">: ";
      out += reason;
      break;
    case XsdErrorKind::DivisionByZero:
      out = "division by zero for <";
      out += xsd_datatype_iri(datatype);
      out += ">";
      break;
    case XsdErrorKind::TypeMismatch:
      out = "type mismatch: ";
      out += reason;
      break;
    case XsdErrorKind::Indeterminate:
      out = "indeterminate: ";
      out += reason;
      break;
  }
  return out;
}

[[nodiscard]] XsdResult<XsdDuration> xsd_make_duration(int64_t months, XsdDecimal seconds,
                                                       XsdDatatypeCode datatype) {
  if (months != 0 && seconds.mantissa != 0 && ((months < 0) != (seconds.mantissa < 0))) {
    return std::unexpected(XsdError::out_of_range(
        datatype, "", "duration months and seconds components have differing signs"));
  }
  if (datatype == XsdDatatypeCode::DayTimeDuration && months != 0) {
    return std::unexpected(
        XsdError::out_of_range(datatype, "", "dayTimeDuration must have a zero months component"));
  }
  if (datatype == XsdDatatypeCode::YearMonthDuration && seconds.mantissa != 0) {
    return std::unexpected(XsdError::out_of_range(
        datatype, "", "yearMonthDuration must have a zero seconds component"));
  }
  return XsdDuration{months, seconds, datatype};
}

}  // namespace korvan::xsd

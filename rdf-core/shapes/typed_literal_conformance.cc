// See typed_literal_conformance.h.
#include "rdf-core/shapes/typed_literal_conformance.h"

#include <optional>

#include "xsd/datatype.h"
#include "xsd/lexical.h"
#include "xsd/value.h"

namespace korvan::rdf_core {
namespace {

using xsd::XsdDatatypeCode;

bool is_trimmed_space(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_trimmed_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_trimmed_space(text.back())) text.remove_suffix(1);
  return text;
}

bool integer_form(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The sign of an integer form's value: -1, 0 or 1. A magnitude beyond the signed 128-bit range
// is decided by the written sign alone.
int integer_sign(std::string_view form) {
  auto value = xsd::xsd_parse_integer(form, XsdDatatypeCode::Integer);
  if (value) return value->value < 0 ? -1 : (value->value > 0 ? 1 : 0);
  return form[0] == '-' ? -1 : 1;
}

bool lexical_conforms(std::string_view form, XsdDatatypeCode code) {
  switch (code) {
    case XsdDatatypeCode::Integer:
      return integer_form(form);
    case XsdDatatypeCode::Long:
    case XsdDatatypeCode::Int:
    case XsdDatatypeCode::Short:
    case XsdDatatypeCode::Byte:
    case XsdDatatypeCode::UnsignedLong:
    case XsdDatatypeCode::UnsignedInt:
    case XsdDatatypeCode::UnsignedShort:
    case XsdDatatypeCode::UnsignedByte:
      // The XSD parser reads "-0" as 0, inside every unsigned range.
      return integer_form(form) && xsd::xsd_parse_integer(form, code).has_value();
    case XsdDatatypeCode::PositiveInteger:
      return integer_form(form) && integer_sign(form) > 0;
    case XsdDatatypeCode::NegativeInteger:
      return integer_form(form) && integer_sign(form) < 0;
    case XsdDatatypeCode::NonNegativeInteger:
      return integer_form(form) && integer_sign(form) >= 0;
    case XsdDatatypeCode::NonPositiveInteger:
      return integer_form(form) && integer_sign(form) <= 0;
    case XsdDatatypeCode::Decimal:
      return xsd::xsd_decimal_lexical_is_valid(form);
    case XsdDatatypeCode::Float:
      return xsd::xsd_parse_float(form).has_value();
    case XsdDatatypeCode::Double:
      return xsd::xsd_parse_double(form).has_value();
    case XsdDatatypeCode::Boolean:
      return form == "true" || form == "false" || form == "1" || form == "0";
    default:
      return true;
  }
}

}  // namespace

bool xsd_integer_lexical_check(std::string_view lexical_form) {
  return integer_form(trim(lexical_form));
}

bool xsd_literal_is_valid(std::string_view lexical_form, std::string_view datatype,
                          std::string_view required_datatype) {
  if (datatype != required_datatype) return false;
  std::optional<XsdDatatypeCode> code = xsd::xsd_datatype_code_from_iri(required_datatype);
  if (!code) return true;
  return lexical_conforms(trim(lexical_form), *code);
}

bool xsd_lexical_is_valid(const RdfTerm& value, std::string_view required_datatype) {
  if (!value.is_literal()) return false;
  const RdfLiteral& literal = value.as_literal();
  return xsd_literal_is_valid(literal.lexical_form, literal.datatype, required_datatype);
}

}  // namespace korvan::rdf_core

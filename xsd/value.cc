#include "xsd/value.h"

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

namespace {

// Writes `text` in double quotes: '"' and '\' get a backslash; tab, CR, LF and NUL are \t, \r,
// \n, \0; other control characters and bytes that are not UTF-8 are \u{hex}.
void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto append_code_point = [&out](uint32_t cp) {
    out += "\\u{";
    char digits[8];
    int n = 0;
    do {
      digits[n++] = kHex[cp & 0xf];
      cp >>= 4;
    } while (cp != 0);
    while (n > 0) out += digits[--n];
    out += '}';
  };
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\0':
          out += "\\0";
          break;
        default:
          if (c < 0x20 || c == 0x7f) {
            append_code_point(c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // A multi-byte UTF-8 sequence: copied when well formed, C1 controls escaped.
    size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
    bool ok = len != 0 && c < 0xf5 && i + len <= text.size();
    uint32_t cp = len == 2 ? c & 0x1f : len == 3 ? c & 0x0f : c & 0x07;
    for (size_t k = 1; ok && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xc0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    if (ok) {
      static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kMin[len] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
    }
    if (!ok) {
      append_code_point(c);
      ++i;
    } else if (cp < 0xa0) {
      append_code_point(cp);
      i += len;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  out += '"';
}

}  // namespace

std::string XsdError::message() const {
  std::string out;
  switch (kind) {
    case XsdErrorKind::InvalidLexical:
      out = "invalid lexical form ";
      append_quoted(out, lexical);
      out += " for <";
      out += xsd_datatype_iri(datatype);
      out += ">: ";
      out += reason;
      break;
    case XsdErrorKind::OutOfRange:
      out = "lexical form ";
      append_quoted(out, lexical);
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

XsdResult<XsdDuration> xsd_make_duration(int64_t months, XsdDecimal seconds,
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

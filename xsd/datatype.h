// XSD datatype codes: the 31 supported XSD datatypes as a one-byte code, with their local names
// and full datatype IRIs as constant tables indexed by the code.
//
//   std::optional<XsdDatatypeCode> code = xsd_datatype_code_from_local_name("integer");
//   std::string_view iri = xsd_datatype_iri(*code);  // "http://www.w3.org/2001/XMLSchema#integer"
//
// The code order is fixed and serves as a table index throughout the XSD layer. Where an optional
// code is stored in one byte, 255 (`kNoXsdDatatypeCode`) means that there is none.
#ifndef KORVAN_XSD_DATATYPE_H_
#define KORVAN_XSD_DATATYPE_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvan::xsd {

enum class XsdDatatypeCode : uint8_t {
  Integer = 0,
  Long = 1,
  Int = 2,
  Short = 3,
  Byte = 4,
  UnsignedLong = 5,
  UnsignedInt = 6,
  UnsignedShort = 7,
  UnsignedByte = 8,
  NonNegativeInteger = 9,
  PositiveInteger = 10,
  NonPositiveInteger = 11,
  NegativeInteger = 12,
  Decimal = 13,
  Float = 14,
  Double = 15,
  Boolean = 16,
  String = 17,
  Date = 18,
  Time = 19,
  DateTime = 20,
  Duration = 21,
  DayTimeDuration = 22,
  YearMonthDuration = 23,
  GYear = 24,
  GMonth = 25,
  GDay = 26,
  GYearMonth = 27,
  GMonthDay = 28,
  HexBinary = 29,
  Base64Binary = 30,
};

inline constexpr int kXsdDatatypeCount = 31;
inline constexpr uint8_t kNoXsdDatatypeCode = 255;

// The XML Schema namespace IRI (33 characters, ending in '#').
inline constexpr std::string_view kXsdNamespace = "http://www.w3.org/2001/XMLSchema#";

// Local names and datatype IRIs, indexed by code.
extern const std::string_view kXsdLocalNames[kXsdDatatypeCount];
extern const std::string_view kXsdDatatypeIris[kXsdDatatypeCount];

inline std::string_view xsd_datatype_local_name(XsdDatatypeCode code) {
  return kXsdLocalNames[static_cast<uint8_t>(code)];
}
inline std::string_view xsd_datatype_iri(XsdDatatypeCode code) {
  return kXsdDatatypeIris[static_cast<uint8_t>(code)];
}

// Maps a local name (exact, case-sensitive bytes) to its code; any other text yields none.
std::optional<XsdDatatypeCode> xsd_datatype_code_from_local_name(std::string_view local_name);

// Maps a full datatype IRI in the XSD namespace to its code; any other IRI yields none.
std::optional<XsdDatatypeCode> xsd_datatype_code_from_iri(std::string_view iri);

// True for codes 0 to 12, the integer family.
inline bool xsd_is_integer_code(XsdDatatypeCode code) { return static_cast<uint8_t>(code) <= 12; }

}  // namespace korvan::xsd

#endif  // KORVAN_XSD_DATATYPE_H_

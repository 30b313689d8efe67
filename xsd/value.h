// XSD values and errors: `XsdValue`, the parsed value of a typed XSD literal (a variant whose
// index is the one-byte value tag), `XsdDecimal`, the exact decimal, and `XsdError`, why a lexical
// form, an operation or a conversion failed.
//
//   XsdValue v = XsdInteger{42, XsdDatatypeCode::Int};
//   if (xsd_value_tag(v) == XsdValueTag::Integer) { ... }
//   XsdError e = XsdError::invalid_lexical(XsdDatatypeCode::Integer, "1x", "expected ...");
//   std::string text = e.message();
//
// Every duration is built through `xsd_make_duration`, which enforces the typed duration rule
// (months and seconds share one sign; dayTimeDuration has no months, yearMonthDuration no seconds).
#ifndef KORVAN_XSD_VALUE_H_
#define KORVAN_XSD_VALUE_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "xsd/datatype.h"

namespace korvan::xsd {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

inline constexpr Int128 kInt128Max = static_cast<Int128>(~static_cast<UInt128>(0) >> 1);
inline constexpr Int128 kInt128Min = -kInt128Max - 1;

// An exact decimal: mantissa × 10^−scale with scale 0..18. Not normalised: trailing zeros written
// in a lexical form are kept (1.50 is (150, 2)); -0 is stored as mantissa 0. Order and equality go
// through `xsd_decimal_cmp`, never through the pair.
struct XsdDecimal {
  Int128 mantissa = 0;
  uint8_t scale = 0;
};

inline constexpr uint8_t kXsdMaxScale = 18;

// A timezone offset in minutes east of UTC, within −840..840 when present.
using XsdTimezone = std::optional<int32_t>;

struct XsdInteger {
  Int128 value = 0;
  XsdDatatypeCode datatype = XsdDatatypeCode::Integer;  // 0..12
};
struct XsdFloat {
  float value = 0;
};
struct XsdDouble {
  double value = 0;
};
struct XsdBoolean {
  bool value = false;
};
struct XsdString {
  std::string text;
};
struct XsdDateTime {
  int64_t year = 0;  // astronomical: year 0 exists
  uint8_t month = 1;
  uint8_t day = 1;
  uint8_t hour = 0;  // 0..24; 24 only as 24:00:00
  uint8_t minute = 0;
  XsdDecimal seconds;  // 0 <= seconds < 60
  XsdTimezone timezone;
};
struct XsdDate {
  int64_t year = 0;
  uint8_t month = 1;
  uint8_t day = 1;
  XsdTimezone timezone;
};
struct XsdTime {
  uint8_t hour = 0;
  uint8_t minute = 0;
  XsdDecimal seconds;
  XsdTimezone timezone;
};
// Built only through `xsd_make_duration`.
struct XsdDuration {
  int64_t months = 0;
  XsdDecimal seconds;
  XsdDatatypeCode datatype = XsdDatatypeCode::Duration;  // 21, 22 or 23
};
// Exactly the fields of its datatype are present (gYear: year; gMonthDay: month and day; ...).
struct XsdGregorian {
  std::optional<int64_t> year;
  std::optional<uint8_t> month;
  std::optional<uint8_t> day;
  XsdTimezone timezone;
  XsdDatatypeCode datatype = XsdDatatypeCode::GYear;  // 24..28
};
struct XsdBinary {
  std::string octets;
  XsdDatatypeCode datatype = XsdDatatypeCode::HexBinary;  // 29 or 30
};

// The variant index is the value tag (tags 0 to 3 are exactly the numeric variants).
using XsdValue = std::variant<XsdInteger, XsdDecimal, XsdFloat, XsdDouble, XsdBoolean, XsdString,
                              XsdDateTime, XsdDate, XsdTime, XsdDuration, XsdGregorian, XsdBinary>;

enum class XsdValueTag : uint8_t {
  Integer = 0,
  Decimal = 1,
  Float = 2,
  Double = 3,
  Boolean = 4,
  String = 5,
  DateTime = 6,
  Date = 7,
  Time = 8,
  Duration = 9,
  Gregorian = 10,
  Binary = 11,
};

inline XsdValueTag xsd_value_tag(const XsdValue& v) { return static_cast<XsdValueTag>(v.index()); }
inline bool xsd_value_is_numeric(const XsdValue& v) { return v.index() <= 3; }

// The datatype code a value carries or implies by its variant.
XsdDatatypeCode xsd_value_datatype(const XsdValue& v);

enum class XsdErrorKind : uint8_t {
  InvalidLexical = 0,
  OutOfRange = 1,
  DivisionByZero = 2,
  TypeMismatch = 3,
  Indeterminate = 4,
};

struct XsdError {
  XsdErrorKind kind = XsdErrorKind::InvalidLexical;
  // Meaningful for InvalidLexical, OutOfRange and DivisionByZero.
  XsdDatatypeCode datatype = XsdDatatypeCode::Integer;
  // InvalidLexical and OutOfRange: the whole lexical form, a canonical text or empty.
  std::string lexical;
  // A fixed sentence (static storage).
  std::string_view reason;

  static XsdError invalid_lexical(XsdDatatypeCode datatype, std::string_view lexical,
                                  std::string_view reason);
  static XsdError out_of_range(XsdDatatypeCode datatype, std::string_view lexical,
                               std::string_view reason);
  static XsdError division_by_zero(XsdDatatypeCode datatype);
  static XsdError type_mismatch(std::string_view reason);
  static XsdError indeterminate(std::string_view reason);

  // The display text, e.g. `invalid lexical form "1x" for <...#integer>: expected ...`.
  std::string message() const;

  friend bool operator==(const XsdError&, const XsdError&) = default;
};

template <typename T>
using XsdResult = std::expected<T, XsdError>;

// The one construction step of every duration: checks, in this order, differing signs of months
// and seconds, months in a dayTimeDuration, and seconds in a yearMonthDuration, each failing with
// an OutOfRange error of empty lexical and the duration's code.
[[nodiscard]] XsdResult<XsdDuration> xsd_make_duration(int64_t months, XsdDecimal seconds,
                                                       XsdDatatypeCode datatype);

}  // namespace korvan::xsd

#endif  // KORVAN_XSD_VALUE_H_

// Lexical parsing of the temporal XSD datatypes: date, time, dateTime, the three durations and
// the five Gregorian types. Reached through `xsd_parse_lexical` (lexical.h); the field parsers
// are exposed for the callers that split forms themselves.
//
// All failures are InvalidLexical errors except the overflow errors of durations (OutOfRange);
// each carries the datatype code being parsed and a copy of the whole lexical form.
#ifndef KORVAN_XSD_TEMPORAL_LEXICAL_H_
#define KORVAN_XSD_TEMPORAL_LEXICAL_H_

#include <cstdint>
#include <string_view>

#include "xsd/value.h"

namespace korvan::xsd {

// Parses a form of one of the codes 18 to 28.
[[nodiscard]] XsdResult<XsdValue> xsd_parse_temporal(std::string_view lexical,
                                                     XsdDatatypeCode code);

struct XsdTimezoneSplit {
  std::string_view body;
  XsdTimezone timezone;
};
struct XsdDateFields {
  int64_t year;
  uint8_t month;
  uint8_t day;
};
struct XsdTimeFields {
  uint8_t hour;
  uint8_t minute;
  XsdDecimal seconds;
};
struct XsdYearSplit {
  int64_t year;
  std::string_view rest;
};

[[nodiscard]] XsdResult<XsdTimezoneSplit> xsd_split_timezone(XsdDatatypeCode code,
                                                             std::string_view lexical,
                                                             std::string_view text);
[[nodiscard]] XsdResult<XsdDateFields> xsd_parse_date_fields(XsdDatatypeCode code,
                                                             std::string_view lexical,
                                                             std::string_view body);
[[nodiscard]] XsdResult<XsdTimeFields> xsd_parse_time_fields(XsdDatatypeCode code,
                                                             std::string_view lexical,
                                                             std::string_view body);
[[nodiscard]] XsdResult<XsdYearSplit> xsd_parse_year(XsdDatatypeCode code, std::string_view lexical,
                                                     std::string_view text);

// Days in a month of an astronomical year (year 0 and −4 are leap years).
bool xsd_is_leap_year(int64_t year);
uint8_t xsd_days_in_month(int64_t year, uint8_t month);

}  // namespace korvan::xsd

#endif  // KORVAN_XSD_TEMPORAL_LEXICAL_H_

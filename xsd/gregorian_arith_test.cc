#include "xsd/gregorian_arith.h"

#include <gtest/gtest.h>

#include "xsd/canonical.h"
#include "xsd/lexical.h"

namespace korvan::xsd {
namespace {

using C = XsdDatatypeCode;

[[nodiscard]] XsdResult<XsdGregorian> drive(std::string_view value, C code,
                                            std::string_view duration) {
  auto g = xsd_parse_lexical(value, code);
  auto d = xsd_parse_lexical(duration, C::Duration);
  EXPECT_TRUE(g.has_value() && d.has_value()) << value << " " << duration;
  return drive_gregorian(std::get<XsdGregorian>(*g), std::get<XsdDuration>(*d));
}

TEST(XsdGregorianArithmetic, Shifts) {
  struct Case {
    std::string_view value;
    C code;
    std::string_view duration;
    std::string_view result;
  };
  const Case cases[] = {
      {"2020", C::GYear, "P2Y", "2022"},
      {"2020Z", C::GYear, "P1Y", "2021Z"},
      {"2020", C::GYear, "-P24M", "2018"},
      {"2020-12", C::GYearMonth, "P1M", "2021-01"},
      {"2020-12", C::GYearMonth, "-P13M", "2019-11"},
      {"--05", C::GMonth, "P7M", "--12"},
      {"--05", C::GMonth, "P8M", "--01"},
      {"--11", C::GMonth, "P3M", "--02"},
      {"--01", C::GMonth, "-P1M", "--12"},
      {"---31", C::GDay, "P1D", "---01"},
      {"---31", C::GDay, "-P1D", "---30"},
      {"---15", C::GDay, "P1M", "---15"},
      {"---01", C::GDay, "P0D", "---01"},
      {"---10", C::GDay, "P146097D", "---10"},
      {"--02-28", C::GMonthDay, "P1Y", "--02-28"},
      {"--02-29", C::GMonthDay, "P1Y", "--02-28"},
      {"--12-31", C::GMonthDay, "P1D", "--01-01"},
      {"--06-15+02:00", C::GMonthDay, "P1M1D", "--07-16+02:00"},
  };
  for (const Case& c : cases) {
    auto r = drive(c.value, c.code, c.duration);
    ASSERT_TRUE(r.has_value()) << c.value << " + " << c.duration << ": " << r.error().message();
    EXPECT_EQ(r->datatype, c.code);
    EXPECT_EQ(xsd_value_canonical_lexical(*r), c.result) << c.value << " + " << c.duration;
  }
}

TEST(XsdGregorianArithmetic, Refusals) {
  constexpr std::string_view kTimeOfDay =
      "no Gregorian type has a time-of-day field: a duration's seconds component must be an "
      "exact whole number of days";
  constexpr std::string_view kNoDay =
      "this Gregorian sort has no day field to receive a duration's seconds component";
  constexpr std::string_view kDay = "gDay: the shifted day depends on which month it starts in";
  constexpr std::string_view kMonthDay =
      "gMonthDay: the shifted (month, day) depends on which year it starts in";
  struct Case {
    std::string_view value;
    C code;
    std::string_view duration;
    XsdErrorKind kind;
    std::string_view reason;
  };
  const Case cases[] = {
      {"2020", C::GYear, "P18M", XsdErrorKind::TypeMismatch,
       "gYear has no month field: a duration's months component must be a whole number of "
       "years"},
      {"2020", C::GYear, "P1D", XsdErrorKind::TypeMismatch, kNoDay},
      {"2020", C::GYear, "PT1H", XsdErrorKind::TypeMismatch, kTimeOfDay},
      {"2020", C::GYear, "P18MT1H", XsdErrorKind::TypeMismatch,
       "gYear has no month field: a duration's months component must be a whole number of "
       "years"},
      {"--05", C::GMonth, "P1D", XsdErrorKind::TypeMismatch, kNoDay},
      {"2020-01", C::GYearMonth, "P1D", XsdErrorKind::TypeMismatch, kNoDay},
      {"---28", C::GDay, "P1D", XsdErrorKind::TypeMismatch, kDay},
      {"---30", C::GDay, "P1D", XsdErrorKind::TypeMismatch, kDay},
      {"---01", C::GDay, "-P1D", XsdErrorKind::TypeMismatch, kDay},
      {"---01", C::GDay, "PT1S", XsdErrorKind::TypeMismatch, kTimeOfDay},
      {"--02-29", C::GMonthDay, "P4Y", XsdErrorKind::TypeMismatch, kMonthDay},
      {"--03-01", C::GMonthDay, "-P1D", XsdErrorKind::TypeMismatch, kMonthDay},
      {"9223372036854775807", C::GYear, "P1Y", XsdErrorKind::OutOfRange,
       "gYear arithmetic overflow"},
      {"9223372036854775807-12", C::GYearMonth, "P1M", XsdErrorKind::OutOfRange, "year overflow"},
  };
  for (const Case& c : cases) {
    auto r = drive(c.value, c.code, c.duration);
    ASSERT_FALSE(r.has_value()) << c.value << " + " << c.duration;
    EXPECT_EQ(r.error().kind, c.kind) << c.value << " + " << c.duration;
    EXPECT_EQ(r.error().reason, c.reason) << c.value << " + " << c.duration;
  }
}

TEST(XsdGregorianArithmetic, DayCountBeyond64Bits) {
  XsdGregorian day{{}, {}, 1, {}, C::GDay};
  XsdDuration many{0, {static_cast<Int128>(86400) << 64, 0}, C::DayTimeDuration};
  auto r = drive_gregorian(day, many);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, XsdErrorKind::OutOfRange);
  EXPECT_EQ(r.error().datatype, C::GDay);
  EXPECT_EQ(r.error().reason, "gregorian day-count overflow");
}

}  // namespace
}  // namespace korvan::xsd

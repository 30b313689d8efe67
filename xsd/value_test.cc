#include "xsd/value.h"

#include <gtest/gtest.h>

namespace korvan::xsd {
namespace {

TEST(XsdMakeDuration, TypedDurationRule) {
  struct Case {
    int64_t months;
    Int128 seconds;
    XsdDatatypeCode code;
    const char* reason;  // nullptr: accepted
  };
  const Case cases[] = {
      {1, -1, XsdDatatypeCode::Duration,
       "duration months and seconds components have differing signs"},
      {0, -5, XsdDatatypeCode::Duration, nullptr},
      {-1, -5, XsdDatatypeCode::Duration, nullptr},
      {1, 0, XsdDatatypeCode::DayTimeDuration, "dayTimeDuration must have a zero months component"},
      {0, 1, XsdDatatypeCode::YearMonthDuration,
       "yearMonthDuration must have a zero seconds component"},
      {0, 7, XsdDatatypeCode::DayTimeDuration, nullptr},
      {3, 0, XsdDatatypeCode::YearMonthDuration, nullptr},
  };
  for (const Case& c : cases) {
    auto d = xsd_make_duration(c.months, XsdDecimal{c.seconds, 0}, c.code);
    if (c.reason == nullptr) {
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(d->datatype, c.code);
    } else {
      ASSERT_FALSE(d.has_value());
      EXPECT_EQ(d.error().kind, XsdErrorKind::OutOfRange);
      EXPECT_EQ(d.error().datatype, c.code);
      EXPECT_EQ(d.error().lexical, "");
      EXPECT_EQ(d.error().reason, c.reason);
    }
  }
}

TEST(XsdError, DisplayTexts) {
  EXPECT_EQ(XsdError::invalid_lexical(XsdDatatypeCode::Integer, "1x",
                                      "expected an optional sign then digits")
                .message(),
            "invalid lexical form \"1x\" for <http://www.w3.org/2001/XMLSchema#integer>: "
            "expected an optional sign then digits");
  EXPECT_EQ(XsdError::out_of_range(XsdDatatypeCode::Byte, "128", "value outside datatype range")
                .message(),
            "lexical form \"128\" is out of representable range for "
            "<http://www.w3.org/2001/XMLSchema#byte>: value outside datatype range");
  EXPECT_EQ(XsdError::division_by_zero(XsdDatatypeCode::Decimal).message(),
            "division by zero for <http://www.w3.org/2001/XMLSchema#decimal>");
  EXPECT_EQ(XsdError::type_mismatch("r").message(), "type mismatch: r");
  EXPECT_EQ(XsdError::indeterminate("r").message(), "indeterminate: r");
}

TEST(XsdError, DisplayEscapesTheLexical) {
  auto text = [](std::string_view lexical) {
    std::string m = XsdError::invalid_lexical(XsdDatatypeCode::String, lexical, "r").message();
    size_t open = m.find('"');
    size_t close = m.rfind("\" for <");
    return m.substr(open, close - open + 1);
  };
  EXPECT_EQ(text("a\"b"), "\"a\\\"b\"");
  EXPECT_EQ(text("a\\b"), "\"a\\\\b\"");
  EXPECT_EQ(text(std::string_view("\t\r\n\0", 4)), "\"\\t\\r\\n\\0\"");
  EXPECT_EQ(text("\x01\x7f"), "\"\\u{1}\\u{7f}\"");
  EXPECT_EQ(text("\xc3\xa9"), "\"\xc3\xa9\"");
  EXPECT_EQ(text("\xc2\x85"), "\"\\u{85}\"");
  EXPECT_EQ(text("\xff"), "\"\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace korvan::xsd

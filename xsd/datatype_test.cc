#include "xsd/datatype.h"

#include <gtest/gtest.h>

namespace korvan::xsd {
namespace {

TEST(XsdDatatypeCode, EveryLocalNameMapsToItsCode) {
  for (int i = 0; i < kXsdDatatypeCount; ++i) {
    auto code = xsd_datatype_code_from_local_name(kXsdLocalNames[i]);
    ASSERT_TRUE(code.has_value()) << kXsdLocalNames[i];
    EXPECT_EQ(static_cast<int>(*code), i);
    EXPECT_EQ(xsd_datatype_iri(*code), std::string(kXsdNamespace) + std::string(kXsdLocalNames[i]));
  }
  EXPECT_EQ(kXsdNamespace.size(), 33u);
  EXPECT_EQ(xsd_datatype_local_name(XsdDatatypeCode::GMonthDay), "gMonthDay");
}

TEST(XsdDatatypeCode, OtherNamesHaveNoCode) {
  for (const char* name : {"Integer", "integer ", " integer", "", "normalizedString", "token",
                           "anyURI", "dateTimeStamp"}) {
    EXPECT_FALSE(xsd_datatype_code_from_local_name(name).has_value()) << name;
  }
  EXPECT_EQ(xsd_datatype_code_from_iri("http://www.w3.org/2001/XMLSchema#int"),
            XsdDatatypeCode::Int);
  EXPECT_FALSE(xsd_datatype_code_from_iri("http://example.org/int").has_value());
}

}  // namespace
}  // namespace korvan::xsd

#include "rdf-core/shapes/typed_literal_conformance.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan::rdf_core {
namespace {

std::string xsd(std::string_view local) {
  return std::string("http://www.w3.org/2001/XMLSchema#") + std::string(local);
}

struct Case {
  const char* datatype;  // XSD local name, or a full IRI when it contains ':'
  const char* lexical;
  bool conforms;
};

std::string iri_of(const char* datatype) {
  std::string_view d = datatype;
  return d.find(':') == std::string_view::npos ? xsd(d) : std::string(d);
}

TEST(TypedLiteralConformance, LexicalFormsByDatatype) {
  const std::string sixty(60, '9');
  const std::string minus_sixty = "-" + sixty;
  const Case cases[] = {
      {"integer", "007", true},
      {"integer", "-12", true},
      {"integer", "+", false},
      {"integer", "-", false},
      {"integer", "1.0", false},
      {"integer", "", false},
      {"integer", " \t\n", false},
      {"int", " 42 ", true},
      {"int", "2147483648", false},
      {"int", "+7", true},
      {"int", "007", true},
      {"long", "-9223372036854775808", true},
      {"long", "9223372036854775808", false},
      {"short", "-32769", false},
      {"byte", "-128", true},
      {"byte", "128", false},
      {"unsignedLong", "18446744073709551615", true},
      {"unsignedLong", "18446744073709551616", false},
      {"unsignedInt", "-1", false},
      {"unsignedShort", "65535", true},
      {"unsignedByte", "+255", true},
      {"unsignedByte", "256", false},
      {"positiveInteger", "0", false},
      {"positiveInteger", "-0", false},
      {"positiveInteger", sixty.c_str(), true},
      {"negativeInteger", minus_sixty.c_str(), true},
      {"negativeInteger", "0", false},
      {"nonNegativeInteger", "-0", true},
      {"nonNegativeInteger", minus_sixty.c_str(), false},
      {"nonNegativeInteger", "-1", false},
      {"nonPositiveInteger", "+0", true},
      {"nonPositiveInteger", sixty.c_str(), false},
      {"decimal", " 1.5\n", true},
      {"decimal", ".5", true},
      {"decimal", "1e3", false},
      {"decimal", ".", false},
      {"float", "1e3", true},
      {"float", "INF", true},
      {"float", "abc", false},
      {"double", "-1.5E-7", true},
      {"double", "", false},
      {"boolean", "true\n", true},
      {"boolean", "0", true},
      {"boolean", "TRUE", false},
      {"boolean", "yes", false},
      {"string", "anything at all", true},
      {"dateTime", "not a date", true},
      {"http://example.org/custom", "whatever", true},
  };
  for (const Case& c : cases) {
    const std::string dt = iri_of(c.datatype);
    EXPECT_EQ(xsd_lexical_is_valid(RdfTerm::literal(c.lexical, dt), dt), c.conforms)
        << c.datatype << " \"" << c.lexical << "\"";
  }
}

// Every unsigned integer type reads "-0" as the value 0, like xsd:nonNegativeInteger.
TEST(TypedLiteralConformance, NegativeZeroConformsToEveryUnsignedType) {
  for (const char* local : {"unsignedLong", "unsignedInt", "unsignedShort", "unsignedByte",
                            "nonNegativeInteger", "nonPositiveInteger", "int", "integer"}) {
    EXPECT_TRUE(xsd_lexical_is_valid(RdfTerm::literal("-0", xsd(local)), xsd(local))) << local;
    EXPECT_TRUE(xsd_lexical_is_valid(RdfTerm::literal(" -000 ", xsd(local)), xsd(local))) << local;
  }
}

TEST(TypedLiteralConformance, NonLiteralsAndOtherDatatypesDoNotConform) {
  const std::string integer = xsd("integer");
  EXPECT_FALSE(xsd_lexical_is_valid(RdfTerm::blank("b"), integer));
  EXPECT_FALSE(xsd_lexical_is_valid(RdfTerm::iri(integer), integer));
  EXPECT_FALSE(xsd_lexical_is_valid(
      RdfTerm::triple(RdfTerm::iri("e:s"), RdfTerm::iri("e:p"), RdfTerm::literal("1", integer)),
      integer));
  EXPECT_FALSE(xsd_lexical_is_valid(RdfTerm::literal("1", xsd("int")), integer));
  // A datatype IRI differing only in letter case is another datatype.
  EXPECT_FALSE(xsd_lexical_is_valid(RdfTerm::literal("1", integer), xsd("Integer")));
  EXPECT_FALSE(xsd_lexical_is_valid(RdfTerm::literal("x", xsd("string")), xsd("String")));
}

TEST(TypedLiteralConformance, IntegerLexicalCheck) {
  EXPECT_TRUE(xsd_integer_lexical_check("\t+0012\r\n"));
  EXPECT_FALSE(xsd_integer_lexical_check("1 2"));
  EXPECT_FALSE(xsd_integer_lexical_check("+-1"));
  EXPECT_FALSE(xsd_integer_lexical_check(""));
}

}  // namespace
}  // namespace korvan::rdf_core

#include "rdf/jsonld/canonical_json.h"

#include <gtest/gtest.h>

#include "lex/json/json_read.h"
#include "lex/json/json_write.h"

namespace korvan::rdf {
namespace {

TEST(CanonicalJson, NumberLexemes) {
  const std::pair<std::string, std::string> cases[] = {
      {"-0", "0"},
      {"1.50", "1.5"},
      {"1E2", "100.0"},
      {"1e15", "1000000000000000.0"},
      {"1e16", "1e+16"},
      {"1.5e-7", "1.5e-7"},
      {"0.00123", "0.00123"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"-9223372036854775809", "-9.223372036854776e+18"},
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
  };
  for (const auto& [in, out] : cases) {
    auto got = json_number_canonical_lexeme(in);
    ASSERT_TRUE(got.has_value()) << in;
    EXPECT_EQ(*got, out) << in;
  }
  auto huge = json_number_canonical_lexeme("1e400");
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error(), "1e400");
}

TEST(CanonicalJson, CanonicalizeWalksEveryNumber) {
  auto doc = lex::json_parse_str(R"({"b": [1.0, {"x": -0}], "a": 1E2})", {});
  ASSERT_TRUE(doc.has_value());
  auto canonical = json_number_canonicalize(*doc);
  ASSERT_TRUE(canonical.has_value());
  EXPECT_EQ(lex::json_to_vec_compact(*canonical), R"({"b":[1.0,{"x":0}],"a":100.0})");
  auto bad = lex::json_parse_str(R"([1, [2e999]])", {});
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(json_number_canonicalize(*bad).error(), "2e999");
}

TEST(CanonicalJson, LiteralValueOnlyWhenAlreadyCanonical) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"a":1,"b":2})", true},
      {R"({"b":2,"a":1})", false},
      {R"({"a": 1})", false},
      {"1.5", true},
      {"1.50", false},
      {"100.0", true},
      {"1E2", false},
      {"0", true},
      {"-0", false},
      {"18446744073709551616", false},
      {"1e400", false},
      {R"({"a":1,"a":1})", false},
      {"\"\\u0001\"", true},
      {"\"\\u000A\"", false},
      {"\"\\n\"", true},
  };
  for (const auto& [text, canonical] : cases) {
    EXPECT_EQ(jsonld_json_literal_value(text).has_value(), canonical) << text;
  }
}

}  // namespace
}  // namespace korvan::rdf

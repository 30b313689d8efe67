#include "lex/json/json_write.h"

#include <gtest/gtest.h>

#include <string>

#include "lex/json/json_escape.h"
#include "lex/json/json_read.h"

namespace korvan::lex {
namespace {

JsonValue parse(std::string_view text) { return std::move(*json_parse_str(text, JsonLimits{})); }

std::string pretty(const JsonValue& v) {
  std::string out;
  json_write_value(out, v, JsonWriteOptions{.indent = "  "});
  return out;
}

TEST(JsonWrite, CompactAndPretty) {
  JsonValue v = parse(R"( { "a" : [ 1 , 2 ] , "b" : { } } )");
  EXPECT_EQ(json_to_vec_compact(v), R"({"a":[1,2],"b":{}})");
  EXPECT_EQ(pretty(v), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}");
  EXPECT_EQ(pretty(parse("[[],{}]")), "[\n  [],\n  {}\n]");
  EXPECT_EQ(pretty(parse("[]")), "[]");
  EXPECT_EQ(pretty(parse("\"s\"")), "\"s\"");
  // Numbers keep their text; repeated members are written twice in stored order.
  EXPECT_EQ(json_to_vec_compact(parse(R"([1.50,-0,1E+05])")), "[1.50,-0,1E+05]");
  EXPECT_EQ(json_to_vec_compact(parse(R"({"k":1,"k":true,"n":null,"f":false})")),
            R"({"k":1,"k":true,"n":null,"f":false})");
  // Keys are escaped like any string.
  EXPECT_EQ(json_to_vec_compact(JsonValue::object({{"a\nb", JsonValue::string("")}})),
            R"({"a\nb":""})");
}

TEST(JsonWrite, StringEscapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"\b\f\x1F", "\\b\\f\\u001f"},
      {"\t\n\r", "\\t\\n\\r"},
      {std::string("\0", 1), "\\u0000"},
      {"\"\\/", "\\\"\\\\/"},
      {"\x7F\xC3\xA9\xF0\x9F\x98\x80", "\x7F\xC3\xA9\xF0\x9F\x98\x80"},
      {"\xE2\x80\xA8", "\xE2\x80\xA8"},
      {std::string(40, 'x') + "\"" + std::string(20, 'y'),
       std::string(40, 'x') + "\\\"" + std::string(20, 'y')},
  };
  for (const Case& c : cases) {
    std::string out;
    json_write_escaped_string(c.in, out);
    EXPECT_EQ(out, c.out);
    // What is written reads back to the same content.
    auto back = json_parse_str("\"" + out + "\"", JsonLimits{});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->as_string(), c.in);
  }
}

}  // namespace
}  // namespace korvan::lex

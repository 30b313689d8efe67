#include "lex/json/json_read.h"

#include <gtest/gtest.h>

#include <string>

#include "lex/json/json_write.h"

namespace korvan::lex {
namespace {

struct ReadCase {
  std::string document;
  std::string result;  // the compact text of the value read, or the error's full text
  JsonLimits limits = {};
};

void check(const ReadCase& c, bool bytes_entry) {
  auto v =
      bytes_entry ? json_parse_bytes(c.document, c.limits) : json_parse_str(c.document, c.limits);
  const std::string got = v ? json_to_vec_compact(*v) : v.error().to_string();
  EXPECT_EQ(got, c.result) << "document: " << c.document;
}

TEST(JsonRead, ValidDocuments) {
  const ReadCase cases[] = {
      {"1 \r\n\t ", "1"},
      {"-0.10E+02", "-0.10E+02"},
      {R"( [ true , false , null , "s" , { } , [ ] ] )", R"([true,false,null,"s",{},[]])"},
      {R"({"a":{"b":[1,{"c":"d"}]},"e":-1.5e-3})", R"({"a":{"b":[1,{"c":"d"}]},"e":-1.5e-3})"},
      {R"({"a":1,"a":2})", R"({"a":1,"a":2})"},
      // Siblings of changing sizes: each container is sized from the last one at its depth.
      {R"([[1,2,3],[4],[],[5,6,7,8],{"a":[9]},{"b":1,"c":[]},{}])",
       R"([[1,2,3],[4],[],[5,6,7,8],{"a":[9]},{"b":1,"c":[]},{}])"},
      {"\"\x7F\xC2\x85\"", "\"\x7F\xC2\x85\""},
      {R"("\uD83D\uDE00")", "\"\xF0\x9F\x98\x80\""},
      {R"("\u00e9\/\b\f\n\r\t\"\\")", "\"\xC3\xA9/\\b\\f\\n\\r\\t\\\"\\\\\""},
      {std::string(40, ' ') + "\"" + std::string(50, 'x') + "\"" + std::string(30, ' '),
       "\"" + std::string(50, 'x') + "\""},
      // Limits equal to the count pass.
      {"[[1]]", "[[1]]", {.max_depth = 2}},
      {"1", "1", {.max_depth = 0}},
      {"[1]", "[1]", {.max_values = 2}},
      {R"({"a":1})", R"({"a":1})", {.max_values = 2}},
      {R"("\u00e9")", "\"\xC3\xA9\"", {.max_string_bytes = 2}},
  };
  for (const ReadCase& c : cases) {
    check(c, true);
    check(c, false);
  }
}

TEST(JsonRead, ErrorsWithOffsets) {
  const JsonLimits refuse{.refuse_repeated_names = true};
  const ReadCase cases[] = {
      {"", "JSON byte 0: expected a JSON value"},
      {" \n\t", "JSON byte 3: expected a JSON value"},
      {"\xEF\xBB\xBF"
       "1",
       "JSON byte 0: expected a JSON value"},
      {"[1,]", "JSON byte 3: expected a JSON value"},
      {R"({"a":1,})", "JSON byte 7: expected a `\"`-quoted member name"},
      {"{1:2}", "JSON byte 1: expected a `\"`-quoted member name"},
      {"[1}", "JSON byte 2: expected `,` or `]` in an array"},
      {R"({"a":1])", "JSON byte 6: expected `,` or `}` in an object"},
      {R"({"a" 1})", "JSON byte 5: expected `:` after a member name"},
      {"[1", "JSON byte 2: expected `,` or `]` in an array"},
      {"1 2", "JSON byte 2: trailing data after the top-level value"},
      {"01", "JSON byte 1: expected no digit after a leading zero"},
      {"-", "JSON byte 1: expected a digit"},
      {"1.", "JSON byte 2: expected a fraction digit"},
      {"1e+", "JSON byte 3: expected an exponent digit"},
      {".5", "JSON byte 0: expected a JSON value"},
      {"[12a]", "JSON byte 3: expected `,` or `]` in an array"},
      {"nul", "JSON byte 0: expected `null`"},
      {"tru", "JSON byte 0: expected `true`"},
      {"[fals]", "JSON byte 1: expected `false`"},
      {"[nullx]", "JSON byte 5: expected `,` or `]` in an array"},
      {"\"abc", "JSON byte 4: expected the `\"` that closes a string"},
      {"\"a\tb\"", "JSON byte 2: a control character in a string must be escaped"},
      {R"("\uDE00")", "JSON byte 3: a low surrogate has no high surrogate before it"},
      {R"("\uD83Dx")", "JSON byte 7: a high surrogate must be followed by a `\\u` low surrogate"},
      {R"("\uD83D\u0041")",
       "JSON byte 7: a high surrogate must be followed by a `\\u` low surrogate"},
      {R"("\uD83D\uDG00")", "JSON byte 10: `\\u` must be followed by four hexadecimal digits"},
      {R"("\u12G4")", "JSON byte 5: `\\u` must be followed by four hexadecimal digits"},
      {R"("\u12)", "JSON byte 5: the input ends inside an escape"},
      {"\"\\", "JSON byte 1: the input ends inside an escape"},
      {R"("\q")",
       "JSON byte 1: a backslash must be followed by one of `\"`, `\\`, `/`, `b`, `f`, `n`, "
       "`r`, `t` or `u`"},
      {"[\"\xC3\xA9\", \xFF]", "JSON byte 7: the document is not UTF-8"},
      {"[} \xC3", "JSON byte 3: the document is not UTF-8"},
      {"[[[1]]]", "JSON byte 2: more than 2 nested arrays and objects", {.max_depth = 2}},
      {"[]", "JSON byte 0: more than 0 nested arrays and objects", {.max_depth = 0}},
      {"[1,2]", "JSON byte 3: more than 2 values", {.max_values = 2}},
      {"[1,", "JSON byte 3: more than 2 values", {.max_values = 2}},
      {"\"\\u00e9\"", "JSON byte 1: a string longer than 1 bytes", {.max_string_bytes = 1}},
      {R"({"\u00e9":1})", "JSON byte 2: a string longer than 1 bytes", {.max_string_bytes = 1}},
      {R"({"a":1,"a":2})", "JSON byte 7: an object repeats a member name", refuse},
      {R"({"a":1,"\u0061":2})", "JSON byte 7: an object repeats a member name", refuse},
      {R"([{"a":1},{"a":2,"b":{"a":3,"b":4,"a":5}}])",
       "JSON byte 33: an object repeats a member name", refuse},
      // The colon precedes surrogate errors, which precede the length limit.
      {R"({"\uDE00" 1})", "JSON byte 10: expected `:` after a member name"},
      {R"({"\uDE00xx":1})",
       "JSON byte 4: a low surrogate has no high surrogate before it",
       {.max_string_bytes = 1}},
  };
  for (const ReadCase& c : cases) check(c, true);
}

TEST(JsonRead, DeepNestingIsBoundedByTheLimitNotTheStack) {
  const size_t depth = 100000;
  std::string text(depth, '[');
  text.append(depth, ']');
  EXPECT_TRUE(json_parse_str(text, JsonLimits{}));
  auto refused = json_parse_str(text, JsonLimits{.max_depth = 128});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "JSON byte 128: more than 128 nested arrays and objects");
  std::string objects;
  for (int i = 0; i < 129; ++i) objects += "{\"a\":";
  objects += "1";
  objects.append(129, '}');
  refused = json_parse_str(objects, JsonLimits{.max_depth = 128});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, JsonErrorKind::TooDeep);
  EXPECT_EQ(refused.error().offset, 128u * 5);
}

// Every proper prefix of a document is refused at an offset inside it, and skipping a value
// reports exactly what reading it reports.
TEST(JsonRead, EveryPrefixFailsCleanlyAndSkipAgrees) {
  const std::string doc =
      R"({"a":[1,-2.5e+3,true,false,null],"\u00e9\uD83D\uDE00":{"k":"v\n\"x\""},"e":[],"o":{}})";
  const JsonLimits limits{.max_depth = 8, .refuse_repeated_names = true};
  ASSERT_TRUE(json_parse_bytes(doc, limits));
  for (size_t n = 0; n < doc.size(); ++n) {
    const std::string prefix = doc.substr(0, n);
    auto read = json_parse_bytes(prefix, limits);
    ASSERT_FALSE(read) << prefix;
    EXPECT_LE(read.error().offset, n) << prefix;
    JsonCursor a(prefix, limits), b(prefix, limits);
    auto value = json_read_value(a);
    auto skipped = json_skip_value(b);
    ASSERT_EQ(value.has_value(), skipped.has_value()) << prefix;
    if (!value) {
      EXPECT_EQ(value.error().to_string(), skipped.error().to_string()) << prefix;
    }
  }
}

TEST(JsonRead, CursorPrimitives) {
  // A streaming walk: open the array by hand, read one element, skip the next, read the rest.
  const std::string doc = R"( [ {"k": [1, 2]}, "skip", 3 ] )";
  JsonCursor c(doc, JsonLimits{});
  EXPECT_EQ(json_peek_value_kind(c), JsonPeekKind::Array);
  EXPECT_EQ(c.pos, 1u);
  c.containers.push_back(0);
  c.pos += 1;
  c.values = 1;
  c.state = 1;
  ASSERT_EQ(json_next_array_element(c), true);
  EXPECT_EQ(json_peek_value_kind(c), JsonPeekKind::Object);
  auto first = json_read_value(c);
  ASSERT_TRUE(first);
  EXPECT_EQ(json_to_vec_compact(*first), R"({"k":[1,2]})");
  EXPECT_EQ(c.state, 4);
  ASSERT_EQ(json_next_array_element(c), true);
  ASSERT_TRUE(json_skip_value(c));
  ASSERT_EQ(json_next_array_element(c), true);
  EXPECT_EQ(json_peek_value_kind(c), JsonPeekKind::Number);
  EXPECT_EQ(json_to_vec_compact(*json_read_value(c)), "3");
  ASSERT_EQ(json_next_array_element(c), false);
  EXPECT_TRUE(c.containers.empty());
  EXPECT_EQ(c.values, 7u);
  EXPECT_TRUE(json_expect_end(c));
  EXPECT_EQ(c.state, 5);

  // Skipping checks what reading checks.
  JsonCursor bad(R"(["a\uDE00"])", JsonLimits{});
  auto skipped = json_skip_value(bad);
  ASSERT_FALSE(skipped);
  EXPECT_EQ(skipped.error().offset, 5u);

  // A document left open: the end is refused just after the next well-formed token.
  JsonCursor open(R"([1, {"a": 2}])", JsonLimits{});
  open.containers.push_back(0);
  open.pos = 1;
  open.state = 1;
  open.values = 1;
  auto end = json_expect_end(open);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().to_string(), "JSON byte 2: expected the end of the document");
  open.pos = 2;
  open.state = 4;
  end = json_expect_end(open);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().offset, 5u);  // past `,` to the `{`, refused just after it

  JsonCursor wrong(R"({"a": 1})", JsonLimits{});
  auto not_array = json_next_array_element(wrong);
  ASSERT_FALSE(not_array);
  EXPECT_EQ(not_array.error().to_string(), "JSON byte 0: expected an array element");

  JsonCursor peek("  x", JsonLimits{});
  EXPECT_EQ(json_peek_value_kind(peek), JsonPeekKind::None);
  EXPECT_EQ(peek.pos, 2u);

  JsonNameSet names;
  EXPECT_FALSE(json_name_set_insert(names, "a"));
  EXPECT_TRUE(json_name_set_insert(names, "a"));
}

TEST(JsonRead, UnescapeAndHexDigits) {
  EXPECT_TRUE(json_unescape("plain")->borrowed());
  EXPECT_EQ(json_unescape(R"(a\u0041\n)")->view(), "aA\n");
  EXPECT_EQ(json_parse_hex4("00aF"), 0xAF);
  auto bad = json_parse_hex4("12x4");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().error, JsonEscapeError::BadHexDigits);
  EXPECT_EQ(bad.error().offset, 2u);
  auto short_input = json_parse_hex4("12");
  ASSERT_FALSE(short_input);
  EXPECT_EQ(short_input.error().error, JsonEscapeError::InputEnds);
  EXPECT_EQ(short_input.error().offset, 2u);
}

}  // namespace
}  // namespace korvan::lex

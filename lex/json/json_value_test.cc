#include "lex/json/json_value.h"

#include <gtest/gtest.h>

#include <string>

#include "lex/json/json_read.h"
#include "lex/json/json_write.h"

namespace korvan::lex {
namespace {

JsonValue parse(std::string_view text) {
  auto v = json_parse_str(text, JsonLimits{});
  if (!v) ADD_FAILURE() << text << ": " << v.error().to_string();
  return v ? std::move(*v) : JsonValue();
}

TEST(JsonValue, Equality) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
    bool exact;
  };
  const Case cases[] = {
      {R"({"a":1,"b":2})", R"({"b":2,"a":1})", true, false},
      {R"({"a":1,"a":2})", R"({"a":2,"a":1})", false, false},
      {R"({"a":1,"b":2})", R"({"a":1,"c":2})", false, false},
      {R"({"b":[1,{"x":null}],"a":"s"})", R"({"a":"s","b":[1.0,{"x":null}]})", true, false},
      {"100", "1e2", true, false},
      {"-0", "0", true, false},
      {"1", "true", false, false},
      {"[]", "{}", false, false},
      {"[1,2]", "[2,1]", false, false},
      {R"(["a",true,null])", R"(["a",true,null])", true, true},
  };
  for (const Case& c : cases) {
    JsonValue a = parse(c.a), b = parse(c.b);
    EXPECT_EQ(json_value_equal(a, b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(json_value_equal_exact(a, b), c.exact) << c.a << " vs " << c.b;
  }
}

TEST(JsonValue, MemberOperations) {
  JsonValue v = parse(R"({"a":1,"a":2})");
  EXPECT_EQ(json_object_get(v.as_object(), "a")->number_text(), "1");
  EXPECT_EQ(json_object_get(v.as_object(), "b"), nullptr);
  EXPECT_TRUE(json_object_contains(v.as_object(), "a"));
  auto removed = json_object_remove(v.as_object(), "a");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->number_text(), "1");
  EXPECT_EQ(json_to_vec_compact(v), R"({"a":2})");
  EXPECT_EQ(json_object_remove(v.as_object(), "z"), std::nullopt);

  EXPECT_EQ(json_object_first_repeated_name(parse(R"({"a":1,"b":2,"a":3,"b":4})").as_object()),
            "a");
  EXPECT_EQ(json_object_first_repeated_name(parse(R"({"a":1,"b":2})").as_object()), std::nullopt);

  JsonValue taken_from = parse("[1]");
  JsonValue taken = json_value_take(taken_from);
  EXPECT_TRUE(taken_from.is_null());
  EXPECT_EQ(json_to_vec_compact(taken), "[1]");
}

TEST(JsonValue, SortingByKeyBytes) {
  JsonValue v = parse(R"({"b":1,"a":2,"b":3})");
  JsonValue dedup = v;
  json_value_sort_members(v);
  EXPECT_EQ(json_to_vec_compact(v), R"({"a":2,"b":1,"b":3})");
  json_value_sort_dedup_members(dedup);
  EXPECT_EQ(json_to_vec_compact(dedup), R"({"a":2,"b":3})");

  // a < aa < b; Z < a; é (0xC3 0xA9) after z; nested objects are sorted too.
  JsonValue keys = parse("[{\"\xC3\xA9\":0,\"z\":0,\"b\":0,\"aa\":0,\"a\":0,\"Z\":0}]");
  json_value_sort_members(keys);
  EXPECT_EQ(json_to_vec_compact(keys),
            "[{\"Z\":0,\"a\":0,\"aa\":0,\"b\":0,\"z\":0,\"\xC3\xA9\":0}]");
}

TEST(JsonValue, DeepTreesUseNoMachineStack) {
  const size_t depth = 100000;
  std::string text(depth, '[');
  text.append(depth, ']');
  JsonValue v = parse(text);
  JsonValue copy = json_value_clone(v);
  EXPECT_TRUE(json_value_equal(v, copy));
  EXPECT_TRUE(json_value_equal_exact(v, copy));
  json_value_sort_dedup_members(copy);
  EXPECT_EQ(json_to_vec_compact(copy), text);
  JsonValue assigned;
  assigned = copy;  // a copy is a deep clone
  copy = JsonValue();
  EXPECT_TRUE(json_value_equal(v, assigned));
}

TEST(JsonValue, PointerSegment) {
  std::string pointer = "/x";
  json_pointer_push_segment(pointer, "a/b~c");
  EXPECT_EQ(pointer, "/x/a~1b~0c");
}

}  // namespace
}  // namespace korvan::lex

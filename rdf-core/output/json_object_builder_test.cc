#include "rdf-core/output/json_object_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace korvan::rdf_core {
namespace {

// A stand-in JSON value: null, a number or a string.
using Value = std::variant<std::monostate, double, std::string>;
using Object = JsonObjectMembers<Value>;

std::string keys(const Object& object) {
  std::string out;
  for (const auto& member : object) out += member.first;
  return out;
}

TEST(JsonObjectBuilderTest, RepeatedKeyReplacesInPlace) {
  Object object;
  EXPECT_EQ(json_map_insert(object, "a", Value(1.0)), std::nullopt);
  json_map_insert_str(object, "b", "x");
  std::optional<Value> old = json_map_insert(object, "a", Value(std::string("last")));
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(std::get<double>(*old), 1.0);
  EXPECT_EQ(keys(object), "ab");
  EXPECT_EQ(std::get<std::string>(object[0].second), "last");
  json_map_with_value(json_map_insert_str(object, "c", "y"), "b", Value());
  EXPECT_EQ(keys(object), "abc");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(object[1].second));
}

TEST(JsonObjectBuilderTest, PushEntryDoesNotLook) {
  Object object;
  json_map_push_entry(object, "a", Value(1.0));
  json_map_push_entry(object, "a", Value(2.0));
  EXPECT_EQ(keys(object), "aa");
  EXPECT_EQ(std::get<double>(object[1].second), 2.0);
}

}  // namespace
}  // namespace korvan::rdf_core

#include "lex/json/config_decode.h"

#include <gtest/gtest.h>

#include <string>

#include "lex/json/json_read.h"

namespace korvan::lex {
namespace {

JsonValue json(std::string_view text) { return *json_parse_str(text, JsonLimits{}); }

template <class T>
std::string outcome(const std::expected<T, ConfigError>& r) {
  if (!r) return r.error().to_string();
  if constexpr (std::is_same_v<T, std::string>) return *r;
  else return std::to_string(static_cast<uint64_t>(*r));
}

TEST(ConfigDecode, FieldsPathsAndUnknownMembers) {
  const JsonValue doc = json(R"({"x": 1, "x": 2, "a/b~c": "s", "d": 0})");
  ConfigObject obj(doc.as_object());
  auto dup = config_object_field(obj, "x");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().to_string(), "duplicate field `x` at /x");
  EXPECT_EQ(config_error_at_key(config_error_at_key(config_read_u32(json(R"("7")")).error(), "a/b~c"),
                                "outer")
                .to_string(),
            "invalid type: string \"7\", expected u32 at /outer/a~1b~0c");

  const JsonValue d = json(R"({"d": 1})");
  const std::pair<std::vector<std::string_view>, std::string> unknown[] = {
      {{"a", "b", "c"}, "unknown field `d`, expected one of `a`, `b`, `c`"},
      {{"a", "b"}, "unknown field `d`, expected `a` or `b`"},
      {{}, "unknown field `d`, there are no fields"},
  };
  for (const auto& [names, message] : unknown) {
    ConfigObject o(d.as_object());
    for (std::string_view n : names) ASSERT_TRUE(config_object_field(o, n));
    EXPECT_EQ(config_deny_unknown_fields(std::move(o)).error().to_string(), message);
  }
  const std::string_view variants[] = {"lpg-csv", "graphml"};
  for (const auto& [text, message] :
       {std::pair<std::string, std::string>{R"({"kind": "csv"})",
                                            "unknown variant `csv`, expected `lpg-csv` or "
                                            "`graphml` at /kind"},
        {R"({"kind": 7})", "invalid type: integer `7`, expected variant identifier at /kind"},
        {R"({})", "missing field `kind`"}}) {
    const JsonValue v = json(text);
    ConfigObject o(v.as_object());
    EXPECT_EQ(config_read_variant_name(o, "kind", variants).error().to_string(), message);
  }
}

TEST(ConfigDecode, Readers) {
  const std::pair<std::string, std::string> u32[] = {
      {"4294967295", "4294967295"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"-0", "0"},
      {"1.0", "invalid type: floating point `1.0`, expected u32"},
      {"1e3", "invalid type: floating point `1e3`, expected u32"},
      {std::string(45, '9'), "invalid value: integer `" + std::string(45, '9') + "`, expected u32"},
  };
  for (const auto& [text, expected] : u32) EXPECT_EQ(outcome(config_read_u32(json(text))), expected);
  EXPECT_EQ(outcome(config_read_usize(json("18446744073709551615"))), "18446744073709551615");
  EXPECT_EQ(outcome(config_read_usize(json("18446744073709551616"))),
            "invalid value: integer `18446744073709551616`, expected usize");
  EXPECT_EQ(*config_read_char(json("\"\xC3\xA9\"")), U'\u00e9');
  EXPECT_EQ(config_read_char(json(R"("ab")")).error().to_string(),
            "invalid value: string \"ab\", expected a character");
  EXPECT_EQ(config_read_char(json(R"("")")).error().to_string(),
            "invalid value: string \"\", expected a character");
  EXPECT_EQ(config_read_char(json("true")).error().to_string(),
            "invalid type: boolean `true`, expected a character");
  for (const auto& [text, expected] :
       {std::pair<std::string, std::string>{"null", "invalid type: null, expected a string"},
        {"[]", "invalid type: sequence, expected a string"},
        {"{}", "invalid type: map, expected a string"},
        {R"("ok")", "ok"}}) {
    EXPECT_EQ(outcome(config_read_string(json(text))), expected);
  }
}

}  // namespace
}  // namespace korvan::lex

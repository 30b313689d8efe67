#include <gtest/gtest.h>

#include <string>

#include "lex/json/json_read.h"
#include "lex/json/json_write.h"
#include "lex/yaml/yaml_read.h"
#include "lex/yaml/yaml_resolve.h"
#include "lex/yaml/yaml_write.h"

namespace korvan::lex {
namespace {

const YamlReadOptions kYamlLd{};
const YamlReadOptions kAnchors{.accept_anchors = true};

// The compact JSON of the value read, or the error's text.
std::string read(std::string_view text, const YamlReadOptions& options = kYamlLd) {
  auto v = yaml_read_document(text, options);
  return v ? json_to_vec_compact(*v) : v.error().to_string();
}

struct Case {
  std::string yaml;
  std::string result;
};

void check_all(std::initializer_list<Case> cases, const YamlReadOptions& options = kYamlLd) {
  for (const Case& c : cases) EXPECT_EQ(read(c.yaml, options), c.result) << c.yaml;
}

TEST(YamlRead, DocumentsAndBlockStructure) {
  check_all({
      {"", "null"},
      {"# c\n\n", "null"},
      {"---", "null"},
      {"\xEF\xBB\xBF" "a: 1", R"({"a":1})"},
      {"%YAML 1.2\n---\na: 1", R"({"a":1})"},
      {"%YAML 1.1\n--- x", R"("x")"},
      {"%FOO bar\n--- x", R"("x")"},
      {"%TAG !e! tag:x,2000:\n--- x", R"("x")"},
      {"a: 1\nb: 2", R"({"a":1,"b":2})"},
      {"a:\n  - x", R"({"a":["x"]})"},
      {"a:\n- x", R"({"a":["x"]})"},
      {"a:\nb: 2", R"({"a":null,"b":2})"},
      {"? a\n? b", R"({"a":null,"b":null})"},
      {"- a: b\n- - a", R"([{"a":"b"},["a"]])"},
      {"a\n...\n# c\n", R"("a")"},
      {"plain a b\n  c", R"("plain a b c")"},
      {"- a\n - b", R"(["a - b"])"},
      {"k: a b\n\n  c", R"({"k":"a b\nc"})"},
      {"'it''s'", R"("it's")"},
      {R"("\t\x41\u00e9\U0001F600")", "\"\\tA\xC3\xA9\xF0\x9F\x98\x80\""},
      {"\"a  \n   b\"", R"("a b")"},
      {"\"a \\\n   b\"", R"("a b")"},
      {"k: |\n  a\n  b\n", R"({"k":"a\nb\n"})"},
      {"k: |-\n  a\n  b\n", R"({"k":"a\nb"})"},
      {"k: |+\n  a\n\n", R"({"k":"a\n\n"})"},
      {"k: >\n  a\n  b\n", R"({"k":"a b\n"})"},
      {"k: >\n  a\n\n  b\n", R"({"k":"a\nb\n"})"},
      {"k: |2-\n   a\n", R"({"k":" a"})"},
      {"k: | # c\n  a\n", R"({"k":"a\n"})"},
      {"[1, 2, 3]", "[1,2,3]"},
      {"[1, 2, ]", "[1,2]"},
      {"[1 2]", R"(["1 2"])"},
      {"{a: 1, b}", R"({"a":1,"b":null})"},
      {"[a: 1, b]", R"([{"a":1},"b"])"},
      {"[a: ]", R"([{"a":null}])"},
      {"[a, [b, {c: d}]]", R"(["a",["b",{"c":"d"}]])"},
      {"[-a]", R"(["-a"])"},
      {R"({"a":1})", R"({"a":1})"},
      {"!!str 1", R"("1")"},
      {"!!float 1", "1"},
      {"!!null ~", "null"},
      {"! 1", R"("1")"},
      {"!<tag:yaml.org,2002:str> 1", R"("1")"},
      {"!!seq\n- a", R"(["a"])"},
      {"!!seq [a]", R"(["a"])"},
      {"~", "null"},
      {"'1'", R"("1")"},
      {"0x1F", "31"},
      {"-x", R"("-x")"},
      {":x", R"(":x")"},
  });
}

TEST(YamlRead, Refusals) {
  check_all({
      {"%YAML 1.2\na: 1", "YAML line 2 column 1: expected `---` after the directives"},
      {"%YAML 2.0\n---", "YAML line 1 column 1: expected one `%YAML` version, `1.` and a minor number"},
      {"%YAML 1.2 x\n---", "YAML line 1 column 1: expected one `%YAML` version, `1.` and a minor number"},
      {"%YAML 1.2\n%YAML 1.2\n---", "YAML line 2 column 1: expected one `%YAML` directive per document"},
      {"%TAG e tag:x\n---", "YAML line 1 column 1: expected a tag handle: `!`, `!!` or `!name!`"},
      {"%TAG !e!\n---", "YAML line 1 column 1: expected a `%TAG` handle and a prefix"},
      {"%TAG !e! a\n%TAG !e! b\n---", "YAML line 2 column 1: expected one `%TAG` directive per handle"},
      {"a: 1\na: 2", "YAML line 2 column 1: a mapping repeats a key"},
      {"- [a]\n - b", "YAML line 2 column 2: expected a sequence entry at its sequence's indentation"},
      {"a: [1]\n b: 2", "YAML line 2 column 2: expected a mapping entry at its mapping's indentation"},
      {"a: 1\n b: 2", "YAML line 2 column 2: expected no mapping key inside a multi-line plain scalar"},
      {"[1]\n[2]", "YAML line 2 column 1: expected the end of the document after its top-level node"},
      {"- \"a\" b", "YAML line 1 column 7: expected a line break after a complete node"},
      {"a: 1\n\tb: 2", "YAML line 2 column 1: a tab cannot indent a block"},
      {"?\n? b", "YAML line 2 column 1: a mapping key must be a string"},
      {": x", "YAML line 1 column 1: a mapping key must be a string"},
      {"a\n...\nb", "YAML line 3 column 1: the stream holds more than one document"},
      {"a\n---\nb", "YAML line 2 column 1: the stream holds more than one document"},
      {"&a 1", "YAML line 1 column 1: anchors and aliases are not accepted here"},
      {"*a", "YAML line 1 column 1: anchors and aliases are not accepted here"},
      {"!!int 1.5", "YAML line 1 column 1: a tag other than a core-schema tag, or one its node does not match"},
      {"!!bool yes", "YAML line 1 column 1: a tag other than a core-schema tag, or one its node does not match"},
      {"!e!x 1", "YAML line 1 column 1: a tag other than a core-schema tag, or one its node does not match"},
      {"!!str !!str a", "YAML line 1 column 7: expected one tag per node"},
      {"!<tag:yaml.org,2002:str 1", "YAML line 1 column 1: expected the `>` that closes a verbatim tag"},
      {"!!map\n- a", "YAML line 1 column 1: a tag other than a core-schema tag, or one its node does not match"},
      {"!!seq - a", "YAML line 1 column 7: expected a line break between properties and a block collection"},
      {"a: - b", "YAML line 1 column 4: expected a line break before a block collection (none may start on this line)"},
      {"a: b: c", "YAML line 1 column 4: expected a line break before a block mapping (none may start on this line)"},
      {"@a", "YAML line 1 column 1: expected a node; a plain scalar cannot start with this indicator"},
      {"[a]: b", "YAML line 1 column 1: a mapping key must be a string"},
      {"[, 1]", "YAML line 1 column 2: expected an entry before `,`"},
      {"[1,, 2]", "YAML line 1 column 4: expected an entry before `,`"},
      {"[\"a\" \"b\"]", "YAML line 1 column 6: expected `,` or `]` in a flow sequence"},
      {"{a: 1, a: 2}", "YAML line 1 column 8: a mapping repeats a key"},
      {"{: 1}", "YAML line 1 column 2: a mapping key must be a string"},
      {"[- a]", "YAML line 1 column 2: expected a flow node; `-` before a blank or a flow indicator is not a plain scalar"},
      {"[#a]", "YAML line 1 column 2: expected a flow node"},
      {"[a", "YAML line 1 column 3: expected the end of a flow collection"},
      {"{a: [1]}: x", "YAML line 1 column 1: a mapping key must be a string"},
      {"!!map [a]", "YAML line 1 column 1: a tag other than a core-schema tag, or one its node does not match"},
      {"a: [1,\n2]", "YAML line 2 column 1: expected a flow line indented more than the block that holds it"},
      {"k: a\n  c: d", "YAML line 2 column 3: expected no mapping key inside a multi-line plain scalar"},
      {R"("\uD800")", "YAML line 1 column 2: a malformed escape"},
      {R"("\q")", "YAML line 1 column 2: a malformed escape"},
      {R"("\x4")", "YAML line 1 column 2: a malformed escape"},
      {"\"abc", "YAML line 1 column 1: expected the quote that closes the scalar"},
      {"a: \"x\ny\"", "YAML line 2 column 1: expected a quoted scalar line indented more than the block that holds it"},
      {"k: |0\n a", "YAML line 1 column 5: expected an indentation indicator from 1 to 9"},
      {"k: | x\n a", "YAML line 1 column 6: expected a line break after a block scalar header"},
      {"k: |\n   \n  a", "YAML line 3 column 3: expected no empty line before the first content line with more spaces than it"},
      {".inf", "YAML line 1 column 1: JSON cannot hold an infinite or NaN number"},
      {"!!float .inf", "YAML line 1 column 9: JSON cannot hold an infinite or NaN number"},
      {"1: a", "YAML line 1 column 1: a mapping key must be a string"},
      {"true: a", "YAML line 1 column 1: a mapping key must be a string"},
  });
  EXPECT_EQ(read("'1': a\n'true': b"), R"({"1":"a","true":"b"})");
}

TEST(YamlRead, AnchorsAndLimits) {
  check_all({
      {"a: &x 1\nb: *x", R"({"a":1,"b":1})"},
      {"b: *y", "YAML line 1 column 4: the alias names no anchor defined before it"},
      {"&x a: 1\nb: *x", R"({"a":1,"b":"a"})"},
  }, kAnchors);
  std::string deep(128, '['), deeper(129, '[');
  deep += std::string(128, ']');
  deeper += std::string(129, ']');
  EXPECT_EQ(read(deep).substr(0, 4), "[[[[");
  EXPECT_EQ(read(deeper), "YAML line 1 column 129: more than 128 nested collections");
  // Aliases pay for what they copy.
  std::string bomb = "a: &a [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]\n";
  for (int i = 0; i < 40; ++i) bomb += "b" + std::to_string(i) + ": [*a, *a, *a]\n";
  YamlReadOptions small = kAnchors;
  small.max_nodes = 1000;
  auto refused = yaml_read_document(bomb, small);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, YamlErrorKind::TooManyNodes);
  EXPECT_EQ(refused.error().message(), "more than 1000 nodes");
}

TEST(YamlResolve, CoreScalars) {
  using K = CoreScalar::Kind;
  const std::pair<const char*, std::string> cases[] = {
      {"", "null"}, {"~", "null"}, {"Null", "null"}, {"nULL", "text"}, {"yes", "text"},
      {"TRUE", "true"}, {"False", "false"}, {"-.Inf", "nonfinite"}, {".NaN", "nonfinite"},
      {".INf", "text"}, {"inf", "text"}, {"12", "12"}, {"-12", "-12"}, {"+12", "12"}, {"+0", "0"},
      {"0", "0"}, {"-0", "-0"}, {"012", "text"}, {"+01", "text"}, {"00", "text"},
      {"0x1F", "31"}, {"0xff", "255"}, {"-0x1F", "-31"}, {"0o17", "15"}, {"0b101", "5"},
      {"0X1F", "text"}, {"0x", "text"}, {"0o8", "text"}, {"0x1G", "text"},
      {".5", "0.5"}, {"1.", "1.0"}, {"00.5", "0.5"}, {"-00.5", "-0.5"}, {"1e5", "1e5"},
      {"0e5", "0e5"}, {"01e5", "1e5"}, {"5.e3", "5.0e3"}, {"1E+05", "1E+05"}, {".", "text"},
      {"+", "text"}, {"e5", "text"}, {"1e", "text"}, {"1e+", "text"}, {"1.5x", "text"},
      {"1_000", "text"},
  };
  for (const auto& [text, expected] : cases) {
    const CoreScalar r = yaml_resolve_core_scalar(text);
    std::string got;
    switch (r.kind) {
      case K::Null: got = "null"; break;
      case K::Bool: got = r.boolean ? "true" : "false"; break;
      case K::Number: got = r.number; break;
      case K::NonFinite: got = "nonfinite"; break;
      case K::Text: got = "text"; break;
    }
    EXPECT_EQ(got, expected) << text;
  }
  EXPECT_EQ(yaml_resolve_core_scalar("0x" + std::string(33, 'F')).kind, K::Text);
  EXPECT_EQ(yaml_resolve_core_scalar("-0x8" + std::string(31, '0')).number,
            "-170141183460469231731687303715884105728");
  EXPECT_EQ(yaml_resolve_core_scalar("-0x8" + std::string(30, '0') + "1").kind, K::Text);
}

std::string write(std::string_view json) {
  return yaml_write_document(*json_parse_str(json, JsonLimits{}));
}

TEST(YamlWrite, LayoutQuotingAndRoundTrips) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a": 1, "b": [1, 2], "c": {}})", "a: 1\nb:\n- 1\n- 2\nc: {}\n"},
      {"[[1, 2], []]", "- - 1\n  - 2\n- []\n"},
      {R"([{"a": 1, "b": 2}])", "- a: 1\n  b: 2\n"},
      {R"({"a": {"b": 1}})", "a:\n  b: 1\n"},
      {"[]", "[]\n"},
      {"{}", "{}\n"},
      {"null", "null\n"},
      {R"("")", "''\n"},
      {R"("x")", "x\n"},
      {R"(["true", "null", "~", "12", "1.5", "0x1F", ".inf", "0123", "-007", "it's", "'x"])",
       "- 'true'\n- 'null'\n- '~'\n- '12'\n- '1.5'\n- '0x1F'\n- '.inf'\n- '0123'\n- '-007'\n"
       "- it's\n- '''x'\n"},
      {R"({"k": ["a: b", "a #b", "- a", " a", "a ", "-a", "a#b"]})",
       "k:\n- 'a: b'\n- 'a #b'\n- '- a'\n- ' a'\n- 'a '\n- -a\n- a#b\n"},
      {"[\"\\t\", \"\\r\", \"\\u007f\", \"\\u0085\", \"\\u2028\", \"\\u00e9\"]",
       "- \"\\t\"\n- \"\\r\"\n- \"\\x7F\"\n- \"\\N\"\n- \"\\L\"\n- \xC3\xA9\n"},
      {R"({"k": "a\nb"})", "k: |-\n  a\n  b\n"},
      {R"({"k": "a\n"})", "k: |\n  a\n"},
      {R"({"k": "a\n\n"})", "k: |+\n  a\n\n"},
      {R"({"k": "\na"})", "k: |2-\n\n  a\n"},
      {R"({"a\nb": 1})", "? |-\n  a\n  b\n: 1\n"},
      {"[1.5e10, -0]", "- 1.5e10\n- -0\n"},
  };
  for (const auto& [json, yaml] : cases) {
    EXPECT_EQ(write(json), yaml) << json;
    auto back = yaml_read_document(yaml, kYamlLd);
    ASSERT_TRUE(back) << yaml << ": " << back.error().to_string();
    EXPECT_EQ(json_to_vec_compact(*back), json_to_vec_compact(*json_parse_str(json, {})));
  }
  const std::string long_key(129, 'k');
  EXPECT_EQ(write("{\"" + long_key + "\": 1}"), "? " + long_key + "\n: 1\n");
  EXPECT_EQ(write("{\"" + long_key.substr(1) + "\": 1}"), long_key.substr(1) + ": 1\n");
}

}  // namespace
}  // namespace korvan::lex

#include "rdf/jsonld/jsonld_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "rdf/codec/serialize_with_loss.h"

namespace korvan::rdf {
namespace {

std::string nquads(DatasetResult dataset) {
  if (!dataset) return dataset.error().code + ": " + dataset.error().message;
  auto out = serialize_dataset_counting_loss(**dataset, RdfSyntax::NQuads, std::nullopt);
  return out ? out->bytes : out.error().message;
}

std::string yaml(std::string_view text) {
  CodecOptions options;
  return nquads(parse_yamlld(text, options));
}

TEST(YamlLdCodec, ReadsLikeTheSameJson) {
  CodecOptions options;
  const std::string json = nquads(parse_jsonld_codec(
      R"({"@context": {"@vocab": "http://e/"}, "@id": "http://e/a", "n": [1, "x"]})", options));
  EXPECT_EQ(yaml("'@context': {'@vocab': 'http://e/'}\n'@id': http://e/a\nn:\n- 1\n- x\n"), json);
  EXPECT_EQ(yaml("\xEF\xBB\xBF'@context': {'@vocab': 'http://e/'}\n'@id': http://e/a\nn: [1, x]\n"),
            json);
}

TEST(YamlLdCodec, Refusals) {
  EXPECT_EQ(
      yaml("a: &x 1\nb: *x\n")
          .rfind("native-jsonld-decode: YAML-LD-star must not use anchors or aliases: YAML line 1",
                 0),
      0u);
  EXPECT_EQ(yaml("a: [1\n").rfind("native-jsonld-decode: parse YAML-LD-star: YAML line", 0), 0u);
  EXPECT_EQ(yaml("- 1\n"), "native-jsonld-decode: JSON-LD graph entry must be an object");
  EXPECT_EQ(yaml("a\xFF: 1\n").rfind("native-jsonld-decode: YAML-LD-star bytes are not UTF-8: ", 0),
            0u);
}

TEST(YamlLdCodec, HeaderBytes) {
  const std::string comment =
      "\n# The default reference is the bundled korvan.schema.json; pass an explicit\n"
      "# schema_url to point editors at a hosted copy.\n";
  ASSERT_EQ(comment.size(), 125u);
  for (std::optional<std::string_view> schema :
       {std::optional<std::string_view>(), std::optional<std::string_view>("s.json")}) {
    lex::BufferedSink sink;
    LimitedOutputSink limited{sink};
    ASSERT_TRUE(yamlld_write_header(limited, schema).has_value());
    EXPECT_EQ(sink.buffer(), "# yaml-language-server: $schema=" +
                                 std::string(schema.value_or("korvan.schema.json")) + comment);
  }
}

}  // namespace
}  // namespace korvan::rdf

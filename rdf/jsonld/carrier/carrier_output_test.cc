#include "rdf/jsonld/carrier/carrier_output.h"

#include <gtest/gtest.h>

#include <string>

#include "lex/json/json_write.h"
#include "rdf/jsonld/carrier/carrier_json.h"

namespace korvan::rdf {
namespace {

CarrierNode node(std::string id, std::string property = {}, std::string value = {}) {
  CarrierNode n;
  n.id = std::move(id);
  if (!property.empty()) {
    n.properties[property].push_back(
        CarrierTerm(CarrierTermBody::literal(LiteralBody{std::move(value), {}, {}, {}})));
  }
  return n;
}

// The document rendered whole: what streaming must reproduce byte for byte.
std::string rendered_whole(const CarrierTree& tree, const lex::JsonValue& context, bool yaml) {
  lex::JsonValue doc = lex::JsonValue::object({{"@context", lex::json_value_clone(context)}});
  if (!tree.default_nodes.empty() || !tree.graphs.empty()) {
    lex::JsonArray items;
    size_t n = 0, g = 0;
    while (n < tree.default_nodes.size() || g < tree.graphs.size()) {
      if (g < tree.graphs.size() &&
          (n == tree.default_nodes.size() || tree.graphs[g].name < tree.default_nodes[n].id)) {
        lex::JsonArray nodes;
        for (const CarrierNode& x : tree.graphs[g].nodes) nodes.push_back(carrier_node_to_json(x));
        items.push_back(
            lex::JsonValue::object({{"@graph", lex::JsonValue::array(std::move(nodes))},
                                    {"@id", lex::JsonValue::string(tree.graphs[g].name)}}));
        ++g;
      } else {
        items.push_back(carrier_node_to_json(tree.default_nodes[n++]));
      }
    }
    doc.as_object().push_back({"@graph", lex::JsonValue::array(std::move(items))});
  }
  lex::json_value_sort_members(doc);
  return render_json_or_yaml(doc, yaml, false);
}

std::string stream(const CarrierTree& tree, const lex::JsonValue& context, bool yaml) {
  lex::BufferedSink sink;
  LimitedOutputSink limited{sink};
  CarrierOutputState state{std::nullopt, limited};
  state.yaml = yaml;
  auto done = write_carrier_document(tree, state, context);
  EXPECT_TRUE(done.has_value()) << (done ? "" : done.error().message);
  return sink.take_buffer();
}

TEST(CarrierOutput, EmptyTreeIsTheContextAlone) {
  lex::BufferedSink sink;
  ASSERT_TRUE(write_carrier_without_context(CarrierTree{}, sink).has_value());
  EXPECT_EQ(sink.buffer(), "{\n  \"@context\": {}\n}");
}

TEST(CarrierOutput, OneNodeWorkedShape) {
  CarrierTree tree;
  tree.default_nodes.push_back(node("x"));
  lex::BufferedSink sink;
  ASSERT_TRUE(write_carrier_without_context(tree, sink).has_value());
  EXPECT_EQ(sink.buffer(),
            "{\n  \"@context\": {},\n  \"@graph\": [\n    {\n      \"@id\": \"x\"\n    }\n  ]\n}");
}

TEST(CarrierOutput, StreamingEqualsTheWholeRendering) {
  CarrierTree tree;
  tree.default_nodes.push_back(node("http://e/a", "http://e/p", "line1\nline2"));
  tree.default_nodes.push_back(node("http://e/c", "http://e/p", "\xE2\x80\xA8 sep"));
  tree.graphs.push_back(CarrierGraph{"http://e/b", {}});
  CarrierGraph g{"http://e/c", {}};
  g.nodes.push_back(node("_:n", "http://e/q", "v"));
  tree.graphs.push_back(std::move(g));
  // The context holds the first placeholder, so streaming must pick another.
  const lex::JsonValue context = lex::JsonValue::object({{"k", lex::JsonValue::string("\xEE\x80\x80"
                                                                                      "0")}});
  for (bool yaml : {false, true}) {
    EXPECT_EQ(stream(tree, context, yaml), rendered_whole(tree, context, yaml)) << yaml;
  }
}

TEST(CarrierOutput, IndentationSkipsEmptyLinesAndKnowsYamlBreaks) {
  EXPECT_EQ(indent_lines("a\n\nb", 2, true, false), "  a\n\n  b");
  EXPECT_EQ(indent_lines("a\rb", 1, false, false), "a\rb");
  EXPECT_EQ(indent_lines("a\rb\xC2\x85"
                         "c",
                         1, false, true),
            "a\r b\xC2\x85 c");
}

TEST(CarrierOutput, OutputLimitIsExact) {
  lex::BufferedSink sink;
  LimitedOutputSink limited{sink, 0, 5};
  EXPECT_TRUE(limited_sink_write(limited, "abc").has_value());
  EXPECT_TRUE(limited_sink_write(limited, "de").has_value());
  auto over = limited_sink_write(limited, "f");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), "JSON-LD output exceeds 5 bytes");
  EXPECT_EQ(sink.buffer(), "abcde");
  auto text = output_write_text(limited, true, "g", 0, true);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().code, "native-jsonld-decode");
  EXPECT_EQ(text.error().message, "YAML-LD serialization: JSON-LD output exceeds 5 bytes");
}

}  // namespace
}  // namespace korvan::rdf

#include "rdf-core/output/node_table.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan::rdf_core {
namespace {

CodecTermKey key(CodecTermKind kind, std::string text, std::optional<uint64_t> datatype = {},
                 std::optional<std::string> language = {},
                 std::optional<std::string> direction = {}) {
  CodecTermKey k;
  k.kind = kind;
  k.text = std::move(text);
  k.datatype_key = datatype;
  k.language = std::move(language);
  k.direction = std::move(direction);
  return k;
}

TEST(CodecKeySetInsert, NumbersDistinctKeysInOrderOfFirstAppearance) {
  CodecNodeTable table = codec_node_table_new(4, lex::LabelKind::BlankNodeLabel);
  const uint64_t dt = codec_key_set_insert(table, key(CodecTermKind::Iri, "http://e/dt"));
  const CodecTermKey keys[] = {
      key(CodecTermKind::Iri, "x"),
      key(CodecTermKind::Blank, "x"),
      key(CodecTermKind::Literal, "x"),
      key(CodecTermKind::Literal, "x", dt),
      key(CodecTermKind::Literal, "x", std::nullopt, "en"),
      key(CodecTermKind::Literal, "x", std::nullopt, "EN"),
      key(CodecTermKind::Literal, "x", std::nullopt, "en", "ltr"),
  };
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < std::size(keys); ++i) {
      EXPECT_EQ(codec_key_set_insert(table, keys[i]), i + 1) << i;
    }
  }
  EXPECT_EQ(table.nodes().size(), std::size(keys) + 1);
}

TEST(CodecTripleKeyInsert, NumbersTripleTermsByTheirParts) {
  CodecNodeTable table = codec_node_table_new(8, lex::LabelKind::BlankNodeLabel);
  for (int i = 0; i < 9; ++i)
    codec_key_set_insert(table, key(CodecTermKind::Iri, std::to_string(i)));
  const uint64_t t = codec_triple_key_insert(table, 3, 5, 7);
  EXPECT_EQ(t, 9u);
  EXPECT_EQ(codec_triple_key_insert(table, 3, 5, 7), t);
  EXPECT_EQ(codec_triple_key_insert(table, 3, 5, 8), 10u);
  ASSERT_EQ(table.triples.size(), 2u);
  EXPECT_EQ(table.triples[0].node, t);
  EXPECT_EQ(table.triples[0].subject, 3u);
  EXPECT_EQ(table.triples[0].object, 7u);
  EXPECT_FALSE(table.triples[0].extra.has_value());
  EXPECT_EQ(table.nodes()[t].kind, CodecTermKind::Triple);
  EXPECT_EQ(table.nodes()[t].triple_key, t);
  // Triple-term nodes are numbered only through their parts: the key set never finds one.
  EXPECT_EQ(codec_key_set_insert(table, table.nodes()[t]), 11u);
}

}  // namespace
}  // namespace korvan::rdf_core

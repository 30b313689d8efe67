#include "rdf-core/output/node_table_carry.h"

#include <gtest/gtest.h>

#include "rdf-core/dataset/dataset_builder.h"

namespace korvan::rdf_core {
namespace {

TEST(NodeTableCarry, TripleTermsBecomeOneNodeEach) {
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri("http://e/s");
  const TermId p = b.intern_iri("http://e/p");
  const TermId lit = b.intern_literal("5", "http://e/dt", {}, {});
  const TermId inner = b.intern_triple(s, p, lit);
  const TermId outer = b.intern_triple(s, p, inner);
  auto d = dataset_builder_freeze(std::move(b));

  CodecNodeTable nodes = codec_node_table_new(8, lex::LabelKind::BlankNodeLabel);
  auto node = term_closure_carry_into_nodes(*d, outer, nodes);
  ASSERT_TRUE(node.has_value());
  // s, p, the datatype IRI, the literal, then the inner and the outer triple term.
  ASSERT_EQ(nodes.nodes().size(), 6u);
  ASSERT_EQ(nodes.triples.size(), 2u);
  const CodecTripleRecord& in = nodes.triples[0];
  const CodecTripleRecord& out = nodes.triples[1];
  EXPECT_EQ(out.node, *node);
  EXPECT_EQ(out.object, in.node);
  EXPECT_EQ(out.subject, in.subject);
  EXPECT_EQ(nodes.nodes()[in.object].text, "5");

  // Carried again, whole or in part: the recorded nodes, nothing new.
  EXPECT_EQ(term_closure_carry_into_nodes(*d, outer, nodes), node);
  EXPECT_EQ(term_closure_carry_into_nodes(*d, inner, nodes), in.node);
  EXPECT_EQ(nodes.nodes().size(), 6u);
  EXPECT_EQ(nodes.keys.memo.size(), 5u);  // the datatype is keyed by its text
}

TEST(NodeTableCarry, LiteralWithoutIriDatatypeFails) {
  RdfDatasetBuilder b;  // frozen without validation, which would refuse the literal
  const TermId s = b.intern_iri("http://e/s");
  const TermId bad = b.intern_term(TermView::literal("x", b.intern_blank("dt", 0)));
  const TermId triple = b.intern_triple(s, s, bad);
  auto d = dataset_builder_freeze(std::move(b));
  CodecNodeTable nodes = codec_node_table_new(4, lex::LabelKind::BlankNodeLabel);
  auto node = term_closure_carry_into_nodes(*d, triple, nodes);
  ASSERT_FALSE(node.has_value());
  EXPECT_EQ(node.error().code, "native-codec-datatype-not-iri");
  EXPECT_TRUE(nodes.triples.empty());
}

TEST(NodeTableCarry, DeepNestingDoesNotRecurse) {
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri("http://e/s");
  TermId t = s;
  for (int i = 0; i < 100000; ++i) t = b.intern_triple(s, s, t);
  auto d = dataset_builder_freeze(std::move(b));
  CodecNodeTable nodes = codec_node_table_new(16, lex::LabelKind::BlankNodeLabel);
  ASSERT_TRUE(term_closure_carry_into_nodes(*d, t, nodes).has_value());
  EXPECT_EQ(nodes.triples.size(), 100000u);
}

}  // namespace
}  // namespace korvan::rdf_core

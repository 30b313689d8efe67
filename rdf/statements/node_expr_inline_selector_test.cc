#include "rdf/statements/node_expr_inline_selector.h"

#include <gtest/gtest.h>

#include "rdf-core/shapes/shapes_term_convert.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/turtle/turtle_parser.h"

namespace korvan::rdf {
namespace {

using rdf_core::NodeExprWalk;
using rdf_core::RdfDataset;
using rdf_core::ShapesTerm;
using Shapes = std::shared_ptr<const RdfDataset>;
using Prefixes = std::vector<std::pair<std::string, std::string>>;

const Prefixes kEx = {{"ex", "http://e.org/"}};

Shapes turtle(std::string_view text) {
  auto ds = native_codecs_parse_bytes(text, "text/turtle", std::nullopt);
  if (!ds) ADD_FAILURE() << ds.error().to_string();
  return ds ? *ds : nullptr;
}

auto resolve_inline(std::string turtle_text, const Shapes& shapes, const Prefixes& p = kEx) {
  return node_expr_selector_resolve(NodeExprInline{std::move(turtle_text)}, shapes, p,
                                    "http://base.org/");
}

// The node a walk of `predicates` from `start` reaches in `ds`, or an empty IRI.
ShapesTerm walk(const ShapesTerm& start, std::vector<std::string> predicates, const Shapes& ds) {
  auto r = node_expr_selector_resolve(NodeExprWalk{start, std::move(predicates)}, ds, {}, {});
  return r ? r->first : ShapesTerm::iri("");
}

// The label the parser gives the first anonymous node of a document.
std::string first_generated_label() { return counter_blank_label(kBlankLabelPrefix, 0); }

TEST(NodeExprSelector, NodeAndWalkDelegate) {
  Shapes shapes = turtle("<urn:s> <urn:p> <urn:o> .");
  auto node = node_expr_selector_resolve(ShapesTerm::iri("urn:never"), shapes, kEx, {});
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->first, ShapesTerm::iri("urn:never"));
  EXPECT_EQ(node->second, shapes);

  auto bad = node_expr_selector_resolve(NodeExprWalk{ShapesTerm::iri("urn:s"), {"urn:q"}}, shapes,
                                        kEx, {});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(std::get<rdf_core::NodeExprWalkError>(bad.error()),
            (rdf_core::NodeExprWalkError{"<urn:s>", "urn:q", 1, 0}));
}

TEST(NodeExprSelector, InlineAnonymousNodeMergedUnderFreshPrefix) {
  Shapes shapes = turtle("<urn:shape> <urn:p> _:b1 . _:b1 <urn:p> <urn:o> .");
  const size_t shape_quads = shapes->quad_count();
  auto r = resolve_inline("[ ex:p 1 ] .", shapes);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->first, ShapesTerm::blank("expr" + first_generated_label()));
  EXPECT_NE(r->second, shapes);
  EXPECT_EQ(r->second->quad_count(), shape_quads + 1);
  EXPECT_EQ(shapes->quad_count(), shape_quads);
  // The prefix table applied, and the shapes graph's own blank node kept apart.
  EXPECT_EQ(walk(r->first, {"http://e.org/p"}, r->second).as_literal().lexical_form, "1");
  EXPECT_EQ(walk(ShapesTerm::iri("urn:shape"), {"urn:p", "urn:p"}, r->second),
            ShapesTerm::iri("urn:o"));
}

TEST(NodeExprSelector, InlinePrefixAvoidsShapesLabels) {
  struct Case {
    std::string shapes;
    std::string prefix;
  } cases[] = {
      {"_:other <urn:p> <urn:o> .", "expr"},
      {"_:expr1 <urn:p> <urn:o> .", "expr_"},
      {"<urn:s> <urn:p> _:expr .", "expr_"},
      {"_:x <urn:p> _:expr_a . <urn:s> <urn:p> _:expr__b .", "expr___"},
      {"<< _:expr_1 <urn:p> <urn:o> >> <urn:q> 1 .", "expr__"},
  };
  for (const Case& c : cases) {
    auto r = resolve_inline("[ ex:p 1 ] .", turtle(c.shapes));
    ASSERT_TRUE(r.has_value()) << c.shapes;
    EXPECT_EQ(r->first, ShapesTerm::blank(c.prefix + first_generated_label())) << c.shapes;
  }
}

TEST(NodeExprSelector, InlineRootCount) {
  struct Case {
    std::string text;
    uint64_t roots;
  } cases[] = {
      {"[ ex:p 1 ] . [ ex:p 2 ] .", 2},
      {"ex:s ex:p 1 .", 0},
      {"ex:s ex:p [ ex:q 1 ] .", 0},
      {"_:a ex:p _:b . _:b ex:p _:a .", 0},
  };
  Shapes shapes = turtle("");
  for (const Case& c : cases) {
    auto r = resolve_inline(c.text, shapes);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(std::get<NodeExprInlineRootsError>(r.error()).roots, c.roots) << c.text;
  }
}

TEST(NodeExprSelector, InlineNestedNodesHaveTheOuterRoot) {
  auto r = resolve_inline("[ ex:p [ ex:q 7 ] ] .", turtle(""));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(
      walk(r->first, {"http://e.org/p", "http://e.org/q"}, r->second).as_literal().lexical_form,
      "7");
}

TEST(NodeExprSelector, InlineParseFailureKeepsShapes) {
  Shapes shapes = turtle("<urn:s> <urn:p> <urn:o> .");
  for (std::string text : {"[ ex:p ", "[ undeclared:p 1 ] ."}) {
    auto r = resolve_inline(text, shapes);
    ASSERT_FALSE(r.has_value()) << text;
    const auto& messages = std::get<NodeExprInlineError>(r.error()).messages;
    ASSERT_EQ(messages.size(), 1u) << text;
    EXPECT_FALSE(messages[0].empty());
  }
  EXPECT_EQ(shapes->quad_count(), 1u);
}

// The prefix table is data: a namespace or a name holding text that reads as Turtle statements
// or declarations adds nothing. Such a namespace is not an IRI and is refused; such a name is
// merely a prefix no document can write.
TEST(NodeExprSelector, InlinePrefixTableCannotInjectStatements) {
  const std::string injected = "<urn:a> <urn:b> <urn:c> . @prefix x: <urn:x:> .";
  const Prefixes bad_namespace = {{"ex", "http://e.org/> . " + injected + " @prefix y: <urn:y"}};
  const Prefixes bad_name = {{"ex: <http://e.org/> . " + injected + " @prefix y", "urn:y:"}};
  Shapes shapes = turtle("");
  for (std::string text : {"[ <urn:p> 1 ] .", "[ x:p 1 ] ."}) {
    auto refused = resolve_inline(text, shapes, bad_namespace);
    ASSERT_FALSE(refused.has_value()) << text;
    EXPECT_EQ(std::get<NodeExprInlineError>(refused.error()).messages,
              std::vector<std::string>{"error iri-disallowed-char: invalid namespace of prefix ex: "
                                       "disallowed character '>' at byte 13"});
  }
  auto opaque = resolve_inline("[ <urn:p> 1 ] .", shapes, bad_name);
  ASSERT_TRUE(opaque.has_value());
  EXPECT_EQ(opaque->second->quad_count(), 1u);
  EXPECT_EQ(rdf_core::shapes_term_find_id(opaque->second->terms(), ShapesTerm::iri("urn:a")), 0u);
  auto undeclared = resolve_inline("[ x:p 1 ] .", shapes, bad_name);
  ASSERT_FALSE(undeclared.has_value());
  EXPECT_TRUE(std::holds_alternative<NodeExprInlineError>(undeclared.error()));
}

}  // namespace
}  // namespace korvan::rdf

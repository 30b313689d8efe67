#include "rdf-core/shapes/node_expr_selector.h"

#include <gtest/gtest.h>

#include "rdf-core/dataset/dataset_builder.h"

namespace korvan::rdf_core {
namespace {

std::string e(const std::string& local) { return "http://e.org/" + local; }

std::shared_ptr<const RdfDataset> shapes() {
  RdfDatasetBuilder b;
  const TermId shape = b.intern_iri(e("shape")), expr = b.intern_iri(e("expr"));
  const TermId x = b.intern_blank("x", 0), y = b.intern_iri(e("y"));
  const TermId next = b.intern_iri(e("next")), two = b.intern_iri(e("two"));
  const TermId g = b.intern_iri(e("g"));
  b.insert_quad(shape, expr, x, 0);
  b.insert_quad(x, next, y, 0);
  b.insert_quad(shape, two, x, 0);
  b.insert_quad(shape, two, y, 0);
  b.insert_quad(x, two, y, 0);
  b.insert_quad(x, two, y, g);  // the same triple in a named graph
  return *dataset_builder_build(std::move(b));
}

TEST(NodeExprSelectorTest, NodeAndWalkSelectors) {
  const auto d = shapes();
  auto node = node_expr_selector_resolve(ShapesTerm::iri(e("never-mentioned")), d);
  EXPECT_EQ(node.first, ShapesTerm::iri(e("never-mentioned")));
  EXPECT_EQ(node.second, d);

  auto walked = node_expr_selector_resolve(
      NodeExprWalk{ShapesTerm::iri(e("shape")), {e("expr"), e("next")}}, d);
  ASSERT_TRUE(walked);
  EXPECT_EQ(walked->first, ShapesTerm::iri(e("y")));
  EXPECT_EQ(node_expr_selector_resolve(NodeExprWalk{ShapesTerm::iri(e("shape")), {}}, d)->first,
            ShapesTerm::iri(e("shape")));

  struct Case {
    std::vector<std::string> predicates;
    NodeExprWalkError error;
  };
  const Case cases[] = {
      {{e("absent")}, {"<http://e.org/shape>", e("absent"), 1, 0}},
      {{e("two")}, {"<http://e.org/shape>", e("two"), 1, 2}},
      {{e("expr"), e("two")}, {"_:x", e("two"), 2, 2}},
  };
  for (const Case& c : cases) {
    auto r = node_expr_selector_resolve(NodeExprWalk{ShapesTerm::iri(e("shape")), c.predicates}, d);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

}  // namespace
}  // namespace korvan::rdf_core

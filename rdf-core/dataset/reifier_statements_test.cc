#include "rdf-core/dataset/reifier_statements.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "rdf-core/dataset/dataset_builder.h"

namespace korvan::rdf_core {
namespace {

// Reifier r reifies t1 and t2 in the default graph and t1 in graph g; reifier r2 reifies t1;
// r has one annotation.
struct Fixture {
  TermId r, r2, between, t1, t2, g, p, reifies;
  std::shared_ptr<const RdfDataset> dataset;
};

Fixture make_fixture() {
  Fixture f;
  RdfDatasetBuilder b;
  const TermId a = b.intern_iri("http://e/a");
  f.p = b.intern_iri("http://e/p");
  f.g = b.intern_iri("http://e/g");
  f.r = b.intern_blank("r", 0);
  f.between = b.intern_blank("between", 0);
  f.r2 = b.intern_blank("r2", 0);
  f.t1 = b.intern_triple(a, f.p, a);
  f.t2 = b.intern_triple(a, f.p, f.p);
  b.push_reifier_in_graph(f.r2, f.t1, 0);
  b.push_reifier_in_graph(f.r, f.t2, 0);
  b.push_reifier_in_graph(f.r, f.t1, f.g);
  b.push_reifier_in_graph(f.r, f.t1, 0);
  b.insert_annotation(f.r, f.p, a, 0);
  b.insert_annotation(f.r2, f.p, a, 0);
  f.reifies = b.rdf_reifies();
  auto built = dataset_builder_build(std::move(b));
  EXPECT_TRUE(built.has_value());
  f.dataset = *built;
  return f;
}

TEST(ReifierStatements, CursorOverAllRowsFromBothEnds) {
  const Fixture f = make_fixture();
  ReifiesCursorAll all = rdf_dataset_reifies_cursor_all(*f.dataset);
  EXPECT_EQ(all.next(), (QuadRow{f.r, f.reifies, f.t1, 0}));
  EXPECT_EQ(all.next_back(), (QuadRow{f.r2, f.reifies, f.t1, 0}));
  EXPECT_EQ(all.next(), (QuadRow{f.r, f.reifies, f.t1, f.g}));
  EXPECT_EQ(all.next(), (QuadRow{f.r, f.reifies, f.t2, 0}));
  EXPECT_EQ(all.next(), std::nullopt);
  EXPECT_EQ(all.next_back(), std::nullopt);
}

TEST(ReifierStatements, DatasetWithoutReifiersGivesEmptyCursors) {
  RdfDatasetBuilder b;
  const TermId a = b.intern_iri("http://e/a");
  b.insert_quad(a, a, a, 0);
  auto d = *dataset_builder_build(std::move(b));
  ReifiesCursorAll all = rdf_dataset_reifies_cursor_all(*d);
  EXPECT_EQ(all.reifies(), kNoTerm);
  EXPECT_EQ(all.next(), std::nullopt);
  const ReifiesCursor one = rdf_dataset_reifies_cursor_for(*d, a);
  EXPECT_EQ(one.position, 0u);
  EXPECT_EQ(one.reifies, kNoTerm);
}

TEST(ReifierStatements, CursorForAReifierWithoutRowsFinishesAtOnce) {
  const Fixture f = make_fixture();
  ReifiesCursor cursor = rdf_dataset_reifies_cursor_for(*f.dataset, f.between);
  EXPECT_EQ(cursor.position, 3u);  // the row of r2
  EXPECT_FALSE(reifier_row_live(cursor, f.t1, 0, [](const QuadRow&) { return false; }));
  EXPECT_TRUE(cursor.finished);
}

// Deleting (r rdf:reifies t1) must not be hidden by the row (r rdf:reifies t2), which stays.
TEST(ReifierStatements, LivenessComparesTheTripleTerm) {
  const Fixture f = make_fixture();
  const std::set<QuadRow> deleted = {{f.r, f.reifies, f.t1, 0}};
  auto suppressed = [&](const QuadRow& statement) { return deleted.contains(statement); };
  struct Case {
    TermId triple, graph;
    bool live;
  };
  const Case cases[] = {
      {f.t1, 0, false},    // deleted
      {f.t2, 0, true},     // untouched
      {f.t1, f.g, true},   // the same statement in graph g is another row
      {f.t2, f.g, false},  // no such row
  };
  for (const Case& c : cases) {
    ReifiesCursor cursor = rdf_dataset_reifies_cursor_for(*f.dataset, f.r);
    EXPECT_EQ(reifier_row_live(cursor, c.triple, c.graph, suppressed), c.live)
        << c.triple << " " << c.graph;
  }
}

TEST(ReifierStatements, AnnotationsOfOneSubject) {
  const Fixture f = make_fixture();
  AnnotationSubjectCursor of_r = rdf_dataset_annotations_of_subject(f.dataset->annotations(), f.r);
  ASSERT_TRUE(of_r.next().has_value());
  EXPECT_EQ(of_r.next(), std::nullopt);
  EXPECT_EQ(of_r.next(), std::nullopt);
  AnnotationSubjectCursor none =
      rdf_dataset_annotations_of_subject(f.dataset->annotations(), f.between);
  EXPECT_EQ(none.next(), std::nullopt);
}

TEST(ReifierStatements, AllStatementsAsShapesTerms) {
  const Fixture f = make_fixture();
  std::vector<ShapesStatement> out;
  rdf_dataset_statement_triples(*f.dataset, out);
  ASSERT_EQ(out.size(), 6u);  // no quads, four reifier rows, two annotation rows
  EXPECT_EQ(out[0].subject, ShapesTerm::blank("r"));
  EXPECT_EQ(out[0].predicate, ShapesTerm::iri(std::string(kRdfReifies)));
  EXPECT_TRUE(out[0].object.is_triple());
  EXPECT_EQ(out[4].predicate, ShapesTerm::iri("http://e/p"));

  // Without reifier rows and without rdf:reifies: quads, graphs dropped, repeats kept.
  RdfDatasetBuilder b;
  const TermId a = b.intern_iri("http://e/a");
  b.insert_quad(a, a, a, b.intern_iri("http://e/g1"));
  b.insert_quad(a, a, a, b.intern_iri("http://e/g2"));
  b.insert_annotation(a, a, b.intern_literal("x", {}, {}, {}), 0);
  out.clear();
  rdf_dataset_statement_triples(**dataset_builder_build(std::move(b)), out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].object, out[1].object);
  EXPECT_TRUE(out[2].object.is_literal());
}

}  // namespace
}  // namespace korvan::rdf_core

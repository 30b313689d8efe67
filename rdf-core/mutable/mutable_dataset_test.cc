#include "rdf-core/mutable/mutable_dataset.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <random>
#include <string>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/mutable/mutable_dataset_freeze.h"
#include "rdf-core/testing/fixtures.h"

namespace korvan::rdf_core {
namespace {

using testing::iri;
using testing::lit;
using testing::quad;

// A base with (a p b), (a p b) in graph g, and the reifier r of <<(a p b)>> with an annotation.
std::shared_ptr<const RdfDataset> small_base() {
  RdfDatasetBuilder b;
  const TermId a = b.intern_iri("http://e.org/a");
  const TermId p = b.intern_iri("http://e.org/p");
  const TermId o = b.intern_iri("http://e.org/b");
  const TermId g = b.intern_iri("http://e.org/g");
  const TermId r = b.intern_iri("http://e.org/r");
  const TermId q = b.intern_iri("http://e.org/q");
  b.insert_quad(a, p, o, 0);
  b.insert_quad(a, p, o, g);
  b.push_reifier_in_graph(r, b.intern_triple(a, p, o), 0);
  b.insert_annotation(r, q, b.intern_literal("note", std::nullopt, std::nullopt, std::nullopt), 0);
  return *dataset_builder_build(std::move(b));
}

TEST(MutableDatasetTest, EditsAndChangeCounts) {
  MutableDatasetState state(small_base());
  const OwnedQuad base_quad = quad(iri("a"), iri("p"), iri("b"));
  const OwnedQuad new_quad = quad(iri("a"), iri("p"), iri("new"));
  using C = ChangeSize;

  EXPECT_EQ(state.insert_quad(base_quad), false);  // already effective
  EXPECT_EQ(state.change_size(), (C{0, 0}));
  EXPECT_TRUE(state.remove_quad(base_quad));
  EXPECT_EQ(state.change_size(), (C{0, 1}));
  EXPECT_FALSE(state.contains_quad(base_quad));
  EXPECT_FALSE(state.remove_quad(base_quad));                                      // twice: false
  EXPECT_TRUE(state.contains_quad(quad(iri("a"), iri("p"), iri("b"), iri("g"))));  // other graph
  EXPECT_EQ(state.insert_quad(base_quad), true);  // the base row is effective again
  EXPECT_EQ(state.change_size(), (C{0, 0}));

  EXPECT_EQ(state.insert_quad(new_quad), true);
  EXPECT_EQ(state.change_size(), (C{1, 0}));
  const std::optional<DeltaRowKey> key = state.resolve_quad(new_quad);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->s.tag, DeltaTermRef::kBase);  // a key mixes base and delta references
  EXPECT_EQ(key->o.tag, DeltaTermRef::kDelta);
  EXPECT_EQ(state.row_to_owned_quad(*key), new_quad);
  EXPECT_EQ(state.insert_quad(new_quad), false);
  EXPECT_TRUE(state.remove_quad(new_quad));
  EXPECT_EQ(state.change_size(), (C{0, 0}));

  // A removal with a never-seen term adds nothing.
  const size_t terms = state.delta_terms().size();
  EXPECT_FALSE(state.remove_quad(quad(iri("a"), iri("p"), iri("never"))));
  EXPECT_EQ(state.delta_terms().size(), terms);

  // Rows the base holds only as a reifier declaration or an annotation are present.
  const RdfTerm triple = RdfTerm::triple(iri("a"), iri("p"), iri("b"));
  const OwnedQuad declaration = quad(iri("r"), RdfTerm::iri(std::string(kRdfReifies)), triple);
  const OwnedQuad annotation = quad(iri("r"), iri("q"), lit("note"));
  EXPECT_TRUE(state.contains_quad(declaration));
  EXPECT_TRUE(state.contains_quad(annotation));
  EXPECT_EQ(state.base_multiplicity(*state.resolve_quad(declaration)), 1u);
  EXPECT_TRUE(state.remove_quad(declaration));
  EXPECT_FALSE(state.contains_quad(declaration));
}

TEST(MutableDatasetTest, ReinsertedRowMovesToTheEndOfTheInsertionOrder) {
  MutableDatasetState state;
  const OwnedQuad first = quad(iri("s1"), iri("p"), iri("o"));
  const OwnedQuad second = quad(iri("s2"), iri("p"), iri("o"));
  ASSERT_TRUE(*state.insert_quad(first));
  ASSERT_TRUE(*state.insert_quad(second));
  ASSERT_TRUE(state.remove_quad(first));
  ASSERT_TRUE(*state.insert_quad(first));
  const std::vector<DeltaRowKey> order = state.rows_in_insertion_order();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(state.row_to_owned_quad(order[0]), second);
  EXPECT_EQ(state.row_to_owned_quad(order[1]), first);
  EXPECT_EQ(state.next_sequence(), 3u);
}

TEST(MutableDatasetTest, InsertRowByIdsActsAsInsertQuad) {
  // The same edits once through quads and once through packed ids give the same state.
  MutableDatasetState by_quad(small_base());
  MutableDatasetState by_row(small_base());
  const OwnedQuad base_quad = quad(iri("a"), iri("p"), iri("b"));
  const OwnedQuad new_quad = quad(iri("a"), iri("p"), lit("x"), iri("g2"));
  ASSERT_TRUE(by_row.insert_quad(new_quad));  // makes the delta terms
  ASSERT_TRUE(by_row.remove_quad(new_quad));
  ASSERT_TRUE(by_row.remove_quad(base_quad));
  ASSERT_TRUE(by_quad.insert_quad(new_quad));
  ASSERT_TRUE(by_quad.remove_quad(new_quad));
  ASSERT_TRUE(by_quad.remove_quad(base_quad));
  auto row_of = [&](const OwnedQuad& q) {
    const DeltaRowKey key = *by_row.resolve_quad(q);
    return QuadRow{by_row.id_of(key.s), by_row.id_of(key.p), by_row.id_of(key.o),
                   q.graph ? by_row.id_of(key.g) : 0};
  };
  for (const OwnedQuad* q : {&new_quad, &new_quad, &base_quad, &base_quad}) {
    EXPECT_EQ(by_row.insert_row(row_of(*q)), *by_quad.insert_quad(*q));
    EXPECT_EQ(by_row.change_size(), by_quad.change_size());
  }
  EXPECT_TRUE(by_row.contains_quad(new_quad));
  EXPECT_TRUE(by_row.contains_quad(base_quad));
  EXPECT_EQ(by_row.rows_in_insertion_order().size(), 1u);
}

TEST(MutableDatasetTest, BlankScopesAndGraphsMakeDistinctTerms) {
  MutableDatasetState state;
  ASSERT_TRUE(*state.insert_quad(quad(RdfTerm::blank("b", 0), iri("p"), iri("o"))));
  ASSERT_TRUE(*state.insert_quad(quad(RdfTerm::blank("b", 3), iri("p"), iri("o"))));
  ASSERT_TRUE(*state.insert_quad(quad(RdfTerm::blank("b", 3), iri("p"), iri("o"), iri("g"))));
  EXPECT_EQ(state.change_size().inserted, 3u);
  EXPECT_TRUE(state.remove_quad(quad(RdfTerm::blank("b", 3), iri("p"), iri("o"))));
  EXPECT_TRUE(state.contains_quad(quad(RdfTerm::blank("b", 3), iri("p"), iri("o"), iri("g"))));
}

TEST(MutableDatasetTest, RefusedInsertsLeaveTheStateUnchanged) {
  RdfTerm deep = iri("leaf");
  for (int i = 0; i < 17; ++i) deep = RdfTerm::triple(iri("s"), iri("p"), std::move(deep));
  const struct {
    OwnedQuad quad;
    const char* code;
  } cases[] = {
      {quad(iri("new1"), RdfTerm::iri("relative"), iri("new2")), "iri-relative-no-base"},
      {quad(iri("new1"), iri("p"), RdfTerm::literal("x", "dt")), "iri-relative-no-base"},
      {quad(lit("x"), iri("p"), iri("new2")), "rdf-ir-literal-subject"},
      {quad(RdfTerm::triple(iri("a"), iri("p"), iri("b")), iri("p"), iri("new2")),
       "rdf-ir-triple-subject"},
      {quad(iri("new1"), RdfTerm::blank("b"), iri("new2")), "rdf-ir-predicate-not-iri"},
      {quad(iri("new1"), iri("p"), iri("new2"), lit("g")), "rdf-ir-graph-name-invalid"},
      {quad(iri("new1"), iri("p"), RdfTerm::triple(lit("x"), iri("p"), iri("o"))),
       "rdf-ir-literal-subject"},
      {quad(iri("new1"), iri("p"), RdfTerm::triple(iri("a"), lit("x"), iri("o"))),
       "rdf-ir-predicate-not-iri"},
      {quad(iri("new1"), iri("p"),
            RdfTerm::literal("x", std::string(kXsdString), std::nullopt, BaseDirection::Rtl)),
       "rdf-ir-literal-shape"},
      {quad(iri("new1"), iri("p"), deep), "rdf-ir-triple-nesting-limit"},
  };
  MutableDatasetState state(small_base());
  ASSERT_TRUE(*state.insert_quad(quad(iri("a"), iri("p"), iri("kept"))));
  const size_t terms = state.delta_terms().size();
  for (const auto& c : cases) {
    auto result = state.insert_quad(c.quad);
    ASSERT_FALSE(result.has_value()) << c.code;
    EXPECT_EQ(result.error().code(), c.code);
    EXPECT_FALSE(result.error().message().empty());
    EXPECT_EQ(state.delta_terms().size(), terms) << c.code;  // no term left behind
    EXPECT_EQ(state.change_size(), (ChangeSize{1, 0}));
    EXPECT_FALSE(state.lookup_term(iri("new1")).has_value());

    // The same quad after a good one in a batch: the batch is refused whole.
    std::vector<RdfTerm> batch_terms = {iri("good"), iri("p"), c.quad.subject, c.quad.predicate,
                                        c.quad.object};
    std::vector<QuadRow> rows = {{1, 2, 1, 0}, {3, 4, 5, 0}};
    if (c.quad.graph) {
      batch_terms.push_back(*c.quad.graph);
      rows[1].g = 6;
    }
    auto batch = state.insert_batch(batch_terms, rows);
    ASSERT_FALSE(batch.has_value()) << c.code;
    EXPECT_EQ(batch.error().code(), c.code);
    EXPECT_EQ(batch.error().message(), result.error().message());
    EXPECT_EQ(state.delta_terms().size(), terms) << c.code;
    EXPECT_EQ(state.change_size(), (ChangeSize{1, 0}));
    EXPECT_FALSE(state.lookup_term(iri("good")).has_value());
  }
  EXPECT_TRUE(mutable_dataset_freeze(state).has_value());  // every later freeze still works
}

TEST(MutableDatasetTest, ABatchInsertsAsItsRowsOneByOne) {
  // Rows of a batch: a new row, the same row again, a base row, a suppressed base row (restored),
  // a row in a named graph, and a quoted triple with a literal.
  const std::vector<RdfTerm> terms = {iri("a"),
                                      iri("p"),
                                      iri("new"),
                                      iri("b"),
                                      iri("g"),
                                      RdfTerm::triple(iri("a"), iri("p"), lit("t")),
                                      RdfTerm::blank("x", 5)};
  const std::vector<QuadRow> rows = {{1, 2, 3, 0}, {1, 2, 3, 0}, {1, 2, 4, 5},
                                     {1, 2, 4, 0}, {7, 2, 6, 5}, {7, 2, 3, 0}};
  MutableDatasetState one_by_one(small_base());
  MutableDatasetState batched(small_base());
  for (MutableDatasetState* state : {&one_by_one, &batched}) {
    ASSERT_TRUE(state->remove_quad(quad(iri("a"), iri("p"), iri("b"))));
  }
  uint64_t changed = 0;
  for (const QuadRow& r : rows) {
    OwnedQuad q = quad(terms[r.s - 1], terms[r.p - 1], terms[r.o - 1]);
    if (r.g != 0) q.graph = terms[r.g - 1];
    changed += *one_by_one.insert_quad(q) ? 1 : 0;
  }
  auto added = batched.insert_batch(terms, rows);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(*added, changed);
  EXPECT_EQ(*added, 4u);
  EXPECT_EQ(batched.change_size(), one_by_one.change_size());
  EXPECT_EQ(batched.change_size(), (ChangeSize{3, 0}));
  EXPECT_EQ(batched.rows_in_insertion_order(), one_by_one.rows_in_insertion_order());
  for (const QuadRow& r : rows) {
    OwnedQuad q = quad(terms[r.s - 1], terms[r.p - 1], terms[r.o - 1]);
    if (r.g != 0) q.graph = terms[r.g - 1];
    EXPECT_TRUE(batched.contains_quad(q));
  }
}

// A refused batch takes back what its earlier rows did, including a suppressed base row that it
// restored: the effective set and the change counts are as before the batch.
TEST(MutableDatasetTest, ARefusedBatchRestoresNothing) {
  MutableDatasetState state(small_base());
  ASSERT_TRUE(state.remove_quad(quad(iri("a"), iri("p"), iri("b"))));
  ASSERT_TRUE(*state.insert_quad(quad(iri("kept"), iri("p"), iri("b"))));
  const ChangeSize before = state.change_size();
  const std::vector<RdfTerm> terms = {iri("new"), iri("p"),    iri("b"),
                                      iri("a"),   iri("kept"), RdfTerm::iri("relative")};
  const std::vector<QuadRow> rows = {{1, 2, 3, 0}, {4, 2, 3, 0}, {5, 2, 3, 0}, {6, 2, 3, 0}};
  auto batch = state.insert_batch(terms, rows);
  ASSERT_FALSE(batch.has_value());
  EXPECT_EQ(batch.error().code(), "iri-relative-no-base");
  EXPECT_EQ(state.change_size(), before);
  EXPECT_FALSE(state.contains_quad(quad(iri("new"), iri("p"), iri("b"))));
  EXPECT_FALSE(state.contains_quad(quad(iri("a"), iri("p"), iri("b"))));
  EXPECT_TRUE(state.contains_quad(quad(iri("kept"), iri("p"), iri("b"))));
}

// Interns a small fixture term into a reader-style table, every blank node with `scope`.
TermId intern_into(TermTable& table, const RdfTerm& t, BlankScope scope) {
  switch (t.kind()) {
    case TermKind::Iri:
      return table.intern_iri(t.as_iri().text).id;
    case TermKind::Blank:
      return table.intern_blank(t.as_blank().label, scope).id;
    case TermKind::Literal: {
      const RdfLiteral& l = t.as_literal();
      std::optional<std::string_view> language;
      if (l.language) language = *l.language;
      return table
          .intern_literal(l.lexical_form, table.intern_iri(l.datatype).id, language, l.direction)
          .id;
    }
    case TermKind::Triple:
      break;
  }
  const RdfTriple& tr = t.as_triple();
  const TermId s = intern_into(table, tr.subject(), scope);
  const TermId p = intern_into(table, tr.predicate(), scope);
  return table.intern_triple(s, p, intern_into(table, tr.object(), scope)).id;
}

// A batch given as a reader's table acts exactly as the same batch of owned terms: the same
// count or the same error, the same inserted rows in the same order, the same new terms.
TEST(MutableDatasetTest, ABatchOfTableTermsActsAsTheSameBatchOfOwnedTerms) {
  constexpr BlankScope kScope = 4;
  RdfTerm deep = iri("leaf");
  for (int i = 0; i < 17; ++i) deep = RdfTerm::triple(iri("s"), iri("p"), std::move(deep));
  const RdfTerm nested = RdfTerm::triple(
      RdfTerm::blank("x", kScope), iri("p"),
      RdfTerm::triple(iri("a"), iri("q"), RdfTerm::literal("v", "http://e.org/dt")));
  const struct {
    std::vector<RdfTerm> terms;
    std::vector<QuadRow> rows;  // 1-based positions in `terms`
  } cases[] = {
      {{iri("a"), iri("p"), iri("new"), iri("b"), iri("g"),
        RdfTerm::triple(iri("a"), iri("p"), lit("t")), RdfTerm::blank("x", kScope)},
       {{1, 2, 3, 0}, {1, 2, 3, 0}, {1, 2, 4, 5}, {1, 2, 4, 0}, {7, 2, 6, 5}, {7, 2, 3, 0}}},
      {{RdfTerm::blank("x", kScope), iri("p"), nested,
        RdfTerm::literal("hi", std::string(kRdfLangString), "en"),
        RdfTerm::literal("hi", std::string(kRdfDirLangString), "en", BaseDirection::Rtl),
        RdfTerm::literal("1", "http://e.org/dt"), RdfTerm::blank("g", kScope)},
       {{1, 2, 3, 0}, {1, 2, 4, 7}, {1, 2, 5, 0}, {1, 2, 6, 7}, {1, 2, 6, 7}}},
      {{iri("good"), iri("p"), RdfTerm::iri("relative")}, {{1, 2, 1, 0}, {1, 3, 1, 0}}},
      {{iri("good"), iri("p"), RdfTerm::literal("x", "dt")}, {{1, 2, 1, 0}, {1, 2, 3, 0}}},
      {{iri("good"), iri("p"), lit("x")}, {{1, 2, 1, 0}, {3, 2, 1, 0}}},
      {{iri("good"), iri("p"), RdfTerm::triple(iri("a"), iri("p"), iri("b"))},
       {{1, 2, 1, 0}, {3, 2, 1, 0}}},
      {{iri("good"), iri("p"), RdfTerm::blank("b", kScope)}, {{1, 2, 1, 0}, {1, 3, 1, 0}}},
      {{iri("good"), iri("p"), lit("g")}, {{1, 2, 1, 0}, {1, 2, 1, 3}}},
      {{iri("good"), iri("p"), RdfTerm::triple(lit("x"), iri("p"), iri("o"))},
       {{1, 2, 1, 0}, {1, 2, 3, 0}}},
      {{iri("good"), iri("p"), RdfTerm::triple(iri("a"), lit("x"), iri("o"))},
       {{1, 2, 1, 0}, {1, 2, 3, 0}}},
      {{iri("good"), iri("p"),
        RdfTerm::literal("x", std::string(kXsdString), std::nullopt, BaseDirection::Rtl)},
       {{1, 2, 1, 0}, {1, 2, 3, 0}}},
      {{iri("good"), iri("p"), deep}, {{1, 2, 1, 0}, {1, 2, 3, 0}}},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    const auto& c = cases[n];
    TermTable table;
    table.intern_iri("http://e.org/unused");  // table ids differ from batch positions
    std::vector<TermId> ids;
    for (const RdfTerm& t : c.terms) ids.push_back(intern_into(table, t, kScope + 1));
    std::vector<QuadRow> table_rows;
    for (const QuadRow& r : c.rows) {
      table_rows.push_back({ids[r.s - 1], ids[r.p - 1], ids[r.o - 1], r.g ? ids[r.g - 1] : 0});
    }
    MutableDatasetState owned(small_base());
    MutableDatasetState tabled(small_base());
    for (MutableDatasetState* state : {&owned, &tabled}) {
      ASSERT_TRUE(state->remove_quad(quad(iri("a"), iri("p"), iri("b"))));
      ASSERT_TRUE(*state->insert_quad(quad(iri("kept"), iri("p"), iri("b"))));
    }
    auto expected = owned.insert_batch(c.terms, c.rows);
    auto got = tabled.insert_batch(table, table_rows, kScope);
    ASSERT_EQ(got.has_value(), expected.has_value()) << n;
    if (expected) {
      EXPECT_EQ(*got, *expected) << n;
    } else {
      EXPECT_EQ(got.error().code(), expected.error().code()) << n;
      EXPECT_EQ(got.error().message(), expected.error().message()) << n;
    }
    EXPECT_EQ(tabled.change_size(), owned.change_size()) << n;
    const std::vector<DeltaRowKey> want = owned.rows_in_insertion_order();
    const std::vector<DeltaRowKey> have = tabled.rows_in_insertion_order();
    ASSERT_EQ(have.size(), want.size()) << n;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(tabled.row_to_owned_quad(have[i]), owned.row_to_owned_quad(want[i])) << n;
    }
    ASSERT_EQ(tabled.delta_terms().size(), owned.delta_terms().size()) << n;
    for (uint32_t i = 0; i < owned.delta_terms().size(); ++i) {
      const RdfTerm t = owned.term_of({DeltaTermRef::kDelta, i});
      EXPECT_TRUE(tabled.lookup_term(t).has_value())
          << n << " " << term_view_debug(owned.term_view(owned.base_term_count() + i + 1));
    }
  }
}

// Seeded batches over a small vocabulary (so terms repeat within and across batches and meet
// base terms), with language tags in either case, blank nodes, typed literals, triple terms
// and a share of refused terms: the owned batch, the table batch and the quads one by one
// agree on every count, error, inserted row and effective quad.
TEST(MutableDatasetTest, BatchFormsAgreeWithInsertsOneByOneOnSeededBatches) {
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    std::mt19937_64 rng(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const std::vector<std::string> locals = {"a", "b", "p", "q", "g", "r", "x1", "x2"};
    MutableDatasetState owned(small_base());
    MutableDatasetState tabled(small_base());
    MutableDatasetState single(small_base());
    std::vector<OwnedQuad> seen;
    int refused_batches = 0;
    for (int round = 0; round < 40; ++round) {
      const BlankScope scope = static_cast<BlankScope>(round % 3);
      auto leaf = [&]() -> RdfTerm {
        switch (pick(9)) {
          case 0:
            return RdfTerm::blank(locals[pick(3)], scope);
          case 1:
            return RdfTerm::literal(locals[pick(3)], std::string(kRdfLangString),
                                    pick(2) ? "en" : "EN-gb");
          case 2:
            return RdfTerm::literal(locals[pick(2)], "http://e.org/dt" + locals[pick(2)]);
          case 3:
            return pick(8) == 0 ? RdfTerm::literal("1", "rel") : lit(locals[pick(4)]);
          case 4:
            return pick(10) == 0 ? RdfTerm::iri("rel:<") : iri(locals[pick(locals.size())]);
          default:
            return iri(locals[pick(locals.size())]);
        }
      };
      auto term = [&]() -> RdfTerm {
        if (pick(6) != 0) return leaf();
        RdfTerm t = leaf();
        const size_t depth = pick(5) == 0 ? 17 : 1 + pick(2);
        for (size_t d = 0; d < depth; ++d) {
          RdfTerm s = pick(12) == 0 ? leaf() : iri(locals[pick(2)]);
          t = RdfTerm::triple(std::move(s), iri(locals[2 + pick(2)]), std::move(t));
        }
        return t;
      };
      std::vector<RdfTerm> terms;
      std::vector<QuadRow> rows;
      auto add = [&](RdfTerm t) {
        terms.push_back(std::move(t));
        return static_cast<uint32_t>(terms.size());
      };
      const size_t row_count = 1 + pick(8);
      for (size_t i = 0; i < row_count; ++i) {
        QuadRow r;
        r.s = pick(4) == 0 && !terms.empty() ? 1 + pick(terms.size())
                                             : add(pick(20) ? iri(locals[pick(4)]) : term());
        r.p = add(pick(20) ? iri(locals[2 + pick(2)]) : leaf());
        r.o = add(term());
        r.g = pick(3) == 0 ? add(pick(10) ? iri("g") : leaf()) : 0;
        rows.push_back(r);
      }
      TermTable table;
      std::vector<TermId> ids;
      for (const RdfTerm& t : terms) ids.push_back(intern_into(table, t, scope + 7));
      std::vector<QuadRow> table_rows;
      for (const QuadRow& r : rows) {
        table_rows.push_back({ids[r.s - 1], ids[r.p - 1], ids[r.o - 1], r.g ? ids[r.g - 1] : 0});
      }
      auto a = owned.insert_batch(terms, rows);
      auto b = tabled.insert_batch(table, table_rows, scope);
      ASSERT_EQ(a.has_value(), b.has_value()) << seed << "/" << round;
      // The rows one by one; a refusal takes back what the earlier rows did.
      std::vector<OwnedQuad> quads;
      for (const QuadRow& r : rows) {
        OwnedQuad q = quad(terms[r.s - 1], terms[r.p - 1], terms[r.o - 1]);
        if (r.g != 0) q.graph = terms[r.g - 1];
        quads.push_back(std::move(q));
      }
      uint64_t changed = 0;
      std::vector<const OwnedQuad*> added;
      std::optional<MutableDatasetError> refusal;
      for (const OwnedQuad& q : quads) {
        auto one = single.insert_quad(q);
        if (!one) {
          refusal = one.error();
          break;
        }
        if (*one) added.push_back(&q);
        changed += *one ? 1 : 0;
      }
      if (refusal) {
        for (auto it = added.rbegin(); it != added.rend(); ++it) single.remove_quad(**it);
        ++refused_batches;
        ASSERT_FALSE(a.has_value()) << seed << "/" << round;
        EXPECT_EQ(a.error().code(), refusal->code());
        EXPECT_EQ(a.error().message(), refusal->message());
        EXPECT_EQ(b.error().message(), refusal->message());
      } else {
        ASSERT_TRUE(a.has_value()) << seed << "/" << round << " " << a.error().message();
        EXPECT_EQ(*a, changed);
        EXPECT_EQ(*b, changed);
        seen.insert(seen.end(), quads.begin(), quads.end());
      }
      EXPECT_EQ(owned.change_size(), single.change_size());
      EXPECT_EQ(tabled.change_size(), single.change_size());
    }
    // The seeds give both kinds of batch.
    EXPECT_GT(refused_batches, 0);
    EXPECT_LT(refused_batches, 30);
    const std::vector<DeltaRowKey> want = single.rows_in_insertion_order();
    const std::vector<DeltaRowKey> a_rows = owned.rows_in_insertion_order();
    const std::vector<DeltaRowKey> b_rows = tabled.rows_in_insertion_order();
    ASSERT_EQ(a_rows.size(), want.size());
    ASSERT_EQ(b_rows.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      const OwnedQuad q = single.row_to_owned_quad(want[i]);
      EXPECT_EQ(owned.row_to_owned_quad(a_rows[i]), q);
      EXPECT_EQ(tabled.row_to_owned_quad(b_rows[i]), q);
    }
    // The delta term sets of the two batch forms are equal.
    ASSERT_EQ(owned.delta_terms().size(), tabled.delta_terms().size());
    for (uint32_t i = 0; i < owned.delta_terms().size(); ++i) {
      EXPECT_TRUE(tabled.lookup_term(owned.term_of({DeltaTermRef::kDelta, i})).has_value());
    }
    for (const OwnedQuad& q : seen) {
      EXPECT_TRUE(owned.contains_quad(q));
      EXPECT_TRUE(tabled.contains_quad(q));
    }
  }
}

TEST(MutableDatasetTest, LiteralsOfAlternatingDatatypesKeepTheirOwnDatatype) {
  MutableDatasetState state(small_base());
  const RdfTerm a = RdfTerm::literal("1", "http://e.org/dtA");
  const RdfTerm b = RdfTerm::literal("1", "http://e.org/dtB");
  ASSERT_TRUE(*state.insert_quad(quad(iri("s"), iri("p"), a)));
  EXPECT_FALSE(state.lookup_term(b).has_value());  // dtB is held by no side yet
  ASSERT_TRUE(*state.insert_quad(quad(iri("s"), iri("p"), b)));
  ASSERT_TRUE(
      *state.insert_quad(quad(iri("s"), iri("p"), RdfTerm::literal("2", "http://e.org/dtA"))));
  EXPECT_NE(state.lookup_term(a), state.lookup_term(b));
  EXPECT_EQ(state.term_of(*state.lookup_term(b)).as_literal().datatype, "http://e.org/dtB");
  EXPECT_EQ(
      state.insert_quad(quad(iri("s"), iri("p"), RdfTerm::literal("3", "dtC"))).error().code(),
      "iri-relative-no-base");
  EXPECT_FALSE(*state.insert_quad(quad(iri("s"), iri("p"), a)));
  EXPECT_EQ(state.change_size(), (ChangeSize{3, 0}));
}

TEST(MutableDatasetTest, InternAndLookupNameBaseTermsByBaseIds) {
  MutableDatasetState state(small_base());
  const std::optional<DeltaTermRef> a = state.lookup_term(iri("a"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->tag, DeltaTermRef::kBase);
  EXPECT_EQ(*state.intern_term(iri("a")), *a);
  const DeltaTermRef fresh = *state.intern_term(RdfTerm::triple(iri("a"), iri("p"), lit("z")));
  EXPECT_EQ(fresh.tag, DeltaTermRef::kDelta);
  EXPECT_EQ(state.term_of(fresh), RdfTerm::triple(iri("a"), iri("p"), lit("z")));
  EXPECT_EQ(state.term_of(*a), iri("a"));
  EXPECT_FALSE(state.intern_term(RdfTerm::iri("")).has_value());
}

}  // namespace
}  // namespace korvan::rdf_core

namespace korvan::rdf_core {
namespace {

// The whole visible state, for comparing states built different ways.
struct StateDump {
  ChangeSize change;
  std::vector<RdfTerm> delta_terms;
  std::vector<QuadRow> slots;
  uint64_t sequence = 0;
  friend bool operator==(const StateDump&, const StateDump&) = default;
};

StateDump dump(const MutableDatasetState& state) {
  StateDump d{state.change_size(), {}, {}, state.next_sequence()};
  for (uint32_t i = 0; i < state.delta_terms().size(); ++i) {
    d.delta_terms.push_back(state.term_of({DeltaTermRef::kDelta, i}));
  }
  d.slots.assign(state.inserted_slots().begin(), state.inserted_slots().end());
  return d;
}

}  // namespace

// Batches big enough to be looked up, checked, interned and placed on several threads
// (thousands of distinct terms, repeats within the batch, base terms, languages in either case,
// triple terms, a refused term at a random row or none), inserted twice in a row: the state and
// the outcome are those of the same batches on one thread, and those of the rows one by one.
TEST(MutableDatasetTest, BigBatchesAgreeWithOneThreadAndWithInsertsOneByOne) {
  int refused_batches = 0;
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    std::mt19937_64 rng(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    MutableDatasetState many(small_base());
    MutableDatasetState one(small_base());
    MutableDatasetState single(small_base());
    // The same batches as a reader's table, inserted on the pool.
    MutableDatasetState tabled(small_base());
    // A removed base quad, which a batch that names it makes effective again.
    const OwnedQuad removed = quad(iri("a"), iri("p"), iri("b"), iri("g"));
    for (MutableDatasetState* state : {&many, &one, &single, &tabled}) {
      ASSERT_TRUE(state->remove_quad(removed));
    }
    // Half the seeds add only leaves in stored form, the rest triple terms and languages with
    // capitals too, which are interned term by term (and keep a table batch off the pool).
    const bool leaves_only = seed % 2 == 0;
    for (int round = 0; round < 2; ++round) {
      const size_t row_count = 9000 + pick(4000);
      const size_t refused_row = pick(3) == 0 ? row_count : pick(row_count);
      auto term = [&](size_t row) -> RdfTerm {
        if (row == refused_row) {
          // A relative IRI, as a term or as a literal's datatype.
          switch (pick(4)) {
            case 0:
              return RdfTerm::iri("rel/" + std::to_string(row));
            case 1:
              return RdfTerm::literal(std::to_string(row), "rel/dt");
          }
        }
        const std::string k = std::to_string(pick(6000));
        switch (pick(12)) {
          case 0:
            return RdfTerm::blank("b" + k, 1);
          case 1:
            return RdfTerm::literal(k, std::string(kRdfLangString),
                                    pick(2) || leaves_only ? "en" : "EN-gb");
          case 2:
            // A datatype new to the state is interned before its literal, term by term.
            if (leaves_only) return RdfTerm::literal(k, "http://e.org/a");
            return RdfTerm::literal(k, "http://e.org/dt" + std::to_string(pick(3)));
          case 3:
            if (leaves_only) return lit("t" + k);
            return RdfTerm::triple(iri(k), iri("p"), lit(k));
          case 4:
            return iri(pick(2) ? "a" : "b");
          case 5:
          case 6:
            return lit(k);
          default:
            return iri(k);
        }
      };
      std::vector<RdfTerm> terms;
      std::vector<QuadRow> rows;
      auto add = [&](RdfTerm t) {
        terms.push_back(std::move(t));
        return static_cast<uint32_t>(terms.size());
      };
      std::vector<uint32_t> subjects;
      for (size_t i = 0; i < row_count; ++i) {
        QuadRow r;
        r.s = pick(5) == 0 && !subjects.empty() ? subjects[pick(subjects.size())]
                                                : add(iri(std::to_string(pick(3000))));
        subjects.push_back(r.s);
        r.p = add(iri(pick(3) ? "p" : "q"));
        r.o = add(term(i));
        if (i == refused_row && terms.back().is_iri() && terms.back().as_iri().text[0] != 'r') {
          r.p = add(lit("not a predicate"));
        }
        r.g = pick(4) == 0 ? add(iri("g")) : 0;
        rows.push_back(r);
      }
      // Rows of base terms here and there: the removed quad, a quad the base holds, and one the
      // base holds as an annotation.
      for (int k = 0; k < 3; ++k) {
        const auto at = rows.begin() + static_cast<std::ptrdiff_t>(pick(rows.size()));
        if (k == 2) {
          rows.insert(at, QuadRow{add(iri("r")), add(iri("q")), add(lit("note")), 0});
        } else {
          rows.insert(at, QuadRow{add(iri("a")), add(iri("p")), add(iri("b")),
                                  k == 0 ? add(iri("g")) : 0});
        }
      }
      auto a = many.insert_batch(terms, rows);
      // Another insert of the batch: the same count, or the same refusal.
      auto expect_same_outcome = [&](const std::expected<uint64_t, MutableDatasetError>& other) {
        ASSERT_EQ(other.has_value(), a.has_value());
        if (a) {
          EXPECT_EQ(*other, *a);
        } else {
          EXPECT_EQ(other.error().message(), a.error().message());
        }
      };
      std::expected<uint64_t, MutableDatasetError> b;
      tbb::task_arena serial(1);
      serial.execute([&] { b = one.insert_batch(terms, rows); });
      expect_same_outcome(b);
      ASSERT_EQ(dump(many), dump(one)) << seed << "/" << round;
      TermTable table;
      std::vector<TermId> ids;
      for (const RdfTerm& t : terms) ids.push_back(intern_into(table, t, 9));
      std::vector<QuadRow> table_rows;
      for (const QuadRow& r : rows) {
        table_rows.push_back({ids[r.s - 1], ids[r.p - 1], ids[r.o - 1], r.g ? ids[r.g - 1] : 0});
      }
      expect_same_outcome(tabled.insert_batch(table, table_rows, 1));
      ASSERT_EQ(dump(tabled), dump(many)) << seed << "/" << round;
      // The rows one by one; a refusal takes back the rows (not the terms) added before it.
      const StateDump before = dump(single);
      uint64_t changed = 0;
      std::vector<OwnedQuad> added;
      std::optional<MutableDatasetError> refusal;
      for (const QuadRow& r : rows) {
        OwnedQuad q = quad(terms[r.s - 1], terms[r.p - 1], terms[r.o - 1]);
        if (r.g != 0) q.graph = terms[r.g - 1];
        auto res = single.insert_quad(q);
        if (!res) {
          refusal = res.error();
          break;
        }
        if (*res) added.push_back(std::move(q));
        changed += *res ? 1 : 0;
      }
      if (refusal) {
        ASSERT_FALSE(a.has_value()) << seed << "/" << round;
        ++refused_batches;
        EXPECT_EQ(a.error().code(), refusal->code());
        EXPECT_EQ(a.error().message(), refusal->message());
        for (auto it = added.rbegin(); it != added.rend(); ++it) single.remove_quad(*it);
        // Leaves the batch states as the one-by-one state was before the batch, and the
        // one-by-one state's terms as the batch states' terms for what follows.
        EXPECT_EQ(dump(many).delta_terms, before.delta_terms);
        single = MutableDatasetState(small_base());
        for (uint32_t i = 0; i < many.delta_terms().size(); ++i) {
          ASSERT_TRUE(single.intern_term(many.term_of({DeltaTermRef::kDelta, i})).has_value());
        }
        for (const DeltaRowKey& k : many.rows_in_insertion_order()) {
          ASSERT_TRUE(single.insert_quad(many.row_to_owned_quad(k)).has_value());
        }
        if (!many.contains_quad(removed)) {
          ASSERT_TRUE(single.remove_quad(removed));
        }
        ASSERT_EQ(dump(single).delta_terms, dump(many).delta_terms);
      } else {
        ASSERT_TRUE(a.has_value()) << seed << "/" << round << " " << a.error().message();
        EXPECT_EQ(*a, changed);
        EXPECT_EQ(dump(many), dump(single)) << seed << "/" << round;
      }
    }
  }
  // The seeds give both kinds of batch.
  EXPECT_GT(refused_batches, 2);
  EXPECT_LT(refused_batches, 10);
}

}  // namespace korvan::rdf_core

#include "rdf-core/terms/term_export.h"

#include <gtest/gtest.h>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/term_import.h"
#include "rdf-core/terms/term_ops.h"

namespace korvan::rdf_core {
namespace {

RdfTerm iri(std::string text) { return RdfTerm::iri(std::move(text)); }

TEST(TermExport, LeavesAndNestedTriples) {
  TermTable table;
  TermId a = table.intern_iri("http://e/a").id;
  TermId b = table.intern_blank("b", 7).id;
  TermId rtl = table.intern_literal_with_defaults("x", std::nullopt, "EN", BaseDirection::Rtl).id;
  TermId inner = table.intern_triple(b, a, rtl).id;
  TermId outer = table.intern_triple(a, a, inner).id;

  EXPECT_EQ(*rdf_dataset_export_term(table, a), iri("http://e/a"));
  EXPECT_EQ(*rdf_dataset_export_term(table, b), RdfTerm::blank("b", 7));
  EXPECT_EQ(*rdf_dataset_export_term(table, rtl),
            RdfTerm::literal("x", std::string(kRdfDirLangString), "en", BaseDirection::Rtl));
  RdfTerm expected_inner = RdfTerm::triple(RdfTerm::blank("b", 7), iri("http://e/a"),
                                           *rdf_dataset_export_term(table, rtl));
  EXPECT_EQ(*rdf_dataset_export_term(table, inner), expected_inner);
  EXPECT_EQ(*rdf_dataset_export_term(table, outer),
            RdfTerm::triple(iri("http://e/a"), iri("http://e/a"), expected_inner));
  ExportedLeaf leaf = rdf_dataset_export_term_leaf(table, outer);
  ASSERT_TRUE(std::holds_alternative<ExportedTriple>(leaf));
  EXPECT_EQ(std::get<ExportedTriple>(leaf).o, inner);

  std::vector<TermId> ids = {outer, a};
  auto list = rdf_dataset_export_term_list(table, ids);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1], iri("http://e/a"));
}

TEST(TermExport, LiteralWithANonIriDatatypeIsForeign) {
  TermTable table;
  TermId blank = table.intern_blank("d", 0).id;
  TermId odd = table.intern_literal("x", blank, std::nullopt, std::nullopt).id;
  TermId a = table.intern_iri("a").id;
  TermId nested = table.intern_triple(a, a, table.intern_triple(a, a, odd).id).id;
  EXPECT_EQ(rdf_dataset_export_term(table, odd), std::unexpected(ForeignId{}));
  EXPECT_EQ(rdf_dataset_export_term(table, nested), std::unexpected(ForeignId{}));
  std::vector<TermId> ids = {a, odd};
  EXPECT_FALSE(rdf_dataset_export_term_list(table, ids));
}

TEST(TermExport, DeepTripleTermsWithoutRecursion) {
  TermTable table;
  TermId s = table.intern_iri("s").id;
  TermId id = table.intern_iri("leaf").id;
  RdfTerm expected = iri("leaf");
  for (int i = 0; i < 100000; ++i) {
    id = table.intern_triple(s, s, id).id;
    expected = RdfTerm::triple(iri("s"), iri("s"), std::move(expected));
  }
  EXPECT_EQ(*rdf_dataset_export_term(table, id), expected);
}

TEST(TermImport, MemoCountsReuseAndImportsBottomUp) {
  RdfDatasetBuilder source;
  TermId a = source.intern_iri("http://e/a");
  TermId b0 = source.intern_blank("b", 0);
  TermId b7 = source.intern_blank("b", 7);
  TermId lit = source.intern_literal("x", std::nullopt, "en", BaseDirection::Ltr);
  TermId inner = source.intern_triple(b7, a, lit);
  TermId outer = source.intern_triple(a, a, inner);

  RdfDatasetBuilder target;
  target.intern_iri("http://e/unrelated");
  TermImportMemo memo(target);
  const TermTable& from = source.terms();

  TermId a1 = term_table_import_term(from, memo, a);
  EXPECT_EQ(memo.interned, 1u);
  EXPECT_EQ(term_table_import_term(from, memo, a), a1);
  EXPECT_EQ(memo.reused, 1u);
  EXPECT_EQ(memo.interned, 1u);

  term_table_import_term(from, memo, b0);
  EXPECT_EQ(target.used_scopes().count(0), 0u);
  TermId outer1 = term_table_import_term(from, memo, outer);
  EXPECT_EQ(target.used_scopes().count(7), 1u);
  EXPECT_TRUE(memo.ids.find(inner) != memo.ids.end());
  EXPECT_TRUE(memo.ids.find(outer) != memo.ids.end());
  EXPECT_LT(memo.ids.find(inner)->second, outer1);
  // The imported term is the same term under the builder's ids.
  EXPECT_EQ(*rdf_dataset_export_term(target.terms(), outer1),
            *rdf_dataset_export_term(source.terms(), outer));
}

}  // namespace
}  // namespace korvan::rdf_core

#include "rdf-core/retrieval/seed_rows.h"

#include <gtest/gtest.h>

namespace korvan::rdf_core {
namespace {

RdfTerm iri(const char* text) { return RdfTerm::iri(text); }

TEST(SeedRowsTest, IndexFindsEachRowByItsTerm) {
  std::expected<SeedRowsIndex, SeedRowsError> index =
      seed_rows_index({iri("http://e/y"), iri("http://e/x"), RdfTerm::blank("b")});
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(seed_rows_find(*index, iri("http://e/x")), 1u);
  EXPECT_EQ(seed_rows_find(*index, iri("http://e/y")), 0u);
  EXPECT_EQ(seed_rows_find(*index, RdfTerm::blank("b")), 2u);
  EXPECT_EQ(seed_rows_find(*index, iri("http://e/z")), std::nullopt);
  EXPECT_EQ(seed_rows_find(*index, RdfTerm::blank("b", 1)), std::nullopt);
  EXPECT_EQ(seed_rows_find(*seed_rows_index({}), iri("http://e/x")), std::nullopt);
}

TEST(SeedRowsTest, TermClaimedByTwoRowsIsRefused) {
  std::expected<SeedRowsIndex, SeedRowsError> index =
      seed_rows_index({iri("http://e/x"), iri("http://e/y"), iri("http://e/x")});
  ASSERT_FALSE(index.has_value());
  EXPECT_EQ(index.error().message,
            "the term <http://e/x> is bound to two different rows; a query seed names a term, so "
            "a term claimed by two rows makes the seed ambiguous");
}

}  // namespace
}  // namespace korvan::rdf_core

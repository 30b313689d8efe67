#include "rdf-core/query/scratch_table.h"

#include <gtest/gtest.h>

#include "base/internal_failure.h"
#include "rdf-core/terms/term_ops.h"

namespace korvan::rdf_core {
namespace {

uint32_t intern(ScratchTable& table, RdfTerm term) {
  const uint64_t h = rdf_term_hash_value(term);
  if (auto pos = table.find(term, h)) return *pos;
  return table.append(std::move(term), h);
}

TEST(ScratchTable, StoresEachTermOnceAndCountsItsBytesOnce) {
  ScratchTable table;
  EXPECT_EQ(intern(table, RdfTerm::iri("http://a")), 0u);
  EXPECT_EQ(intern(table, RdfTerm::iri("http://b")), 1u);
  EXPECT_EQ(intern(table, RdfTerm::iri("http://a")), 0u);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.retained_bytes(), 80u);
}

TEST(ScratchTable, HeapBytesCountTextsAndThirtyTwoPerNode) {
  const RdfTerm iri = RdfTerm::iri("abcdefgh");
  EXPECT_EQ(term_heap_bytes(iri), 40u);
  EXPECT_EQ(term_heap_bytes(RdfTerm::triple(iri, iri, iri)), 152u);
  EXPECT_EQ(term_heap_bytes(RdfTerm::literal("ab", "dt", "en")), 2u + 2u + 2u + 32u);
}

TEST(ScratchTable, AFullTableRefusesWithAnInternalFailureAndStaysAsItWas) {
  ScratchTable table;
  table.set_capacity_for_testing(1);
  intern(table, RdfTerm::iri("http://a"));
  try {
    intern(table, RdfTerm::iri("http://b"));
    FAIL();
  } catch (const base::InternalFailure& f) {
    EXPECT_EQ(f.message(), kScratchTableFull);
  }
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(intern(table, RdfTerm::iri("http://a")), 0u);
}

TEST(ScratchTable, WellFormedTermsHaveValidLanguageTagsAtEveryDepth) {
  const RdfTerm good = RdfTerm::literal("x", "", "en-GB");
  const RdfTerm bad = RdfTerm::literal("x", "", "not a tag");
  const RdfTerm iri = RdfTerm::iri("http://a");
  EXPECT_TRUE(term_check_well_formed(good));
  EXPECT_FALSE(term_check_well_formed(bad));
  EXPECT_FALSE(term_check_well_formed(RdfTerm::triple(iri, iri, bad)));
}

}  // namespace
}  // namespace korvan::rdf_core

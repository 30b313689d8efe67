// Copying term rows between tables as a freeze of a frozen dataset does: the copy equals appending
// the rows' views, and rows that name what the new table lacks are refused.
#include <gtest/gtest.h>

#include <string>

#include "lex/internal_failure.h"
#include "rdf-core/term_table.h"

namespace korvan::rdf_core {
namespace {

TEST(RefreezeRowCopyTest, ACopiedRowIsTheRowItsViewAppends) {
  TermTable source;
  source.intern_iri("http://e.org/unused");
  const TermId dt = source.intern_iri("http://e.org/dt").id;
  const TermId s = source.intern_blank("b", 7).id;
  source.intern_literal("", dt, std::nullopt, std::nullopt);
  source.intern_literal("v", dt, "en", std::nullopt);
  source.intern_literal("w", dt, "ar", BaseDirection::Rtl);
  source.intern_triple(s, dt, source.size());
  // Every row but the first, its inner ids moved down by one.
  TermTable copied, appended;
  for (TermId id = 2; id <= source.size(); ++id) {
    InternedTerm row = source.row(id);
    TermView view = source.get(id);
    if (row.is_literal()) row.w[3] = view.datatype -= 1;
    if (row.is_triple()) {
      row.w[1] = view.s -= 1;
      row.w[2] = view.p -= 1;
      row.w[3] = view.o -= 1;
    }
    EXPECT_EQ(copied.append_unique_row(row, source.arena()), appended.append_unique(view));
  }
  copied.reindex();
  appended.reindex();
  EXPECT_EQ(copied.arena(), appended.arena());
  ASSERT_EQ(copied.size(), appended.size());
  for (TermId id = 1; id <= appended.size(); ++id) {
    EXPECT_TRUE(std::equal(std::begin(copied.row(id).w), std::end(copied.row(id).w),
                           std::begin(appended.row(id).w)))
        << "term " << id;
    EXPECT_EQ(copied.find(appended.get(id)), id);
  }
}

TEST(RefreezeRowCopyTest, RowsNamingWhatTheCopyLacksAreRefused) {
  TermTable source;
  const TermId dt = source.intern_iri("http://e.org/dt").id;
  const TermId literal = source.intern_literal("v", dt, std::nullopt, std::nullopt).id;
  TermTable copy;
  // The datatype is not copied yet.
  EXPECT_THROW(copy.append_unique_row(source.row(literal), source.arena()), lex::InternalFailure);
  // Texts outside the arena given, and texts of the copy itself.
  EXPECT_THROW(copy.append_unique_row(source.row(dt), source.arena().substr(0, 3)),
               lex::InternalFailure);
  ASSERT_EQ(copy.append_unique_row(source.row(dt), source.arena()), 1u);
  EXPECT_THROW(copy.append_unique_row(copy.row(1), copy.arena()), lex::InternalFailure);
  EXPECT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy.arena(), "http://e.org/dt");
}

}  // namespace
}  // namespace korvan::rdf_core

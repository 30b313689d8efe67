// The bulk fill and the pooled index against appending row by row and `reindex`: the same rows
// word for word, the same arena, every term found under the same id, the same errors, and the
// same table on one worker thread as on several.
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/internal_failure.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {
namespace {

// A table of every kind of term, in an order in which inner ids name earlier rows.
TermTable mixed_table(size_t terms, uint32_t seed) {
  std::mt19937 rng(seed);
  TermTable t;
  const TermId datatype = t.intern_iri("http://e.org/dt").id;
  const TermId lang_string = t.intern_iri(std::string(kRdfLangString)).id;
  while (t.size() < terms) {
    const std::string n = std::to_string(t.size());
    switch (rng() % 6) {
      case 0:
        t.intern_iri("http://e.org/r/" + n);
        break;
      case 1:
        t.intern_blank("b" + n, rng() % 3);
        break;
      case 2:
        t.intern_literal("v" + n, datatype, std::nullopt, std::nullopt);
        break;
      case 3:
        t.intern_literal(n, lang_string, rng() % 2 ? "en" : "de-ch",
                         rng() % 2 ? std::optional(BaseDirection::Rtl) : std::nullopt);
        break;
      case 4:
        t.intern_literal("", datatype, std::nullopt, std::nullopt);
        break;
      default: {
        const auto size = static_cast<uint32_t>(t.size());
        t.intern_triple(1 + rng() % size, 1 + rng() % size, 1 + rng() % size);
      }
    }
  }
  return t;
}

// The rows of `table` with their texts moved `shift` bytes into a padded copy of its arena, and
// words no kind reads set, which the copy must clear. `broken` (a row position) names a row
// whose inner id or text is out of place.
class ShiftedRows final : public TermTable::FillSource {
 public:
  enum class Fault { kNone, kLaterRow, kTextOutside, kUnknownTag };
  ShiftedRows(const TermTable& table, size_t shift, Fault fault = Fault::kNone, size_t at = 0)
      : table_(table),
        texts_(std::string(shift, '#') + std::string(table.arena())),
        shift_(static_cast<uint32_t>(shift)),
        fault_(fault),
        at_(at) {}

  InternedTerm row(size_t i) const override {
    InternedTerm r = table_.rows()[i];
    if (r.is_iri() || r.is_blank()) r.w[1] += shift_;
    if (r.is_literal()) {
      r.w[4] += shift_;
      if (r.w[0] == InternedTerm::kTagLangLiteral) r.w[1] += shift_;
      if (!r.literal().direction) r.w[6] = 9;  // read as none, stored as none
    }
    if (r.is_iri()) r.w[5] = 77;
    if (i == at_) {
      switch (fault_) {
        case Fault::kNone:
          break;
        case Fault::kLaterRow:
          r = InternedTerm::make_triple(1, 1, static_cast<TermId>(i + 1));
          break;
        case Fault::kTextOutside:
          r = InternedTerm::make_iri({static_cast<uint32_t>(texts_.size()), 1});
          break;
        case Fault::kUnknownTag:
          r.w[0] = 4;
          break;
      }
    }
    return r;
  }
  std::string_view texts(size_t) const override { return texts_; }

 private:
  const TermTable& table_;
  std::string texts_;
  uint32_t shift_;
  Fault fault_;
  size_t at_;
};

TermTable appended(const TermTable::FillSource& source, size_t count) {
  TermTable t;
  for (size_t i = 0; i < count; ++i) t.append_unique_row(source.row(i), source.texts(i));
  t.reindex();
  return t;
}

void expect_same_table(const TermTable& got, const TermTable& want) {
  ASSERT_EQ(got.size(), want.size());
  ASSERT_EQ(got.arena(), want.arena());
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(std::memcmp(got.rows()[i].w, want.rows()[i].w, sizeof(InternedTerm)), 0)
        << "row " << i;
  }
  EXPECT_EQ(got.index_slot_count(), want.index_slot_count());
  for (TermId id = 1; id <= want.size(); ++id) {
    ASSERT_EQ(got.find(want.get(id)), id);
  }
  EXPECT_EQ(got.find(TermView::iri("http://e.org/absent")), kNoTerm);
}

TEST(TermTableFill, FillAndPooledIndexEqualAppendingRowByRow) {
  // Sizes below, at and well above the size from which the fill and the index use the pool.
  for (size_t count : {size_t{0}, size_t{1}, size_t{700}, size_t{1} << 15, size_t{44000}}) {
    SCOPED_TRACE("count " + std::to_string(count));
    const TermTable source_table = mixed_table(std::max<size_t>(count, 2), 7);
    const ShiftedRows source(source_table, 5);
    const TermTable want = appended(source, count);
    for (int threads : {1, 4}) {
      TermTable got;
      tbb::task_arena(threads).execute([&] {
        got.fill_unique_rows(count, source);
        got.reindex();
      });
      expect_same_table(got, want);
      // The filled table takes new terms as any table does.
      const TermTable::Interned added = got.intern_iri("http://e.org/new");
      EXPECT_TRUE(added.inserted);
      EXPECT_EQ(added.id, count + 1);
      EXPECT_EQ(got.find(TermView::iri("http://e.org/new")), added.id);
    }
  }
}

// A fill over another table's arena gives the terms the ordinary fill gives, reading the very
// texts of that table, which both then hold; a row whose texts lie elsewhere is refused.
TEST(TermTableFill, FillOverASharedArenaHoldsTheSameTerms) {
  for (size_t count : {size_t{700}, size_t{44000}}) {
    SCOPED_TRACE("count " + std::to_string(count));
    TermTable source_table = mixed_table(count, 5);
    const ShiftedRows shifted(source_table, 0);
    const TermTable want = appended(shifted, count);
    class Own final : public TermTable::FillSource {
     public:
      explicit Own(const TermTable& t) : t_(t) {}
      InternedTerm row(size_t i) const override { return t_.rows()[i]; }
      std::string_view texts(size_t) const override { return t_.arena(); }

     private:
      const TermTable& t_;
    } own(source_table);
    TermTable got;
    tbb::task_arena(4).execute([&] { got.fill_unique_rows(count, own, &source_table); });
    got.reindex();
    ASSERT_EQ(got.size(), want.size());
    for (TermId id = 1; id <= want.size(); ++id) {
      ASSERT_EQ(term_view_debug(got.get(id)), term_view_debug(want.get(id)));
      ASSERT_EQ(got.find(want.get(id)), id);
    }
    // Large fills share the arena; the source goes on taking terms without touching it.
    if (count > 40000) {
      EXPECT_EQ(got.arena().data(), source_table.arena().data());
      EXPECT_TRUE(source_table.intern_iri("http://e.org/after").inserted);
      EXPECT_EQ(got.find(TermView::iri("http://e.org/after")), kNoTerm);
      EXPECT_EQ(term_view_debug(got.get(7)), term_view_debug(want.get(7)));
      // Rows whose texts lie in another arena are refused, leaving the table empty.
      TermTable refused;
      EXPECT_THROW(refused.fill_unique_rows(count, shifted, &source_table), base::InternalFailure);
      EXPECT_TRUE(refused.empty());
    }
  }
}

// A source that lets its rows go when told that every row is written: a row asked for after
// that fails the test, and the table is the same as that of a source that keeps them.
class ReleasingRows final : public TermTable::FillSource {
 public:
  explicit ReleasingRows(const TermTable& table)
      : rows_(table.rows().begin(), table.rows().end()), texts_(table.arena()) {}
  InternedTerm row(size_t i) const override {
    EXPECT_FALSE(released_) << "row " << i << " asked for after the rows were let go";
    return released_ ? InternedTerm{} : rows_[i];
  }
  std::string_view texts(size_t) const override { return texts_; }
  void rows_read() const override {
    EXPECT_FALSE(released_) << "told twice";
    released_ = true;
    std::vector<InternedTerm>().swap(rows_);
  }
  bool released() const { return released_; }

 private:
  mutable std::vector<InternedTerm> rows_;
  std::string texts_;
  mutable bool released_ = false;
};

TEST(TermTableFill, SourceMayLetItsRowsGoOnceTheyAreWritten) {
  for (size_t count : {size_t{700}, size_t{44000}}) {
    SCOPED_TRACE("count " + std::to_string(count));
    const TermTable source_table = mixed_table(count, 5);
    const TermTable want = appended(ShiftedRows(source_table, 0), count);
    for (int threads : {1, 4}) {
      const ReleasingRows source(source_table);
      TermTable got;
      tbb::task_arena(threads).execute([&] {
        got.fill_unique_rows(count, source);
        got.reindex();
      });
      expect_same_table(got, want);
      // Only a fill on the pool tells the source; one by one, rows and texts are read together.
      EXPECT_EQ(source.released(), count >= (size_t{1} << 15));
    }
  }
}

TEST(TermTableFill, PooledIndexOfAnAppendedTable) {
  const TermTable source_table = mixed_table(70000, 11);
  TermTable t;
  for (const InternedTerm& row : source_table.rows()) {
    t.append_unique_row(row, source_table.arena());
  }
  tbb::task_arena(3).execute([&] { t.reindex(); });
  expect_same_table(t, source_table);
  // Indexing again changes nothing.
  t.reindex();
  expect_same_table(t, source_table);
}

TEST(TermTableFill, BadRowsFailAsAppendingFailsAndLeaveTheTableEmpty) {
  using Fault = ShiftedRows::Fault;
  for (size_t count : {size_t{500}, size_t{50000}}) {
    const TermTable source_table = mixed_table(count, 3);
    for (Fault fault : {Fault::kLaterRow, Fault::kTextOutside, Fault::kUnknownTag}) {
      for (size_t at : {size_t{2}, count - 1}) {
        SCOPED_TRACE("count " + std::to_string(count) + " at " + std::to_string(at));
        const ShiftedRows source(source_table, 3, fault, at);
        std::string want;
        try {
          appended(source, count);
        } catch (const base::InternalFailure& failure) {
          want = failure.what();
        }
        ASSERT_FALSE(want.empty());
        TermTable got;
        try {
          got.fill_unique_rows(count, source);
          ADD_FAILURE() << "a bad row is refused";
        } catch (const base::InternalFailure& failure) {
          EXPECT_EQ(std::string(failure.what()), want);
        }
        EXPECT_TRUE(got.empty());
        EXPECT_TRUE(got.arena().empty());
      }
    }
  }
  // Only an empty table is filled.
  TermTable t;
  t.intern_iri("http://e.org/a");
  const ShiftedRows source(t, 0);
  EXPECT_THROW(t.fill_unique_rows(1, source), base::InternalFailure);
}

}  // namespace
}  // namespace korvan::rdf_core

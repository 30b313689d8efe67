#include "datalog/store.h"

#include <gtest/gtest.h>

#include "base/internal_failure.h"

namespace korvan::datalog {
namespace {

std::string node(int i) { return "n" + std::to_string(i); }

std::vector<size_t> run_sizes(const DatalogRelation& relation) {
  std::vector<size_t> sizes;
  for (const auto& run : relation.runs()) sizes.push_back(run->size());
  return sizes;
}

TEST(DatalogStore, InsertInternsPredicateGraphSubjectObjectInOrder) {
  DatalogStore store;
  const auto first = store.insert_fact("s", "p", "o", "g");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, (InsertedFact{3, 4, 1}));
  EXPECT_EQ(store.ids().name(1), "p");
  EXPECT_EQ(store.ids().name(2), "g");
  EXPECT_FALSE(store.insert_fact("s", "p", "o", "g").has_value());
  EXPECT_EQ(store.fact_count(), 1u);
  // Another predicate or graph is another relation; a predicate used as a subject keeps its id.
  EXPECT_EQ(store.insert_fact("p", "q", "o", "g")->subject, 1u);
  EXPECT_TRUE(store.insert_fact("s", "p", "o", "").has_value());
  EXPECT_EQ(store.relation_count(), 3u);
  EXPECT_EQ(store.fact_count(), 3u);
}

TEST(DatalogStore, TailFlushesAndRunsMergeByTheirSizes) {
  DatalogStore store;
  const std::vector<std::pair<int, std::vector<size_t>>> expected = {
      {63, {}}, {64, {64}}, {128, {128}}, {192, {192}}, {256, {192, 64}}, {320, {320}}};
  int inserted = 0;
  for (const auto& [count, sizes] : expected) {
    for (; inserted < count; ++inserted) {
      // Subjects inserted in descending order, so runs must sort them.
      ASSERT_TRUE(store.insert_fact(node(1000 - inserted), "p", node(inserted % 7), "").has_value());
    }
    const DatalogRelation& relation = store.relation(0);
    EXPECT_EQ(run_sizes(relation), sizes) << count;
    EXPECT_EQ(relation.row_count(), uint64_t(count));
    EXPECT_EQ(relation.tail_subjects().size(), size_t(count % 64)) << count;
  }
  const DatalogRelation& relation = store.relation(0);
  const SortedRun& run = *relation.runs().front();
  for (size_t i = 1; i < run.size(); ++i) {
    EXPECT_LT((uint64_t{run.subjects()[i - 1]} << 32 | run.objects()[i - 1]),
              (uint64_t{run.subjects()[i]} << 32 | run.objects()[i]));
  }
  EXPECT_EQ(run.min_serial(), 1u);
  EXPECT_EQ(run.max_serial(), 320u);
  // Every row is found again, through the runs and through the store's row index.
  for (int i = 0; i < 320; ++i) {
    const uint32_t s = store.ids().lookup(node(1000 - i));
    const uint32_t o = store.ids().lookup(node(i % 7));
    EXPECT_TRUE(relation_contains(store, relation, s, o));
    EXPECT_EQ(store.find_row(0, s, o), uint32_t(i + 1));
  }
  EXPECT_FALSE(relation_contains(store, relation, store.ids().lookup(node(1000)),
                                 store.ids().lookup(node(3))));
}

TEST(DatalogStore, ExportsInByteOrderAndInSerialOrder) {
  DatalogStore store;
  EXPECT_TRUE(datalog_store_export(store).empty());
  (void)store.insert_fact("b", "p", "a", "");
  (void)store.insert_fact("ab", "p", "a", "");
  (void)store.insert_fact("a", "p", "ab", "");
  (void)store.insert_fact("a", "p", "a", "g");
  const std::vector<FactStrings> sorted = datalog_store_export(store);
  EXPECT_EQ(sorted, (std::vector<FactStrings>{{"a", "p", "a", "g"},
                                             {"a", "p", "ab", ""},
                                             {"ab", "p", "a", ""},
                                             {"b", "p", "a", ""}}));
  const auto by_serial = datalog_store_export_by_serial(store);
  ASSERT_EQ(by_serial.size(), 4u);
  EXPECT_EQ(by_serial[0], (SerialFactStrings{1, {"b", "p", "a", ""}}));
  EXPECT_EQ(by_serial[3], (SerialFactStrings{4, {"a", "p", "a", "g"}}));
  EXPECT_EQ(datalog_store_name_of(store, store.ids().lookup("ab")), "ab");
  EXPECT_THROW((void)datalog_store_fact_strings(store, 1, 2, 99, 1), base::InternalFailure);
}

TEST(DatalogStore, ColumnEqualRange) {
  const std::vector<uint32_t> column = {1, 2, 2, 2, 5, 5, 9, 9, 9, 9, 9, 12};
  const struct {
    uint32_t key;
    std::pair<size_t, size_t> range;
  } cases[] = {{0, {0, 0}}, {1, {0, 1}}, {2, {1, 4}}, {3, {4, 4}}, {9, {6, 11}},
               {12, {11, 12}}, {13, {12, 12}}};
  for (const auto& c : cases) EXPECT_EQ(column_equal_range(column, c.key), c.range) << c.key;
  EXPECT_EQ(column_equal_range({}, 4), (std::pair<size_t, size_t>{0, 0}));
}

}  // namespace
}  // namespace korvan::datalog

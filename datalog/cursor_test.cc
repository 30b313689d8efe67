#include "datalog/cursor.h"

#include <gtest/gtest.h>

#include <tuple>

namespace korvan::datalog {
namespace {

using Row = std::tuple<uint32_t, uint32_t, uint32_t>;

std::vector<Row> drain(RelationCursor cursor) {
  std::vector<Row> rows;
  uint32_t s, o, serial;
  while (cursor.next(s, o, serial)) rows.emplace_back(s, o, serial);
  return rows;
}

// Relation "p" with runs of 192 and 64 rows and a tail of 10 rows.
DatalogStore three_parts() {
  DatalogStore store;
  for (int i = 0; i < 266; ++i) {
    (void)store.insert_fact("s" + std::to_string(i % 13), "p", "o" + std::to_string(i), "");
  }
  return store;
}

TEST(RelationCursor, YieldsRunsOldestFirstThenTheTailInInsertionOrder) {
  const DatalogStore store = three_parts();
  const DatalogRelation& relation = store.relation(0);
  ASSERT_EQ(relation.runs().size(), 2u);
  EXPECT_EQ(relation.runs()[0]->size(), 192u);
  EXPECT_EQ(relation.runs()[1]->size(), 64u);
  const std::vector<Row> rows = drain(RelationCursor(store, 0, AccessMode::NeitherBound, 0, 0));
  ASSERT_EQ(rows.size(), 266u);
  for (size_t i = 1; i < 192; ++i) {
    EXPECT_LT(std::tie(std::get<0>(rows[i - 1]), std::get<1>(rows[i - 1])),
              std::tie(std::get<0>(rows[i]), std::get<1>(rows[i])));
  }
  for (size_t i = 256; i < 266; ++i) EXPECT_EQ(std::get<2>(rows[i]), uint32_t(i + 1));
}

TEST(RelationCursor, BoundModes) {
  const DatalogStore store = three_parts();
  const uint32_t s5 = store.ids().lookup("s5");
  const std::vector<Row> by_subject =
      drain(RelationCursor(store, 0, AccessMode::SubjectBound, s5, 0));
  EXPECT_EQ(by_subject.size(), 21u);  // i = 5, 18, ..., 265
  for (const Row& row : by_subject) EXPECT_EQ(std::get<0>(row), s5);
  // The tail row (serial 266) comes last.
  EXPECT_EQ(std::get<2>(by_subject.back()), 266u);

  const uint32_t o200 = store.ids().lookup("o200");
  const SortedRun& second = *store.relation(0).runs()[1];
  EXPECT_FALSE(second.has_object_permutation());
  const std::vector<Row> by_object =
      drain(RelationCursor(store, 0, AccessMode::ObjectBound, o200, 0));
  ASSERT_EQ(by_object.size(), 1u);
  EXPECT_EQ(std::get<2>(by_object[0]), 201u);
  EXPECT_TRUE(second.has_object_permutation());
  EXPECT_TRUE(run_object_rows(second, store.ids().lookup("o1")).empty());

  const uint32_t o260 = store.ids().lookup("o260");
  const std::vector<Row> both = drain(
      RelationCursor(store, 0, AccessMode::BothBound, store.ids().lookup("s0"), o260));
  EXPECT_EQ(both, (std::vector<Row>{{store.ids().lookup("s0"), o260, 261}}));
}

TEST(RelationCursor, RoleRestrictsRowsAndSkipsParts) {
  const DatalogStore store = three_parts();
  // Delta window [250, 260): serials 251 to 260.
  const std::vector<Row> delta = drain(RelationCursor(store, 0, AccessMode::NeitherBound, 0, 0,
                                                      DeltaRole::Delta, DeltaWindow{250, 260}));
  ASSERT_EQ(delta.size(), 10u);
  for (const Row& row : delta) {
    EXPECT_GE(std::get<2>(row), 251u);
    EXPECT_LE(std::get<2>(row), 260u);
  }
  const std::vector<Row> old = drain(RelationCursor(store, 0, AccessMode::NeitherBound, 0, 0,
                                                    DeltaRole::Old, DeltaWindow{250, 260}));
  EXPECT_EQ(old.size(), 256u);
  // An empty window admits nothing as delta and everything as old.
  EXPECT_TRUE(drain(RelationCursor(store, 0, AccessMode::NeitherBound, 0, 0, DeltaRole::Delta,
                                   DeltaWindow{7, 7}))
                  .empty());
  EXPECT_EQ(drain(RelationCursor(store, 0, AccessMode::NeitherBound, 0, 0, DeltaRole::Old,
                                 DeltaWindow{7, 7}))
                .size(),
            266u);
}

TEST(RelationIter, PatternWalksRelationsByName) {
  DatalogStore store;
  (void)store.insert_fact("a", "q", "b", "g2");
  (void)store.insert_fact("a", "p", "b", "g1");
  (void)store.insert_fact("a", "q", "b", "g1");
  (void)store.insert_fact("a", "p", "b", "");
  const auto keys = [&](RelationIter it) {
    std::vector<std::pair<std::string, std::string>> out;
    while (auto h = it.next()) {
      out.emplace_back(store.ids().name(h->predicate), store.ids().name(h->graph));
      EXPECT_EQ(h->relation_id, h->index + 1);
    }
    return out;
  };
  using Keys = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(keys(RelationIter::pattern(store, 0, 0)),
            (Keys{{"p", ""}, {"p", "g1"}, {"q", "g1"}, {"q", "g2"}}));
  EXPECT_EQ(keys(RelationIter::pattern(store, 0, store.ids().lookup("g1"))),
            (Keys{{"p", "g1"}, {"q", "g1"}}));
  EXPECT_EQ(keys(RelationIter::single(store, 2)), (Keys{{"q", "g1"}}));
  EXPECT_TRUE(keys(RelationIter::single(store, std::nullopt)).empty());
}

TEST(FrontierCursor, MergesByKeyThenSerialAndSeeksForward) {
  DatalogStore store;
  (void)store.insert_fact("x", "q", "x", "");  // "x" gets a lower id than "y"
  (void)store.insert_fact("y", "p", "o1", "");
  (void)store.insert_fact("x", "p", "o2", "");
  (void)store.insert_fact("y", "p", "o3", "");
  const uint32_t x = store.ids().lookup("x"), y = store.ids().lookup("y");
  ASSERT_LT(x, y);
  const DatalogRelation& p =
      store.relation(*store.find_relation(store.ids().lookup("p"), store.ids().lookup("")));
  // Two sources of one relation holding the same subject: the lower serial pops first.
  FrontierSource first;
  first.kind = FrontierSource::Kind::TailRows;
  first.relation = &p;
  first.tail_rows = {2};  // y, serial 4
  first.end = 1;
  FrontierSource second = first;
  second.tail_rows = {1, 0};  // x serial 3, y serial 2
  second.end = 2;
  FrontierCursor frontier(FrontierCursor::Key::Subject, {first, second});
  frontier.rebuild();
  EXPECT_EQ(frontier.pop(), (std::pair<uint32_t, uint32_t>{x, 3}));
  frontier.seek(x);  // below every head: nothing moves
  EXPECT_EQ(frontier.pop(), (std::pair<uint32_t, uint32_t>{y, 2}));
  EXPECT_EQ(frontier.pop(), (std::pair<uint32_t, uint32_t>{y, 4}));
  EXPECT_EQ(frontier.pop(), std::nullopt);

  FrontierCursor again(FrontierCursor::Key::Subject, {first, second});
  again.rebuild();
  again.seek(y + 1);  // past every row
  EXPECT_TRUE(again.empty());
  EXPECT_EQ(again.pop(), std::nullopt);
}

}  // namespace
}  // namespace korvan::datalog

#include "sparql-eval/solution/solutions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan::sparql_eval {
namespace {

SchemaRef schema_of(std::vector<std::string> names) {
  std::vector<SharedText> texts;
  for (std::string& n : names) texts.push_back(rdf_core::make_shared_text(n));
  return schema_from_names(texts);
}

std::vector<std::string> names_of(const SolutionSchema& s) {
  std::vector<std::string> out;
  for (const SharedText& n : s.names) out.push_back(*n);
  return out;
}

Row row_of(std::vector<uint32_t> ids) {
  Row r;
  for (uint32_t id : ids) r.push_back(id == 0 ? Slot::unbound() : Slot::dataset(id));
  return r;
}

constexpr CertaintyToken kPos{0, 0, 0};     // join-like input
constexpr CertaintyToken kSide{1, 0, 0};    // a union branch, a join's right side
constexpr CertaintyToken kMinusR{1, 0, 1};  // the right side of MINUS
constexpr CertaintyToken kGroup{1, 0, 2};   // the input of GROUP BY
constexpr CertaintyToken kSlice{0, 1, 0};   // the input of a LIMIT

TEST(Certainty, Fold) {
  struct Case {
    std::vector<CertaintyToken> tokens;
    Certainty expected;
  };
  const Case cases[] = {
      {{}, Certainty::Certain},
      {{kMinusR}, Certainty::AtMost},
      {{kMinusR, kMinusR}, Certainty::Certain},
      {{kGroup}, Certainty::Unknown},
      {{kSide, kSlice}, Certainty::Unknown},  // a stop in a non-last UNION branch under LIMIT
      {{kPos, kSlice}, Certainty::Certain},   // a stop in the last branch under the same LIMIT
      {{kMinusR, kGroup, kMinusR}, Certainty::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(certainty_fold(c.tokens), c.expected);
}

TEST(Certainty, TheBarrierNamesTheKindWhereTheFoldTurnedUnknown) {
  CertaintyFormula f;
  certainty_formula_push(f, kPos, "Join");
  EXPECT_TRUE(f.barrier.empty());
  certainty_formula_push(f, kGroup, "Group");
  certainty_formula_push(f, kMinusR, "Minus");
  EXPECT_EQ(f.barrier, "Group");
}

TEST(Certainty, ClassFoldAndSummary) {
  // A prefix-breaking token below a position-sensitive one makes the class unknown; without one
  // above it only the positional-prefix flag clears.
  EXPECT_EQ(certainty_class_fold(std::vector{kSide, kSlice}).certainty, Certainty::Unknown);
  const CertaintyClassFold only_cut = certainty_class_fold(std::vector{kSide});
  EXPECT_EQ(only_cut.certainty, Certainty::Certain);
  EXPECT_FALSE(only_cut.positional_prefix);
  EXPECT_TRUE(certainty_class_fold({}).positional_prefix);
  EXPECT_EQ(certainty_summary(std::vector{kMinusR}).klass, 1);
  EXPECT_EQ(certainty_summary(std::vector{kMinusR, kMinusR}).klass, 0);
  EXPECT_EQ(certainty_summary(std::vector{kSide, kSlice}), (CertaintySummary{1, 1, 2}));
}

TEST(Certainty, AFrameWithholdsRowsThatTurnUnknown) {
  CertaintyFrame frame("Group", {kGroup});
  CertaintyFormula f;
  f.stop = {GovernorStop::kExhausted, 0, 1, 2};
  Solutions child = solutions_with_certainty(schema_of({"a"}), {row_of({1})}, f);
  EXPECT_FALSE(frame.apply(0, std::move(child)));
  Solutions out = frame.withheld();
  EXPECT_TRUE(out.rows.empty());
  EXPECT_EQ(out.certainty->barrier, "Group");
  EXPECT_EQ(names_of(*out.schema), std::vector<std::string>{"a"});
  // An exact child passes untouched.
  CertaintyFrame exact("Join", {kPos, kSide});
  EXPECT_TRUE(exact.apply(1, solutions_exact(schema_of({"a"}), {row_of({1})})));
  EXPECT_TRUE(exact.exact());
}

TEST(Solutions, HiddenColumnsAreStripped) {
  const std::string hidden("\0bgpblank:x", 11);
  Solutions s = solutions_exact(schema_of({"x", hidden, "y"}), {row_of({1, 2, 3})});
  s = strip_scope_variables(std::move(s));
  EXPECT_EQ(names_of(*s.schema), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(s.rows[0], row_of({1, 3}));
  // Only hidden names: rows keep their count and lose every slot.
  Solutions only = solutions_exact(schema_of({hidden}), {row_of({2}), row_of({2})});
  only = strip_scope_variables(std::move(only));
  EXPECT_EQ(only.rows.size(), 2u);
  EXPECT_TRUE(only.rows[0].empty());
  // A name that merely contains "bgp" is visible, and the schema object is kept.
  SchemaRef plain = schema_of({"bgp", "xbgp"});
  EXPECT_EQ(strip_scope_variables(solutions_exact(plain, {})).schema, plain);
}

TEST(Solutions, Reproject) {
  struct Case {
    std::vector<std::string> own, target, result;
    std::vector<uint32_t> row, reprojected;
  };
  const Case cases[] = {
      {{"a", "b"}, {"a", "b"}, {"a", "b"}, {1, 2}, {1, 2}},
      {{"a", "b", "c"}, {"a", "b"}, {"a", "b", "c"}, {1, 2, 3}, {1, 2, 3}},
      {{"a", "b"}, {"b", "a"}, {"b", "a"}, {1, 2}, {2, 1}},
      {{"a"}, {"x", "a"}, {"x", "a"}, {1}, {0, 1}},
      {{"a", "b", "c"}, {"c"}, {"c", "a", "b"}, {1, 2, 3}, {3, 1, 2}},
  };
  for (const Case& c : cases) {
    SchemaRef own = schema_of(c.own);
    Solutions s = solution_seq_reproject(solutions_exact(own, {row_of(c.row)}),
                                         schema_of(c.target));
    EXPECT_EQ(names_of(*s.schema), c.result);
    EXPECT_EQ(s.rows[0], row_of(c.reprojected));
  }
  // A target of more than eight names reprojects through the schema's index.
  std::vector<std::string> many;
  for (int i = 0; i < 10; ++i) many.push_back("v" + std::to_string(i));
  std::vector<std::string> reversed(many.rbegin(), many.rend());
  Solutions s = solution_seq_reproject(
      solutions_exact(schema_of(many), {row_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}),
      schema_of(reversed));
  EXPECT_EQ(s.rows[0], row_of({10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

}  // namespace
}  // namespace korvan::sparql_eval

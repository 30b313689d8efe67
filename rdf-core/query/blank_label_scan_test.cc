#include "rdf-core/query/blank_label_scan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace korvan::rdf_core {
namespace {

using namespace std::string_view_literals;

TEST(BlankLabelScanTest, PlaceholderNames) {
  EXPECT_EQ(blank_placeholder_label("\0bgpblank:x"sv), "x");
  EXPECT_EQ(blank_placeholder_label("\0bgpblank:"sv), "");
  EXPECT_EQ(blank_placeholder_label("\0bgpother:x"sv), std::nullopt);
  EXPECT_EQ(blank_placeholder_label("bgpblank:x"sv), std::nullopt);
  EXPECT_EQ(blank_placeholder_label("x"sv), std::nullopt);
}

TEST(BlankLabelScanTest, SharedLabelsAreCountedTwiceAndInTheSet) {
  BlankLabelCounts counts = {{"a", 2}, {"b", 1}, {"c", 3}, {"d", 2}};
  BlankLabelSet set = {"a", "b", "c"};
  SharedLabelScan scan(counts, set);
  std::set<std::string> found;
  while (std::optional<std::string> label = scan.next()) found.insert(*label);
  EXPECT_EQ(found, (std::set<std::string>{"a", "c"}));
  EXPECT_EQ(scan.next(), std::nullopt);

  BlankLabelSet empty;
  EXPECT_EQ(SharedLabelScan(counts, empty).next(), std::nullopt);
}

TEST(BlankLabelScanTest, ChildrenPopInTheirOwnOrder) {
  const int children[20] = {};
  ScopeWalkStack<int> stack;
  stack.emplace_back(uint8_t{0}, nullptr);
  push_children_reversed(stack, children, children + 20);
  EXPECT_EQ(stack.size(), 21u);
  EXPECT_EQ(stack.capacity(), 32u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(stack.back().first, 1);
    EXPECT_EQ(stack.back().second, &children[i]);
    stack.pop_back();
  }
}

}  // namespace
}  // namespace korvan::rdf_core

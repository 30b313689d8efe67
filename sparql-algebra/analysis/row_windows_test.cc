#include "sparql-algebra/analysis/row_windows.h"

#include <gtest/gtest.h>

#include <string>

#include "sparql-algebra/testing/parsed_queries.h"

namespace korvan::sparql_algebra {
namespace {

using testing::parsed;

// The windows in visit order: "-" for none, else the number; each node's kind first.
std::string windows(const GraphPattern& slice) {
  const RowWindowTable table = build_row_window_table(slice);
  std::string out;
  for (const std::optional<uint64_t>& entry : table.entries) {
    out += (out.empty() ? "" : " ") + (entry ? std::to_string(*entry) : std::string("-"));
  }
  return out;
}

TEST(RowWindows, LimitReachesDownThroughOneRowPerRowOperators) {
  struct Case {
    std::string_view query;
    std::string_view windows;  // Slice first, then its subtree in visit order
  } cases[] = {
      // Slice, Project, Bgp.
      {"SELECT ?s { ?s :p ?o } LIMIT 10 OFFSET 5", "- 15 15"},
      // Slice, Distinct (bounded, passes nothing), Project, Bgp.
      {"SELECT DISTINCT ?s { ?s :p ?o } LIMIT 10", "- 10 - -"},
      // Only an offset: no bound anywhere.
      {"SELECT ?s { ?s :p ?o } OFFSET 3", "- - -"},
      // Slice, Project, Join (bounded), its left Bgp, the inner Slice (none), its Project, Bgp.
      {"SELECT * { ?s :p ?o { SELECT ?o { ?o :q ?z } LIMIT 4 OFFSET 1 } } LIMIT 2",
       "- 2 2 - - 5 5"},
      // Slice, Project, Extend, Bgp, then the EXISTS pattern of the BIND: no window.
      {"SELECT * { ?s :p ?o BIND(EXISTS { ?o :q 1 } AS ?b) } LIMIT 7", "- 7 7 7 -"},
      // GRAPH passes the window on.
      {"SELECT * { GRAPH ?g { ?s :p ?o } } LIMIT 1", "- 1 1 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(windows(parsed(c.query)), c.windows);
  }
}

TEST(RowWindows, IdsLookupsAndOverflow) {
  const GraphPattern slice = parsed("SELECT ?s { ?s :p ?o } LIMIT 10 OFFSET 5");
  const RowWindowTable table = build_row_window_table(slice);
  const GraphPattern& project = *slice.as<GraphPattern::Slice>().inner;
  const GraphPattern& bgp = *project.as<GraphPattern::Project>().inner;
  EXPECT_EQ(table.ids.size(), 2u);
  EXPECT_EQ(row_window_of(table, project), 15u);
  EXPECT_EQ(row_window_of(table, bgp), 15u);
  EXPECT_EQ(row_window_of(table, slice), std::nullopt);
  EXPECT_NE(build_row_window_table(slice).serial, table.serial);

  GraphPattern huge = GraphPattern::Slice{make_box(GraphPattern(GraphPattern::Bgp{})),
                                          std::numeric_limits<uint64_t>::max() - 4, 10};
  EXPECT_EQ(windows(huge), "- -");
}

}  // namespace
}  // namespace korvan::sparql_algebra

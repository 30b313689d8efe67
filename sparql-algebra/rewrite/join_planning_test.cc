#include "sparql-algebra/rewrite/join_planning.h"

#include <gtest/gtest.h>

#include "sparql-algebra/rewrite/join_marks.h"
#include "sparql-algebra/testing/algebra_builders.h"
#include "sparql-algebra/testing/parsed_queries.h"
#include "sparql-algebra/walk/structural_eq.h"

namespace korvan::sparql_algebra {
namespace {

using namespace testing;  // NOLINT

GraphPattern one(std::string_view predicate) {
  return bgp(tp(var_t("s"), iri_p(predicate), var_t("o")));
}
GraphPattern union_of(GraphPattern a, GraphPattern b) {
  GraphPattern::Union u;
  u.arms.push_back(std::move(a));
  u.arms.push_back(std::move(b));
  return u;
}

JoinMark mark_of(const JoinMarks& marks, const GraphPattern& join) {
  auto found = marks.find(join_identity(join.as<GraphPattern::Join>()));
  EXPECT_NE(found, marks.end());
  return found == marks.end() ? JoinMark{} : found->second;
}

TEST(JoinMarks, PositiveAndUnionFacts) {
  // Join(Bgp, Union(Bgp, Bgp)) and, above it, Join(that, Bgp): both positive with a union.
  GraphPattern inner = join(one("x:a"), union_of(one("x:b"), one("x:c")));
  GraphPattern outer = join(std::move(inner), one("x:d"));
  JoinMarks marks = mark_joins(outer);
  EXPECT_EQ(marks.size(), 2u);
  EXPECT_TRUE(mark_of(marks, outer).positive && mark_of(marks, outer).has_union);
  const GraphPattern& left = *outer.as<GraphPattern::Join>().left;
  EXPECT_TRUE(mark_of(marks, left).positive && mark_of(marks, left).has_union);

  // A Filter over the union is neither positive nor a carrier of the union.
  GraphPattern filtered = join(one("x:a"), filter(var_e("o"), union_of(one("x:b"), one("x:c"))));
  marks = mark_joins(filtered);
  EXPECT_FALSE(mark_of(marks, filtered).positive || mark_of(marks, filtered).has_union);

  // A Join of two Bgps as the first arm of a union: positive, no union.
  GraphPattern u = union_of(join(one("x:a"), one("x:b")), one("x:c"));
  marks = mark_joins(u);
  const JoinMark arm = mark_of(marks, u.as<GraphPattern::Union>().arms[0]);
  EXPECT_TRUE(arm.positive);
  EXPECT_FALSE(arm.has_union);
}

TEST(JoinPlanning, RegionsAreChainedByConnectedOperands) {
  struct Case {
    std::string_view query;
    std::string_view planned;  // empty: planning changes nothing
  } cases[] = {
      // The pattern with ?b joins the union first; the unconnected one comes last.
      {"SELECT * { ?a :p ?b . ?c :q ?d { ?b :r 1 } UNION { ?b :s 2 } }",
       "SELECT * { { ?a :p ?b { ?b :r 1 } UNION { ?b :s 2 } } ?c :q ?d }"},
      // A shared blank node keeps two patterns in one group.
      {"SELECT ?e ?f ?a ?d { ?e :t ?f . ?a :p _:x . _:x :q ?d { ?a :r 1 } UNION { ?a :s 2 } }",
       "SELECT ?e ?f ?a ?d { { ?a :p _:x . _:x :q ?d { ?a :r 1 } UNION { ?a :s 2 } } ?e :t ?f }"},
      // Nothing touches the union: the remainder starts the chain, as written.
      {"SELECT * { ?x :p ?y { ?b :r 1 } UNION { ?b :s 2 } }", ""},
      // A union met only inside EXISTS: nothing to plan.
      {"SELECT * { ?s :p ?o FILTER EXISTS { { ?s :q 1 } UNION { ?s :q 2 } } }", ""},
      {"SELECT * { ?s :p ?o . ?o :q ?z }", ""},
      // A region under OPTIONAL is planned on its own.
      {"SELECT * { ?z :t ?w OPTIONAL { ?a :p ?b . ?c :q ?d { ?b :r 1 } UNION { ?b :s 2 } } }",
       "SELECT * { ?z :t ?w OPTIONAL { { ?a :p ?b { ?b :r 1 } UNION { ?b :s 2 } } ?c :q ?d } }"},
      // So is a region inside a union arm of a planned region.
      {"SELECT * { ?a :p ?b { ?b :r ?c . ?e :x ?f { ?c :s 1 } UNION { ?c :s 2 } } UNION { ?b :t 3 "
       "} }",
       "SELECT * { ?a :p ?b { { ?b :r ?c { ?c :s 1 } UNION { ?c :s 2 } } ?e :x ?f } UNION { ?b :t "
       "3 } }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const GraphPattern input = parsed(c.query);
    std::optional<GraphPattern> planned = rewrite_positive_joins(input);
    if (c.planned.empty()) {
      EXPECT_FALSE(planned.has_value()) << algebra_debug_fmt(*planned);
      continue;
    }
    ASSERT_TRUE(planned.has_value());
    const GraphPattern expected = parsed(c.planned);
    ASSERT_FALSE(algebra_structural_eq(expected, input));
    EXPECT_EQ(algebra_debug_fmt(*planned), algebra_debug_fmt(expected));
  }
}

TEST(JoinPlanning, NestedJoinsArePlannedOnceFromTheTop) {
  // Join(Join(Bgp(?a :p ?b), Union over ?z), Bgp(?b :q ?z)): one region, gathered whole.
  GraphPattern u = union_of(bgp(tp(var_t("z"), iri_p("x:r"), lit_t("1"))),
                            bgp(tp(var_t("z"), iri_p("x:s"), lit_t("2"))));
  GraphPattern input = join(join(bgp(tp(var_t("a"), iri_p("x:p"), var_t("b"))), std::move(u)),
                            bgp(tp(var_t("b"), iri_p("x:q"), var_t("z"))));
  std::optional<GraphPattern> planned = rewrite_positive_joins(input);
  ASSERT_TRUE(planned.has_value());
  // Both patterns connect through ?b and ?z into one group, joined with the union.
  EXPECT_EQ(algebra_debug_fmt(*planned),
            algebra_debug_fmt(join(bgp(tp(var_t("a"), iri_p("x:p"), var_t("b")),
                                       tp(var_t("b"), iri_p("x:q"), var_t("z"))),
                                   union_of(bgp(tp(var_t("z"), iri_p("x:r"), lit_t("1"))),
                                            bgp(tp(var_t("z"), iri_p("x:s"), lit_t("2")))))));
}

TEST(JoinPlanning, AJoinWithoutMarksIsABrokenInvariant) {
  GraphPattern input = join(one("x:a"), union_of(one("x:b"), one("x:c")));
  EXPECT_THROW((void)rewrite_marked_joins(std::move(input), JoinMarks{}), base::InternalFailure);
}

}  // namespace
}  // namespace korvan::sparql_algebra

#include "datalog/clause.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/internal_failure.h"

namespace korvan::datalog {
namespace {

DatalogTerm v(const char* name) { return DatalogTerm::var(name); }
DatalogTerm iri(const char* text) { return DatalogTerm::iri(text); }
DatalogAtom t(DatalogTerm s, const char* p, DatalogTerm o) {
  return datalog_atom_triple(std::move(s), p, std::move(o));
}
DatalogAtom negated(DatalogAtom atom) {
  atom.negated = true;
  return atom;
}

std::string failure_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::InternalFailure& e) {
    return e.message();
  }
  return "no failure";
}

TEST(Clause, SurfacesAndDebugForms) {
  EXPECT_EQ(datalog_term_surface(iri("http://e.org/a")), "<http://e.org/a>");
  EXPECT_EQ(datalog_term_surface(DatalogTerm::literal(std::string("\0list", 5))),
            std::string("\0list", 5));
  EXPECT_EQ(datalog_term_surface(DatalogTerm::default_graph()), "");
  EXPECT_EQ(datalog_term_surface(v("?x")), std::nullopt);
  EXPECT_EQ(datalog_term_debug(iri("a\"b")), "Iri(\"a\\\"b\")");
  EXPECT_EQ(datalog_term_debug(v("?x")), "Var(\"?x\")");
  EXPECT_EQ(datalog_term_debug(DatalogTerm::default_graph()), "DefaultGraph");
}

TEST(Clause, ShapeViolationsAreInternalErrors) {
  const DatalogAtom head = t(v("?x"), "p", v("?y"));
  const struct {
    std::function<void()> build;
    const char* message;
  } cases[] = {
      {[] { (void)datalog_atom_triple(DatalogTerm::default_graph(), "p", v("?x")); },
       "the default graph is a graph name, so it is legal in the graph position only"},
      {[] { (void)datalog_atom_quad("\0list", v("?x"), DatalogTerm::default_graph(), v("?g")); },
       "the default graph is a graph name, so it is legal in the graph position only"},
      {[] { (void)datalog_head_disjunct({}); },
       "a head disjunct may not be empty (an empty HEAD is the inconsistency clause)"},
      {[&] { (void)datalog_head_disjunct({negated(head)}); }, "a rule head may not be negated"},
      // The negated head is refused before any existential check.
      {[&] { (void)datalog_rule_single_head(negated(head), {}); }, "a rule head may not be negated"},
      // Duplication is found before the head test.
      {[&] { (void)datalog_rule_new({{t(v("?x"), "p", v("?y"))}}, {"?y", "?y"}, {}); },
       "existential variable ?y is quantified twice"},
      {[&] { (void)datalog_rule_new({}, {"?y"}, {}); },
       "existential variable ?y does not occur in the head"},
      {[&] {
         (void)datalog_rule_new({{head}}, {"?y"}, {negated(t(v("?x"), "q", v("?y")))});
       },
       "existential variable ?y also occurs in the body, so it is a universally quantified "
       "frontier variable"},
      {[] { (void)datalog_guard_new("g", {}, {"?o", "?o"}, false); },
       "guard output ?o is bound twice by one guard"},
      {[] { (void)datalog_guard_new("g", {"?o"}, {"?o"}, false); },
       "guard output ?o is also one of the guard's inputs"},
      {[] { (void)datalog_negated_group_new({}, {}); }, "a negated conjunction may not be empty"},
      {[&] { (void)datalog_negated_group_new({negated(head)}, {}); },
       "a negated conjunction's atoms are positive; the group is negated as a whole"},
      {[] { (void)datalog_negated_group_new({}, {datalog_guard_new("g", {}, {}, true)}); },
       "a negated conjunction's guards are pure functions of their bindings"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.build), c.message);
}

TEST(Clause, HeadForms) {
  const DatalogAtom a = t(v("?x"), "p", v("?y"));
  const DatalogAtom b = t(v("?x"), "q", v("?z"));
  EXPECT_EQ(datalog_head_form(datalog_rule_new({}, {}, {})), HeadForm::Inconsistency);
  EXPECT_EQ(datalog_head_form(datalog_rule_new({{b}, {a}}, {"?z"}, {a})), HeadForm::Existential);
  EXPECT_EQ(datalog_head_form(datalog_rule_new({{a}, {a}}, {}, {a})), HeadForm::Disjunctive);
  EXPECT_EQ(datalog_head_form(datalog_rule_new({{a, a}}, {}, {a})), HeadForm::Conjunctive);
  EXPECT_EQ(datalog_head_form(datalog_rule_single_head(a, {a})), HeadForm::Atomic);
}

TEST(Clause, Scoping) {
  const auto rule_with = [](std::vector<DatalogAtom> body, std::vector<DatalogGuard> guards,
                            std::vector<DatalogNegatedGroup> groups) {
    DatalogRule rule = datalog_rule_single_head(t(v("?x"), "h", v("?x")), std::move(body));
    rule.guards = std::move(guards);
    rule.negated_groups = std::move(groups);
    return rule;
  };
  const DatalogAtom px = t(v("?x"), "p", v("?y"));
  // A variable bound only by a negated atom does not satisfy a guard input.
  EXPECT_EQ(failure_of([&] {
              datalog_rule_check_scoping(rule_with({px, negated(t(v("?z"), "q", v("?x")))},
                                                   {datalog_guard_new("g", {"?z"}, {"?o"}, false)},
                                                   {}));
            }),
            "guard g reads ?z, which no positive body atom or earlier guard binds");
  EXPECT_EQ(failure_of([&] {
              datalog_rule_check_scoping(
                  rule_with({px}, {datalog_guard_new("g", {"?x"}, {"?y"}, false)}, {}));
            }),
            "guard g binds ?y, which the rule already binds");
  // A rule guard's output that a group atom also mentions is no conflict; a group guard whose
  // output occurs in the group's atoms is.
  const DatalogNegatedGroup group_mentions_o = datalog_negated_group_new({t(v("?o"), "q", v("?l"))}, {});
  EXPECT_EQ(failure_of([&] {
              datalog_rule_check_scoping(rule_with(
                  {px}, {datalog_guard_new("g", {"?x"}, {"?o"}, false)}, {group_mentions_o}));
            }),
            "no failure");
  EXPECT_EQ(
      failure_of([&] {
        datalog_rule_check_scoping(rule_with(
            {px}, {},
            {datalog_negated_group_new({t(v("?x"), "q", v("?l"))},
                                       {datalog_guard_new("h", {"?x"}, {"?l"}, false)})}));
      }),
      "negated-conjunction guard h binds ?l, which is already bound");
  EXPECT_EQ(failure_of([&] {
              datalog_rule_check_scoping(rule_with(
                  {px}, {},
                  {datalog_negated_group_new({}, {datalog_guard_new("h", {"?m"}, {"?n"}, false)})}));
            }),
            "negated-conjunction guard h reads ?m, which neither the rule nor the group binds "
            "before it");
  // A group of one pure guard is legal.
  EXPECT_EQ(failure_of([&] {
              datalog_rule_check_scoping(rule_with(
                  {px}, {},
                  {datalog_negated_group_new({}, {datalog_guard_new("h", {"?x"}, {"?n"}, false)})}));
            }),
            "no failure");
}

TEST(Clause, FrontierAndVariables) {
  DatalogAtom quad{v("?s"), v("?p"), v("?o"), v("?g"), false};
  const DatalogRule rule = datalog_rule_single_head(
      DatalogAtom{v("?s"), v("?p"), iri("c"), v("?g"), false}, {quad});
  EXPECT_EQ(datalog_rule_frontier(rule), (VariableSet{"?g", "?p", "?s"}));
  EXPECT_TRUE(datalog_rule_frontier(datalog_rule_single_head(t(iri("a"), "p", iri("b")),
                                                             {t(v("?x"), "q", v("?y"))}))
                  .empty());
  VariableSet set;
  datalog_atom_variables(t(v("?b"), "p", v("?a")), set);
  EXPECT_EQ(set, (VariableSet{"?a", "?b"}));
}

TEST(Clause, CatalogueBuilders) {
  EXPECT_EQ(catalogue_nonneg_integer_term('1').text,
            "\"1\"^^<http://www.w3.org/2001/XMLSchema#nonNegativeInteger>");
  EXPECT_EQ(catalogue_body_class_declaration(),
            (std::vector<DatalogAtom>{rdf_type_atom(v("?c"), iri(std::string(kOwlClass).c_str()))}));
  const DatalogRule forward = catalogue_rule_property_subsumption("P", false);
  const DatalogRule reversed = catalogue_rule_property_subsumption("P", true);
  EXPECT_EQ(forward.body, reversed.body);
  EXPECT_EQ(forward.head.front().front().subject, v("?c1"));
  EXPECT_EQ(reversed.head.front().front().subject, v("?c2"));
  const DatalogRule filler = catalogue_rule_filler_subsumption("P");
  ASSERT_EQ(filler.body.size(), 5u);
  EXPECT_EQ(filler.body[4], t(v("?y1"), std::string(kRdfsSubClassOf).c_str(), v("?y2")));
}

}  // namespace
}  // namespace korvan::datalog

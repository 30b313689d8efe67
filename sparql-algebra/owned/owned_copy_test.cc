#include "sparql-algebra/owned/owned_copy.h"

#include <gtest/gtest.h>

#include "base/internal_failure.h"
#include "sparql-algebra/testing/algebra_builders.h"
#include "sparql-algebra/walk/pattern_variables.h"
#include "sparql-algebra/walk/structural_eq.h"

namespace korvan::sparql_algebra {
namespace {

using namespace testing;

// A pattern that reaches every kind of node: triple terms, paths, expressions, VALUES with a
// ground triple and UNDEF, groups with aggregates, ORDER BY, property functions.
GraphPattern rich_pattern() {
  GraphPattern::Path path{
      var_t("s"), PropertyPath::ZeroOrMore{make_box(PropertyPath(NamedNode{s("p")}))}, var_t("o")};
  GraphPattern::Values values;
  values.variables = {s("v"), s("w")};
  values.bindings.emplace_back();
  values.bindings.back().push_back(
      GroundTerm(GroundTerm::Triple(GroundTriple{NamedNode{s("a")}, s("p"), literal("1")})));
  values.bindings.back().push_back(std::nullopt);
  GraphPattern left =
      join(bgp(tp(quoted(var_t("a"), iri_p("p"), var_t("b")), var_p("q"), lang_literal("x", "en"))),
           join(std::move(path), std::move(values)));
  GraphPattern::Group group;
  group.inner = make_box(std::move(left));
  group.variables = {s("a")};
  std::vector<OrderExpression> order;
  order.push_back(OrderExpression{OrderDirection::Desc, var_e("b")});
  std::vector<Expression> args;
  args.push_back(var_e("b"));
  group.aggregates.push_back(GroupAggregate{
      s("agg"), *AggregateExpression::create(AggregateFunction{AggregateFunctionKind::Fold, {}},
                                             std::move(args), {}, std::move(order), false)});
  GraphPattern::PropertyFunction call;
  call.iri = "http://example.org/pf";
  call.subject_args.push_back(var_t("a"));
  call.object_args.push_back(quoted(iri_t("x"), iri_p("y"), var_t("z")));
  return filter(or_e(not_e(equal_e(var_e("a"), lit_e("1"))), var_e("b")),
                join(std::move(group), std::move(call)));
}

TEST(OwnedCopy, CopyIsEqualSharesStringsAndOutlivesTheSource) {
  SharedStr name("shared");
  std::optional<GraphPattern> source =
      filter(var_e("x"), bgp(tp(Variable{name}, iri_p("p"), lit_t("o"))));
  const uint64_t before = name.use_count();
  GraphPattern copy = copy_graph_pattern(*source);
  EXPECT_EQ(name.use_count(), before + 1);
  EXPECT_TRUE(algebra_structural_eq(*source, copy));
  const auto& copied_name = copy.as<GraphPattern::Filter>()
                                .inner->as<GraphPattern::Bgp>()
                                .patterns[0]
                                .subject.as<Variable>()
                                .name;
  EXPECT_TRUE(copied_name.same_storage(name));

  source.reset();
  EXPECT_EQ(name.use_count(), 2u);
  EXPECT_EQ(algebra_debug_fmt(copy),
            "Filter { expr: Variable(?x), inner: Bgp { patterns: [TriplePattern { subject: "
            "Variable(?shared), predicate: <p>, object: Literal(\"o\"^^<http://www.w3.org/2001/"
            "XMLSchema#string>) }] } }");
}

TEST(OwnedCopy, EveryKindCopiesToAnEqualTreeAndChangesStayApart) {
  GraphPattern source = rich_pattern();
  AlgebraNode copy = owned_expression_copy(source);
  ASSERT_EQ(copy.kind(), AlgebraNodeKind::Pattern);
  EXPECT_EQ(owned_copy_tag(copy), static_cast<uint32_t>(GraphPatternKind::Filter));
  EXPECT_TRUE(algebra_structural_eq(source, AlgebraNodeRef(copy)));

  // Changing a list in the copy leaves the source as it was.
  GraphPattern& mine = copy.as<GraphPattern>();
  auto& group = mine.as<GraphPattern::Filter>()
                    .inner->as<GraphPattern::Join>()
                    .left->as<GraphPattern::Group>();
  group.variables.push_back(s("extra"));
  EXPECT_FALSE(algebra_structural_eq(source, mine));
  EXPECT_EQ(source.as<GraphPattern::Filter>()
                .inner->as<GraphPattern::Join>()
                .left->as<GraphPattern::Group>()
                .variables.size(),
            1u);
}

TEST(OwnedCopy, DeepChainsCopyWithoutRecursion) {
  GraphPattern p = bgp();
  for (int i = 0; i < 100000; ++i) p = join(std::move(p), bgp());
  GraphPattern copy = copy_graph_pattern(p);
  EXPECT_TRUE(algebra_structural_eq(p, copy));

  Expression e = var_e("x");
  for (int i = 0; i < 10000; ++i) e = or_e(std::move(e), var_e("y"));
  Expression ecopy = copy_expression(e);
  EXPECT_TRUE(algebra_structural_eq(e, ecopy));
}

TEST(OwnedCopy, LeafCopiesAndTheirRefusals) {
  SharedStr name("v");
  Expression variable = Variable{name};
  AlgebraNode copy = owned_expression_copy(variable);
  EXPECT_EQ(owned_copy_tag(copy), 30u);
  EXPECT_TRUE(copy.as<Expression>().as<Variable>().name.same_storage(name));
  EXPECT_EQ(name.use_count(), 3u);

  auto expect_failure = [](auto&& call, std::string_view sentence) {
    try {
      call();
      ADD_FAILURE() << "no failure";
    } catch (const base::InternalFailure& failure) {
      EXPECT_EQ(failure.message(), sentence);
    }
  };
  expect_failure([] { (void)owned_expr_copy_leaf(not_e(var_e("x"))); },
                 "only a leaf expression is copied shallowly");
  expect_failure([] { (void)owned_term_copy_leaf(quoted(var_t("a"), iri_p("p"), var_t("b"))); },
                 "only a leaf term is copied shallowly");
  // A copy of a tree with an emptied box is refused rather than read.
  GraphPattern broken = join(bgp(), bgp());
  NestedBox<GraphPattern> taken = std::move(broken.as<GraphPattern::Join>().right);
  expect_failure([&] { (void)copy_graph_pattern(broken); },
                 "a nested box is emptied only while it is dropped");
}

TEST(OwnedCopy, QueryDeepCopy) {
  Query query;
  query.form = QueryForm::Construct;
  TermPattern nested =
      quoted(quoted(quoted(var_t("a"), iri_p("p"), var_t("b")), iri_p("p"), var_t("c")), iri_p("p"),
             var_t("d"));
  query.construct_template.push_back(
      QuadPattern{tp(std::move(nested), iri_p("q"), var_t("e")), var_p("g")});
  query.dataset.default_graphs = {s("http://example.org/g")};
  query.pattern = bgp(tp(var_t("a"), iri_p("p"), var_t("b")));
  query.base_iri = s("http://example.org/");
  query.version = VersionDecl::from_text("1.3");
  query.describe_targets = {iri_p("http://example.org/x"), var_p("y")};

  std::optional<Query> source = std::move(query);
  Query copy = query_deep_copy(*source);
  EXPECT_TRUE(copy.describe_targets[0].text().same_storage(source->describe_targets[0].text()));
  source.reset();

  EXPECT_EQ(copy.form, QueryForm::Construct);
  ASSERT_EQ(copy.construct_template.size(), 1u);
  EXPECT_EQ(term_pattern_triple_depth(copy.construct_template[0].triple.subject), 3u);
  EXPECT_EQ(copy.construct_template[0].graph, var_p("g"));
  EXPECT_EQ(copy.version.text(), "1.3");
  EXPECT_EQ(copy.base_iri, s("http://example.org/"));
  EXPECT_EQ(copy.dataset.default_graphs.size(), 1u);
  EXPECT_TRUE(copy.dataset.named_graphs.empty());
  EXPECT_EQ(copy.describe_targets.size(), 2u);
}

TEST(OwnedCopy, TriplePatternVariableNames) {
  std::set<std::string> names;
  triple_pattern_variable_names(
      tp(var_t("s"), var_p("p"), quoted(var_t("s"), iri_p("q"), var_t("o"))), names);
  EXPECT_EQ(names, (std::set<std::string>{"o", "p", "s"}));
  names.clear();
  triple_pattern_variable_names(tp(TermPattern(BlankNode{s("b")}), iri_p("p"), lit_t("x")), names);
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace korvan::sparql_algebra

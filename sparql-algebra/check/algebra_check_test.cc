#include "sparql-algebra/check/algebra_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "sparql-algebra/check/observation.h"
#include "sparql-algebra/parser/query_parser.h"
#include "sparql-algebra/testing/algebra_builders.h"

namespace korvan::sparql_algebra {
namespace {

using namespace testing;  // NOLINT

constexpr std::string_view kNd{"\0bgpblank:b", 11};
constexpr std::string_view kCdt = "http://w3id.org/awslabs/neptune/SPARQL-CDTs/";

std::string verdict(const Query& query, std::set<std::string>* custom = nullptr) {
  std::set<std::string> own;
  auto checked = check_query_algebra(query, custom != nullptr ? *custom : own);
  if (checked) return "ok";
  EXPECT_EQ(checked.error().byte, 0u);
  const std::string prefix = "SPARQL syntax error at byte 0: ";
  const std::string text = sparql_parse_error_fmt(checked.error());
  return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

Query select(GraphPattern pattern) {
  Query query;
  query.pattern = std::move(pattern);
  return query;
}

GraphPattern values(std::vector<std::string_view> names, size_t cells_per_row) {
  GraphPattern::Values v;
  for (std::string_view name : names) v.variables.push_back(s(name));
  v.bindings.emplace_back(cells_per_row);
  return v;
}

GraphPattern group(std::vector<std::string_view> keys, std::vector<std::string_view> outputs) {
  GraphPattern::Group g{make_box(bgp()), {}, {}};
  for (std::string_view key : keys) g.variables.push_back(s(key));
  for (std::string_view out : outputs) {
    g.aggregates.push_back(
        GroupAggregate{s(out), *AggregateExpression::create({}, {}, {}, {}, false)});
  }
  return g;
}

GraphPattern unfold(std::string_view element, std::optional<std::string_view> companion) {
  GraphPattern::Unfold u{make_box(bgp()), var_e("list"), s(element), std::nullopt};
  if (companion) u.companion = s(*companion);
  return u;
}

GraphPattern path_range(uint32_t min, std::optional<uint32_t> max) {
  PropertyPath::Range range{make_box(PropertyPath(NamedNode{s("http://e/p")})), min, max};
  return GraphPattern::Path{var_t("s"), PropertyPath(std::move(range)), var_t("o")};
}

// FILTER over a call of `function` with `arguments` variables.
GraphPattern call(BuiltinFunction function, size_t arguments) {
  Expression::FunctionCall c{std::move(function), {}};
  for (size_t i = 0; i < arguments; ++i) c.args.push_back(var_e("x"));
  return filter(std::move(c), bgp());
}
GraphPattern cdt(CdtFunctionKind kind, std::string_view local, size_t arguments) {
  return call(BuiltinFunction::cdt(kind, std::string(kCdt) + std::string(local)), arguments);
}

GraphPattern bind_literal(AlgebraLiteral literal) {
  return GraphPattern::Extend{make_box(bgp()), s("v"), Expression(std::move(literal))};
}

GraphPattern ground_triple_values(GroundTerm subject) {
  GraphPattern::Values v;
  v.variables.push_back(s("t"));
  std::vector<std::optional<GroundTerm>> row;
  row.emplace_back(GroundTerm::Triple(
      GroundTriple{std::move(subject), s("http://e/p"), GroundTerm(NamedNode{s("http://e/o")})}));
  v.bindings.push_back(std::move(row));
  return v;
}

TEST(AlgebraCheck, RefusesTheFirstFault) {
  struct Case {
    std::string_view what;
    std::function<Query()> query;
    std::string_view verdict;
  } cases[] = {
      {"FROM before the base and the pattern",
       [] {
         Query q = select(values({"-a"}, 1));
         q.dataset.default_graphs.push_back(s("g"));
         q.base_iri = s("c/");
         return q;
       },
       "relative IRI in query algebra"},
      {"base without a scheme",
       [] {
         Query q = select(bgp());
         q.base_iri = s("c/");
         return q;
       },
       "base IRI is not absolute (no scheme): \"c/\"; supply a base IRI that has a scheme, e.g. "
       "`http://example.org/base/`"},
      {"repeated VALUES variable",
       [] {
         return select(values({"a", "a"}, 2));
       },
       "duplicate output variable in query algebra"},
      {"names before widths",
       [] {
         return select(values({"a", "-b"}, 1));
       },
       "invalid query variable name"},
      {"narrow VALUES row",
       [] {
         return select(values({"a", "b"}, 1));
       },
       "VALUES row width differs from its variables"},
      {"repeated projection",
       [] {
         return select(GraphPattern::Project{make_box(bgp()), {s("a"), s("a")}});
       },
       "ok"},
      {"repeated GROUP BY key",
       [] {
         return select(group({"g", "g"}, {"n"}));
       },
       "ok"},
      {"aggregate output is a key", [] { return select(group({"g"}, {"g"})); },
       "aggregate output collides with another group output"},
      {"two aggregates, one output",
       [] {
         return select(group({}, {"n", "n"}));
       },
       "aggregate output collides with another group output"},
      {"UNFOLD outputs equal", [] { return select(unfold("e", "e")); },
       "duplicate output variable in query algebra"},
      {"UNFOLD outputs differ", [] { return select(unfold("e", "c")); }, "ok"},
      {"inverted path range", [] { return select(path_range(3, 2)); },
       "path range lower bound exceeds upper bound"},
      {"open path range", [] { return select(path_range(3, std::nullopt)); }, "ok"},
      {"exact path range", [] { return select(path_range(2, 2)); }, "ok"},
      {"ADJUST of one",
       [] { return select(call(BuiltinFunction::builtin(BuiltinFunctionKind::Adjust), 1)); },
       "ADJUST requires two arguments"},
      {"ADJUST of three",
       [] { return select(call(BuiltinFunction::builtin(BuiltinFunctionKind::Adjust), 3)); },
       "ADJUST requires two arguments"},
      {"cdt get named as head", [] { return select(cdt(CdtFunctionKind::Head, "get", 1)); },
       "invalid composite datatype function identity or arity"},
      {"cdt put of two", [] { return select(cdt(CdtFunctionKind::Put, "put", 2)); }, "ok"},
      {"cdt put of three", [] { return select(cdt(CdtFunctionKind::Put, "put", 3)); }, "ok"},
      {"cdt put of four", [] { return select(cdt(CdtFunctionKind::Put, "put", 4)); },
       "invalid composite datatype function identity or arity"},
      {"cdt Map of three", [] { return select(cdt(CdtFunctionKind::MapConstructor, "Map", 3)); },
       "invalid composite datatype function identity or arity"},
      {"cdt Map of none", [] { return select(cdt(CdtFunctionKind::MapConstructor, "Map", 0)); },
       "ok"},
      {"cdt merge of one", [] { return select(cdt(CdtFunctionKind::Merge, "merge", 1)); },
       "invalid composite datatype function identity or arity"},
      {"extension function in any namespace",
       [] {
         return select(
             call(BuiltinFunction::korvan(KorvanFunctionKind::ListGet, "x://y/listGet"), 2));
       },
       "ok"},
      {"extension function of another case",
       [] {
         return select(
             call(BuiltinFunction::korvan(KorvanFunctionKind::ListGet, "x://y/listget"), 2));
       },
       "extension function IRI disagrees with its kind"},
      {"language tag on xsd:string",
       [] {
         AlgebraLiteral l = lang_literal("a", "en");
         l.datatype = s(kXsdString);
         return select(bind_literal(std::move(l)));
       },
       "literal datatype disagrees with its language and direction"},
      {"direction without a tag",
       [] {
         AlgebraLiteral l = literal("a");
         l.direction = BaseDirection::Ltr;
         return select(bind_literal(std::move(l)));
       },
       "a language-string datatype or direction requires a language tag"},
      {"langString without a tag",
       [] { return select(bind_literal(literal("a", kRdfLangString))); },
       "a language-string datatype or direction requires a language tag"},
      {"malformed language tag", [] { return select(bind_literal(lang_literal("a", "e n"))); },
       "invalid language tag in query algebra"},
      {"ground triple with a literal subject",
       [] { return select(ground_triple_values(GroundTerm(literal("a")))); },
       "a ground triple term requires an IRI or blank subject"},
      {"ground triple with a blank subject",
       [] { return select(ground_triple_values(GroundTerm(BlankNode{s("b")}))); }, "ok"},
      {"variable led by a digit",
       [] { return select(bgp(tp(var_t("1a"), iri_p("http://e/p"), var_t("\u00e9t\u00e9")))); },
       "ok"},
      {"variable led by a hyphen",
       [] { return select(bgp(tp(var_t("-a"), iri_p("http://e/p"), var_t("o")))); },
       "invalid query variable name"},
      {"empty variable name",
       [] { return select(bgp(tp(var_t(""), iri_p("http://e/p"), var_t("o")))); },
       "invalid query variable name"},
      {"non-distinguished variable in a pattern",
       [] { return select(bgp(tp(var_t(kNd), iri_p("http://e/p"), var_t("o")))); }, "ok"},
      {"non-distinguished variable bound",
       [] {
         return select(GraphPattern::Extend{make_box(bgp()), s(kNd), var_e("o")});
       },
       "a non-distinguished variable cannot be explicitly observed"},
      {"relative predicate", [] { return select(bgp(tp(var_t("s"), iri_p("p"), var_t("o")))); },
       "relative IRI in query algebra"},
      {"template observes a non-distinguished variable in a triple term",
       [] {
         Query q = select(bgp(tp(var_t(kNd), iri_p("http://e/p"), var_t("o"))));
         q.form = QueryForm::Construct;
         q.construct_template.push_back(
             QuadPattern{tp(var_t("s"), iri_p("http://e/p"),
                            quoted(var_t(kNd), iri_p("http://e/q"), var_t("o"))),
                         std::nullopt});
         return q;
       },
       "a non-distinguished variable cannot be explicitly observed"},
      {"template graph is a non-distinguished variable",
       [] {
         Query q = select(bgp());
         q.form = QueryForm::Construct;
         q.construct_template.push_back(
             QuadPattern{tp(var_t("s"), iri_p("http://e/p"), var_t("o")), var_p(kNd)});
         return q;
       },
       "a non-distinguished variable cannot be explicitly observed"},
      {"template with a relative predicate checked before the pattern",
       [] {
         Query q = select(values({"-a"}, 1));
         q.form = QueryForm::Construct;
         q.construct_template.push_back(
             QuadPattern{tp(var_t("s"), iri_p("p"), var_t("o")), std::nullopt});
         return q;
       },
       "relative IRI in query algebra"},
      {"DESCRIBE target",
       [] {
         Query q = select(bgp());
         q.form = QueryForm::Describe;
         q.describe_targets.push_back(var_p(kNd));
         return q;
       },
       "a non-distinguished variable cannot be explicitly observed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(verdict(c.query()), c.verdict);
  }
}

TEST(AlgebraCheck, ParsedQueriesPassAndNameTheirCustomFunctions) {
  auto parsed = parse_sparql_query_fresh(
      "PREFIX : <http://e/> SELECT ?k (SUM(?v) AS ?s) (:f(?k) AS ?a) "
      "{ _:b :p ?k . ?k :q ?v FILTER(:f(?v) || :g(?v)) } GROUP BY ?k STR(?v) HAVING (COUNT(*) > 1)",
      sparql_base_scope(std::nullopt));
  ASSERT_TRUE(parsed.has_value());
  std::set<std::string> custom{"http://e/earlier"};
  EXPECT_EQ(verdict(*parsed, &custom), "ok");
  EXPECT_EQ(custom, (std::set<std::string>{"http://e/earlier", "http://e/f", "http://e/g"}));
}

TEST(AlgebraCheck, VariableNames) {
  for (std::string_view name : {"a", "_", "1", "a\u00b7b", "x\u0301", "\u00c0", "\U00010000"}) {
    EXPECT_TRUE(is_sparql_varname(name)) << name;
  }
  for (std::string_view name : {"", "-a", "a-b", "\u00b7a", "a.b", "a b", "\xff"}) {
    EXPECT_FALSE(is_sparql_varname(name)) << name;
  }
  EXPECT_TRUE(is_algebra_variable_name(kNd));
  EXPECT_TRUE(is_algebra_variable_name(std::string(kHiddenAggregatePrefix) + "12"));
  EXPECT_FALSE(is_algebra_variable_name(kHiddenAggregatePrefix));
  EXPECT_FALSE(is_algebra_variable_name(std::string(kHiddenGroupPrefix) + "1x"));
}

TEST(AlgebraCheck, DeepAlgebraIsWalkedWithoutRecursion) {
  GraphPattern pattern = bgp();
  for (int i = 0; i < 100000; ++i) pattern = join(std::move(pattern), bgp());
  pattern = filter(var_e("-x"), std::move(pattern));
  EXPECT_EQ(verdict(select(std::move(pattern))), "invalid query variable name");
}

}  // namespace
}  // namespace korvan::sparql_algebra

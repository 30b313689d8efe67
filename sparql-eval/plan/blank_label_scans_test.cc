#include "sparql-eval/plan/blank_label_scans.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sparql-algebra/parser/query_parser.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;

alg::TermPattern blank(std::string_view label) { return alg::BlankNode{alg::SharedStr(label)}; }
alg::TermPattern var(std::string_view name) { return alg::Variable{alg::SharedStr(name)}; }
alg::TermPattern triple(alg::TermPattern s, alg::TermPattern o) {
  return alg::TermPattern::Triple(alg::TriplePattern{
      std::move(s), alg::NamedNode{alg::SharedStr("http://example.org/p")}, std::move(o)});
}

std::vector<std::string> labels(const alg::TermPattern& t, BlankScanMode mode) {
  std::vector<std::string_view> out;
  term_pattern_blank_labels(t, mode, out);
  return {out.begin(), out.end()};
}

const std::string kPlaceholder("\0bgpblank:x", 11);

TEST(BlankLabelScans, NestedTriplesGiveTheirLabelsSubjectFirst) {
  // << _:a :p << _:b :p _:c >> >>
  const alg::TermPattern t = triple(blank("a"), triple(blank("b"), blank("c")));
  EXPECT_EQ(labels(t, BlankScanMode::Terms), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(labels(t, BlankScanMode::Placeholders).empty());
  EXPECT_TRUE(term_pattern_has_blank(t, BlankScanMode::Terms));
  std::vector<std::string_view> terms;
  term_pattern_blank_terms(t, terms);
  EXPECT_EQ(terms.size(), 3u);
}

TEST(BlankLabelScans, PlaceholderVariablesCountOnlyInTheirMode) {
  struct Case {
    std::string name;
    std::vector<std::string> placeholder_labels;
  };
  const std::vector<Case> cases = {
      {kPlaceholder, {"x"}},
      {"x", {}},
      {std::string("\0bgpx", 5), {}},  // hidden, but not a blank placeholder
  };
  for (const Case& c : cases) {
    const alg::TermPattern t = triple(var(c.name), var("o"));
    EXPECT_EQ(labels(t, BlankScanMode::Placeholders), c.placeholder_labels);
    EXPECT_TRUE(labels(t, BlankScanMode::Terms).empty());
    EXPECT_EQ(term_pattern_has_blank(t, BlankScanMode::Placeholders),
              !c.placeholder_labels.empty());
  }
}

TEST(BlankLabelScans, GraphPatternsAreSearchedThroughTheirJoins) {
  struct Case {
    std::string where;
    bool has_blank;
  };
  const std::vector<Case> cases = {
      {"?s ?p _:x", true},
      {"?s ?p ?o", false},
      {"?s ?p ?o OPTIONAL { ?s ?q [] }", true},
      {"?s ?p ?o MINUS { ?s ?q _:y }", true},
      {"?s ?p ?o OPTIONAL { ?s ?q ?r }", false},
  };
  for (const Case& c : cases) {
    const std::string text = "SELECT * WHERE { " + c.where + " }";
    auto query = alg::parse_sparql_query_fresh(text, alg::sparql_base_scope(std::nullopt));
    ASSERT_TRUE(query) << text;
    const alg::GraphPattern* p = &query->pattern;
    while (const auto* project = p->get_if<alg::GraphPattern::Project>()) p = &project->inner.get();
    EXPECT_EQ(graph_pattern_has_blank(*p), c.has_blank) << text;
  }
}

}  // namespace
}  // namespace korvan::sparql_eval

// Fuzzing of the SPARQL query parser with a seeded mutator: every damaged query must end in a
// query or a positioned parse error, never a crash, a hang, an internal failure or a sanitizer
// report. A query that parses is also copied, compared with its copy and rendered, so the
// algebra walks see the same shapes; it must pass the algebra check, come back unchanged from a
// rewrite that changes nothing, keep passing the check once its positive joins are planned, and
// be summarised by the soundness analysis; its copy maps onto it node by node, and a top Slice
// gets its row windows.
//
// By default a few thousand inputs come from a fixed seed. Longer runs are chosen by the
// environment:
//   KORVAN_FUZZ_ITERATIONS  inputs (default 3000)
//   KORVAN_FUZZ_SECONDS     run for this long instead of a fixed count
//   KORVAN_FUZZ_SEED        the run seed (default 1)
//   KORVAN_TESTSUITES       the W3C suites, whose SPARQL queries join the seeds when present
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/internal_failure.h"
#include "lex/testing/seeded_fuzz.h"
#include "sparql-algebra/analysis/row_windows.h"
#include "sparql-algebra/analysis/soundness.h"
#include "sparql-algebra/analysis/subpatterns.h"
#include "sparql-algebra/check/algebra_check.h"
#include "sparql-algebra/owned/owned_copy.h"
#include "sparql-algebra/parser/query_parser.h"
#include "sparql-algebra/rewrite/join_marks.h"
#include "sparql-algebra/rewrite/rewrite_patterns.h"
#include "sparql-algebra/walk/structural_eq.h"

namespace korvan::sparql_algebra {
namespace {

constexpr std::string_view kSeeds[] = {
    "PREFIX : <http://e/> BASE <http://e/b/> VERSION \"1.2\"\n"
    "SELECT DISTINCT ?s (COUNT(*) AS ?n) FROM <g> WHERE { ?s :p/:q* ?o ; ^:r [ :t ( 1 2.5 -3e1 ) ] "
    ". OPTIONAL { ?s :u ?v FILTER(?v > 1) } MINUS { ?s a :C } } GROUP BY ?s HAVING (COUNT(*) > 1) "
    "ORDER BY DESC(?n) LIMIT 10 OFFSET 2",
    "PREFIX : <http://e/> SELECT * { << :s :p :o ~ _:r >> :q \"x\"@en--ltr . :a :b :c {| :d :e "
    "|} . ?x :p <<( ?y :q \"z\"^^:dt )>> BIND(TRIPLE(?x, :p, 1) AS ?t) VALUES (?a ?b) { (1 "
    "UNDEF) (<<( :a :b :c )>> 'q') } }",
    "SELECT ?x { { SELECT ?x { ?x ?p ?o } } UNION { ?x ?q ?o } GRAPH ?g { ?x ?r ?z } SERVICE "
    "SILENT <http://s/> { ?z ?w ?x } LATERAL { BIND(?x AS ?w2) } FILTER NOT EXISTS { ?x ?p2 ?o2 } "
    "FILTER(regex(str(?x), \"^a\", \"i\") || ?x IN (<x:a>, <x:b>) && !bound(?z)) }",
    "CONSTRUCT { ?s ?p ?o . GRAPH ?g { ?s ?p [] } } WHERE { GRAPH ?g { ?s ?p ?o } } ORDER BY ?s",
    "CONSTRUCT WHERE { ?s ?p ?o }",
    "ASK { ?s <x:p>{2,5}|!(<x:q>|^a) ?o UNFOLD(?l AS ?e, ?i) }",
    "DESCRIBE <x:a> ?b WHERE { ?b ?p <x:a> }",
    "SELECT (GROUP_CONCAT(DISTINCT ?x ; SEPARATOR = \", \") AS ?g) (FOLD(?x, ?y ORDER BY ?x "
    "DESC(?y)) AS ?f) (AGG(<x:a>, ?x ; k = 1) AS ?c) { ?x ?y ?z } VALUES ?z { 1 }",
};

constexpr std::string_view kTokens[] = {
    "{",
    "}",
    "(",
    ")",
    "<<(",
    ")>>",
    "<<",
    ">>",
    "{|",
    "|}",
    "~",
    "[",
    "]",
    "[]",
    "SELECT",
    "*",
    "WHERE",
    "OPTIONAL",
    "FILTER(",
    "EXISTS {",
    "NOT EXISTS {",
    "GROUP BY",
    "COUNT(",
    "SUM(",
    "?x",
    "$y",
    "_:b",
    "\"s\"@en--ltr",
    "^^",
    "/",
    "|",
    "+",
    "?",
    "{2,3}",
    "{,}",
    "VALUES ?x {",
    "UNDEF",
    "AS ?y",
    ";",
    ",",
    ".",
    " a ",
    "!",
    "^",
    "SERVICE ?s {",
    "BIND(",
    "UNFOLD(",
    "LATERAL {",
    "MINUS {",
    "UNION",
    "LIMIT 1",
    "OFFSET 99999999999999999999",
    "ORDER BY",
    "HAVING",
    "SEPARATOR=",
    "FOLD(",
    "AGG(",
    "DISTINCT",
    "GRAPH",
    "FROM <x:g>",
    "PREFIX p: <x:>",
    "p:q",
    "BASE <r>",
    "VERSION \"1.2-basic\"",
    "'''",
    "\\u0041",
    "&&",
    "||",
    "!=",
    "<=",
    "IN (",
    "NOT IN (",
    "IF(",
    "COALESCE(",
    "<http://w3id.org/awslabs/neptune/SPARQL-CDTs/Map>(",
    "\xff",
    "\xc3",
    "#",
    "\n",
    "1.5e",
    "-",
    "SELECT * {",
};

class Mutator {
 public:
  explicit Mutator(uint64_t seed) : random_(seed) {}

  std::string mutate(const std::vector<std::string>& seeds) {
    std::string doc = seeds[below(seeds.size())];
    const size_t rounds = 1 + below(6);
    for (size_t r = 0; r < rounds; ++r) mutate_once(doc, seeds);
    return doc;
  }

 private:
  void mutate_once(std::string& doc, const std::vector<std::string>& seeds) {
    const size_t at = below(doc.size() + 1);
    switch (below(8)) {
      case 0:
        if (!doc.empty()) doc[below(doc.size())] ^= static_cast<char>(1u << below(8));
        break;
      case 1:
        doc.insert(at, std::string(kTokens[below(std::size(kTokens))]));
        break;
      case 2:
        doc.insert(at, " " + std::string(kTokens[below(std::size(kTokens))]) + " ");
        break;
      case 3:
        doc.erase(at, below(16));
        break;
      case 4:
        doc.insert(at, doc.substr(below(doc.size() + 1), below(32)));
        break;
      case 5: {
        const std::string& other = seeds[below(seeds.size())];
        doc.insert(at, other.substr(below(other.size() + 1), below(64)));
        break;
      }
      case 6:
        doc.resize(at);
        break;
      default: {
        // A deep run of one nesting opener.
        static constexpr std::string_view kOpeners[] = {"{", "(",    "<<( <x:a> <x:b> ", "[ <x:p> ",
                                                        "!", "STR(", "{ SELECT * "};
        const std::string_view opener = kOpeners[below(std::size(kOpeners))];
        std::string run;
        for (size_t i = 0, n = 1 + below(3000); i < n; ++i) run += opener;
        doc.insert(at, run);
        break;
      }
    }
  }

  size_t below(size_t bound) { return static_cast<size_t>(random_.below(bound)); }

  lex::SeededRandom random_;
};

std::vector<std::string> seeds() {
  std::vector<std::string> out(std::begin(kSeeds), std::end(kSeeds));
  lex::append_suite_files(out, "rdf-tests",
                          {"rdf-tests/sparql/sparql11/syntax-query",
                           "rdf-tests/sparql/sparql12/syntax-triple-terms-positive",
                           "rdf-tests/sparql/sparql12/syntax"},
                          ".rq");
  return out;
}

// A rewrite that leaves every pattern as it is.
class KeepEverything : public PatternRewriter {
 public:
  bool enter(GraphPattern&, bool flag) override { return flag; }
};

TEST(SparqlQueryParserFuzz, DamagedQueriesEndInAQueryOrAnError) {
  const std::vector<std::string> corpus = seeds();
  const lex::FuzzRun run = lex::FuzzRun::from_environment(3000);
  const SparqlBaseInput base = sparql_base_scope("http://example.org/base/");
  SparqlParseContext context;
  context.property_fn_namespaces = {"x:pf"};
  context.extension_namespaces = {"x:ext#"};
  uint64_t parsed = 0;
  for (uint64_t i = 0; run.more(i); ++i) {
    Mutator mutator(run.input_seed(i));
    const std::string query = mutator.mutate(corpus);
    try {
      auto result = parse_sparql_query(query, base, context);
      if (!result) {
        EXPECT_FALSE(sparql_parse_error_fmt(result.error()).empty());
        continue;
      }
      ++parsed;
      Query copy = query_deep_copy(result->query);
      ASSERT_TRUE(algebra_structural_eq(result->query.pattern, copy.pattern)) << query;
      (void)algebra_debug_fmt(copy.pattern);
      std::set<std::string> custom;
      auto checked = check_query_algebra(copy, custom);
      ASSERT_TRUE(checked.has_value())
          << sparql_parse_error_fmt(checked.error()) << " on input " << i << ":\n"
          << query;
      (void)pattern_soundness(copy.pattern);
      CopyMap map;
      map_copy_to_source(result->query.pattern, copy.pattern, map);
      for (const auto& [node, from] : map) {
        ASSERT_TRUE(
            algebra_structural_eq(*reinterpret_cast<const GraphPattern*>(node), *from.source))
            << query;
      }
      (void)has_variable_service_endpoint(copy.pattern);
      if (copy.pattern.is<GraphPattern::Slice>()) (void)build_row_window_table(copy.pattern);
      KeepEverything keep;
      GraphPattern same = rewrite_patterns(copy_graph_pattern(copy.pattern), keep);
      ASSERT_TRUE(algebra_structural_eq(same, copy.pattern)) << query;
      if (std::optional<GraphPattern> planned = rewrite_positive_joins(copy.pattern)) {
        copy.pattern = std::move(*planned);
        auto replanned = check_query_algebra(copy, custom);
        ASSERT_TRUE(replanned.has_value()) << query;
      }
    } catch (const base::InternalFailure& failure) {
      FAIL() << "internal failure \"" << failure.message() << "\" on input " << i << ":\n" << query;
    }
  }
  // The mutations leave some queries whole; a run that parses none has lost its seeds.
  EXPECT_GT(parsed, 0u);
}

}  // namespace
}  // namespace korvan::sparql_algebra

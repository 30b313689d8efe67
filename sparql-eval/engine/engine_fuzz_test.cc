// Fuzzing of parse-plus-evaluate: damaged queries run against a small dataset that holds every
// kind of term the engine reads (numbers of each XSD kind, NaN, language and direction strings,
// dates, booleans, blank nodes, triple terms, reifier and annotation rows, a named graph). Each
// must end in an answer whose every cell reads back, or in a diagnostic with a "native-sparql-"
// code: never a crash, a hang, an internal failure or a sanitizer report. A governor bounds the
// work, so a mutation that writes a cross product stops at its limits instead of filling memory.
//
// By default a couple of thousand inputs come from a fixed seed. Longer runs are chosen by the
// environment:
//   KORVAN_FUZZ_ITERATIONS  inputs (default 2000)
//   KORVAN_FUZZ_SECONDS     run for this long instead of a fixed count
//   KORVAN_FUZZ_SEED        the run seed (default 1)
//   KORVAN_TESTSUITES       the W3C suites, whose evaluation queries join the seeds when present
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/internal_failure.h"
#include "lex/testing/seeded_fuzz.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "sparql-algebra/parser/query_parser.h"
#include "sparql-eval/engine/eval_ctx.h"
#include "sparql-eval/engine/query_checks.h"
#include "sparql-eval/engine/query_run.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;
using rdf_core::RdfTerm;

constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema#";

RdfTerm e(std::string_view local) { return RdfTerm::iri("http://e/" + std::string(local)); }
RdfTerm typed(std::string lexical, std::string_view type) {
  return RdfTerm::literal(std::move(lexical), std::string(kXsd) + std::string(type));
}

std::shared_ptr<const RdfDataset> fuzz_dataset() {
  rdf_core::RdfDatasetBuilder b;
  auto id = [&](const RdfTerm& t) { return rdf_core::dataset_builder_import_term(b, t); };
  const RdfTerm values[] = {
      typed("1", "integer"),
      typed("-0", "integer"),
      typed("99999999999999999999999999999999999999", "integer"),
      typed("2.50", "decimal"),
      typed("NaN", "double"),
      typed("-INF", "double"),
      typed("1.0E-7", "float"),
      typed("true", "boolean"),
      typed("2024-02-29T12:00:00Z", "dateTime"),
      typed("P1Y2M", "duration"),
      typed("abc", "string"),
      RdfTerm::literal("chat", "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString", "fr"),
      RdfTerm::literal("", "http://www.w3.org/2001/XMLSchema#string"),
      RdfTerm::literal("x", "http://e/unknownType"),
      e("o"),
      RdfTerm::blank("b1", 1),
      RdfTerm::triple(e("s"), e("p"), typed("1", "integer")),
      RdfTerm::triple(e("s"), e("p"), RdfTerm::triple(e("a"), e("b"), RdfTerm::blank("b2", 1))),
  };
  const RdfTerm subjects[] = {e("s"), e("t"), RdfTerm::blank("b1", 1)};
  const RdfTerm predicates[] = {e("p"), e("q")};
  for (const RdfTerm& s : subjects) {
    for (const RdfTerm& p : predicates) {
      for (const RdfTerm& o : values) b.insert_quad(id(s), id(p), id(o), 0);
    }
  }
  const rdf_core::TermId g = id(e("g"));
  b.insert_quad(id(e("s")), id(e("p")), id(e("in-g")), g);
  const rdf_core::TermId triple = id(RdfTerm::triple(e("s"), e("p"), typed("1", "integer")));
  b.push_reifier_in_graph(id(e("r")), triple, 0);
  b.insert_annotation(id(e("r")), id(e("src")), id(e("doc")), 0);
  return rdf_core::dataset_builder_freeze(std::move(b));
}

constexpr std::string_view kSeeds[] = {
    "PREFIX : <http://e/> SELECT ?s ?o WHERE { ?s :p ?o FILTER(?o > 1 || ?o = 'abc' || !?o) }",
    "PREFIX : <http://e/> SELECT DISTINCT ?x (?o * 2 + 1 AS ?y) WHERE { ?x :q ?o . ?x :p ?o "
    "BIND(-?o / 3 AS ?z) FILTER(COALESCE(?z, 0) != 1) } ORDER BY ?x LIMIT 5 OFFSET 1",
    "PREFIX : <http://e/> SELECT * WHERE { VALUES (?a ?b) { (1 UNDEF) (:o 'q'@en) } ?s ?p ?a }",
    "PREFIX : <http://e/> ASK { << :s :p ?v >> ?q ?w . :s :p 1 {| :src ?d |} }",
    "PREFIX : <http://e/> SELECT ?t WHERE { ?r <http://www.w3.org/1999/02/22-rdf-syntax-ns#"
    "reifies> ?t BIND(TRIPLE(?r, :p, TRIPLE(:a, :b, ?t)) AS ?u) }",
    "PREFIX : <http://e/> SELECT ?o WHERE { ?s :p ?o FILTER(REGEX(STR(?o), '^a.*', 'i') && "
    "CONTAINS(?o, 'b') && STRSTARTS(?o, 'a') && STRENDS(?o, 'c') && LANGMATCHES(LANG(?o), '*')) }",
    "PREFIX : <http://e/> SELECT ?s WHERE { { SELECT ?s (1 AS ?k) WHERE { ?s ?p ?o } LIMIT 3 } "
    "?s :q ?v FILTER(IF(BOUND(?v), sameTerm(?v, ?v), false) && ?v IN (1, 2.5, :o) && ?v NOT IN "
    "('x')) }",
    "PREFIX : <http://e/> SELECT REDUCED ?g WHERE { ?a :p ?b } VALUES ?g { :g 1 }",
    "PREFIX : <http://e/> SELECT * FROM :g FROM :absent WHERE { ?s ?p ?o }",
    "VERSION \"1.2-basic\" PREFIX : <http://e/> SELECT * WHERE { _:x :p ?o . _:x :q ?o }",
};

constexpr std::string_view kTokens[] = {
    "?s",
    "?o",
    "?x",
    "?new",
    "_:b",
    "[]",
    ":p",
    ":q",
    ":o",
    "<http://e/s>",
    "1",
    "0",
    "-1",
    "2.5",
    "1e308",
    "-0.0",
    "99999999999999999999999",
    "'NaN'^^<http://www.w3.org/2001/XMLSchema#double>",
    "'2024-02-29'^^<http://www.w3.org/2001/XMLSchema#date>",
    "'x'@en",
    "'y'@ar--rtl",
    "true",
    "+",
    "-",
    "*",
    "/",
    "=",
    "!=",
    "<",
    ">=",
    "&&",
    "||",
    "!",
    "(",
    ")",
    "{",
    "}",
    ".",
    ";",
    ",",
    "FILTER(",
    "BIND(",
    " AS ?v)",
    "VALUES ?s {",
    "UNDEF",
    "LIMIT 2",
    "OFFSET 1",
    "DISTINCT",
    "REGEX(",
    "CONTAINS(",
    "STRSTARTS(",
    "STRENDS(",
    "LANGMATCHES(",
    "LANG(",
    "STR(",
    "TRIPLE(",
    "IF(",
    "COALESCE(",
    "BOUND(",
    "sameTerm(",
    "IN (",
    "NOT IN (",
    "<<",
    ">>",
    "<<(",
    ")>>",
    "{|",
    "|}",
    "~",
    "SELECT * WHERE {",
    "?s ?p ?o .",
    "ORDER BY ?s",
    "FROM <http://e/g>",
};

class Mutator {
 public:
  explicit Mutator(uint64_t seed) : random_(seed) {}

  std::string mutate(const std::vector<std::string>& seeds) {
    std::string doc = seeds[below(seeds.size())];
    const size_t rounds = below(5);  // 0: the seed itself
    for (size_t r = 0; r < rounds; ++r) mutate_once(doc, seeds);
    return doc;
  }

 private:
  void mutate_once(std::string& doc, const std::vector<std::string>& seeds) {
    const size_t at = below(doc.size() + 1);
    switch (below(7)) {
      case 0:
        if (!doc.empty()) doc[below(doc.size())] ^= static_cast<char>(1u << below(8));
        break;
      case 1:
      case 2:
        doc.insert(at, " " + std::string(kTokens[below(std::size(kTokens))]) + " ");
        break;
      case 3:
        doc.erase(at, below(12));
        break;
      case 4: {
        const std::string& other = seeds[below(seeds.size())];
        doc.insert(at, other.substr(below(other.size() + 1), below(48)));
        break;
      }
      case 5: {
        // A long run of one construct: nesting, a chain of patterns, an operator chain.
        static constexpr std::string_view kRuns[] = {"{ ", "(",           "<<( :a :b ", "!",
                                                     "-",  "?s :p ?o . ", "1 + ",       "STR("};
        const std::string_view unit = kRuns[below(std::size(kRuns))];
        std::string run;
        for (size_t i = 0, n = 1 + below(2000); i < n; ++i) run += unit;
        doc.insert(at, run);
        break;
      }
      default: {
        // Replace a variable by another, so that patterns join (or stop joining) differently.
        const size_t q = doc.find('?', at);
        if (q != std::string::npos && q + 1 < doc.size()) doc[q + 1] = "soxpv"[below(5)];
        break;
      }
    }
  }

  size_t below(size_t bound) { return static_cast<size_t>(random_.below(bound)); }

  lex::SeededRandom random_;
};

std::vector<std::string> seeds() {
  std::vector<std::string> out(std::begin(kSeeds), std::end(kSeeds));
  lex::append_suite_files(
      out, "rdf-tests",
      {"rdf-tests/sparql/sparql11/bind", "rdf-tests/sparql/sparql11/bindings",
       "rdf-tests/sparql/sparql11/project-expression",
       "rdf-tests/sparql/sparql12/eval-triple-terms", "rdf-tests/sparql/sparql12/expression"},
      ".rq");
  return out;
}

// Runs one query the way Store.query does, under a governor; answers the diagnostic code of a
// failure ("" for an answer, every cell of which was read back).
std::string run_query(std::string_view text, const std::shared_ptr<const RdfDataset>& data) {
  auto parsed = alg::parse_sparql_query_fresh(text, alg::sparql_base_scope("http://e/base/"));
  if (!parsed) return std::string(kCodeQueryParse);
  auto code = [](const EvalError& error) {
    return std::string(eval_error_code(error, RequestKind::Query));
  };
  if (auto c = check_query_version(*parsed); !c) return code(c.error());
  if (auto c = query_algebra_walk_guarded(parsed->pattern); !c) return code(c.error());
  if (auto c = check_supported(*parsed); !c) return code(c.error());
  EvalCtx ctx = eval_ctx_assemble(data, run_now_from_seconds(0), 7);
  auto governor = std::make_shared<GovernorState>();
  governor->limits[rdf_core::kDimFuel] = 200000;
  governor->limits[rdf_core::kDimIntermediateCells] = 200000;
  governor->limits[rdf_core::kDimScratchBytes] = 1 << 22;
  ctx.governor = governor;
  std::expected<RunOutcome, EvalError> outcome = query_run_by_form(*parsed, ctx);
  if (!outcome) return code(outcome.error());
  const QueryResult result = query_result_from_outcome(std::move(*outcome), ctx);
  for (size_t r = 0; r < result.row_count; ++r) {
    for (size_t c = 0; c < result.variables.size(); ++c) {
      auto term = result.term_at(r, c);
      if (!term) return term.error().code;
    }
  }
  return "";
}

TEST(SparqlEngineFuzz, DamagedQueriesEndInAnAnswerOrADiagnostic) {
  const std::vector<std::string> corpus = seeds();
  const std::shared_ptr<const RdfDataset> data = fuzz_dataset();
  const lex::FuzzRun run = lex::FuzzRun::from_environment(2000);
  uint64_t answered = 0;
  for (uint64_t i = 0; run.more(i); ++i) {
    Mutator mutator(run.input_seed(i));
    const std::string query = mutator.mutate(corpus);
    try {
      const std::string code = run_query(query, data);
      if (code.empty()) {
        ++answered;
      } else {
        EXPECT_TRUE(code.starts_with("native-sparql-")) << code << " on input " << i << ":\n"
                                                        << query;
      }
    } catch (const base::InternalFailure& failure) {
      FAIL() << "internal failure \"" << failure.message() << "\" on input " << i << ":\n" << query;
    }
  }
  // Many inputs are whole seeds or mild damage; a run that answers none has lost its way.
  EXPECT_GT(answered, 0u);
}

}  // namespace
}  // namespace korvan::sparql_eval

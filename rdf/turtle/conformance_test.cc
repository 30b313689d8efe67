// The W3C RDF 1.1 and RDF 1.2 conformance suites of N-Triples, N-Quads, Turtle and TriG, run
// through the parse entry: negative syntax tests must fail to parse, positive ones must parse,
// evaluation tests must give a dataset isomorphic to the expected N-Triples/N-Quads. The
// manifests themselves are read with the Turtle reader under test.
//
// The suites are found through KORVAN_TESTSUITES or in ../shared/testsuites beside the source
// tree; without them the test is skipped. Tests that the readers deliberately decide the other
// way are listed in kExpectedFailures with the reason; every other test must pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "lex/testing/test_suites.h"
#include "rdf-core/dataset/reifier_statements.h"
#include "rdf/codec/parse_entry.h"

namespace korvan::rdf {
namespace {

namespace fs = std::filesystem;
using rdf_core::RdfDataset;
using rdf_core::TermId;
using rdf_core::TermKind;
using rdf_core::TermView;

constexpr std::string_view kMf = "http://www.w3.org/2001/sw/DataAccess/tests/test-manifest#";
constexpr std::string_view kRdft = "http://www.w3.org/ns/rdftest#";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Tests whose expectation the readers answer the other way on purpose, by folder and test
// name, with the reason.
const std::map<std::string, std::string>& expected_failures() {
  static const std::map<std::string, std::string> table = [] {
    std::map<std::string, std::string> t;
    const std::pair<const char*, std::vector<const char*>> groups[] = {
        {"relative IRIs in N-Triples and N-Quads resolve against the caller's base (the test base "
         "here) instead of being refused",
         {"rdf11/rdf-n-triples#nt-syntax-bad-uri-06", "rdf11/rdf-n-triples#nt-syntax-bad-uri-07",
          "rdf11/rdf-n-triples#nt-syntax-bad-uri-08", "rdf11/rdf-n-triples#nt-syntax-bad-uri-09",
          "rdf11/rdf-n-quads#nq-syntax-bad-uri-01", "rdf11/rdf-n-quads#nt-syntax-bad-uri-06",
          "rdf11/rdf-n-quads#nt-syntax-bad-uri-07", "rdf11/rdf-n-quads#nt-syntax-bad-uri-08",
          "rdf11/rdf-n-quads#nt-syntax-bad-uri-09",
          "rdf12/rdf-n-triples/syntax#ntriples12-bad-iri-1"}},
        {"the line reader shares the SPARQL tokenizer, whose strings may use single quotes and "
         "triple quotes",
         {"rdf11/rdf-n-triples#nt-syntax-bad-string-04",
          "rdf11/rdf-n-triples#nt-syntax-bad-string-05",
          "rdf11/rdf-n-quads#nt-syntax-bad-string-04",
          "rdf11/rdf-n-quads#nt-syntax-bad-string-05"}},
        {"BASE takes an optional following '.'",
         {"rdf11/rdf-turtle#turtle-syntax-bad-base-03", "rdf11/rdf-trig#trig-syntax-bad-base-03"}},
        {"a subject alone followed by '.' (or closing a graph block) is an accepted statement that "
         "adds nothing beyond its own rows",
         {"rdf11/rdf-turtle#turtle-syntax-bad-n3-extras-03",
          "rdf11/rdf-turtle#turtle-syntax-bad-n3-extras-06",
          "rdf11/rdf-trig#trig-syntax-bad-n3-extras-03",
          "rdf11/rdf-trig#trig-syntax-bad-n3-extras-06", "rdf11/rdf-trig#trig-syntax-bad-struct-12",
          "rdf11/rdf-trig#trig-syntax-bad-list-01", "rdf11/rdf-trig#trig-syntax-bad-list-02",
          "rdf11/rdf-trig#trig-syntax-bad-list-03", "rdf11/rdf-trig#trig-syntax-bad-list-04"}},
        {"any term that parses to an IRI or a blank node names a graph block, collections and "
         "blank-node property lists included",
         {"rdf11/rdf-trig#trig-graph-bad-10", "rdf11/rdf-trig#trig-graph-bad-11",
          "rdf11/rdf-trig#trig-bnodeplist-graph-01", "rdf11/rdf-trig#trig-collection-graph-01",
          "rdf11/rdf-trig#trig-collection-graph-02"}},
    };
    for (const auto& [reason, ids] : groups) {
      for (const char* id : ids) t.emplace(id, reason);
    }
    return t;
  }();
  return table;
}

// ---- Dataset comparison up to blank-node renaming ----

struct Statement {
  TermId s, p, o, g;
};

std::vector<Statement> statements_of(const RdfDataset& d) {
  std::vector<Statement> out;
  for (const auto& q : d.quads()) out.push_back({q.s, q.p, q.o, q.g});
  TermId reifies = rdf_core::rdf_dataset_reifies_id(d);
  for (const auto& r : d.reifiers()) out.push_back({r.reifier, reifies, r.triple, r.graph});
  for (const auto& a : d.annotations()) out.push_back({a.reifier, a.predicate, a.object, a.graph});
  return out;
}

class Canon {
 public:
  explicit Canon(const RdfDataset& d) : d_(d), st_(statements_of(d)) {
    for (const Statement& s : st_) {
      for (TermId id : {s.s, s.p, s.o, s.g}) collect_blanks(id);
    }
    for (TermId b : blanks_) colors_[b] = "b";
    for (int round = 0; round < 8; ++round) {
      std::map<TermId, std::vector<std::string>> sig;
      for (const Statement& s : st_) {
        for (TermId b : blanks_in(s)) sig[b].push_back(render_statement(s, b));
      }
      std::map<TermId, std::string> next;
      for (TermId b : blanks_) {
        auto& v = sig[b];
        std::sort(v.begin(), v.end());
        std::string joined = colors_[b];
        for (auto& x : v) joined += "|" + x;
        next[b] = std::to_string(std::hash<std::string>{}(joined));
      }
      colors_ = std::move(next);
    }
  }

  std::vector<std::string> form() const {
    std::vector<std::string> out;
    for (const Statement& s : st_) out.push_back(render_statement(s, 0));
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  void collect_blanks(TermId id) {
    if (id == 0) return;
    TermView v = d_.terms().get(id);
    if (v.kind == TermKind::Blank) blanks_.insert(id);
    if (v.kind == TermKind::Triple) {
      collect_blanks(v.s);
      collect_blanks(v.p);
      collect_blanks(v.o);
    }
  }
  std::set<TermId> blanks_in(const Statement& s) const {
    std::set<TermId> out;
    std::function<void(TermId)> walk = [&](TermId id) {
      if (id == 0) return;
      TermView v = d_.terms().get(id);
      if (v.kind == TermKind::Blank) out.insert(id);
      if (v.kind == TermKind::Triple) {
        walk(v.s);
        walk(v.p);
        walk(v.o);
      }
    };
    for (TermId id : {s.s, s.p, s.o, s.g}) walk(id);
    return out;
  }
  std::string render(TermId id, TermId self) const {
    if (id == 0) return "";
    TermView v = d_.terms().get(id);
    switch (v.kind) {
      case TermKind::Iri:
        return "<" + std::string(v.text) + ">";
      case TermKind::Blank:
        return id == self ? "_:self" : "_:" + colors_.at(id);
      case TermKind::Literal: {
        std::string out = "\"" + std::string(v.text) + "\"^^" + render(v.datatype, self);
        if (v.language) out += "@" + std::string(*v.language);
        if (v.direction) out += *v.direction == rdf_core::BaseDirection::Ltr ? "--ltr" : "--rtl";
        return out;
      }
      case TermKind::Triple:
        return "<<( " + render(v.s, self) + " " + render(v.p, self) + " " + render(v.o, self) +
               " )>>";
    }
    return "";
  }
  std::string render_statement(const Statement& s, TermId self) const {
    return render(s.s, self) + " " + render(s.p, self) + " " + render(s.o, self) + " " +
           render(s.g, self);
  }

  const RdfDataset& d_;
  std::vector<Statement> st_;
  std::set<TermId> blanks_;
  std::map<TermId, std::string> colors_;
};

// ---- Manifests ----

struct ManifestTest {
  std::string id;  // folder + "#" + the entry's local name
  std::string type;
  fs::path action;
  std::optional<fs::path> result;
};

std::string iri_text(const RdfDataset& d, TermId id) {
  TermView v = d.terms().get(id);
  return std::string(v.text);
}

std::vector<ManifestTest> read_manifest(const fs::path& path, const std::string& folder,
                                        std::string& error) {
  std::string text = lex::read_test_file(path);
  std::string base = "file://" + fs::absolute(path).string();
  auto parsed = native_codecs_parse_bytes(text, "text/turtle", base);
  if (!parsed) {
    error = "manifest does not parse: " + parsed.error().to_string();
    return {};
  }
  const RdfDataset& d = **parsed;
  std::map<TermId, std::multimap<std::string, TermId>> props;
  for (const auto& q : d.quads()) props[q.s].emplace(iri_text(d, q.p), q.o);
  auto one = [&](TermId s, std::string_view p) -> TermId {
    auto it = props.find(s);
    if (it == props.end()) return 0;
    auto f = it->second.find(std::string(p));
    return f == it->second.end() ? 0 : f->second;
  };
  std::vector<ManifestTest> tests;
  for (auto& [subject, ps] : props) {
    TermId type = one(subject, std::string(kRdf) + "type");
    if (type == 0 || iri_text(d, type) != std::string(kMf) + "Manifest") continue;
    TermId list = one(subject, std::string(kMf) + "entries");
    while (list != 0 && iri_text(d, list) != std::string(kRdf) + "nil") {
      TermId entry = one(list, std::string(kRdf) + "first");
      list = one(list, std::string(kRdf) + "rest");
      ManifestTest t;
      std::string entry_iri = iri_text(d, entry);
      t.id = folder + "#" + entry_iri.substr(entry_iri.rfind('#') + 1);
      TermId et = one(entry, std::string(kRdf) + "type");
      t.type = et ? iri_text(d, et) : "";
      if (t.type.starts_with(kRdft)) t.type = t.type.substr(kRdft.size());
      TermId action = one(entry, std::string(kMf) + "action");
      if (action == 0) continue;
      t.action = iri_text(d, action).substr(7);
      if (TermId result = one(entry, std::string(kMf) + "result")) {
        t.result = fs::path(iri_text(d, result).substr(7));
      }
      tests.push_back(std::move(t));
    }
  }
  return tests;
}

std::string_view media_type_of(const std::string& type) {
  if (type.starts_with("TestTurtle")) return "text/turtle";
  if (type.starts_with("TestTrig")) return "application/trig";
  if (type.starts_with("TestNTriples")) return "application/n-triples";
  return "application/n-quads";
}

// Runs one test; an empty text means it passed.
std::string run_test(const ManifestTest& t, const std::string& base) {
  std::string input = lex::read_test_file(t.action);
  auto parsed = native_codecs_parse_bytes(input, media_type_of(t.type), base);
  if (t.type.ends_with("NegativeSyntax") || t.type.ends_with("NegativeEval")) {
    return parsed ? "parsed, but the test expects a syntax error" : "";
  }
  if (!parsed) return "does not parse: " + parsed.error().to_string();
  if (!t.type.ends_with("Eval")) return "";
  if (!t.result) return "evaluation test without a result";
  auto expected =
      native_codecs_parse_bytes(lex::read_test_file(*t.result), "application/n-quads", std::nullopt);
  if (!expected) return "expected result does not parse: " + expected.error().to_string();
  if (Canon(**parsed).form() != Canon(**expected).form()) {
    std::string out = "result is not isomorphic to the expected dataset; got:\n";
    for (auto& s : Canon(**parsed).form()) out += "  " + s + "\n";
    out += "expected:\n";
    for (auto& s : Canon(**expected).form()) out += "  " + s + "\n";
    return out;
  }
  return "";
}

TEST(RdfSyntaxConformance, W3cManifests) {
  std::optional<fs::path> root = lex::find_test_suites("rdf-tests");
  if (!root) GTEST_SKIP() << "W3C test suites not found; set KORVAN_TESTSUITES to their folder";
  const char* kFolders[] = {"rdf11/rdf-n-triples", "rdf11/rdf-n-quads",   "rdf11/rdf-turtle",
                            "rdf11/rdf-trig",      "rdf12/rdf-n-triples", "rdf12/rdf-n-quads",
                            "rdf12/rdf-turtle",    "rdf12/rdf-trig"};
  fs::path rdf_root = *root / "rdf-tests" / "rdf";
  size_t run = 0;
  std::set<std::string> seen_expected;
  for (const char* folder : kFolders) {
    std::vector<fs::path> manifests;
    for (const auto& e : fs::recursive_directory_iterator(rdf_root / folder)) {
      if (e.path().filename() == "manifest.ttl") manifests.push_back(e.path());
    }
    std::sort(manifests.begin(), manifests.end());
    for (const fs::path& m : manifests) {
      std::string rel = fs::relative(m.parent_path(), rdf_root).string();
      std::string error;
      std::vector<ManifestTest> tests = read_manifest(m, rel, error);
      ASSERT_TRUE(error.empty()) << m << ": " << error;
      std::string base_dir = "https://w3c.github.io/rdf-tests/rdf/" + rel + "/";
      for (const ManifestTest& t : tests) {
        if (t.type.ends_with("C14N")) continue;
        ++run;
        std::string base = base_dir + t.action.filename().string();
        std::string outcome = run_test(t, base);
        auto expected = expected_failures().find(t.id);
        if (expected != expected_failures().end()) {
          seen_expected.insert(t.id);
          EXPECT_FALSE(outcome.empty()) << t.id << " is listed as an expected failure ("
                                        << expected->second << ") but passes";
          continue;
        }
        EXPECT_TRUE(outcome.empty()) << t.id << " (" << t.type << "): " << outcome;
      }
    }
  }
  EXPECT_GT(run, 1000u);
  for (const auto& [id, reason] : expected_failures()) {
    EXPECT_TRUE(seen_expected.count(id)) << "expected failure " << id << " names no test";
  }
}

}  // namespace
}  // namespace korvan::rdf

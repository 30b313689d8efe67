// The W3C RDFC-1.0 suite run against `try_canonicalize`: every evaluation test with SHA-256
// must give the expected canonical N-Quads, every map test the expected issued-identifier map
// (keyed by the input's blank-node labels), and the negative test must end with the budget
// refusal. The tests that ask for SHA-384 are left out: canonicalization hashes with SHA-256
// only. The suite lives outside the repository (../shared/testsuites beside the project, or
// where KORVAN_TESTSUITES points); without it the test is skipped.
//
// The N-Quads of the test inputs are read by a small reader of the subset they use, written
// here so that the test does not depend on any parser of the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lex/testing/test_suites.h"
#include "lex/text/text_format.h"
#include "rdf-core/canon/canonical_nquads.h"
#include "rdf-core/dataset/dataset_builder.h"

namespace korvan::rdf_core {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> canon_suite() {
  std::optional<fs::path> root = lex::find_test_suites("rdf-canon/tests");
  if (!root) return std::nullopt;
  return *root / "rdf-canon" / "tests";
}

// Reads the N-Quads subset of the suite's inputs: IRIs, blank nodes, literals with escapes,
// language tags or datatypes, optional graph names.
class QuadReader {
 public:
  QuadReader(std::string_view text, RdfDatasetBuilder& b) : text_(text), b_(b) {}

  bool read_all() {
    while (true) {
      skip_space();
      if (at_ == text_.size()) return true;
      TermId terms[4] = {};
      int n = 0;
      while (n < 4) {
        skip_space();
        if (peek() == '.') break;
        std::optional<TermId> t = term();
        if (!t) return false;
        terms[n++] = *t;
      }
      skip_space();
      if (n < 3 || peek() != '.') return false;
      ++at_;
      b_.insert_quad(terms[0], terms[1], terms[2], n == 4 ? terms[3] : 0);
    }
  }

 private:
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  std::string until(char end) {
    std::string out;
    while (at_ < text_.size() && text_[at_] != end) {
      if (text_[at_] == '\\') {
        unescape(out);
      } else {
        out += text_[at_++];
      }
    }
    ++at_;
    return out;
  }
  void unescape(std::string& out) {
    const char c = text_[at_ + 1];
    at_ += 2;
    switch (c) {
      case 't':
        out += '\t';
        return;
      case 'b':
        out += '\b';
        return;
      case 'n':
        out += '\n';
        return;
      case 'r':
        out += '\r';
        return;
      case 'f':
        out += '\f';
        return;
      case 'u':
      case 'U': {
        const size_t digits = c == 'u' ? 4 : 8;
        const uint32_t cp =
            static_cast<uint32_t>(std::stoul(std::string(text_.substr(at_, digits)), nullptr, 16));
        at_ += digits;
        lex::append_utf8_char(out, static_cast<char32_t>(cp));
        return;
      }
      default:
        out += c;
        return;
    }
  }
  std::optional<TermId> term() {
    const char c = peek();
    if (c == '<') {
      ++at_;
      return b_.intern_iri(until('>'));
    }
    if (c == '_') {
      at_ += 2;
      const size_t start = at_;
      while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != '\t') ++at_;
      return b_.intern_blank(text_.substr(start, at_ - start), 0);
    }
    if (c == '"') {
      ++at_;
      const std::string lexical = until('"');
      if (peek() == '@') {
        const size_t start = ++at_;
        while (at_ < text_.size() && text_[at_] != ' ') ++at_;
        return b_.intern_literal(lexical, std::nullopt, text_.substr(start, at_ - start),
                                 std::nullopt);
      }
      if (peek() == '^') {
        at_ += 3;
        return b_.intern_literal(lexical, until('>'), std::nullopt, std::nullopt);
      }
      return b_.intern_literal(lexical, std::nullopt, std::nullopt, std::nullopt);
    }
    return std::nullopt;
  }

  std::string_view text_;
  RdfDatasetBuilder& b_;
  size_t at_ = 0;
};

// The label pairs of a map file: a flat JSON object of strings.
std::map<std::string, std::string> read_label_map(std::string_view json) {
  std::map<std::string, std::string> out;
  std::vector<std::string> strings;
  for (size_t at = json.find('"'); at != std::string_view::npos; at = json.find('"', at)) {
    const size_t end = json.find('"', at + 1);
    strings.emplace_back(json.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  for (size_t i = 0; i + 1 < strings.size(); i += 2) out[strings[i]] = strings[i + 1];
  return out;
}

TEST(CanonicalNquadsConformance, Rdfc10Suite) {
  const std::optional<fs::path> suite = canon_suite();
  if (!suite) GTEST_SKIP() << "W3C test suites not found; set KORVAN_TESTSUITES to their folder";
  std::istringstream manifest(lex::read_test_file(*suite / "manifest.csv"));
  std::string row;
  std::getline(manifest, row);  // header
  int evaluations = 0;
  int maps = 0;
  while (std::getline(manifest, row)) {
    if (!row.empty() && row.back() == '\r') row.pop_back();
    // test,name,comment,complexity,approval,hashAlgorithm,rdfc10,rdfc10map: the last three
    // fields never hold commas.
    const std::string id = row.substr(0, row.find(','));
    size_t cut = row.size();
    std::string tail[3];
    for (int i = 2; i >= 0; --i) {
      const size_t comma = row.rfind(',', cut - 1);
      tail[i] = row.substr(comma + 1, cut - comma - 1);
      cut = comma;
    }
    const std::string& algorithm = tail[0];
    const std::string& kind = tail[1];
    const bool map_test = tail[2] == "TRUE";
    if (!algorithm.empty()) continue;  // SHA-384 is not a hash this canonicalization offers
    RdfDatasetBuilder b;
    const std::string input = lex::read_test_file(*suite / "rdfc10" / (id + "-in.nq"));
    QuadReader reader(input, b);
    ASSERT_TRUE(reader.read_all()) << id;
    auto built = dataset_builder_build(std::move(b));
    ASSERT_TRUE(built.has_value()) << id;
    auto out = try_canonicalize(**built);
    if (kind == "RDFC10NegativeEvalTest") {
      ASSERT_FALSE(out.has_value()) << id;
      EXPECT_EQ(out.error().kind, CanonError::Kind::CallBudgetExceeded) << id;
      continue;
    }
    ASSERT_TRUE(out.has_value()) << id << ": " << canon_error_display(out.error());
    ++evaluations;
    EXPECT_EQ(out->nquads, lex::read_test_file(*suite / "rdfc10" / (id + "-rdfc10.nq"))) << id;
    if (!map_test) continue;
    ++maps;
    std::map<std::string, std::string> issued;
    for (const auto& [blank, label] : out->labels) {
      issued[std::string((*built)->terms().get(blank).text)] = label;
    }
    EXPECT_EQ(issued,
              read_label_map(lex::read_test_file(*suite / "rdfc10" / (id + "-rdfc10map.json"))))
        << id;
  }
  EXPECT_GT(evaluations, 60);  // the manifest was read
  EXPECT_GT(maps, 0);
}

}  // namespace
}  // namespace korvan::rdf_core

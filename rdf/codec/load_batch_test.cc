#include "rdf/codec/load_batch.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "lex/testing/test_suites.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/terms/quad_term.h"
#include "rdf/testing/parser_fuzz_check.h"
#include "rdf/codec/parse_driver.h"
#include "rdf/codec/parse_entry.h"

namespace korvan::rdf {
namespace {

namespace fs = std::filesystem;
using rdf_core::QuadRow;
using rdf_core::TermId;
using rdf_core::TermTable;
using rdf_core::TermView;

std::string describe(std::string_view doc) { return std::string(doc.substr(0, 2000)); }

// The batch of a document against the road through the parsed dataset: a batch exactly when
// that road succeeds with plain statements only; then the same prefixes, the same quads in the
// same order, and the same store after inserting either under one blank-node scope.
void expect_same_as_dataset(std::string_view doc, RdfSyntax syntax,
                            std::optional<std::string_view> base, bool sequential) {
  SCOPED_TRACE(describe(doc));
  auto old = parse_bytes_with_context_or_error(doc, syntax_row(syntax).media_type, base);
  std::optional<LoadBatch> batch = load_batch_read(doc, syntax, base, sequential);
  bool plain =
      old.has_value() && old->dataset->reifiers().empty() && old->dataset->annotations().empty();
  if (plain) {
    for (const rdf_core::InternedTerm& row : old->dataset->terms().rows()) {
      plain = plain && !row.is_triple();
    }
  }
  ASSERT_EQ(batch.has_value(), plain) << (old ? "" : old.error().to_string());
  if (!batch) return;
  EXPECT_EQ(batch->prefixes, old->prefixes);
  const rdf_core::RdfDataset& dataset = *old->dataset;
  const std::span<const QuadRow> quads = dataset.quads();
  ASSERT_EQ(batch->rows.size(), quads.size());
  auto want = [&](TermId id) {
    return syntax == RdfSyntax::RdfXml ? fuzz::exported_term_key(dataset.terms(), id)
                                       : fuzz::plain_term_key(dataset.terms(), id);
  };
  for (size_t i = 0; i < quads.size(); ++i) {
    const QuadRow& a = quads[i];
    const QuadRow& b = batch->rows[i];
    ASSERT_EQ(want(a.s), fuzz::plain_term_key(batch->terms, b.s)) << "row " << i;
    ASSERT_EQ(want(a.p), fuzz::plain_term_key(batch->terms, b.p)) << "row " << i;
    ASSERT_EQ(want(a.o), fuzz::plain_term_key(batch->terms, b.o)) << "row " << i;
    ASSERT_EQ(want(a.g), fuzz::plain_term_key(batch->terms, b.g)) << "row " << i;
  }

  constexpr rdf_core::BlankScope kScope = 7;
  rdf_core::MutableDatasetState by_terms, by_table;
  std::vector<rdf_core::RdfTerm> terms;
  for (TermId id = 1; id <= dataset.terms().size(); ++id) {
    terms.push_back(rdf_core::quad_term_to_rdf_term(
        rdf_core::rdf_dataset_export_quad_term(dataset, id), kScope));
  }
  auto a = by_terms.insert_batch(terms, quads);
  auto b = by_table.insert_batch(batch->terms, batch->rows, kScope);
  ASSERT_EQ(a.has_value(), b.has_value());
  if (!a) {
    EXPECT_EQ(a.error().message(), b.error().message());
    return;
  }
  EXPECT_EQ(*a, *b);
  const auto rows_a = by_terms.rows_in_insertion_order();
  const auto rows_b = by_table.rows_in_insertion_order();
  ASSERT_EQ(rows_a.size(), rows_b.size());
  for (size_t i = 0; i < rows_a.size(); ++i) {
    ASSERT_EQ(by_terms.row_to_owned_quad(rows_a[i]), by_table.row_to_owned_quad(rows_b[i]));
  }
  EXPECT_EQ(by_terms.delta_terms().size(), by_table.delta_terms().size());

  // The store form, taken whole by an empty state, leaves the state of the insert exactly: the
  // same delta terms in the same order, the same rows.
  std::optional<LoadBatch> store = load_batch_read_for_store(doc, syntax, base, kScope, sequential);
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(store->prefixes, old->prefixes);
  rdf_core::MutableDatasetState adopted;
  const std::string_view arena = store->terms.arena();
  auto c = adopted.adopt_batch(std::move(store->terms), std::move(store->rows), kScope);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(*a, *c);
  if (arena.size() > 32) {
    EXPECT_EQ(adopted.delta_terms().arena().data(), arena.data());
  }
  ASSERT_EQ(by_terms.delta_terms().size(), adopted.delta_terms().size());
  for (TermId id = 1; id <= adopted.delta_terms().size(); ++id) {
    ASSERT_EQ(rdf_core::term_view_debug(by_terms.delta_terms().get(id)),
              rdf_core::term_view_debug(adopted.delta_terms().get(id)))
        << "term " << id;
  }
  const std::span<const QuadRow> slots_a = by_terms.inserted_slots();
  const std::span<const QuadRow> slots_c = adopted.inserted_slots();
  ASSERT_TRUE(std::equal(slots_a.begin(), slots_a.end(), slots_c.begin(), slots_c.end()));
  EXPECT_EQ(by_terms.change_size(), adopted.change_size());
  EXPECT_EQ(by_terms.next_sequence(), adopted.next_sequence());
}

// Seeded documents of the common statement forms with the rarer ones mixed in: relative IRIs,
// escapes, language tags in both cases, directions, datatypes, duplicates, triple terms, and
// now and then a line that fails.
class DocumentMaker {
 public:
  explicit DocumentMaker(uint32_t seed) : rng_(seed) {}

  std::string make(RdfSyntax syntax, size_t statements) {
    const bool turtle = syntax == RdfSyntax::Turtle || syntax == RdfSyntax::TriG;
    const bool trig = syntax == RdfSyntax::TriG;
    const bool quads = syntax == RdfSyntax::NQuads;
    std::string doc;
    if (turtle && pick(2)) doc += "@prefix ex: <http://ex.org/> .\nPREFIX b: <http://b.org/>\n";
    bool in_graph = false;
    for (size_t i = 0; i < statements; ++i) {
      if (trig && pick(6) == 0) {
        if (in_graph) doc += "}\n";
        in_graph = false;
        switch (pick(3)) {
          case 0:
            doc += "<http://ex.org/g" + std::to_string(pick(4)) + "> { }\n";
            break;
          case 1:
            doc += "GRAPH _:g" + std::to_string(pick(3)) + " {\n";
            in_graph = true;
            break;
          default:
            doc += "<http://ex.org/g" + std::to_string(pick(4)) + "> {\n";
            in_graph = true;
        }
      }
      if (pick(40) == 0) {
        doc += "# a comment\n";
        continue;
      }
      doc += subject(turtle) + " " + predicate(turtle) + " " + object(turtle);
      if (quads && pick(3) != 0) doc += " " + resource("g", 4);
      if (pick(300) == 0) {
        doc += "\n";  // no terminator: the line fails
        continue;
      }
      doc += " .\n";
    }
    if (in_graph) doc += "}\n";
    return doc;
  }

 private:
  uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

  std::string resource(std::string_view stem, uint32_t n) {
    switch (pick(8)) {
      case 0:
        return "_:" + std::string(stem) + std::to_string(pick(n));
      case 1:
        return "<" + std::string(stem) + "rel" + std::to_string(pick(n)) + ">";  // needs a base
      default:
        return "<http://ex.org/" + std::string(stem) + std::to_string(pick(n)) + ">";
    }
  }
  std::string subject(bool turtle) {
    if (turtle && pick(5) == 0) return "ex:s" + std::to_string(pick(30));
    if (pick(400) == 0) return "<http://ex.org/\\u0073" + std::to_string(pick(30)) + ">";
    if (pick(8) == 0)
      return "<http://ex.org/g" + std::to_string(pick(4)) + ">";  // a graph name too
    return resource("s", 30);
  }
  std::string predicate(bool turtle) {
    if (turtle && pick(6) == 0) return "a";
    if (pick(100) == 0) return "<http://ex.org/p\\u0030>";
    return "<http://ex.org/p" + std::to_string(pick(6)) + ">";
  }
  std::string object(bool turtle) {
    switch (pick(14)) {
      case 0:
        return "\"v" + std::to_string(pick(40)) + "\"";
      case 1:
        return "\"v" + std::to_string(pick(40)) + "\"@" + (pick(2) ? "en" : "EN-Us");
      case 2:
        return "\"w" + std::to_string(pick(5)) + "\"@en--" + (pick(2) ? "ltr" : "rtl");
      case 3:
        return "\"v" + std::to_string(pick(40)) + "\"^^<http://www.w3.org/2001/XMLSchema#string>";
      case 4:
        return "\"" + std::to_string(pick(40)) + "\"^^<http://www.w3.org/2001/XMLSchema#integer>";
      case 5:
        return "\"tab\\there \\u00e9\\\"q\\\"\"";
      case 6:
        return turtle ? "\"\"\"long\nstring\"\"\"" : "\"e\\u0041\"";
      case 7:
        if (pick(15) == 0) return "<<( <http://ex.org/a> <http://ex.org/b> \"c\" )>>";
        return "\"\"";
      case 8:
        return pick(20) == 0 ? "\"x\"^^<dt" + std::to_string(pick(2)) + ">" : "\"y\"@fr";
      default:
        return resource("o", 60);
    }
  }

  std::mt19937 rng_;
};

TEST(LoadBatch, GeneratedDocumentsMatchTheParsedDataset) {
  const RdfSyntax syntaxes[] = {RdfSyntax::NTriples, RdfSyntax::NQuads, RdfSyntax::Turtle,
                                RdfSyntax::TriG};
  size_t batches = 0;
  for (uint32_t seed = 1; seed <= 240; ++seed) {
    DocumentMaker maker(seed);
    const RdfSyntax syntax = syntaxes[seed % 4];
    const std::string doc = maker.make(syntax, 5 + seed % 60);
    const std::optional<std::string_view> base =
        seed % 3 == 0 ? std::nullopt : std::optional<std::string_view>("http://base.org/d/");
    expect_same_as_dataset(doc, syntax, base, true);
    if (HasFatalFailure()) return;
    batches += load_batch_read(doc, syntax, base, true).has_value();
  }
  // The generator makes plain documents often enough that the batch road is well exercised.
  EXPECT_GT(batches, 60u);
}

TEST(LoadBatch, ParallelChunksNumberAsOneSequentialRead) {
  for (RdfSyntax syntax : {RdfSyntax::NTriples, RdfSyntax::NQuads}) {
    DocumentMaker maker(static_cast<uint32_t>(syntax) + 11);
    // Beyond the parallel threshold, with every line plain so that a batch is made.
    std::string doc;
    while (doc.size() < kLineParallelMinBytes + 65536) {
      std::string part = maker.make(syntax, 50);
      if (load_batch_read(part, syntax, "http://base.org/", true)) doc += part;
    }
    auto sequential = load_batch_read(doc, syntax, "http://base.org/", true);
    auto parallel = load_batch_read(doc, syntax, "http://base.org/", false);
    ASSERT_TRUE(sequential.has_value());
    ASSERT_TRUE(parallel.has_value());
    ASSERT_EQ(sequential->terms.size(), parallel->terms.size());
    for (TermId id = 1; id <= sequential->terms.size(); ++id) {
      ASSERT_EQ(fuzz::plain_term_key(sequential->terms, id),
                fuzz::plain_term_key(parallel->terms, id));
    }
    EXPECT_EQ(sequential->rows, parallel->rows);
    // The store form too, whatever the number of threads (and so of chunks).
    auto sequential_store = load_batch_read_for_store(doc, syntax, "http://base.org/", 5, true);
    ASSERT_TRUE(sequential_store.has_value());
    for (const int threads : {2, 3, tbb::this_task_arena::max_concurrency()}) {
      SCOPED_TRACE(threads);
      std::optional<LoadBatch> parallel_store;
      tbb::task_arena(threads).execute([&] {
        parallel_store = load_batch_read_for_store(doc, syntax, "http://base.org/", 5, false);
      });
      ASSERT_TRUE(parallel_store.has_value());
      ASSERT_EQ(sequential_store->terms.size(), parallel_store->terms.size());
      for (TermId id = 1; id <= sequential_store->terms.size(); ++id) {
        ASSERT_EQ(rdf_core::term_view_debug(sequential_store->terms.get(id)),
                  rdf_core::term_view_debug(parallel_store->terms.get(id)));
      }
      EXPECT_EQ(sequential_store->rows, parallel_store->rows);
    }
    expect_same_as_dataset(doc, syntax, "http://base.org/", false);
  }
}

// The store form of a document of some thousands of rows numbers its terms on the worker pool
// (by their least meeting places) and copies them in blocks exactly as one walk over its rows
// does, for every syntax and whatever the number of threads; with one thread it takes the walk
// itself. The last document has tens of thousands of distinct terms of every kind (enough that
// the store's table is filled on the pool, from the chunks' terms gathered into one table), and
// lists each subject's statements together (out of order among themselves).
TEST(LoadBatch, StoreFormNumbersAsOneWalkOnAnyPool) {
  struct Document {
    RdfSyntax syntax;
    std::string text;
  };
  std::vector<Document> documents;
  for (RdfSyntax syntax :
       {RdfSyntax::Turtle, RdfSyntax::TriG, RdfSyntax::NTriples, RdfSyntax::NQuads}) {
    DocumentMaker maker(static_cast<uint32_t>(syntax) + 29);
    std::string doc;
    // Past the size from which the store form is numbered on the pool (some thousands of rows).
    size_t statements = 0;
    while (statements < 9000) {
      std::string part = maker.make(syntax, 60);
      if (load_batch_read(part, syntax, "http://base.org/", true)) {
        doc += part;
        statements += 60;
      }
    }
    documents.push_back({syntax, std::move(doc)});
  }
  std::string many;
  for (int k = 0; k < 14000; ++k) {
    // Three statements of one subject: a new object, then an object met long before under the
    // same predicate (so the subject's rows come out of order), then a literal or blank node.
    const std::string n = std::to_string((k * 7919) % 10007);
    const std::string subject = "<http://ex.org/s" + std::to_string(k) + "> ";
    const std::string predicate = "<http://ex.org/p" + std::to_string(k % 7) + "> ";
    many += subject + predicate + "<http://ex.org/o" + n + "> .\n";
    many += subject + predicate + "<http://ex.org/old" + std::to_string(k % 50) + "> .\n";
    many += subject + "<http://ex.org/q" + std::to_string(k % 5) + "> ";
    switch (k % 3) {
      case 0:
        many += "\"v" + n + "\"@en-GB";
        break;
      case 1:
        many += "\"" + n + "\"^^<http://www.w3.org/2001/XMLSchema#integer>";
        break;
      default:
        many += "_:b" + n;
    }
    many += " .\n";
  }
  expect_same_as_dataset(many, RdfSyntax::NTriples, std::nullopt, false);
  documents.push_back({RdfSyntax::NTriples, std::move(many)});
  for (const Document& d : documents) {
    SCOPED_TRACE(static_cast<int>(d.syntax));
    auto walked = load_batch_read_for_store(d.text, d.syntax, "http://base.org/", 5, true);
    ASSERT_TRUE(walked.has_value());
    ASSERT_GT(walked->rows.size(), 4096u);
    if (&d == &documents.back()) {
      ASSERT_GT(d.text.size(), kLineParallelMinBytes);
      ASSERT_GE(walked->terms.size(), size_t{1} << 15);
    }
    for (const int threads : {1, 2, 3, tbb::this_task_arena::max_concurrency()}) {
      SCOPED_TRACE(threads);
      std::optional<LoadBatch> pooled;
      tbb::task_arena(threads).execute([&] {
        pooled = load_batch_read_for_store(d.text, d.syntax, "http://base.org/", 5, false);
      });
      ASSERT_TRUE(pooled.has_value());
      ASSERT_EQ(walked->terms.size(), pooled->terms.size());
      EXPECT_EQ(walked->terms.arena(), pooled->terms.arena());
      for (TermId id = 1; id <= walked->terms.size(); ++id) {
        ASSERT_EQ(rdf_core::term_view_debug(walked->terms.get(id)),
                  rdf_core::term_view_debug(pooled->terms.get(id)));
      }
      EXPECT_EQ(walked->rows, pooled->rows);
    }
  }
}

// RDF/XML meets its terms in the walk's order, not the statements' order: the batch must still
// number them as the dataset builder does.
TEST(LoadBatch, RdfXmlDocumentsMatchTheParsedDataset) {
  const std::string head =
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
      "xmlns:ex='http://ex.org/' xmlns:its='http://www.w3.org/2005/11/its' "
      "rdf:version='1.2' its:version='2.0'>";
  const std::string docs[] = {
      // Nested nodes, a collection, rdf:li, typed and language literals, reification.
      head + "<ex:T rdf:about='s1' ex:a='v'><ex:p><ex:U rdf:nodeID='n'><ex:q>1</ex:q></ex:U>"
             "</ex:p><ex:list rdf:parseType='Collection'><rdf:Description rdf:about='i1'/>"
             "<rdf:Description rdf:about='i2'/></ex:list><rdf:li>x</rdf:li><rdf:li>y</rdf:li>"
             "<ex:d rdf:datatype='http://www.w3.org/2001/XMLSchema#integer'>7</ex:d>"
             "<ex:l xml:lang='EN-gb' its:dir='rtl'>w</ex:l><ex:r rdf:ID='st' "
             "rdf:resource='o'/><ex:res rdf:parseType='Resource'><ex:in>z</ex:in></ex:res>"
             "<ex:x rdf:parseType='Literal'><b>bold</b></ex:x></ex:T>"
             "<rdf:Description rdf:about='s1'><ex:p rdf:nodeID='n'/></rdf:Description></rdf:RDF>",
      // Labels in the escaped form of a store's dump, and ones that only look like it.
      head + "<rdf:Description rdf:nodeID='korvanesc1_a'><ex:p rdf:nodeID='korvanesc_x'/>"
             "<ex:q rdf:nodeID='korvanesc'/><ex:r rdf:nodeID='b'/></rdf:Description></rdf:RDF>",
      // A triple term: no batch.
      head + "<rdf:Description rdf:about='s'><ex:p rdf:parseType='Triple'><rdf:Description "
             "rdf:about='a'><ex:b rdf:resource='c'/></rdf:Description></ex:p></rdf:Description>"
             "</rdf:RDF>",
      // An annotation: no batch.
      head + "<rdf:Description rdf:about='s'><ex:p rdf:annotationNodeID='r' rdf:resource='o'/>"
             "</rdf:Description></rdf:RDF>",
      // Failing documents: no batch.
      head + "<rdf:Description rdf:about='s'><ex:p rdf:resource='o'>t</ex:p></rdf:Description>"
             "</rdf:RDF>",
      head + "<rdf:Description rdf:about='s'><ex:p xml:lang='a_b'>t</ex:p></rdf:Description>"
             "</rdf:RDF>",
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
      "rdf:about='rel'/></rdf:RDF",
  };
  for (const std::string& doc : docs) {
    expect_same_as_dataset(doc, RdfSyntax::RdfXml, "http://base.org/d", true);
    expect_same_as_dataset(doc, RdfSyntax::RdfXml, std::nullopt, false);
  }
}

TEST(LoadBatch, SuiteDocumentsMatchTheParsedDataset) {
  std::optional<fs::path> root = lex::find_test_suites("rdf-tests");
  if (!root) GTEST_SKIP() << "W3C test suites not found; set KORVAN_TESTSUITES to their folder";
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(*root / "rdf-tests" / "rdf")) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    std::optional<RdfSyntax> syntax;
    if (ext == ".nt") syntax = RdfSyntax::NTriples;
    if (ext == ".nq") syntax = RdfSyntax::NQuads;
    if (ext == ".ttl") syntax = RdfSyntax::Turtle;
    if (ext == ".trig") syntax = RdfSyntax::TriG;
    if (ext == ".rdf") syntax = RdfSyntax::RdfXml;
    if (!syntax) continue;
    SCOPED_TRACE(entry.path().string());
    const std::string doc = lex::read_test_file(entry.path());
    const std::string base = "http://example/base/" + entry.path().filename().string();
    expect_same_as_dataset(doc, *syntax, base, true);
    if (HasFatalFailure()) return;
    ++files;
  }
  EXPECT_GT(files, 1000u);
}

}  // namespace
}  // namespace korvan::rdf

#include "bindings/python/py_store/dump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bindings/python/py_store/quad_store.h"
#include "lex/testing/test_suites.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/dataset/reifier_statements.h"
#include "rdf/statements/owned_statements.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/codec/serialize_with_loss.h"
#include "rdf/codec/store_rows_writer.h"

namespace korvan::py {
namespace {

using rdf_core::MutableDatasetState;
using rdf_core::OwnedQuad;
using rdf_core::RdfTerm;

RdfTerm iri(const std::string& local) { return RdfTerm::iri("http://e.org/" + local); }

std::string nquads(const rdf_core::RdfDataset& dataset) {
  auto out = rdf::serialize_dataset_counting_loss(dataset, rdf::RdfSyntax::NQuads, std::nullopt);
  EXPECT_TRUE(out);
  return out ? out->bytes : "";
}

TEST(StoreDatasetVerbatim, IsTheDatasetOfTheStoreRecords) {
  // A base with a quad in each graph kind, a reifier row and an annotation; then a suppressed
  // base row, inserted rows with blank nodes of two scopes, a language literal, a triple term,
  // and an inserted row removed again.
  rdf_core::RdfDatasetBuilder b;
  const auto a = b.intern_iri("http://e.org/a");
  const auto p = b.intern_iri("http://e.org/p");
  const auto g = b.intern_iri("http://e.org/g");
  const auto r = b.intern_iri("http://e.org/r");
  b.insert_quad(a, p, b.intern_iri("http://e.org/b"), 0);
  b.insert_quad(a, p, b.intern_iri("http://e.org/c"), g);
  b.insert_quad(a, p, b.intern_iri("http://e.org/d"), 0);
  b.push_reifier_in_graph(r, b.intern_triple(a, p, a), 0);
  b.insert_annotation(r, p, b.intern_literal("note", std::nullopt, std::nullopt, std::nullopt), 0);
  MutableDatasetState state(*rdf_core::dataset_builder_build(std::move(b)));
  ASSERT_TRUE(state.remove_quad(OwnedQuad{iri("a"), iri("p"), iri("d"), std::nullopt}));
  const std::vector<OwnedQuad> added = {
      {RdfTerm::blank("x", 3), iri("p"), RdfTerm::blank("x", 0), std::nullopt},
      {iri("s"), iri("p"),
       RdfTerm::literal_with_defaults("hi", std::nullopt, std::string("en"), std::nullopt),
       iri("g")},
      {iri("s"), iri("q"), RdfTerm::triple(iri("a"), iri("p"), RdfTerm::blank("x", 3)),
       std::nullopt},
      {iri("gone"), iri("p"), iri("a"), std::nullopt},
      {iri("a"), iri("p"), iri("b"), RdfTerm::blank("x", 3)},
  };
  for (const OwnedQuad& q : added) ASSERT_TRUE(state.insert_quad(q));
  ASSERT_TRUE(state.remove_quad(added[3]));

  std::vector<rdf_core::OwnedQuadRecord> all = store_quads_as_records(state);
  std::vector<rdf_core::OwnedQuadRecord> default_graph;
  for (const auto& record : all) {
    if (!record.graph_name) default_graph.push_back(record);
  }
  for (bool default_only : {false, true}) {
    auto direct = store_dataset_verbatim(state, default_only);
    auto by_records = rdf::dataset_from_quads_verbatim(default_only ? default_graph : all);
    ASSERT_TRUE(direct && by_records);
    const std::string text = nquads(**direct);
    EXPECT_EQ(text, nquads(**by_records)) << default_only;
    EXPECT_EQ(text.find("gone"), std::string::npos);
    EXPECT_EQ(text.find("/d>"), std::string::npos);
  }
}

// Every Turtle-family dump of `state` written straight from its rows equals the dump of the
// dataset built from those rows verbatim: bytes, loss counts and failures, for every syntax,
// with and without a base, of the whole store and of its default graph.
void expect_rows_writer_matches_dataset(const MutableDatasetState& state, const std::string& what) {
  const std::optional<std::string_view> bases[] = {std::nullopt, "http://e.org/dir/x",
                                                   "not an absolute IRI"};
  for (bool default_only : {false, true}) {
    auto dataset = store_dataset_verbatim(state, default_only);
    ASSERT_TRUE(dataset) << what << ": " << dataset.error();
    for (rdf::RdfSyntax syntax : {rdf::RdfSyntax::Turtle, rdf::RdfSyntax::TriG,
                                  rdf::RdfSyntax::NTriples, rdf::RdfSyntax::NQuads}) {
      for (const auto& base : bases) {
        const std::string label = what + " syntax " + std::to_string(int(syntax)) + " base " +
                                  std::string(base.value_or("-")) + " default-only " +
                                  std::to_string(default_only);
        auto direct = rdf::serialize_store_rows(state, syntax, default_only, base);
        auto expected = rdf::serialize_dataset_counting_loss(**dataset, syntax, base);
        ASSERT_EQ(direct.has_value(), expected.has_value()) << label;
        if (!expected) {
          EXPECT_EQ(direct.error().to_string(), expected.error().to_string()) << label;
          continue;
        }
        ASSERT_EQ(direct->bytes, expected->bytes) << label;
        EXPECT_EQ(direct->statement_rows_dropped, expected->statement_rows_dropped) << label;
        EXPECT_EQ(direct->directional_literals_dropped, expected->directional_literals_dropped)
            << label;
        EXPECT_EQ(direct->named_graph_rows_dropped, expected->named_graph_rows_dropped) << label;
      }
    }
  }
}

// Seeded random terms of every kind, many of them needing escapes or relative forms.
class TermMaker {
 public:
  explicit TermMaker(uint32_t seed) : random_(seed) {}

  uint32_t pick(uint32_t n) { return random_() % n; }

  RdfTerm iri_term() {
    static const char* const kIris[] = {"http://e.org/a",
                                        "http://e.org/dir/b",
                                        "http://e.org/dir/sub/c?q=1#f",
                                        "http://e.org/dir/x",
                                        "http://e.org/\u00e9t\u00e9",
                                        "urn:x:y",
                                        "http://other.org/p",
                                        "http://e.org/dir/\xc2\xb5m",
                                        "http://e.org/dir/",
                                        "http://e.org/dir/x#frag",
                                        "http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies",
                                        "http://www.w3.org/2001/XMLSchema#string"};
    return RdfTerm::iri(kIris[pick(std::size(kIris))]);
  }

  RdfTerm blank_term() {
    static const char* const kLabels[] = {
        "b1", "a b", "korvanesc_x", "korvanesc3_b1", "\xc3\xa9", "x.y", "-z", "1a", "b2"};
    static const uint32_t kScopes[] = {0, 0, 3, 7};
    return RdfTerm::blank(kLabels[pick(std::size(kLabels))], kScopes[pick(4)]);
  }

  RdfTerm literal_term() {
    static const char* const kForms[] = {"plain",
                                         "quote\"q",
                                         "line\nbreak",
                                         "back\\slash",
                                         "tab\t",
                                         "\x01"
                                         "ctl",
                                         "\xc3\xbcn\xc3\xaf",
                                         "",
                                         "12"};
    std::string form = kForms[pick(std::size(kForms))];
    switch (pick(6)) {
      case 0:
        return RdfTerm::literal_with_defaults(form, std::nullopt, std::nullopt, std::nullopt);
      case 1:
        return RdfTerm::literal_with_defaults(form, "http://e.org/dir/dt", std::nullopt,
                                              std::nullopt);
      case 2:
        return RdfTerm::literal_with_defaults("12", "http://www.w3.org/2001/XMLSchema#integer",
                                              std::nullopt, std::nullopt);
      case 3:
        return RdfTerm::literal_with_defaults(form, std::nullopt, std::string("en"), std::nullopt);
      case 4:
        return RdfTerm::literal_with_defaults(form, std::nullopt, std::string("de-CH"),
                                              std::nullopt);
      default:
        return RdfTerm::literal_with_defaults(
            form, std::nullopt, std::string("ar"),
            pick(2) == 0 ? rdf_core::BaseDirection::Ltr : rdf_core::BaseDirection::Rtl);
    }
  }

  RdfTerm subject() { return pick(3) == 0 ? blank_term() : iri_term(); }

  RdfTerm object(int depth = 0) {
    switch (pick(depth < 2 ? 5 : 4)) {
      case 0:
        return blank_term();
      case 1:
      case 2:
        return literal_term();
      case 3:
        return iri_term();
      default:
        return RdfTerm::triple(subject(), iri_term(), object(depth + 1));
    }
  }

  std::optional<RdfTerm> graph() {
    switch (pick(4)) {
      case 0:
        return iri_term();
      case 1:
        return blank_term();
      default:
        return std::nullopt;
    }
  }

  OwnedQuad quad() { return OwnedQuad{subject(), iri_term(), object(), graph()}; }

 private:
  std::mt19937 random_;
};

TEST(StoreRowsWriter, WritesTheBytesOfTheDatasetRoadOnRandomStores) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    TermMaker make(seed);
    // A checkpointed base with quads, reifier rows (one of them also present as its
    // rdf:reifies quad) and annotation rows.
    rdf_core::RdfDatasetBuilder b;
    for (int i = 0; i < 40; ++i) {
      const OwnedQuad q = make.quad();
      const auto s = rdf_core::dataset_builder_import_term(b, q.subject);
      const auto p = rdf_core::dataset_builder_import_term(b, q.predicate);
      const auto o = rdf_core::dataset_builder_import_term(b, q.object);
      const auto g = q.graph ? rdf_core::dataset_builder_import_term(b, *q.graph) : 0;
      if (q.object.is_triple() && make.pick(2) == 0) {
        b.push_reifier_in_graph(s, o, g);
        if (make.pick(3) == 0) b.insert_quad(s, b.intern_iri(rdf_core::kRdfReifies), o, g);
      } else if (make.pick(6) == 0) {
        b.insert_annotation(s, p, o, g);
      } else {
        b.insert_quad(s, p, o, g);
      }
    }
    auto base = rdf_core::dataset_builder_build(std::move(b));
    ASSERT_TRUE(base) << base.error().to_string();
    MutableDatasetState state(*base);
    // Base rows removed, rows inserted, some removed and some inserted again.
    std::vector<OwnedQuad> base_quads;
    for (const rdf_core::QuadRow& q : (*base)->quads()) {
      base_quads.push_back(state.row_to_owned_quad(state.key_of(q)));
    }
    for (const OwnedQuad& q : base_quads) {
      if (make.pick(4) == 0) state.remove_quad(q);
    }
    std::vector<OwnedQuad> inserted;
    for (int i = 0; i < 60; ++i) {
      OwnedQuad q = make.quad();
      if (auto added = state.insert_quad(q); added && *added) inserted.push_back(std::move(q));
    }
    for (size_t i = 0; i < inserted.size(); i += 3) state.remove_quad(inserted[i]);
    for (size_t i = 0; i < inserted.size(); i += 6) ASSERT_TRUE(state.insert_quad(inserted[i]));
    if (!base_quads.empty()) (void)state.insert_quad(base_quads.front());
    expect_rows_writer_matches_dataset(state, "seed " + std::to_string(seed));
  }
  expect_rows_writer_matches_dataset(MutableDatasetState(), "empty store");
}

TEST(StoreRowsWriter, WritesTheBytesOfTheDatasetRoadOnSuiteDocuments) {
  namespace fs = std::filesystem;
  const std::optional<fs::path> root = lex::find_test_suites("rdf-tests");
  if (!root) GTEST_SKIP() << "W3C test suites not found; set KORVAN_TESTSUITES to their folder";
  const std::pair<std::string_view, std::string_view> kinds[] = {{".nt", "application/n-triples"},
                                                                 {".nq", "application/n-quads"},
                                                                 {".ttl", "text/turtle"},
                                                                 {".trig", "application/trig"}};
  int documents = 0;
  std::vector<fs::path> files;
  for (const char* version : {"rdf11", "rdf12"}) {
    for (const char* suite : {"rdf-n-triples", "rdf-n-quads", "rdf-turtle", "rdf-trig"}) {
      const fs::path folder = *root / "rdf-tests" / "rdf" / version / suite;
      if (!fs::is_directory(folder)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        files.push_back(entry.path());
      }
    }
  }
  std::sort(files.begin(), files.end());
  {
    for (const fs::path& file : files) {
      std::string_view media;
      for (const auto& [extension, type] : kinds) {
        if (file.extension() == extension) media = type;
      }
      // The test documents themselves: not the manifests, nor the folders of test reports.
      if (media.empty() || file.filename().string().starts_with("manifest") ||
          file.parent_path().filename() == "reports") {
        continue;
      }
      auto parsed = rdf::native_codecs_parse_bytes(lex::read_test_file(file), media,
                                                   "http://e.org/dir/" + file.filename().string());
      if (!parsed) continue;
      ++documents;
      // The document as a checkpointed base, and its rows inserted into an empty store.
      MutableDatasetState as_base(*parsed);
      expect_rows_writer_matches_dataset(as_base, file.string());
      MutableDatasetState as_delta;
      std::vector<rdf_core::QuadRow> rows((*parsed)->quads().begin(), (*parsed)->quads().end());
      const rdf_core::TermId reifies = rdf_core::rdf_dataset_reifies_id(**parsed);
      for (const rdf_core::ReifierRow& r : (*parsed)->reifiers()) {
        rows.push_back({r.reifier, reifies, r.triple, r.graph});
      }
      for (const rdf_core::AnnotationRow& a : (*parsed)->annotations()) {
        rows.push_back({a.reifier, a.predicate, a.object, a.graph});
      }
      for (const rdf_core::QuadRow& q : rows) {
        ASSERT_TRUE(as_delta.insert_quad(as_base.row_to_owned_quad(as_base.key_of(q)))) << file;
      }
      expect_rows_writer_matches_dataset(as_delta, file.string() + " (inserted)");
    }
  }
  EXPECT_GT(documents, 0);
}

TEST(PyOutputWriteAll, HandsOverEveryByteAndAnEmptyDocumentToo) {
  // An empty document (the dump of an empty store) is offered once and taking its 0 bytes is
  // the whole of it, not an incomplete output; the same holds when the document is offered as
  // a bytes object of its own.
  PyObject* io = PyImport_ImportModule("io");
  ASSERT_NE(io, nullptr);
  for (std::string_view document : {std::string_view(), std::string_view("<a> <b> <c> .\n")}) {
    for (bool as_object : {false, true}) {
      PyObject* buffer = PyObject_CallMethod(io, "BytesIO", nullptr);
      ASSERT_NE(buffer, nullptr);
      PyObject* whole = as_object ? PyBytes_FromStringAndSize(
                                        document.data(), static_cast<Py_ssize_t>(document.size()))
                                  : nullptr;
      PyResult<void> written = py_output_write_all(buffer, document, whole);
      EXPECT_TRUE(written) << document;
      Py_XDECREF(whole);
      PyObject* value = PyObject_CallMethod(buffer, "getvalue", nullptr);
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(
          std::string_view(PyBytes_AS_STRING(value), static_cast<size_t>(PyBytes_GET_SIZE(value))),
          document);
      Py_DECREF(value);
      Py_DECREF(buffer);
    }
  }
  Py_DECREF(io);
}

}  // namespace
}  // namespace korvan::py

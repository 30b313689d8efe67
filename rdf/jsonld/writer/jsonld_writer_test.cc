#include "rdf/jsonld/writer/jsonld_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "base/internal_failure.h"
#include "lex/json/json_read.h"
#include "lex/json/json_write.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/codec/serialize_with_loss.h"
#include "rdf/statements/statement_set_from_dataset.h"

namespace korvan::rdf {
namespace {

ParsedStatements statements_of(std::string_view trig) {
  auto dataset = native_codecs_parse_bytes(trig, "application/trig", std::nullopt);
  EXPECT_TRUE(dataset.has_value()) << (dataset ? "" : dataset.error().message);
  auto set =
      materialize_statements(**dataset, RdfSyntax::JsonLd, StatementLayer::Emit, std::nullopt);
  EXPECT_TRUE(set.has_value());
  return std::move(*set);
}

// The "@graph" of the written document, compact; or the failure as "code: message".
std::string written_graph(const ParsedStatements& set) {
  lex::BufferedSink sink;
  auto done = jsonld_write_dataset(set, sink);
  if (!done) return done.error().code + ": " + done.error().message;
  auto doc = lex::json_parse_str(sink.buffer(), {});
  EXPECT_TRUE(doc.has_value());
  const lex::JsonValue* graph = lex::json_object_get(doc->as_object(), "@graph");
  return graph ? lex::json_to_vec_compact(*graph) : "none";
}

constexpr std::string_view kPrefixes =
    "PREFIX : <http://e/>\nPREFIX rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#>\n";

TEST(JsonLdWriter, ReifiersBecomeAnnotationsOrNodes) {
  // An asserted statement carries its reifier as an annotation; an unasserted one gets a node.
  EXPECT_EQ(
      written_graph(statements_of(std::string(kPrefixes) + ":s :p :o ~ :r {| :src :x |} .\n"
                                                           ":u rdf:reifies <<( :s :q :o )>> .\n")),
      R"([{"@id":"http://e/s","http://e/p":{"@annotation":{"@id":"http://e/r",)"
      R"("http://e/src":{"@id":"http://e/x"}},"@id":"http://e/o"}},)"
      R"({"@id":"http://e/u","http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies":)"
      R"({"@triple":{"@object":{"@id":"http://e/o"},"@predicate":"http://e/q",)"
      R"("@subject":{"@id":"http://e/s"}}}}])");
}

TEST(JsonLdWriter, ReifiersOfTypeStatementsAreKept) {
  // A type carries no annotation, so the reifier of an asserted rdf:type statement is written as
  // its own node with rdf:reifies and its annotations.
  EXPECT_EQ(
      written_graph(statements_of(std::string(kPrefixes) + ":s a :T ~ :r {| :src :x |} .\n")),
      R"([{"@id":"http://e/r","http://e/src":{"@id":"http://e/x"},)"
      R"("http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies":{"@triple":{"@object":)"
      R"({"@id":"http://e/T"},"@predicate":"http://www.w3.org/1999/02/22-rdf-syntax-ns#type",)"
      R"("@subject":{"@id":"http://e/s"}}}},{"@id":"http://e/s","@type":["http://e/T"]}])");
}

TEST(JsonLdWriter, GraphsAndNodesInTextOrder) {
  EXPECT_EQ(written_graph(statements_of(std::string(kPrefixes) +
                                        "_:b10 :p 1 . _:b9 :p 2 . <urn:x:a> :p 3 .\n"
                                        ":g { :s :p :o } :a { }\n")),
            R"([{"@id":"_:b10","http://e/p":{"@type":"http://www.w3.org/2001/XMLSchema#integer",)"
            R"("@value":"1"}},{"@id":"_:b9","http://e/p":{"@type":)"
            R"("http://www.w3.org/2001/XMLSchema#integer","@value":"2"}},{"@graph":[{"@id":)"
            R"("http://e/s","http://e/p":{"@id":"http://e/o"}}],"@id":"http://e/g"},)"
            R"({"@id":"urn:x:a","http://e/p":{"@type":"http://www.w3.org/2001/XMLSchema#integer",)"
            R"("@value":"3"}}])");
}

TEST(JsonLdWriter, OutputAgainstABaseWaitsForCompaction) {
  ParsedStatements set = statements_of(std::string(kPrefixes) + ":s :p :o .\n");
  set.base = *iri::iri_parse("http://e/");
  EXPECT_EQ(written_graph(set).rfind("native-jsonld-unsupported: unsupported: JSON-LD output "
                                     "against a base IRI",
                                     0),
            0u);
}

StatementTerm iri_term(std::optional<std::string> value) {
  StatementTerm t;
  t.value = std::move(value);
  return t;
}

TEST(JsonLdWriter, TextlessIriIsABrokenInvariant) {
  ParsedStatements set;
  set.terms = {iri_term(std::nullopt), iri_term("http://e/p"), iri_term("http://e/o")};
  set.rows.push_back({0, 1, 2, 0, 0});
  EXPECT_THROW((void)jsonld_writer_main(set), base::InternalFailure);
}

TEST(JsonLdWriter, TripleTermsNestWithoutRecursion) {
  // Term 0 is an IRI; term 1 + i is a triple term whose subject is term i.
  constexpr uint64_t kDepth = 20000;
  ParsedStatements set;
  set.terms.push_back(iri_term("http://e/x"));
  for (uint64_t i = 1; i <= kDepth; ++i) {
    StatementTerm t;
    t.kind = StatementTermKind::Triple;
    t.triple_key = i;
    set.terms.push_back(t);
    set.triple_rows.push_back({i, i - 1, 0, 0, 0, 0});
  }
  set.rows.push_back({0, 0, kDepth, 0, 0});
  auto tree = jsonld_writer_main(set);
  ASSERT_TRUE(tree.has_value()) << tree.error().message;
  EXPECT_EQ(tree->default_nodes.size(), 1u);
  // A triple term that contains itself is refused before any node is built.
  set.triple_rows[0] = {1, 1, 0, 0, 0, 0};
  auto cyclic = jsonld_writer_main(set);
  ASSERT_FALSE(cyclic.has_value());
  EXPECT_EQ(cyclic.error().message, "cyclic RDF triple term cannot be materialized as JSON-LD");
}

}  // namespace
}  // namespace korvan::rdf

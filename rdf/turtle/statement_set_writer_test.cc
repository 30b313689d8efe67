#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "base/internal_failure.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/codec/serialize_with_loss.h"
#include "rdf/statements/statement_set_from_dataset.h"
#include "rdf/turtle/turtle_family_writer.h"
#include "rdf/turtle/turtle_writer.h"

namespace korvan::rdf {
namespace {

std::shared_ptr<const rdf_core::RdfDataset> parse(std::string_view text, std::string_view format) {
  auto parsed = native_codecs_parse_bytes(text, format, std::nullopt);
  if (!parsed) ADD_FAILURE() << parsed.error().code << ": " << parsed.error().message;
  return parsed ? *parsed : nullptr;
}

std::string write(const rdf_core::RdfDataset& d, RdfSyntax syntax,
                  std::optional<std::string_view> base = std::nullopt) {
  auto out = serialize_dataset_counting_loss(d, syntax, base);
  if (!out) ADD_FAILURE() << out.error().code << ": " << out.error().message;
  return out ? out->bytes : std::string();
}

constexpr std::string_view kRich = R"(
@prefix : <http://example.org/> .
:s :p "tab\there \"q\" \\ \u0007 \u0085 \uFFFF é" ;
   :lang "hi"@en--ltr , "x"@fr ;
   :num 7 ;
   :t <<( _:b :p :o )>> .
:s :q :o {| :source :doc |} .
:c :list ( 1 _:b ) .
GRAPH :g { :s :in :g . }
)";

TEST(TurtleFamilyWriters, OutputTexts) {
  auto d = parse(kRich, "trig");
  ASSERT_TRUE(d);
  const std::string nquads = write(*d, RdfSyntax::NQuads);
  for (std::string_view line : {
           "<http://example.org/s> <http://example.org/p> \"tab\\there \\\"q\\\" \\\\ \\u0007 "
           "\\u0085 \\uFFFF \xC3\xA9\" .\n",
           "<http://example.org/s> <http://example.org/lang> \"hi\"@en--ltr .\n",
           "<http://example.org/s> <http://example.org/num> "
           "\"7\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n",
           "<http://example.org/s> <http://example.org/in> <http://example.org/g> "
           "<http://example.org/g> .\n",
           " <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> <<( <http://example.org/s> "
           "<http://example.org/q> <http://example.org/o> )>> .\n",
       }) {
    EXPECT_NE(nquads.find(line), std::string::npos) << line << "\n--- in ---\n" << nquads;
  }
  const std::string trig = write(*d, RdfSyntax::TriG, "http://example.org/");
  EXPECT_EQ(trig.substr(0, 95),
            "@base <http://example.org/> .\n"
            "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n\n<c>");
  EXPECT_NE(trig.find(" rdf:reifies <<( <s> <q> <o> )>> .\n"), std::string::npos) << trig;
  EXPECT_NE(trig.find("<g> {\n  <s> <in> <g> .\n}\n"), std::string::npos) << trig;
  const std::string turtle = write(*d, RdfSyntax::Turtle);
  EXPECT_EQ(turtle.find("<http://example.org/in>"), std::string::npos);
  EXPECT_EQ(turtle.find("@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n"), 61u);
}

TEST(TurtleFamilyWriters, CanonicalOrderAndDeterminism) {
  auto a = parse(
      "<urn:x:b> <urn:x:p> \"2\" .\n<urn:x:a> <urn:x:p> \"1\" <urn:x:g> .\n"
      "<urn:x:a> <urn:x:p> \"1\" .\n",
      "nquads");
  ASSERT_TRUE(a);
  EXPECT_EQ(write(*a, RdfSyntax::NQuads),
            "<urn:x:a> <urn:x:p> \"1\" .\n"
            "<urn:x:a> <urn:x:p> \"1\" <urn:x:g> .\n"
            "<urn:x:b> <urn:x:p> \"2\" .\n");
}

TEST(TurtleFamilyWriters, EmptyAndDeclaredGraphs) {
  auto empty = parse("", "trig");
  ASSERT_TRUE(empty);
  for (RdfSyntax s : {RdfSyntax::Turtle, RdfSyntax::TriG, RdfSyntax::NTriples, RdfSyntax::NQuads}) {
    EXPECT_EQ(write(*empty, s), "");
  }
  auto declared = parse("<urn:x:g> { }", "trig");
  ASSERT_TRUE(declared);
  EXPECT_EQ(write(*declared, RdfSyntax::TriG),
            "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n\n<urn:x:g> {}\n");
}

TEST(TurtleFamilyWriters, NamedGraphRowsAreRefusedByTurtle) {
  ParsedStatements set;
  set.terms.push_back({StatementTermKind::Iri, "urn:x:a", {}, {}, {}, {}});
  set.rows.push_back({0, 0, 0, 1, 0});
  lex::BufferedSink sink;
  auto done = line_codec_serialize(RdfSyntax::Turtle, set, sink);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, "native-codec-serialize");
  EXPECT_EQ(done.error().message, "Turtle cannot serialize a named graph");
  EXPECT_EQ(sink.buffer(), "");
}

// A triple term without a defining row is a broken set, never written under a made-up name.
TEST(TurtleFamilyWriters, UnboundTripleTermIsAnInternalFailure) {
  ParsedStatements set;
  set.terms.push_back({StatementTermKind::Iri, "urn:x:a", {}, {}, {}, {}});
  set.terms.push_back({StatementTermKind::Triple, {}, {}, {}, {}, 1});
  set.rows.push_back({0, 0, 1, 0, 0});
  lex::BufferedSink sink;
  EXPECT_THROW((void)line_codec_serialize(RdfSyntax::NTriples, set, sink), base::InternalFailure);
  EXPECT_THROW(parsed_statements_sort(set), base::InternalFailure);
}

TEST(TurtleFamilyWriters, TrigGraphBlocksFollowConsecutiveRows) {
  ParsedStatements set;
  for (const char* iri : {"urn:x:s", "urn:x:p", "urn:x:g"}) {
    set.terms.push_back({StatementTermKind::Iri, iri, {}, {}, {}, {}});
  }
  set.rows = {{0, 1, 0, 1, 2}, {0, 1, 1, 1, 2}, {0, 1, 2, 0, 0}, {1, 1, 0, 1, 2}};
  lex::BufferedSink sink;
  ASSERT_TRUE(line_codec_serialize(RdfSyntax::TriG, set, sink));
  EXPECT_EQ(sink.buffer(),
            "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n\n"
            "<urn:x:g> {\n"
            "  <urn:x:s> <urn:x:p> <urn:x:s> .\n"
            "  <urn:x:s> <urn:x:p> <urn:x:p> .\n"
            "}\n"
            "<urn:x:s> <urn:x:p> <urn:x:g> .\n"
            "<urn:x:g> {\n"
            "  <urn:x:p> <urn:x:p> <urn:x:s> .\n"
            "}\n");
}

TEST(SerializeWithLoss, Counts) {
  auto d = parse(R"(
@prefix : <http://example.org/> .
:a :p 1 . :b :p 2 . :c :p "r"@ar--rtl .
:s :p :o {| :note :n |} .
GRAPH :g { :x :p 1 . :y :p "d"@en--ltr . }
)",
                 "trig");
  ASSERT_TRUE(d);
  auto turtle = serialize_dataset_counting_loss(*d, RdfSyntax::Turtle, std::nullopt);
  ASSERT_TRUE(turtle);
  EXPECT_EQ(turtle->named_graph_rows_dropped, 2u);
  EXPECT_EQ(turtle->statement_rows_dropped, 0u);
  EXPECT_EQ(turtle->directional_literals_dropped, 0u);
  auto hext = serialize_dataset_counting_loss(*d, RdfSyntax::HexTuples, std::nullopt);
  ASSERT_TRUE(hext) << hext.error().message;
  EXPECT_EQ(hext->statement_rows_dropped, 2u);
  EXPECT_EQ(hext->directional_literals_dropped, 2u);
  EXPECT_EQ(hext->named_graph_rows_dropped, 0u);
  auto relative = serialize_dataset_counting_loss(*d, RdfSyntax::NTriples, "relative/path");
  ASSERT_FALSE(relative);
  EXPECT_EQ(
      relative.error().message.rfind("serialization base IRI `relative/path` is unusable: ", 0),
      0u);
  auto ntriples = serialize_dataset_counting_loss(*d, RdfSyntax::NTriples, "http://example.org/");
  ASSERT_TRUE(ntriples);
  EXPECT_NE(ntriples->bytes.find("<http://example.org/a>"), std::string::npos);
}

// Parse, write, parse again: the graph is the same (compared through its canonical Turtle,
// which depends only on the graph).
TEST(TurtleFamilyWriters, RoundTrips) {
  const std::string_view fixtures[] = {
      kRich,
      R"(@prefix : <http://example.org/> .
         _:a :p _:b . _:b :p _:a . _:c :q <<( _:c :r _:a )>> .
         :s :r ( ( 1 2 ) [ :x "y"@de ] ) .
         :s :q :o ~ _:r {| :by [ :name "n\nm" ] |} .)",
  };
  for (std::string_view fixture : fixtures) {
    auto d = parse(fixture, "trig");
    ASSERT_TRUE(d);
    const std::string canonical = canonical_turtle_render(d, {});
    for (auto [syntax, format] :
         {std::pair{RdfSyntax::NQuads, "nquads"}, std::pair{RdfSyntax::TriG, "trig"}}) {
      auto again = parse(write(*d, syntax), format);
      ASSERT_TRUE(again);
      EXPECT_EQ(again->quad_count(), d->quad_count());
      EXPECT_EQ(canonical_turtle_render(again, {}), canonical) << format;
    }
    auto from_canonical = parse(canonical, "turtle");
    ASSERT_TRUE(from_canonical);
    EXPECT_EQ(canonical_turtle_render(from_canonical, {}), canonical);
  }
}

}  // namespace
}  // namespace korvan::rdf

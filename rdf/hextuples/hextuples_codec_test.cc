#include "rdf/hextuples/hextuples_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rdf/codec/parse_entry.h"
#include "rdf/codec/serialize_with_loss.h"

namespace korvan::rdf {
namespace {

constexpr std::string_view kLang = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";

StatementTerm term(StatementTermKind kind, std::string value) {
  StatementTerm t;
  t.kind = kind;
  t.value = std::move(value);
  return t;
}

[[nodiscard]] DatasetResult read(std::string_view text,
                                 std::optional<std::string_view> base = std::nullopt) {
  return native_codecs_parse_bytes(text, "application/hex+x-ndjson", base);
}

std::string write(const rdf_core::RdfDataset& d, RdfSyntax syntax) {
  auto out = serialize_dataset_counting_loss(d, syntax, std::nullopt);
  if (!out) ADD_FAILURE() << out.error().code << ": " << out.error().message;
  return out ? out->bytes : std::string();
}

TEST(HexTuplesCodec, ParseErrors) {
  struct Case {
    std::string text;
    std::string code;
    std::string message;
  };
  const std::string ok = R"(["http://e/s","http://e/p","v","","",""])";
  const Case cases[] = {
      {ok + "\n \t\r\n" + R"(["http://e/s","http://e/p","v","",""])" + "\n", "native-codec-parse",
       "HexTuples: line 3: expected 6 fields, found 5"},
      {R"(["http://e/s","http://e/p",1,"","",""])", "native-codec-parse",
       "HexTuples: line 1: invalid JSON array: expected a string, found number"},
      {R"(["http://e/s","http://e/p","v","","",false])", "native-codec-parse",
       "HexTuples: line 1: invalid JSON array: expected a string, found false"},
      {R"({"s":"http://e/s"})", "native-codec-parse",
       "HexTuples: line 1: invalid JSON array: expected an array"},
      {"[\"http://e/s\",\r\n", "native-codec-parse",
       "HexTuples: line 1: invalid JSON array: JSON byte 14: expected a JSON value"},
      {R"(["_:a b","http://e/p","v","","",""])", "native-codec-parse",
       "HexTuples: invalid blank-node identifier a b"},
      {R"(["http://e/s","http://e/p","_:","localId","",""])", "native-codec-parse",
       "HexTuples: invalid blank-node identifier "},
      {R"(["s","http://e/p","v","","",""])", "iri-relative-no-base", ""},
      {R"(["http://e/s","http://e/p","v","http://e/dt","","g"])", "iri-relative-no-base", ""},
      {R"(["http://e/s","http://e/p","v",")" + std::string(kLang) + R"(","en-",""])",
       "langtag-subtag-length-zero", ""},
  };
  for (const Case& c : cases) {
    auto d = read(c.text);
    ASSERT_FALSE(d) << c.text;
    EXPECT_EQ(d.error().code, c.code) << c.text;
    if (!c.message.empty()) {
      EXPECT_EQ(d.error().message, c.message) << c.text;
    } else {
      EXPECT_TRUE(d.error().message.starts_with("HexTuples: ")) << d.error().message;
    }
  }
  auto tag = read(R"(["http://e/s","http://e/p","v",")" + std::string(kLang) + R"(","en-",""])");
  EXPECT_TRUE(tag.error().message.starts_with("HexTuples: line 1: invalid language tag en-: "))
      << tag.error().message;
}

TEST(HexTuplesCodec, TermErrorsAreLocatedAtTheirField) {
  const std::string ok = R"(["http://e/s","http://e/p","v","","",""])";
  struct Case {
    std::string line2;
    std::string at;
  } cases[] = {
      {R"(["_:a b","http://e/p","v","","",""])", "<unknown>:2:2"},
      {R"( [ "s" , "http://e/p","v","","",""])", "<unknown>:2:4"},
      {R"(["http://e/s","p","v","","",""])", "<unknown>:2:15"},
      {R"(["http://e/s","http://e/p","_:","localId","",""])", "<unknown>:2:28"},
      {R"(["http://e/s","http://e/p","\"o","globalId","",""])", "<unknown>:2:28"},
      {R"(["http://e/s","http://e/p","v","dt","",""])", "<unknown>:2:32"},
      {R"(["http://e/s","http://e/p","v","","","_:\u00e9 x"])", "<unknown>:2:38"},
  };
  for (const Case& c : cases) {
    auto d = read(ok + "\n" + c.line2 + "\n");
    ASSERT_FALSE(d) << c.line2;
    ASSERT_TRUE(d.error().location) << c.line2;
    EXPECT_EQ(lex::loss_location_render(*d.error().location), c.at) << c.line2;
  }
}

TEST(HexTuplesCodec, ReadsEveryKindOfTerm) {
  const std::string doc =
      std::string(R"(["http://e/s","http://e/p","http://e/o","globalId","",""])") + "\r\n" +
      R"(["_:b1","http://e/p","b1","localId","","http://e/g"])"
      "\n" +
      R"(["_:b1","http://e/p","_:b1","localId","","_:g2"])"
      "\n" +
      R"(["http://e/s","http://e/p","hi",")" + std::string(kLang) +
      R"(","en-GB",""])"
      "\n" +
      R"(["http://e/s","http://e/p","5","http://www.w3.org/2001/XMLSchema#integer","",""])"
      "\n" +
      R"(["http://e/s","http://e/p","plain","","en",""])"
      "\n" +
      R"(["http://e/s","http://e/p","str","http://www.w3.org/2001/XMLSchema#string","",""])";
  auto d = read(doc);
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(write(**d, RdfSyntax::NQuads),
            "<http://e/s> <http://e/p> \"5\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
            "<http://e/s> <http://e/p> \"hi\"@en-gb .\n"
            "<http://e/s> <http://e/p> \"plain\" .\n"
            "<http://e/s> <http://e/p> \"str\" .\n"
            "<http://e/s> <http://e/p> <http://e/o> .\n"
            "_:b1 <http://e/p> _:b1 <http://e/g> .\n"
            "_:b1 <http://e/p> _:b1 _:g2 .\n");
}

TEST(HexTuplesCodec, EveryNameOfTheSyntaxSelectsTheCodec) {
  for (std::string_view name : {"hextuples", "application/x-hextuples", "application/hex+x-ndjson",
                                "hext", ".hext", " Application/X-HexTuples; charset=utf-8"}) {
    auto d = native_codecs_parse_bytes(R"(["http://e/s","http://e/p","v","","",""])", name,
                                       std::nullopt);
    ASSERT_TRUE(d) << name << ": " << d.error().message;
    EXPECT_EQ((*d)->quad_count(), 1u) << name;
  }
}

// Relative IRIs are resolved against the base and stored resolved, in every IRI field.
TEST(HexTuplesCodec, RelativeIrisResolveAgainstTheBase) {
  auto d = read(R"(["s","#p","o","globalId","","g"])"
                "\n"
                R"(["s","#p","1","dt","",""])",
                "http://e/dir/doc");
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(write(**d, RdfSyntax::NQuads),
            "<http://e/dir/s> <http://e/dir/doc#p> \"1\"^^<http://e/dir/dt> .\n"
            "<http://e/dir/s> <http://e/dir/doc#p> <http://e/dir/o> <http://e/dir/g> .\n");
}

TEST(HexTuplesCodec, RoundTripThroughText) {
  auto d = native_codecs_parse_bytes(R"(
        @prefix : <http://e/> .
        :s :p :o , _:b , "q\"uote\u0001\n" , "hi"@en , "r"@ar--rtl , 1.5 , "x"^^:dt .
        _:b :p "tab\t" .
        GRAPH :g { :s :p "in g" . _:b :p :o . }
        GRAPH _:h { :s :p :o . }
      )",
                                     "trig", std::nullopt);
  ASSERT_TRUE(d) << d.error().message;
  auto out = serialize_dataset_counting_loss(**d, RdfSyntax::HexTuples, std::nullopt);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->directional_literals_dropped, 1u);
  EXPECT_EQ(out->named_graph_rows_dropped, 0u);
  EXPECT_NE(out->bytes.find(R"(["http://e/s","http://e/p","q\"uote\u0001\n",)"
                            R"("http://www.w3.org/2001/XMLSchema#string","",""])"
                            "\n"),
            std::string::npos)
      << out->bytes;
  EXPECT_NE(
      out->bytes.find(R"(["http://e/s","http://e/p","r",")" + std::string(kLang) + R"(","ar",""])"),
      std::string::npos);
  auto back = read(out->bytes);
  ASSERT_TRUE(back) << back.error().message;
  // The same dataset, directions aside: compare the N-Quads of both with the direction dropped.
  std::string expected = write(**d, RdfSyntax::NQuads);
  const std::string direction = "@ar--rtl";
  expected.replace(expected.find(direction), direction.size(), "@ar");
  EXPECT_EQ(write(**back, RdfSyntax::NQuads), expected);
  // Written again, the text is identical.
  EXPECT_EQ(write(**back, RdfSyntax::HexTuples), out->bytes);
}

TEST(HexTuplesCodec, SerializeRefusals) {
  auto d = native_codecs_parse_bytes(
      "<http://e/s> <http://e/p> <<( <http://e/a> <http://e/b> "
      "<http://e/c> )>> .",
      "nt", std::nullopt);
  ASSERT_TRUE(d);
  auto out = serialize_dataset_counting_loss(**d, RdfSyntax::HexTuples, std::nullopt);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, "native-codec-serialize");
  EXPECT_EQ(out.error().message,
            "HexTuples: cannot serialize an RDF-1.2 triple term (no triple-term surface)");

  // A reifier binding fails after the statement rows were written.
  ParsedStatements set;
  set.terms = {term(StatementTermKind::Iri, "http://e/s"),
               term(StatementTermKind::Iri, "http://e/p"), term(StatementTermKind::Bnode, "r")};
  set.rows = {StatementRow{0, 1, 2, 0, 0}};
  set.triple_rows = {TripleRow{2, 0, 1, 0, 0, 0}};
  lex::BufferedSink sink;
  auto done = codec_for_syntax(RdfSyntax::HexTuples).serialize(set, sink);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message,
            "HexTuples: cannot serialize an RDF-1.2 reifier binding (no triple-term surface)");
  EXPECT_EQ(sink.buffer(), R"(["http://e/s","http://e/p","_:r","localId","",""])"
                           "\n");

  set.triple_rows.clear();
  set.rows = {StatementRow{2, 1, 7, 0, 0}};
  lex::BufferedSink other;
  done = hextuples_serialize(set, other);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message,
            "HexTuples: term id 7 is out of range for the serialization graph");
  set.rows = {StatementRow{0, 2, 0, 0, 0}};
  done = hextuples_serialize(set, other);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "HexTuples: a predicate must be an IRI, got Bnode");
}

}  // namespace
}  // namespace korvan::rdf

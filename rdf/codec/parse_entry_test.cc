#include "rdf/codec/parse_entry.h"

#include <gtest/gtest.h>

#include "rdf/turtle/ntriples_parser.h"
#include "rdf/codec/parse_driver.h"
#include "rdf/statements/parsed_fold.h"

namespace korvan::rdf {
namespace {

TEST(SyntaxTable, Lookup) {
  struct Case {
    std::string_view name;
    std::optional<RdfSyntax> syntax;
  } cases[] = {
      {"Text/Turtle; charset=utf-8", RdfSyntax::Turtle},
      {"  application/N-Quads\t", RdfSyntax::NQuads},
      {".ttl", RdfSyntax::Turtle},
      {"TTL", RdfSyntax::Turtle},
      {"hext", RdfSyntax::HexTuples},
      {"application/hex+x-ndjson", RdfSyntax::HexTuples},
      {"owl", RdfSyntax::RdfXml},
      {"json-ld", RdfSyntax::JsonLd},
      {"yaml-ld", RdfSyntax::YamlLd},
      {"text/turtle ", RdfSyntax::Turtle},
      {"jsonld-star", std::nullopt},
      {"", std::nullopt},
      {";charset=x", std::nullopt},
      {"text/turtle\n", std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = media_type_lookup(c.name);
    if (c.syntax) {
      EXPECT_EQ(r.value_or(RdfSyntax::YamlLd), *c.syntax) << c.name;
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error().code, "native-codec-unsupported-format");
    }
  }
  EXPECT_EQ(media_type_lookup("").error().message, "unsupported RDF media type or format id ``");
  EXPECT_EQ(media_type_lookup("text/turtle\n").error().message,
            "unsupported RDF media type or format id `text/turtle\n`");
  EXPECT_EQ(syntax_format_id(static_cast<RdfSyntax>(9)), "yamlld");
}

TEST(ParseEntry, ChecksInOrder) {
  struct Case {
    std::string bytes;
    std::string_view media_type;
    std::optional<std::string_view> base;
    std::string_view code;
    std::string_view message;
  } cases[] = {
      {"<s> <p> <o> .\xE2\x82", "text/turtle", std::nullopt, "native-codec-utf8",
       "incomplete utf-8 byte sequence from index 13"},
      {"<a:s> \x80", "ntriples", std::nullopt, "native-codec-utf8",
       "invalid utf-8 sequence of 1 bytes from index 6"},
      {"aaaaaaaaaaaaaaaaaaaa\xC3\xA9" "bbbbbbbbb\xFF", "ntriples", std::nullopt,
       "native-codec-utf8", "invalid utf-8 sequence of 1 bytes from index 31"},
      {"\xED\xA0\x80", "ntriples", std::nullopt, "native-codec-utf8",
       "invalid utf-8 sequence of 1 bytes from index 0"},
      {"x", "text/turtle", "no-scheme", "iri-non-absolute-base", "invalid base IRI: "},
      {"\x80", "text/unknown", std::nullopt, "native-codec-unsupported-format", ""},
      {"<s> <p> <o> .", "trix", "urn:b:", "native-codec-parse", "TriX: "},
  };
  for (const Case& c : cases) {
    auto r = native_codecs_parse_bytes(c.bytes, c.media_type, c.base);
    ASSERT_FALSE(r.has_value()) << c.bytes;
    EXPECT_EQ(r.error().code, c.code) << c.bytes;
    EXPECT_TRUE(r.error().message.starts_with(c.message)) << r.error().message;
  }
  auto empty = native_codecs_parse_bytes("", "application/n-quads", std::nullopt);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ((*empty)->quad_count(), 0u);
}

TEST(ParseEntry, BytesThatAreNotUtf8AreLocatedByLineAndColumn) {
  struct Case {
    std::string bytes;
    std::string at;
  } cases[] = {
      {"<a:s> \x80", "<unknown>:1:7"},
      // Columns count characters; the line is the one holding the bad byte.
      {"<a:s> <a:p> \"\xC3\xA9\" .\r\n<a:s> <a:p> \"\xC3\xA9\xFF\" .", "<unknown>:2:15"},
      {"<s> <p> <o> .\n\xE2\x82", "<unknown>:2:1"},
  };
  for (const Case& c : cases) {
    auto r = native_codecs_parse_bytes(c.bytes, "ntriples", std::nullopt);
    ASSERT_FALSE(r.has_value()) << c.bytes;
    ASSERT_TRUE(r.error().location) << c.bytes;
    EXPECT_EQ(lex::loss_location_render(*r.error().location), c.at) << c.bytes;
  }
}

TEST(ParseEntry, ContextCarriesPrefixesAndBase) {
  auto doc = parse_bytes_with_context(
      "@prefix b: <urn:b:> . @prefix a: <urn:a:> . @prefix b: <urn:b2:> . @base <c/> . "
      "a:s b:p <o> .",
      "text/turtle", "http://e/x/");
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->prefixes,
            (std::vector<std::pair<std::string, std::string>>{{"a", "urn:a:"}, {"b", "urn:b2:"}}));
  EXPECT_EQ(doc->base->text(), "http://e/x/c/");
  EXPECT_EQ(doc->dataset->quad_count(), 1u);

  auto failed = parse_bytes_with_context("<s> <p> .", "text/turtle", "http://e/x/");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error()->base->text(), "http://e/x/");
  EXPECT_TRUE(failed.error()->prefixes.empty());
}

TEST(ParseEntry, ReificationFoldsIntoTheStatementLayer) {
  auto d = native_codecs_parse_bytes(
      "PREFIX : <urn:x:>\n"
      ":s :p :o ~ :r {| :src :x |} .\n"
      ":t :q <<( :a :b <<( :c :d :e )>> )>> .\n"
      "GRAPH :g { :r2 rdf:reifies <<( :a :b :c )>> . :r2 :src :y }\n"
      "GRAPH :empty { }\n",
      "application/trig", std::nullopt);
  ASSERT_TRUE(d.has_value()) << d.error().to_string();
  EXPECT_EQ((*d)->quad_count(), 2u);           // :s :p :o and :t :q <<(...)>>
  EXPECT_EQ((*d)->reifiers().size(), 2u);      // :r in the default graph, :r2 in :g
  EXPECT_EQ((*d)->annotations().size(), 2u);   // :r :src :x and :r2 :src :y
  EXPECT_EQ((*d)->named_graphs().size(), 2u);  // :g and the empty :empty
}

TEST(ParseEntry, FoldRefusals) {
  struct Case {
    std::string_view text;
    std::string_view code;
    std::string_view message;
  } cases[] = {
      {"<urn:s> \"v\" <urn:o> .", "native-codec-predicate-not-iri",
       "GTS term in an IRI position must be an IRI, got Literal"},
      {"<urn:s> _:v <urn:o> .", "native-codec-predicate-not-iri",
       "GTS term in an IRI position must be an IRI, got Bnode"},
      {"<urn:s> <urn:p> \"x\"^^<http://www.w3.org/1999/02/22-rdf-syntax-ns#langString> .",
       "rdf-ir-literal-shape", "a language-string datatype requires a language tag"},
  };
  for (const Case& c : cases) {
    auto r = native_codecs_parse_bytes(c.text, "text/turtle", std::nullopt);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().code, c.code) << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
  EXPECT_EQ(check_literal_direction(std::string("LTR"), std::string("en")).error().code,
            "gts-invalid-direction");
  EXPECT_EQ(check_literal_direction(std::string("ltr"), std::nullopt).error().code,
            "gts-direction-without-language");
  EXPECT_EQ(check_literal_direction(std::nullopt, std::nullopt).value(), 2);
}

TEST(ParseDriver, InterningAndReifierRows) {
  iri::BaseStack bases;
  std::vector<std::pair<std::string, std::string>> prefixes;
  auto set =
      text_parse_document(RdfSyntax::NQuads,
                          "<urn:s> <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> <<( "
                          "<urn:a> <urn:b> <urn:c> )>> .\r"
                          "<urn:s> <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> <<( "
                          "<urn:a> <urn:b> <urn:c> )>> .\n"
                          "<urn:s> <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> <<( "
                          "<urn:a> <urn:b> <urn:c> )>> <urn:g> .\r\n"
                          "<urn:x> <urn:p> <<( <urn:a> <urn:b> <urn:c> )>> .\n"
                          "<urn:x> <urn:p> <<( <urn:a> <urn:b> <urn:c> )>> .\n"
                          "<urn:x> <urn:p> \"v\" .\n"
                          "<urn:x> <urn:p> \"v\"^^<http://www.w3.org/2001/XMLSchema#string> .\n",
                          bases, true, prefixes);
  ASSERT_TRUE(set.has_value()) << set.error().to_string();
  // One folded reifier row (kept once), one triple term with its defining row.
  ASSERT_EQ(set->triple_rows.size(), 2u);
  EXPECT_EQ(set->rows.size(), 5u);
  size_t triples = 0;
  for (const StatementTerm& t : set->terms) triples += t.kind == StatementTermKind::Triple;
  EXPECT_EQ(triples, 1u);
  // A literal typed xsd:string explicitly and a plain one are different atoms.
  EXPECT_NE(set->rows[3].object, set->rows[4].object);

  auto refused = text_parse_document(RdfSyntax::RdfXml, "", bases, true, prefixes);
  EXPECT_EQ(refused.error().message, "RDF/XML is not a line/Turtle-family format");
  refused = text_parse_document(RdfSyntax::TriX, "", bases, true, prefixes);
  EXPECT_EQ(refused.error().message,
            "TriX / HexTuples / JSON-LD / YAML-LD are not line/Turtle-family formats");
}

TEST(ParseDriver, ParallelChunksMatchTheSequentialParse) {
  std::string text;
  for (int i = 0; text.size() < 3 * kLineParallelMinBytes; ++i) {
    text += "<urn:s" + std::to_string(i % 1000) + "> <urn:p> \"v" + std::to_string(i) + "\"";
    text += (i % 3 == 0) ? " .\r\n" : (i % 3 == 1) ? " .\r" : " .\n";
  }
  iri::BaseStack bases;
  std::vector<std::pair<std::string, std::string>> prefixes;
  auto whole = text_parse_document(RdfSyntax::NTriples, text, bases, true, prefixes);
  auto parallel = text_parse_document(RdfSyntax::NTriples, text, bases, false, prefixes);
  ASSERT_TRUE(whole.has_value() && parallel.has_value());
  ASSERT_EQ(whole->rows.size(), parallel->rows.size());
  ASSERT_EQ(whole->terms.size(), parallel->terms.size());
  for (size_t i = 0; i < whole->rows.size(); ++i) {
    ASSERT_EQ(whole->rows[i].object, parallel->rows[i].object);
  }
  for (size_t i = 0; i < whole->terms.size(); ++i) {
    ASSERT_EQ(whole->terms[i].value, parallel->terms[i].value);
  }

  // Two bad lines in different chunks: both parses report the earlier one, on the same line.
  std::string bad = text;
  size_t late = bad.size() - 100;
  bad.insert(bad.find('\n', late) + 1, "<urn:late> .\n");
  bad.insert(bad.find('\n', bad.size() / 2) + 1, "<urn:mid> .\n");
  auto e1 = parse_ntriples_lines(bad, false, 1, bases);
  auto e2 = parse_ntriples_parallel(bad, false, bases);
  ASSERT_FALSE(e1.has_value());
  ASSERT_FALSE(e2.has_value());
  EXPECT_EQ(e1.error(), e2.error());
  EXPECT_EQ(*e1.error().location->line, *e2.error().location->line);
}

}  // namespace
}  // namespace korvan::rdf

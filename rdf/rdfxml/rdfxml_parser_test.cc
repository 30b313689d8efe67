#include "rdf/rdfxml/rdfxml_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rdf/codec/parse_entry.h"
#include "rdf/codec/serialize_with_loss.h"

namespace korvan::rdf {
namespace {

constexpr std::string_view kHead =
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' xmlns:ex='http://e/'";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

std::string sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl + 1 - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l;
  return out;
}

std::string doc(std::string_view body, std::string_view root_attrs = "") {
  return std::string(kHead) + std::string(root_attrs) + ">" + std::string(body) + "</rdf:RDF>";
}

// The document's statements as sorted N-Quads lines with <rdf:...> abbreviated, or
// "code: message".
std::string read(std::string_view text, std::optional<std::string_view> base = "http://b/d") {
  auto parsed = native_codecs_parse_bytes(text, "application/rdf+xml", base);
  if (!parsed) return parsed.error().code + ": " + parsed.error().message;
  auto written = serialize_dataset_counting_loss(**parsed, RdfSyntax::NQuads, std::nullopt);
  if (!written) return "write: " + written.error().message;
  std::string out = written->bytes;
  const std::string long_form = "<" + std::string(kRdf);
  for (size_t at; (at = out.find(long_form)) != std::string::npos;) {
    out.replace(at, long_form.size(), "<rdf:");
  }
  return sorted_lines(out);
}

struct Case {
  std::string text;
  std::string result;
};

void check_all(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(read(c.text), sorted_lines(c.result)) << c.text;
}

const std::string kN0 = "_:rdfxml_00000000000000000000000000";
const std::string kN1 = "_:rdfxml_00000000000000000000000001";
const std::string kL0 = "_:rdfxml_list_00000000000000000000000000";
const std::string kL1 = "_:rdfxml_list_00000000000000000000000001";

TEST(RdfXmlParser, NodeElements) {
  check_all({
      {doc(""), ""},
      {doc("text <!-- c --> <rdf:Description/>"), ""},
      {"<ex:T xmlns:ex='http://e/' xmlns:rdf='" + std::string(kRdf) +
           "' xml:base='sub/' rdf:about='x' ex:p='v'/>",
       "<http://b/sub/x> <http://e/p> \"v\" .\n<http://b/sub/x> <rdf:type> <http://e/T> .\n"},
      {doc("<rdf:Description ex:p='a'/><rdf:Description ex:p='b'/>"),
       kN0 + " <http://e/p> \"a\" .\n" + kN1 + " <http://e/p> \"b\" .\n"},
      {doc("<ex:T rdf:about='' rdf:nodeID='n' rdf:type='http://e/U'/>"),
       "<http://b/d> <rdf:type> <http://e/T> .\n<http://b/d> <rdf:type> <http://e/U> .\n"},
      {doc("<rdf:Description rdf:ID='i' rdf:nodeID='n' rdf:bagID='x' xml:lang='de' ex:q='w'/>"),
       "<http://b/d#i> <rdf:bagID> \"x\"@de .\n<http://b/d#i> <http://e/q> \"w\"@de .\n"},
      {doc("<rdf:Description rdf:nodeID='1b' rdf:resource='ignored' ex:p='v'/>"),
       "_:1b <http://e/p> \"v\" .\n"},
  });
}

TEST(RdfXmlParser, PropertyElements) {
  const std::string s = "<rdf:Description rdf:about='http://e/s'>";
  check_all({
      {doc(s + "<ex:p/><ex:q xml:lang='en'/><ex:r> </ex:r></rdf:Description>"),
       "<http://e/s> <http://e/p> \"\" .\n<http://e/s> <http://e/q> \"\"@en .\n"
       "<http://e/s> <http://e/r> \" \" .\n"},
      {doc(s + "<ex:p rdf:resource='o' ex:q='w'/></rdf:Description>"),
       "<http://e/s> <http://e/p> <http://b/o> .\n<http://b/o> <http://e/q> \"w\" .\n"},
      {doc(s + "<ex:p ex:q='w'/></rdf:Description>"),
       "<http://e/s> <http://e/p> " + kN0 + " .\n" + kN0 + " <http://e/q> \"w\" .\n"},
      {doc(s + "<ex:p rdf:parseType='Resource' ex:q='w'><ex:r>x</ex:r></ex:p></rdf:Description>"),
       "<http://e/s> <http://e/p> " + kN0 + " .\n" + kN0 + " <http://e/q> \"w\" .\n" + kN0 +
           " <http://e/r> \"x\" .\n"},
      {doc(s + "<ex:p rdf:datatype='http://e/dt' xml:lang='en'>1</ex:p></rdf:Description>"),
       "<http://e/s> <http://e/p> \"1\"^^<http://e/dt> .\n"},
      {doc(s + "<ex:p> <ex:T rdf:about='http://e/o'/> </ex:p></rdf:Description>"),
       "<http://e/o> <rdf:type> <http://e/T> .\n<http://e/s> <http://e/p> <http://e/o> .\n"},
      {doc(s + "<rdf:li>a</rdf:li><ex:p/><rdf:li rdf:parseType='Resource'><rdf:li>c</rdf:li>"
               "</rdf:li></rdf:Description>"),
       "<http://e/s> <rdf:_1> \"a\" .\n<http://e/s> <http://e/p> \"\" .\n<http://e/s> <rdf:_2> " +
           kN0 + " .\n" + kN0 + " <rdf:_1> \"c\" .\n"},
      {doc(s + "<ex:p rdf:ID='r' rdf:annotationNodeID='a'>v</ex:p></rdf:Description>"),
       "<http://e/s> <http://e/p> \"v\" .\n<http://b/d#r> <rdf:type> <rdf:Statement> .\n"
       "<http://b/d#r> <rdf:subject> <http://e/s> .\n<http://b/d#r> <rdf:predicate> <http://e/p> "
       ".\n<http://b/d#r> <rdf:object> \"v\" .\n_:a <rdf:reifies> <<( <http://e/s> <http://e/p> "
       "\"v\" )>> .\n"},
      {doc(s + "<ex:p rdf:parseType='Collection'/><ex:q rdf:parseType='Collection'><ex:A "
               "rdf:about='http://e/a'/> <rdf:Description/></ex:q></rdf:Description>"),
       "<http://e/s> <http://e/p> <rdf:nil> .\n<http://e/a> <rdf:type> <http://e/A> .\n" + kL0 +
           " <rdf:first> <http://e/a> .\n" + kL0 + " <rdf:rest> " + kL1 + " .\n" + kL1 +
           " <rdf:first> " + kN0 + " .\n" + kL1 + " <rdf:rest> <rdf:nil> .\n<http://e/s> "
           "<http://e/q> " + kL0 + " .\n"},
      {doc(s + "<ex:p rdf:parseType='Literal'><ex:c a='1&quot;'>x&amp;<!--c--></ex:c><e/>"
               "</ex:p></rdf:Description>"),
       "<http://e/s> <http://e/p> \"<ex:c xmlns:rdf=\\\"" + std::string(kRdf) +
           "\\\" xmlns:ex=\\\"http://e/\\\" a=\\\"1&quot;\\\">x&amp;</ex:c><e xmlns:rdf=\\\"" +
           std::string(kRdf) + "\\\" xmlns:ex=\\\"http://e/\\\"></e>\"^^<rdf:XMLLiteral> .\n"},
  });
}

TEST(RdfXmlParser, TripleTermsAndDirections) {
  const std::string s = "<rdf:Description rdf:about='http://e/s'>";
  check_all({
      {doc(s + "<ex:says rdf:parseType='Triple'>junk</ex:says></rdf:Description>"), ""},
      {doc(s + "<ex:says rdf:parseType='Triple'><rdf:Description rdf:about='http://e/a' "
               "ex:q='v'/></ex:says></rdf:Description>",
           " rdf:version='1.2'"),
       "<http://e/s> <http://e/says> <<( <http://e/a> <http://e/q> \"v\" )>> .\n"},
      {doc(s + "<rdf:reifies rdf:parseType='Triple'><rdf:Description rdf:about='http://e/a'>"
               "<ex:q rdf:parseType='Triple'><rdf:Description rdf:about='http://e/b' "
               "rdf:type='http://e/T'/></ex:q></rdf:Description></rdf:reifies></rdf:Description>",
           " rdf:version='1.2'"),
       "<http://e/s> <rdf:reifies> <<( <http://e/a> <http://e/q> <<( <http://e/b> <rdf:type> "
       "<http://e/T> )>> )>> .\n"},
      {doc(s + "<ex:p xml:lang='ar' its:dir='rtl'>v</ex:p></rdf:Description>",
           " xmlns:its='http://www.w3.org/2005/11/its'"),
       "<http://e/s> <http://e/p> \"v\"@ar--rtl .\n"},
      {doc(s + "<ex:p xml:lang='ar' its:dir='rtl'>v</ex:p></rdf:Description>",
           " xmlns:its='http://www.w3.org/2005/11/its' its:version='2.0'"),
       "<http://e/s> <http://e/p> \"v\"@ar .\n"},
  });
}

TEST(RdfXmlParser, MintedLabelsStayApartFromDocumentLabels) {
  check_all({
      {doc("<rdf:Description rdf:nodeID='rdfxml_00000000000000000000000000' ex:p='a'/>"
           "<rdf:Description ex:p='b'/>"),
       "_:rdfxml_00000000000000000000000000 <http://e/p> \"a\" .\n"
       "_:_rdfxml_00000000000000000000000000 <http://e/p> \"b\" .\n"},
  });
}

TEST(RdfXmlParser, Refusals) {
  const std::string s = "<rdf:Description rdf:about='http://e/s'>";
  const std::string e = "</rdf:Description>";
  std::string deep = doc("");
  for (int i = 0; i < 128; ++i) deep.insert(deep.size() - 10, "<e>");
  for (int i = 0; i < 128; ++i) deep.insert(deep.size() - 10, "</e>");
  check_all({
      {doc(s + "<ex:p><rdf:Description/><rdf:Description/></ex:p>" + e),
       "native-codec-parse: RDF/XML: property element contains more than one node element"},
      {doc(s + "<ex:p rdf:parseType='literal'/>" + e),
       "native-codec-parse: RDF/XML: unsupported rdf:parseType \"literal\""},
      {doc(s + "<ex:p rdf:datatype='http://e/dt'><rdf:Description/></ex:p>" + e),
       "native-codec-parse: RDF/XML: rdf:datatype property cannot contain node elements"},
      {doc(s + "<ex:p rdf:ID='' rdf:parseType='Triple'/>" + e),
       "native-codec-parse: RDF/XML: empty rdf:ID"},
      {doc("<rdf:Description rdf:nodeID='a b'/>"),
       "native-codec-parse: RDF/XML: invalid blank-node identifier \"a b\""},
      {doc("<rdf:Description its:dir='RTL' xmlns:its='http://www.w3.org/2005/11/its'/>"),
       "native-codec-parse: RDF/XML: invalid ITS direction \"RTL\""},
      {doc("<rdf:Description xml:lang='a b' ex:p='v'/>"),
       "langtag-terminal-primary-not-alpha: RDF/XML: invalid language tag \"a b\": first "
       "subtag of the `LANGTAG` terminal is not one or more ASCII letters"},
      {"<ex:T xmlns:ex='http://e/' xml:base='http://x/a b'/>",
       "iri-disallowed-char: invalid xml:base: disallowed character ' ' at byte 10"},
      {"<T/>", "iri-not-absolute-by-grammar: invalid IRI from an XML qualified name: relative "
               "IRI reference \"T\" is not permitted by this syntax (the caller-supplied base, "
               "<http://b/d>, is in scope but is never applied here); write the IRI in absolute "
               "form; this syntax admits no relative IRI reference, so supplying a base will not "
               "help"},
      {deep.substr(0, deep.size() - 10) + "<e/>" + deep.substr(deep.size() - 10),
       "native-codec-parse: RDF/XML: element nesting reaches 129 levels, past the parser limit"},
      {"<!DOCTYPE r SYSTEM 'x'><r/>",
       "native-codec-parse: RDF/XML: the document type declaration names an external DTD subset "
       "or references an external parameter entity, which is never fetched, so default "
       "attributes and entity declarations may be missing"},
      {"<r>&e;</r>", "native-codec-parse: RDF/XML: undeclared entity `&e;` at byte 3"},
      // What a rule would not read is refused instead of dropped.
      {doc(s + "<ex:p rdf:resource='o'>x</ex:p>" + e),
       "native-codec-parse: RDF/XML: property element <ex:p> has rdf:resource and content"},
      {doc(s + "<ex:p rdf:nodeID='n'><rdf:Description/></ex:p>" + e),
       "native-codec-parse: RDF/XML: property element <ex:p> has rdf:nodeID and content"},
      {doc(s + "<ex:p ex:q='w'>text</ex:p>" + e),
       "native-codec-parse: RDF/XML: property element <ex:p> has property attributes and text"},
      {doc(s + "<ex:p>x<rdf:Description/></ex:p>" + e),
       "native-codec-parse: RDF/XML: property element <ex:p> has a node element and text"},
      {doc(s + "<ex:p ex:q='w'><rdf:Description/></ex:p>" + e),
       "native-codec-parse: RDF/XML: property element <ex:p> has a node element and property "
       "attributes"},
      {doc(s + "<ex:p rdf:parseType='Literal' ex:q='w'/>" + e),
       "native-codec-parse: RDF/XML: property element <ex:p> has rdf:parseType=\"Literal\" and "
       "property attributes"},
      {doc(s + "<ex:p rdf:parseType='Triple'><rdf:Description rdf:about='http://e/a'><ex:q>"
               "<rdf:Description rdf:about='http://e/b' ex:r='x'/></ex:q></rdf:Description>"
               "</ex:p>" + e,
           " rdf:version='1.2'"),
       "native-codec-parse: RDF/XML: the object node <rdf:Description> of a triple term has "
       "properties that are not read"},
  });
}

TEST(RdfXmlParser, ExpansionCapAndLiteralAllowance) {
  const std::string big(600000, 'x');
  const std::string text = "<!DOCTYPE r [<!ENTITY e '" + big + "'>]><r>&e;&e;</r>";
  EXPECT_EQ(read(text), "native-codec-parse: RDF/XML: entity expansion exceeds the limit of "
                        "1048576 bytes at byte 600035");
  // Declarations copied onto every XML literal are charged to the document's allowance.
  std::string decls;
  for (int i = 0; i < 2000; ++i) decls += " xmlns:n" + std::to_string(i) + "='http://n/'";
  std::string body = "<rdf:Description rdf:about='http://e/s'>";
  for (int i = 0; i < 2000; ++i) body += "<ex:p rdf:parseType='Literal'><a/></ex:p>";
  body += "</rdf:Description>";
  const std::string refused = read(doc(body, decls));
  EXPECT_TRUE(refused.starts_with("native-codec-parse: RDF/XML: the namespace declarations copied "
                                  "into XML literals exceed the document's allowance"))
      << refused;
}

TEST(RdfXmlParser, PrefixesAndBaseOfTheDocument) {
  const std::string text =
      "<rdf:RDF xmlns:rdf='" + std::string(kRdf) +
      "' xmlns:ex='http://e/' xmlns='http://d/' xml:base='http://x/root'>"
      "<rdf:Description xmlns:ex='http://e2/' xmlns=''><ex:p rdf:parseType='Literal'>"
      "<a xmlns:lit='http://l/'/></ex:p></rdf:Description></rdf:RDF>";
  auto parsed = parse_bytes_with_context(text, "application/rdf+xml", "http://b/d");
  ASSERT_TRUE(parsed) << parsed.error()->diagnostic.message;
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(parsed->prefixes, (Pairs{{"ex", "http://e2/"}, {"rdf", std::string(kRdf)}}));
  ASSERT_TRUE(parsed->base);
  EXPECT_EQ(parsed->base->text(), "http://x/root");

  iri::BaseStack bases;
  std::vector<std::pair<std::string, std::string>> prefixes{{"keep", "http://k/"}};
  auto refused = parse_rdfxml("<rdf:RDF xmlns:rdf='" + std::string(kRdf) +
                                  "' xml:base='http://x/'><p/></rdf:RDF>",
                              bases, &prefixes);
  EXPECT_FALSE(refused);
  EXPECT_TRUE(bases.empty());
  EXPECT_EQ(prefixes, (Pairs{{"keep", "http://k/"}}));
}

}  // namespace
}  // namespace korvan::rdf

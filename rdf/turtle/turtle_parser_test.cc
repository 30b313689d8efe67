#include "rdf/turtle/turtle_parser.h"

#include <gtest/gtest.h>

#include "iri/parsed_iri.h"

namespace korvan::rdf {
namespace {

std::string term_text(const ParsedTerm& t) {
  switch (t.kind) {
    case ParsedTermKind::Iri: {
      std::string_view v = t.value;
      if (v.starts_with(kRdfNamespace)) return "rdf:" + std::string(v.substr(kRdfNamespace.size()));
      if (v.starts_with("urn:x:")) return ":" + std::string(v.substr(6));
      return "<" + t.value + ">";
    }
    case ParsedTermKind::Blank:
      return "_:" + t.value;
    case ParsedTermKind::Literal: {
      std::string out = "\"" + t.value + "\"";
      if (t.language) out += "@" + *t.language;
      if (t.direction) out += "--" + *t.direction;
      if (t.datatype) out += "^^<" + *t.datatype + ">";
      return out;
    }
    case ParsedTermKind::Triple:
      return "<<( " + term_text(t.triple->s) + " " + term_text(t.triple->p) + " " +
             term_text(t.triple->o) + " )>>";
  }
  return "";
}

struct Parsed {
  std::string statements;  // one per line
  std::string error;       // the diagnostic's display text
  std::vector<std::pair<std::string, std::string>> prefixes;
  std::vector<std::string> graphs;
  std::string base;
};

Parsed parse(std::string_view text, bool trig = false, bool with_base = false,
             std::span<const std::pair<std::string, std::string>> initial = {}) {
  iri::BaseStack bases;
  if (with_base) {
    bases.push_back({*iri::iri_parse("http://e/b/"), iri::BaseSource::caller_supplied()});
  }
  Parsed p;
  std::vector<ParsedTerm> graphs;
  auto r = turtle_parse_document(text, bases, trig, p.prefixes, graphs, initial);
  for (const ParsedTerm& g : graphs) p.graphs.push_back(term_text(g));
  if (!bases.empty()) p.base = bases.back().iri.text();
  if (!r) {
    p.error = r.error().to_string();
    return p;
  }
  for (const ParsedStatement& st : *r) {
    p.statements += term_text(st.spo[0]) + " " + term_text(st.spo[1]) + " " + term_text(st.spo[2]);
    if (st.graph) p.statements += " " + term_text(*st.graph);
    p.statements += "\n";
  }
  return p;
}

constexpr std::string_view kPre = "@prefix : <urn:x:> .\n";

TEST(TurtleParser, InitialPrefixesAreInForceFromTheStart) {
  const std::vector<std::pair<std::string, std::string>> initial = {{"", "x/"}, {"o", "urn:o:"}};
  Parsed p = parse(":s o:p :o . @prefix o: <urn:q:> . :s o:p 1 .", false, true, initial);
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.statements,
            "<http://e/b/x/s> <urn:o:p> <http://e/b/x/o>\n<http://e/b/x/s> <urn:q:p> "
            "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>\n");
  EXPECT_EQ(p.prefixes, (std::vector<std::pair<std::string, std::string>>{{"o", "urn:q:"}}));
  EXPECT_TRUE(parse(":s :p :o .", false, false, initial)
                  .error.starts_with("error iri-relative-no-base: invalid namespace of prefix : "));
}

TEST(TurtleParser, StatementsInEmissionOrder) {
  const std::string g0 = "_:gts_00000000000000000000000000";
  const std::string g1 = "_:gts_00000000000000000000000001";
  const std::string g2 = "_:gts_00000000000000000000000002";
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {":s :p ( :a [ :q :r ] ) .", g0 + " :q :r\n" + g1 + " rdf:first :a\n" + g1 + " rdf:rest " +
                                       g2 + "\n" + g2 + " rdf:first " + g0 + "\n" + g2 +
                                       " rdf:rest rdf:nil\n:s :p " + g1 + "\n"},
      {":s :p :o ~ :r {| :src :x |} .", ":s :p :o\n:r rdf:reifies <<( :s :p :o )>>\n:r :src :x\n"},
      {":s :p :o {| :src :x |} .",
       ":s :p :o\n" + g0 + " rdf:reifies <<( :s :p :o )>>\n" + g0 + " :src :x\n"},
      {"<< :s :p :o >> :src :x .", g0 + " rdf:reifies <<( :s :p :o )>>\n" + g0 + " :src :x\n"},
      {":s :p :o ~ :r1 ~ :r2 {| :q :v |} .",
       ":s :p :o\n:r1 rdf:reifies <<( :s :p :o )>>\n:r2 rdf:reifies <<( :s :p :o )>>\n:r2 :q :v\n"},
      {":s :p :o1, :o2 ; ; :q -5, - 5, +1.50, 1E3, 123.E+1, true .",
       ":s :p :o1\n:s :p :o2\n:s :q \"-5\"^^<http://www.w3.org/2001/XMLSchema#integer>\n"
       ":s :q \"-5\"^^<http://www.w3.org/2001/XMLSchema#integer>\n"
       ":s :q \"+1.50\"^^<http://www.w3.org/2001/XMLSchema#decimal>\n"
       ":s :q \"1E3\"^^<http://www.w3.org/2001/XMLSchema#double>\n"
       ":s :q \"123.E+1\"^^<http://www.w3.org/2001/XMLSchema#double>\n"
       ":s :q \"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>\n"},
      {":s a :C ; :p () , [ ] .", ":s rdf:type :C\n:s :p rdf:nil\n:s :p " + g0 + "\n"},
      {"_:r rdf:reifies << :a :b :c >> .", "_:r rdf:reifies <<( :a :b :c )>>\n"},
      {"_:r :p << :a :b :c >> .", g0 + " rdf:reifies <<( :a :b :c )>>\n_:r :p " + g0 + "\n"},
      {":s :p << :a :b :c ~ :r >> .", ":r rdf:reifies <<( :a :b :c )>>\n:s :p :r\n"},
      {":s :p <<( :a :b <<( :c :d \"x\"@en--rtl )>> )>> .",
       ":s :p <<( :a :b <<( :c :d \"x\"@en--rtl )>> )>>\n"},
      {"( 1 2 ) . <urn:x:a> .",
       g0 + " rdf:first \"1\"^^<http://www.w3.org/2001/XMLSchema#integer>\n" + g0 + " rdf:rest " +
           g1 + "\n" + g1 + " rdf:first \"2\"^^<http://www.w3.org/2001/XMLSchema#integer>\n" + g1 +
           " rdf:rest rdf:nil\n"},
      {":s :p \"a\"^^:t .", ":s :p \"a\"^^<urn:x:t>\n"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(std::string(kPre) + c.text);
    EXPECT_EQ(p.error, "") << c.text;
    EXPECT_EQ(p.statements, c.expected) << c.text;
  }
}

TEST(TurtleParser, GeneratedBlankNodesStayApartFromDocumentLabels) {
  // The document names a label of the generated form; the anonymous node must differ from it.
  Parsed p = parse(std::string(kPre) + ":s :p _:gts_00000000000000000000000000 , [] , _:__gts_x .");
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.statements,
            ":s :p _:gts_00000000000000000000000000\n"
            ":s :p _:_gts_00000000000000000000000000\n"
            ":s :p _:__gts_x\n");
}

TEST(TurtleParser, DocumentsAndGraphBlocks) {
  Parsed trig =
      parse("{ <s> <p> <o> } GRAPH <g> { <s> <p> <o> . } <g> { <s> <p> <o> } _:b { }", true, true);
  EXPECT_EQ(trig.error, "");
  EXPECT_EQ(trig.statements,
            "<http://e/b/s> <http://e/b/p> <http://e/b/o>\n"
            "<http://e/b/s> <http://e/b/p> <http://e/b/o> <http://e/b/g>\n"
            "<http://e/b/s> <http://e/b/p> <http://e/b/o> <http://e/b/g>\n");
  EXPECT_EQ(trig.graphs, (std::vector<std::string>{"<http://e/b/g>", "<http://e/b/g>", "_:b"}));

  Parsed doc = parse(
      "@prefix b: <urn:b:> . PREFIX a: <urn:a:> PREFIX b: <urn:b2:> . BASE <c/> "
      "@version \"1.2\" . VERSION '1.2'",
      false, true);
  EXPECT_EQ(doc.error, "");
  EXPECT_EQ(doc.prefixes,
            (std::vector<std::pair<std::string, std::string>>{{"a", "urn:a:"}, {"b", "urn:b2:"}}));
  EXPECT_EQ(doc.base, "http://e/b/c/");
}

TEST(TurtleParser, ErrorsWithLocations) {
  struct Case {
    std::string_view text;
    bool trig;
    std::string_view expected;
  } cases[] = {
      {"<urn:s> <urn:p> <urn:o>", false,
       "error native-codec-parse: expected Dot, found None at <unknown>:1:24"},
      {"{ <urn:s> <urn:p> <urn:o> }", false,
       "error native-codec-parse: Turtle input cannot contain graph blocks at <unknown>:1:1"},
      {"GRAPH <urn:g> { }", false,
       "error native-codec-parse: Turtle input cannot contain GRAPH blocks at <unknown>:1:7"},
      {"\"g\" { }", true,
       "error native-codec-parse: graph block name must be an IRI or blank node at <unknown>:1:7"},
      {"GRAPH <urn:g> { <urn:s> <urn:p> <urn:o> .", true,
       "error native-codec-parse: unterminated graph block at <unknown>:1:42"},
      {"GRAPH <urn:g> { <urn:s> <urn:p> <urn:o>", true,
       "error native-codec-parse: expected '.' to terminate statement in graph block at "
       "<unknown>:1:40"},
      {"@prefix ex: <urn:ex:>", false,
       "error native-codec-parse: expected Dot, found None at <unknown>:1:22"},
      {"\n  ex:s <urn:p> <urn:o> .", false,
       "error native-codec-parse: unknown prefix ex at <unknown>:2:3"},
      {"<s> <urn:p> <urn:o> .", false,
       "error iri-relative-no-base: relative IRI reference \"s\" cannot be resolved: no base IRI "
       "is in scope; add a base to the document (`@base`/`BASE` in Turtle-family syntaxes, "
       "`xml:base` in RDF/XML) or pass a base IRI to the API at <unknown>:1:1"},
      {"<urn:s> <urn:p> \"x\"@en--up .", false,
       "error native-codec-parse: invalid literal base direction at <unknown>:1:20"},
      {"<urn:s> <urn:p> [ # c\n] .", false,
       "error native-codec-parse: `[` `]` with nothing between them is not a blank-node "
       "property list (which requires at least one predicate-object pair) and not an anonymous "
       "blank node (`ANON` admits only whitespace between its brackets, and a comment is not "
       "whitespace) at <unknown>:2:1"},
      {"<urn:s> <urn:p> <urn:o> {| |} .", false,
       "error native-codec-parse: unexpected token Some(AnnotationClose) in Turtle/TriG term at "
       "<unknown>:1:28"},
      {"<< <urn:a> <urn:b> <urn:c> ~ <urn:r1> ~ <urn:r2> >> <urn:p> <urn:o> .", false,
       "error native-codec-parse: expected TripleClose, found Some(Tilde) at <unknown>:1:39"},
      {"<urn:s> <urn:p> <<( <urn:a> <urn:b> ( 1 ) )>> .", false,
       "error native-codec-parse: RDF collection is not allowed inside a quoted triple at "
       "<unknown>:1:37"},
      {"<urn:s> <urn:p> ?x .", false,
       "error native-codec-parse: unexpected token Some(Variable(\"x\")) in Turtle/TriG term at "
       "<unknown>:1:17"},
      {"VERSION \"\"\"1.2\"\"\"", false,
       "error native-codec-parse: version directive needs a single-line string, found a "
       "triple-quoted string at <unknown>:1:9"},
      {"<urn:s> <urn:p> \"a\nb\" .", false,
       "error native-codec-parse: SPARQL lex error at byte 16: raw newline in short string "
       "literal at <unknown>:1:17"},
      // Faults a dataset refuses, reported where they are read.
      {"<urn:a> <urn:b> <urn:c> .\n  \"x\" <urn:p> <urn:o> .", false,
       "error rdf-ir-literal-subject: statement subject must not be a literal at <unknown>:2:3"},
      {"<urn:g> { <urn:a> <urn:b> <urn:c> . \"x\" <urn:p> <urn:o> }", true,
       "error rdf-ir-literal-subject: statement subject must not be a literal at <unknown>:1:37"},
      {"<urn:s> <urn:p> << \"x\" <urn:p> <urn:o> >> .", false,
       "error rdf-ir-literal-subject: triple term subject must not be a literal at "
       "<unknown>:1:20"},
      {"<urn:s> <urn:p> \"b\"^^<http://www.w3.org/1999/02/22-rdf-syntax-ns#dirLangString> .",
       false,
       "error rdf-ir-literal-shape: a language-string datatype requires a language tag at "
       "<unknown>:1:22"},
      {"<urn:s> <urn:p> ( \"b\"^^rdf:langString ) .", false,
       "error rdf-ir-literal-shape: a language-string datatype requires a language tag at "
       "<unknown>:1:24"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.text, c.trig).error, c.expected) << c.text;
  // A literal subject alone adds no statement, so nothing refuses it.
  EXPECT_EQ(parse("\"x\" .").error, "");

  Parsed bom = parse("\xEF\xBB\xBF<urn:s> <urn:p> <urn:o> .");
  EXPECT_EQ(kDocumentByteOrderMarkMessage.size(), 439u);
  EXPECT_NE(bom.error.find(kDocumentByteOrderMarkMessage), std::string::npos);
}

// A lexical error anywhere outranks every grammar error, and ends the parse before its first
// statement: no prefixes, no graph names, the caller's base unchanged.
TEST(TurtleParser, LexicalErrorsComeFirst) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      // A grammar error on line 2, the lexical error on line 3.
      {"@prefix ex: <urn:ex:> . @base <urn:b/> .\n<urn:s> <urn:p> .\n<urn:s> <urn:p> \"a\nb\" .",
       "error native-codec-parse: SPARQL lex error at byte 75: raw newline in short string "
       "literal at <unknown>:3:17"},
      // The statements before the error are complete.
      {"GRAPH <urn:g> { <urn:s> <urn:p> <urn:o> } @",
       "error native-codec-parse: SPARQL lex error at byte 42: empty language tag at "
       "<unknown>:1:43"},
      // A grammar error at the very end of the text, the lexical error before it.
      {"<urn:s> <urn:p> <urn:o> . _:-x",
       "error native-codec-parse: SPARQL lex error at byte 26: a blank node label must begin "
       "with PN_CHARS_U or [0-9]: BLANK_NODE_LABEL ::= '_:' ( PN_CHARS_U | [0-9] ) ((PN_CHARS | "
       "'.')* PN_CHARS)? at <unknown>:1:27"},
      // A document that names the generated-label prefix is read in a pass of its own first.
      {"_:gts_1 <urn:p> <urn:o> . <urn:s> <urn:p> % .",
       "error native-codec-parse: SPARQL lex error at byte 42: unexpected character '%' at "
       "<unknown>:1:43"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.text, /*trig=*/true, /*with_base=*/true);
    EXPECT_EQ(p.error, c.expected) << c.text;
    EXPECT_TRUE(p.prefixes.empty()) << c.text;
    EXPECT_TRUE(p.graphs.empty()) << c.text;
    EXPECT_EQ(p.base, "http://e/b/") << c.text;
  }
  // Without a lexical error the grammar error stands, with the state reached so far.
  Parsed p = parse("@prefix ex: <urn:ex:> . GRAPH <urn:g> { } @base <urn:b/> . ex:s ex:p .",
                   /*trig=*/true, /*with_base=*/true);
  EXPECT_EQ(p.error, "error native-codec-parse: unexpected token Some(Dot) in Turtle/TriG term at "
                     "<unknown>:1:70");
  EXPECT_EQ(p.prefixes.size(), 1u);
  EXPECT_EQ(p.graphs, std::vector<std::string>{"<urn:g>"});
  EXPECT_EQ(p.base, "urn:b/");
}

TEST(TurtleParser, NestingIsBounded) {
  auto nested = [](int n) {
    std::string text = "<urn:s> <urn:p> ";
    for (int i = 0; i < n; ++i) text += "(";
    for (int i = 0; i < n; ++i) text += ")";
    return text + " .";
  };
  EXPECT_EQ(parse(nested(127)).error, "");
  EXPECT_NE(parse(nested(128)).error.find("term nesting exceeds the parser limit of 128 levels"),
            std::string::npos);
  // Far deeper input fails cleanly too.
  EXPECT_NE(parse(nested(100000)).error.find("nesting"), std::string::npos);
}

TEST(TurtleParser, TripleTermsNestAsDeepAsADatasetAdmits) {
  // A term of `levels` triple terms in the object of a statement on line 2, optionally
  // annotated, which wraps it in one more triple term.
  auto nested = [](int levels, std::string_view annotation) {
    std::string t = "<urn:o>";
    for (int i = 0; i < levels; ++i) t = "<<( <urn:a> <urn:b> " + t + " )>>";
    return "<urn:a> <urn:b> <urn:c> .\n<urn:s> <urn:p> " + t + std::string(annotation) + " .";
  };
  const std::string too_deep =
      "error rdf-ir-triple-nesting-limit: triple-term nesting depth exceeds the limit of 16 at ";
  EXPECT_EQ(parse(nested(16, "")).error, "");
  // The outermost triple term is the one too deep.
  EXPECT_EQ(parse(nested(17, "")).error, too_deep + "<unknown>:2:17");
  EXPECT_EQ(parse(nested(15, " {| <urn:q> <urn:r> |}")).error, "");
  const std::string annotated = nested(16, " {| <urn:q> <urn:r> |}");
  EXPECT_EQ(parse(annotated).error, too_deep + "<unknown>:2:" +
                                        std::to_string(annotated.find("{|") - 26 + 1));
  EXPECT_NE(parse(nested(16, " ~ <urn:r>")).error.find(too_deep), std::string::npos);
}

TEST(TurtleParser, CounterLabels) {
  EXPECT_EQ(counter_blank_label("gts_", 0), "gts_00000000000000000000000000");
  EXPECT_EQ(counter_blank_label("gts_", 32), "gts_00000000000000000000000010");
  EXPECT_EQ(counter_blank_label("gts_", ~uint64_t{0}), "gts_0000000000000FZZZZZZZZZZZZ");
}

}  // namespace
}  // namespace korvan::rdf

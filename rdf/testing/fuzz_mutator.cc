#include "rdf/testing/fuzz_mutator.h"

#include <algorithm>
#include <array>

#include "hash/fixed_hash.h"

namespace korvan::rdf::fuzz {
namespace {

// Pieces of the Turtle-family grammars and of their edges: brackets of every nesting form,
// literal quotes and suffixes, directives, escapes, line ends, IRIs that resolve or fail.
constexpr std::string_view kTokens[] = {
    "<<(",
    ")>>",
    "<<",
    ">>",
    "{|",
    "|}",
    "~",
    "~ _:r ",
    "\"\"\"",
    "'''",
    "\"",
    "'",
    "@en--ltr",
    "@en--rtl",
    "@en--",
    "@--ltr",
    "@EN-gb--LTR",
    "@x-a-b-c-d-e-f-g-h",
    "@",
    "^^",
    "^^<http://www.w3.org/2001/XMLSchema#integer>",
    "^^rdf:langString",
    "^^<http://www.w3.org/1999/02/22-rdf-syntax-ns#dirLangString>",
    "[",
    "]",
    "[]",
    "(",
    ")",
    "()",
    "{",
    "}",
    ".",
    ";",
    ";;",
    ",",
    " ",
    "\t",
    "\n",
    "\r",
    "\r\n",
    "\n\r",
    "#",
    "# comment\n",
    "\\",
    "\\u",
    "\\u0000",
    "\\uD800",
    "\\U0010FFFF",
    "\\U00110000",
    "\\U",
    "\\n",
    "\\>",
    "\\\"",
    "%",
    "%zz",
    "%C3%A9",
    "<",
    ">",
    "<>",
    "<#frag>",
    "<rel/path>",
    "<../../up>",
    "<//host>",
    "<http://example.org/a>",
    "<http://[::1]:8080/x>",
    "<http://a:99999999999999999999/>",
    "<http://ex/\\u0020>",
    "<urn:x>",
    "<http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies>",
    "rdf:reifies",
    "_:b",
    "_:gts_0",
    "_:_gts_",
    "_:",
    "ex:",
    ":",
    ":a",
    "ex:a.b",
    "ex:%41",
    "ex:\\~",
    "@prefix ex: <http://example.org/> .",
    "PREFIX ex: <http://example.org/>",
    "@prefix : <rel#> .",
    "@base <http://example.org/b/> .",
    "BASE <rel/>",
    "VERSION \"1.2\"",
    "@version \"1.2\" .",
    "GRAPH",
    "GRAPH <urn:g> {",
    "a",
    "true",
    "false",
    "-1.5e3",
    "+.5",
    "12345678901234567890123456789",
    "\xEF\xBB\xBF",
};

// Pieces of JSON and of its edges: containers, member names, escapes of every kind, numbers
// beyond every range, keywords cut short.
constexpr std::string_view kJsonTokens[] = {"{",
                                            "}",
                                            "[",
                                            "]",
                                            ":",
                                            ",",
                                            "\"",
                                            "\"a\":",
                                            "{\"a\":",
                                            "\"@id\"",
                                            "\"@context\":",
                                            "\"@value\"",
                                            "\\",
                                            "\\u",
                                            "\\u0000",
                                            "\\uD800",
                                            "\\uDC00",
                                            "\\uD800\\uDC00",
                                            "\\uD800\\u0041",
                                            "\\x",
                                            "\\/",
                                            "1e999",
                                            "-1e-999",
                                            "-0",
                                            "0.0e",
                                            "01",
                                            "1.",
                                            ".5",
                                            "123456789012345678901234567890",
                                            "true",
                                            "tru",
                                            "null",
                                            "nul",
                                            "false",
                                            " ",
                                            "\n",
                                            "\t",
                                            "\r",
                                            "\x01",
                                            "\x7F",
                                            "\xEF\xBB\xBF"};

// JSON-LD keywords, contexts and the shapes of triple terms and annotations.
constexpr std::string_view kJsonLdTokens[] = {
    "\"@context\":",
    "\"@context\": {\"@vocab\": \"http://e/\"},",
    "\"@context\": [null, {\"@propagate\": false}],",
    "\"@context\": \"http://e/ctx\",",
    "{\"@context\": {\"T\": {\"@id\": \"http://e/T\", \"@context\": {\"p\": \"http://e/q\"}}}}",
    "\"@id\":",
    "\"@id\": \"_:b0\",",
    "\"@id\": \"_:\",",
    "\"@id\": \"@ignore\",",
    "\"@id\": \"rel/x\",",
    "\"@type\":",
    "\"@type\": \"@json\",",
    "\"@graph\":",
    "\"@list\":",
    "\"@set\":",
    "\"@value\":",
    "\"@language\": \"en\",",
    "\"@direction\": \"rtl\",",
    "\"@reverse\":",
    "\"@nest\":",
    "\"@included\":",
    "\"@index\":",
    "\"@container\": [\"@graph\", \"@index\"],",
    "\"@container\": \"@list\",",
    "\"@container\": \"@type\",",
    "\"@container\": \"@language\",",
    "\"@protected\": true,",
    "\"@import\": \"http://e/ctx\",",
    "\"@base\": \"http://e/base/\",",
    "\"@triple\": {\"@subject\": {\"@id\": \"http://e/s\"}, \"@predicate\": \"http://e/p\", "
    "\"@object\": ",
    "\"@subject\":",
    "\"@predicate\":",
    "\"@object\":",
    "\"@annotation\": {\"@id\": \"_:r\", \"http://e/src\": ",
    "{\"@list\": [{\"@list\": [",
    "{\"@value\": 1e400}",
    "{\"@value\": {\"b\": 1, \"a\": [1.0]}, \"@type\": \"@json\"}",
    "\"http://e/p\":",
    "\"p\":",
    "\"_:p\":",
};

// Pieces of XML and of the RDF/XML and TriX vocabularies: markup openers and closers, the
// document type declaration and its entities (nested, recursive, external, parameter), character
// and entity references at the edges of the character range, namespace declarations and the
// attributes that steer the RDF readers.
constexpr std::string_view kXmlTokens[] = {
    "<",
    ">",
    "</",
    "/>",
    "<a>",
    "</a>",
    "<a/>",
    "<?xml version=\"1.0\"?>",
    "<?xml version=\"1.1\" encoding=\"UTF-8\" standalone=\"yes\"?>",
    "<?pi data?>",
    "<?xml-stylesheet?>",
    "<!--",
    "-->",
    "--",
    "<!-- c -->",
    "<![CDATA[",
    "]]>",
    "<!DOCTYPE r [",
    "]>",
    "<!DOCTYPE r SYSTEM \"urn:x\">",
    "<!ENTITY e \"&e2;&e2;\">",
    "<!ENTITY e2 \"<a>t</a>&amp;\">",
    "<!ENTITY r \"&r;\">",
    "<!ENTITY x SYSTEM \"urn:x\">",
    "<!ENTITY % p \"<!ENTITY q 'v'>\">",
    "%p;",
    "<!ATTLIST a b CDATA \"d\" c (x|y) #IMPLIED>",
    "<!ATTLIST rdf:Description rdf:about CDATA \"urn:default\">",
    "<!ELEMENT a ANY>",
    "<!NOTATION n SYSTEM \"urn:n\">",
    "&e;",
    "&e2;",
    "&r;",
    "&x;",
    "&q;",
    "&amp;",
    "&lt;",
    "&gt;",
    "&quot;",
    "&apos;",
    "&#60;",
    "&#x10FFFF;",
    "&#x110000;",
    "&#0;",
    "&#xD800;",
    "&#xFFFE;",
    "&#99999999999999999999;",
    "&",
    ";",
    "=",
    "\"",
    "'",
    " a=\"v\"",
    " a='v'",
    " xmlns=\"\"",
    " xmlns=\"urn:default#\"",
    " xmlns:ex=\"http://example.org/\"",
    " xmlns:ex=\"\"",
    " xmlns:xml=\"urn:x\"",
    " xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"",
    " xmlns:its=\"http://www.w3.org/2005/11/its\" its:version=\"2.0\"",
    " xml:lang=\"en\"",
    " xml:lang=\"\"",
    " xml:base=\"http://example.org/b/\"",
    " xml:base=\"../rel\"",
    " xml:base=\"#f\"",
    " rdf:about=\"\"",
    " rdf:about=\"#x\"",
    " rdf:ID=\"a\"",
    " rdf:ID=\"1bad\"",
    " rdf:nodeID=\"n1\"",
    " rdf:nodeID=\"rdfxml_0\"",
    " rdf:resource=\"r\"",
    " rdf:datatype=\"http://www.w3.org/2001/XMLSchema#int\"",
    " rdf:parseType=\"Literal\"",
    " rdf:parseType=\"Resource\"",
    " rdf:parseType=\"Collection\"",
    " rdf:parseType=\"Triple\"",
    " rdf:parseType=\"Other\"",
    " rdf:version=\"1.2\"",
    " its:dir=\"rtl\"",
    " its:dir=\"up\"",
    " rdf:annotation=\"#a\"",
    " rdf:annotationNodeID=\"b\"",
    " rdf:bagID=\"b\"",
    " rdf:aboutEach=\"x\"",
    " ex:prop=\"v\"",
    "<rdf:RDF>",
    "</rdf:RDF>",
    "<rdf:Description>",
    "</rdf:Description>",
    "<rdf:Description rdf:about=\"urn:s\">",
    "<ex:p>",
    "</ex:p>",
    "<ex:p rdf:resource=\"urn:o\"/>",
    "<rdf:li>",
    "</rdf:li>",
    "<rdf:li/>",
    "<rdf:Seq>",
    "</rdf:Seq>",
    "<rdf:_1>",
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">",
    "<TriX xmlns=\"http://www.w3.org/2004/03/trix/trix-1/\">",
    "<graph>",
    "</graph>",
    "<triple>",
    "</triple>",
    "<uri>urn:u</uri>",
    "<uri>",
    "</uri>",
    "<id>b</id>",
    "<plainLiteral xml:lang=\"en\">x</plainLiteral>",
    "<typedLiteral datatype=\"urn:d\">1</typedLiteral>",
    "<typedLiteral>",
    " ",
    "\n",
    "\r\n",
    "\r",
    "\t",
    "\x01",
    "\xEF\xBF\xBE",
    "\xEF\xBB\xBF",
};

// Pieces of YAML: block indicators, flow brackets, scalars of every style and escape, anchors,
// aliases, tags, directives, document markers, tabs and the core schema's edge values.
constexpr std::string_view kYamlTokens[] = {
    "- ",     "-",        ": ",         ":",          "? ",      "---",       "--- ",
    "...",    "\n",       "\n  ",       "\n- ",       "\na: ",   "  ",        "\t",
    "#",      " # c",     "[",          "]",          "{",       "}",         ",",
    "\"",     "'",        "''",         "\\",         "\\u",     "\\x41",     "\\U0001F600",
    "\\uD800", "\\N",     "\\\n",       "|",          "|-",      "|+",        "|2",
    ">",      ">-",       "&a ",        "*a",         "*b",      "<<: *a",    "!!str ",
    "!!int ", "!!map ",   "!local ",    "!<tag:yaml.org,2002:str> ", "%YAML 1.2\n",
    "%TAG ! tag:x,\n",    "null",       "~",          "true",    "False",     "0x1F",
    "0o17",   "0b1",      "1e9999",     "-0",         ".inf",    "-.Inf",     ".nan",
    "0777",   "+1",       "1_000",      "a: b",       "@",       "`",         "%",
    "\xEF\xBB\xBF",       "\xC2\x85",
};

// Pieces of CBOR: heads of every major type and width, indefinite-length openers and the break,
// declared lengths far beyond the input, tags, simple values and floats at their edges, and the
// reserved additional-information values.
constexpr std::string_view kCborTokens[] = {
    std::string_view("\x00", 1),
    "\x17",
    "\x18\x18",
    "\x18",
    "\x19\x01",
    "\x1a\x00\x01",
    "\x1b\xff\xff\xff\xff\xff\xff\xff\xff",
    "\x1c",
    "\x1d",
    "\x1e",
    "\x1f",
    "\x20",
    "\x3b\xff\xff\xff\xff\xff\xff\xff\xff",
    "\x40",
    "\x41\xff",
    "\x5a\xff\xff\xff\xff",
    "\x5b\x7f\xff\xff\xff\xff\xff\xff\xff",
    "\x5f",
    "\x5f\x41\x61\xff",
    "\x60",
    "\x61\x61",
    "\x62\xc3\x28",
    "\x63\xe2\x82\xac",
    "\x7a\x01\x10",
    "\x7f",
    "\x7f\x61\x61\x41\x61\xff",
    "\x7f\x61\xc3\x61\xa9\xff",
    "\x80",
    "\x81",
    "\x82",
    "\x98\x20",
    "\x9b\x01\x01\x01\x01\x01\x01\x01\x01",
    "\x9f",
    "\xa0",
    "\xa1",
    "\xa1\x61\x61",
    "\xb8\x20",
    "\xbf",
    "\xc0",
    "\xc1",
    "\xc2\x41\x01",
    "\xd8\x18",
    "\xd9\xd9\xf7",
    "\xdb\xff\xff\xff\xff\xff\xff\xff\xff",
    "\xe0",
    "\xf4",
    "\xf5",
    "\xf6",
    "\xf7",
    "\xf8\x10",
    "\xf8\x18",
    "\xf8\xff",
    "\xf9\x7e",
    "\xf9\x7c",
    "\xfa\x7f\x80",
    "\xfb\x7f\xf8\x01\x01\x01\x01\x01\x01",
    "\xfc",
    "\xfe",
    "\xff",
};

// Byte sequences that are not UTF-8: stray continuation bytes, overlong forms, surrogates,
// scalars above U+10FFFF, sequences cut short, bytes that never occur.
constexpr std::string_view kBadUtf8[] = {
    "\x80",
    "\xBF",
    "\xC0\xAF",
    "\xC1\xBF",
    "\xE0\x80\xAF",
    "\xED\xA0\x80",
    "\xF4\x90\x80\x80",
    "\xF5\x80\x80\x80",
    "\xE2\x82",
    "\xF0\x9F\x98",
    "\xFE",
    "\xFF",
};

// Openers that each add one level of nesting, and what closes them.
struct NestingForm {
  std::string_view open;
  std::string_view close;
};
constexpr NestingForm kJsonNesting[] = {
    {"[", "]"},
    {"{\"a\":", "}"},
    {"[1,", "]"},
    {"{\"@graph\":[", "]}"},
};
constexpr NestingForm kXmlNesting[] = {
    {"<a>", "</a>"},
    {"<a b=\"c\">", "</a>"},
    {"<rdf:Description><ex:p>", "</ex:p></rdf:Description>"},
    {"<ex:p rdf:parseType=\"Resource\">", "</ex:p>"},
    {"<ex:p rdf:parseType=\"Triple\"><rdf:Description><ex:q>", "</ex:q></rdf:Description></ex:p>"},
    {"<ex:p rdf:parseType=\"Literal\"><x:e xmlns:x=\"urn:x\">", "</x:e></ex:p>"},
    {"<triple><uri>s</uri><uri>p</uri>", "</triple>"},
};
constexpr NestingForm kYamlNesting[] = {
    {"[", "]"}, {"{a: ", "}"}, {"- ", ""}, {"[{a: ", "}]"}, {"? ", ""},
};
constexpr NestingForm kCborNesting[] = {
    {"\x81", ""},         {"\x9f", "\xff"}, {"\xa1\x61\x61", ""}, {"\xbf\x61\x61", "\xff"},
    {"\xc1", ""},         {"\xd8\x2a\x82\x01", ""},
};
constexpr NestingForm kNesting[] = {
    {"<<( ", " <urn:p> <urn:o> )>>"},
    {"<<( <urn:s> <urn:p> ", " )>>"},
    {"<< ", " <urn:p> <urn:o> >>"},
    {"[ <urn:p> ", " ]"},
    {"( ", " )"},
    {"<urn:s> <urn:p> <urn:o> {| <urn:p> ", " |}"},
    {"<< <urn:s> <urn:p> <<( <urn:s> <urn:p> ", " )>> >>"},
    {"{ ", " }"},
};

}  // namespace

uint64_t fuzz_input_seed(uint64_t run_seed, std::string_view target, uint64_t iteration) {
  hash::FixedHasher h;
  h.write_int(run_seed);
  h.write_text(target);
  h.write_int(iteration);
  return h.finish();
}

std::string_view FuzzMutator::token() {
  switch (grammar_) {
    case FuzzGrammar::Json:
      return kJsonTokens[below(std::size(kJsonTokens))];
    case FuzzGrammar::JsonLd:
      return one_in(2) ? kJsonLdTokens[below(std::size(kJsonLdTokens))]
                       : kJsonTokens[below(std::size(kJsonTokens))];
    case FuzzGrammar::Xml:
      return kXmlTokens[below(std::size(kXmlTokens))];
    case FuzzGrammar::Yaml:
      return kYamlTokens[below(std::size(kYamlTokens))];
    case FuzzGrammar::Cbor:
      return kCborTokens[below(std::size(kCborTokens))];
    case FuzzGrammar::TurtleFamily:
      break;
  }
  return kTokens[below(std::size(kTokens))];
}

// One nesting form of the grammar (opener, closer); `core` receives what the run wraps.
std::pair<std::string_view, std::string_view> FuzzMutator::nesting_form(std::string_view& core) {
  auto pick = [&](std::span<const NestingForm> forms) {
    const NestingForm& f = forms[below(forms.size())];
    return std::pair(f.open, f.close);
  };
  switch (grammar_) {
    case FuzzGrammar::Json:
    case FuzzGrammar::JsonLd:
      core = "1";
      return pick(kJsonNesting);
    case FuzzGrammar::Xml:
      core = one_in(2) ? "text" : "<e/>";
      return pick(kXmlNesting);
    case FuzzGrammar::Yaml:
      core = one_in(2) ? "1" : "x";
      return pick(kYamlNesting);
    case FuzzGrammar::Cbor:
      core = "\x01";
      return pick(kCborNesting);
    case FuzzGrammar::TurtleFamily:
      break;
  }
  core = one_in(2) ? "<urn:core>" : "\"core\"";
  return pick(kNesting);
}

// A run of one nesting form around a small core: just below, at or above the 128-level limit,
// or deeper still, closed or left open.
std::string FuzzMutator::nesting_run(size_t max_size) {
  std::string_view core;
  const auto [open, close] = nesting_form(core);
  static constexpr std::array<size_t, 6> kDepths = {127, 128, 129, 130, 300, 5000};
  size_t depth = one_in(3) ? static_cast<size_t>(below(200)) : kDepths[below(kDepths.size())];
  size_t unit = open.size() + close.size();
  depth = std::min(depth, max_size / std::max<size_t>(unit, 1));
  std::string run;
  for (size_t i = 0; i < depth; ++i) run += open;
  run += core;
  size_t closes = one_in(4) ? static_cast<size_t>(below(depth + 1)) : depth;
  for (size_t i = 0; i < closes; ++i) run += close;
  return run;
}

// A literal of up to `max_size` bytes, of one repeated character or of escapes, sometimes left
// unterminated: a quoted literal of the Turtle family or JSON, an element's text or an attribute
// value of XML, a quoted or block scalar of YAML, a text or byte string of CBOR (whose declared
// length may promise more than follows).
std::string FuzzMutator::huge_literal(size_t max_size) {
  static constexpr std::array<std::string_view, 6> kFill = {"a",    "\\u00e9", "\xC3\xA9",
                                                            "\\\"", "\n",      " "};
  static constexpr std::array<std::string_view, 6> kXmlFill = {"a",        "&amp;",  "&#233;",
                                                               "\xC3\xA9", "\r\n", "&e;"};
  const size_t budget = max_size > 16 ? static_cast<size_t>(below(max_size - 16)) : 0;
  std::string_view open, close;
  std::string_view fill = kFill[below(kFill.size())];
  switch (grammar_) {
    case FuzzGrammar::Xml:
      open = one_in(2) ? "<a>" : "<a b=\"";
      close = open == "<a>" ? "</a>" : "\"/>";
      fill = kXmlFill[below(kXmlFill.size())];
      break;
    case FuzzGrammar::Yaml:
      open = one_in(2) ? "\"" : (one_in(2) ? "'" : "|\n  ");
      close = open.size() == 1 ? open : "\n";
      if (open.size() > 1 && fill == "\n") fill = "\n  ";
      break;
    case FuzzGrammar::Cbor: {
      // A head declaring the length, sometimes more than the bytes that follow.
      const size_t length = one_in(4) ? budget + static_cast<size_t>(below(1u << 20)) : budget;
      std::string lit(1, static_cast<char>(one_in(2) ? 0x7a : 0x5a));
      for (int shift = 24; shift >= 0; shift -= 8) {
        lit += static_cast<char>((length >> shift) & 0xff);
      }
      while (lit.size() < budget) lit += one_in(64) ? '\xC3' : 'a';
      return lit;
    }
    case FuzzGrammar::Json:
    case FuzzGrammar::JsonLd:
    case FuzzGrammar::TurtleFamily:
      open = one_in(2) ? "\"" : (one_in(2) ? "\"\"\"" : "'''");
      close = open;
      break;
  }
  std::string lit(open);
  while (lit.size() + fill.size() < budget) lit += fill;
  if (!one_in(4)) lit += close;
  if (grammar_ == FuzzGrammar::TurtleFamily && one_in(3)) lit += one_in(2) ? "@en" : "^^<urn:dt>";
  return lit;
}

void FuzzMutator::mutate_once(std::string& doc, std::span<const std::string> seeds,
                              size_t max_size) {
  switch (below(14)) {
    case 0:  // flip one bit, mostly one that keeps an ASCII byte ASCII
      if (!doc.empty()) doc[below(doc.size())] ^= static_cast<char>(1u << below(one_in(8) ? 8 : 7));
      break;
    case 1:  // overwrite one byte, mostly with an ASCII one
      if (!doc.empty()) doc[below(doc.size())] = static_cast<char>(below(one_in(8) ? 256 : 128));
      break;
    case 2:
    case 3:
    case 4:  // insert a grammar token
      doc.insert(position(doc), token());
      break;
    case 5: {  // delete a range
      size_t at = position(doc);
      doc.erase(at, static_cast<size_t>(below(std::min<size_t>(doc.size() - at, 64) + 1)));
      break;
    }
    case 6: {  // duplicate a range
      size_t at = position(doc);
      size_t n = static_cast<size_t>(below(std::min<size_t>(doc.size() - at, 256) + 1));
      std::string piece = doc.substr(at, n);
      doc.insert(position(doc), piece);
      break;
    }
    case 7: {  // splice a range of another seed
      if (seeds.empty()) break;
      const std::string& other = seeds[below(seeds.size())];
      size_t from = static_cast<size_t>(below(other.size() + 1));
      size_t n = static_cast<size_t>(below(std::min<size_t>(other.size() - from, 512) + 1));
      doc.insert(position(doc), other, from, n);
      break;
    }
    case 8:  // truncate
      doc.resize(position(doc));
      break;
    case 9:  // invalid UTF-8, or a character of two to four bytes
      if (one_in(3)) {
        doc.insert(position(doc), kBadUtf8[below(std::size(kBadUtf8))]);
      } else {
        static constexpr std::string_view kChars[] = {"\xC3\xA9",         "\xE2\x80\xAE",
                                                      "\xEF\xBF\xBF",     "\xF0\x9F\x98\x80",
                                                      "\xF4\x8F\xBF\xBF", "\xC2\xA0"};
        doc.insert(position(doc), kChars[below(std::size(kChars))]);
      }
      break;
    case 10:  // deep nesting
      doc.insert(position(doc), nesting_run(max_size));
      break;
    case 11:  // a huge literal
      if (one_in(4)) doc.insert(position(doc), huge_literal(max_size));
      break;
    case 12: {  // change one line end
      size_t at = doc.find_first_of("\r\n", position(doc));
      if (at == std::string::npos) break;
      static constexpr std::array<std::string_view, 4> kEnds = {"\n", "\r", "\r\n", ""};
      doc.replace(at, 1, kEnds[below(kEnds.size())]);
      break;
    }
    default: {  // a run of random bytes
      size_t n = static_cast<size_t>(below(8) + 1);
      uint64_t range = one_in(4) ? 256 : 128;
      std::string bytes;
      for (size_t i = 0; i < n; ++i) bytes += static_cast<char>(below(range));
      doc.insert(position(doc), bytes);
      break;
    }
  }
  if (doc.size() > max_size) doc.resize(max_size);
}

std::string FuzzMutator::mutate(std::span<const std::string> seeds, size_t max_size) {
  std::string doc = seeds.empty() ? std::string() : seeds[below(seeds.size())];
  if (doc.size() > max_size) doc.resize(max_size);
  // Mostly few mutations, which keep most of a document well formed so the parser goes deep;
  // sometimes many.
  size_t rounds = one_in(4) ? static_cast<size_t>(below(8) + 1) : static_cast<size_t>(below(2) + 1);
  for (size_t i = 0; i < rounds; ++i) mutate_once(doc, seeds, max_size);
  return doc;
}

}  // namespace korvan::rdf::fuzz

#include "lex/xml/xml_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "lex/testing/xml_tree_text.h"

namespace korvan::lex {
namespace {

constexpr uint64_t kMiB = 1048576;

struct Case {
  std::string document;
  std::string result;  // the tree text, or the error's text
  std::optional<uint64_t> cap = kMiB;
  uint64_t depth = 128;
};

std::string read(const Case& c) {
  auto doc = xml_parse_document(c.document, XmlReadOptions{c.cap, c.depth});
  return doc ? testing::xml_tree_text(*doc) : doc.error().to_string();
}

void check_all(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(read(c), c.result) << "document: " << c.document.substr(0, 100);
  }
}

TEST(XmlReader, DocumentsAndTrees) {
  check_all({
      {"<a/>", "[a]"},
      {"\xEF\xBB\xBF<r/>", "[r]"},
      {"<?p d?><!--c--><r/>", "<?p d?> <!--c--> [r]"},
      {"<r/> \n<!--after-->", "[r] <!--after-->"},
      {"<a>x<![CDATA[y]]>&amp;z</a>", "[a] (\"xy&z\")"},
      {"<a>x<!--c-->y</a>", "[a] (\"x\" <!--c--> \"y\")"},
      {"<a><![CDATA[]]></a>", "[a] (\"\")"},
      {"<r>a\r\nb\rc</r>", "[r] (\"a\nb\nc\")"},
      {"<r>&#13;</r>", "[r] (\"\r\")"},
      {"<r>a]]b</r>", "[r] (\"a]]b\")"},
      {"<r>\xEE\x80\x80\xF0\x90\x80\x80\xEF\xBF\xBD</r>", "[r] (\"\xEE\x80\x80\xF0\x90\x80\x80\xEF\xBF\xBD\")"},
      {"<?xml version='1.5'?><r/>", "[r]"},
      {"<?xml version='1.0' encoding='x-anything' standalone='no'?><r/>", "[r]"},
      {"<?p?><r/>", "<?p?> [r]"},
      {"<r><?p  ?></r>", "[r] (<?p ?>)"},
      {"<r><?xml-stylesheet a?></r>", "[r] (<?xml-stylesheet a?>)"},
      {"<r><!----></r>", "[r] (<!---->)"},
      {"<a b='x&lt;y' c=\"&#9;\t\r\n.\"/>", "[a b=x<y c=\t  .]"},
      {"<a xmlns='u' xmlns:p='v' p:b='1' c='2'/>", "[a{u} p:b{v}=1 c=2]"},
      {"<a xmlns='u'><b xmlns=''><c/></b></a>", "[a{u}] ([b] ([c]))"},
      // A prefix rebound inside an element, and bound again to its outer namespace once the
      // element closes; more prefixes in use than the reader remembers at once.
      {"<p:a xmlns:p='1' xmlns:q='2' xmlns:r='3' xmlns:s='4' xmlns:t='5'>"
       "<p:b xmlns:p='9'><p:c/><q:c/><r:c/><s:c/><t:c/><p:c/></p:b><p:d/><t:d/></p:a>",
       "[p:a{1}] ([p:b{9}] ([p:c{9}] [q:c{2}] [r:c{3}] [s:c{4}] [t:c{5}] [p:c{9}]) [p:d{1}] "
       "[t:d{5}])"},
      {"<a x='1' p:x='2' xmlns:p='u'/>", "[a x=1 p:x{u}=2]"},
      {"<xml:a/>", "[xml:a{http://www.w3.org/XML/1998/namespace}]"},
      {"<a xmlns:xml='http://www.w3.org/XML/1998/namespace'/>", "[a]"},
  });
}

// White space right beside an element leaves the tree when asked, except below the marked
// elements; text of an element without element children, and other text, stays.
TEST(XmlReader, BlankTextBesideElementsLeftOut) {
  XmlReadOptions options{kMiB, 128};
  options.drop_blank_text_beside_elements = XmlAttributeMatch{"u", "keep", "yes"};
  const std::pair<std::string, std::string> cases[] = {
      {"<a>\n <b/>\t<c/>\r\n</a>", "[a] ([b] [c])"},
      {"<a> </a>", "[a] (\" \")"},
      {"<a> <!--x--> </a>", "[a] (\" \" <!--x--> \" \")"},
      {"<a><b/> <!--x--> <c/></a>", "[a] ([b] <!--x--> [c])"},
      {"<a> x <b/> &#32;<c/>&#10;</a>", "[a] (\" x \" [b] [c])"},
      {"<a><![CDATA[ ]]><b/></a>", "[a] ([b])"},
      {"<a xmlns:m='u'> <b m:keep='yes'> <c> <d/> </c> </b> <e/> </a>",
       "[a] ([b m:keep{u}=yes] (\" \" [c] (\" \" [d] \" \") \" \") [e])"},
      {"<a xmlns:m='u'> <b m:keep='no'> <c/> </b></a>", "[a] ([b m:keep{u}=no] ([c]))"},
  };
  for (const auto& [document, tree] : cases) {
    auto doc = xml_parse_document(document, options);
    ASSERT_TRUE(doc.has_value()) << document;
    EXPECT_EQ(testing::xml_tree_text(*doc), tree) << document;
    // Links and subtree ranges stay consistent after the dropped nodes.
    for (size_t i = 1; i < doc->nodes.size(); ++i) {
      const XmlNode& n = doc->nodes[i];
      EXPECT_LT(n.parent, i);
      EXPECT_LE(n.subtree_end, doc->nodes[n.parent].subtree_end);
      if (n.next_sibling != kNoNode) {
        EXPECT_EQ(doc->nodes[n.next_sibling].previous_sibling, i);
      }
    }
    EXPECT_EQ(doc->nodes[0].subtree_end, doc->nodes.size());
  }
}

TEST(XmlReader, RefusedDocuments) {
  check_all({
      {"", "the document has no root element at byte 0"},
      {"   ", "the document has no root element at byte 3"},
      {"<?xml version='1.1'?><r/>", "XML version `1.1` is not supported (XML 1.0 only) at byte 0"},
      {"<?xml version='1.0' encoding='8bit'?><r/>", "malformed XML declaration at byte 0"},
      {"<?xml version='1.0'encoding='UTF-8'?><r/>", "malformed XML declaration at byte 19"},
      {"<?xml encoding='UTF-8'?><r/>", "malformed XML declaration at byte 5"},
      {"<?xml version='1.0'", "malformed XML declaration at byte 0"},
      {" <?xml version=\"1.0\"?><r/>", "the XML declaration must open the document at byte 1"},
      {"<r/><r/>", "content outside the root element at byte 4"},
      {"<r/>x", "content outside the root element at byte 4"},
      {"</r>", "content outside the root element at byte 0"},
      {"<r>", "unexpected end of input at byte 3"},
      {"<a></b>", "end tag `</b>` does not close `<a>` at byte 3"},
      {"<r>a]]>b</r>", "`]]>` in character data at byte 4"},
      {"<r>\x01</r>", "U+0001 is not an XML character at byte 3"},
      {"<r>\x0C</r>", "U+000C is not an XML character at byte 3"},
      {"<r>\xEF\xBF\xBE</r>", "U+FFFE is not an XML character at byte 3"},
      {"<r>&#65</r>", "character reference does not name an XML character at byte 3"},
      {"<r>&#x0;</r>", "character reference does not name an XML character at byte 3"},
      {"<r>&lt</r>", "expected `;` at byte 6"},
      {"<r>&u;</r>", "undeclared entity `&u;` at byte 3"},
      {"<r><!DOCTYPE r></r>", "expected an element at byte 3"},
      {"<r/><!DOCTYPE r>", "the document type declaration must precede the root element at byte 4"},
      {"<!DOCTYPE r><r/>", "document type declarations are refused at byte 0", std::nullopt},
      {"<r><!-- a -- b --></r>", "`--` inside a comment at byte 10"},
      {"<r><!-- a ---></r>", "`--` inside a comment at byte 10"},
      {"<r><!-- a</r>", "unexpected end of input at byte 3"},
      {"<r><?XmL x?></r>", "reserved processing-instruction target at byte 3"},
      {"<r><?a:b x?></r>", "reserved processing-instruction target at byte 3"},
      {"<r><?pi\x01?></r>", "expected whitespace at byte 7"},
      {"<a b='1' b='2'/>", "duplicate attribute `b` at byte 0"},
      {"<a xmlns:p='u' xmlns:q='u' p:x='1' q:x='2'/>", "duplicate attribute `q:x` at byte 0"},
      {"<a xmlns:p=''/>", "prefix `p` cannot be bound to the empty namespace at byte 0"},
      {"<a xmlns:xml='other'/>",
       "reserved namespace misuse: the `xml` prefix is bound to the XML namespace at byte 0"},
      {"<xmlns:a/>", "reserved namespace misuse: an element cannot have the `xmlns` prefix at byte 0"},
      {"<a xmlns:xmlns='u'/>",
       "reserved namespace misuse: the `xmlns` prefix cannot be declared at byte 0"},
      {"<a xmlns='http://www.w3.org/XML/1998/namespace'/>",
       "reserved namespace misuse: only `xml` may be bound to the XML namespace at byte 0"},
      {"<a xmlns:p='http://www.w3.org/XML/1998/namespace'/>",
       "reserved namespace misuse: only `xml` may be bound to the XML namespace at byte 0"},
      {"<a xmlns='http://www.w3.org/2000/xmlns/'/>",
       "reserved namespace misuse: the xmlns namespace cannot be declared at byte 0"},
      {"<p:a/>", "undeclared namespace prefix `p` at byte 0"},
      {"<a p:b='1'/>", "undeclared namespace prefix `p` at byte 0"},
      {"<a:b:c/>", "invalid XML name at byte 1"},
      {"<a b:='1'/>", "invalid XML name at byte 3"},
      {"<a b='1'c='2'/>", "expected whitespace at byte 8"},
      {"<a b/>", "expected `=` at byte 4"},
      {"<a / >", "expected `/>` at byte 3"},
      {"<a b='<'/>", "`<` in an attribute value at byte 6"},
      {"<a b='x/>", "unexpected end of input at byte 5"},
      {"<a b=x/>", "expected a quoted value at byte 5"},
      {"<a><b><c/></b></a>", "element nesting exceeds the limit of 2 at byte 6", kMiB, 2},
      {"<a/>", "element nesting exceeds the limit of 0 at byte 0", kMiB, 0},
  });
  EXPECT_EQ(read({"<a><b/></a>", "", kMiB, 2}), "[a] ([b])");
}

TEST(XmlReader, TextViewsBorrowUnchangedText) {
  const std::string text = "<a b='v' c='x&amp;y'>plain<!--c--></a>";
  auto doc = xml_parse_document(text, XmlReadOptions{});
  ASSERT_TRUE(doc);
  auto attrs = xml_element_attributes(*doc, 1);
  EXPECT_TRUE(doc->borrows(attrs[0].value));
  EXPECT_FALSE(doc->borrows(attrs[1].value));
  EXPECT_TRUE(doc->borrows(doc->nodes[2].text));
  EXPECT_EQ(doc->nodes[1].offset, 0u);
  EXPECT_EQ(doc->nodes[2].offset, 21u);
  EXPECT_EQ(attrs[1].offset, 9u);
}

TEST(XmlReader, InternalSubsetEntitiesAndDefaults) {
  check_all({
      {"<!DOCTYPE r [<!ENTITY e '<b>x</b>'>]><r>&e;</r>", "[r] ([b] (\"x\"))"},
      {"<!DOCTYPE r [ ]><r/>", "[r]"},
      {"<!DOCTYPE r []><r/>", "[r]"},
      {"<!DOCTYPE r [<!ENTITY e 'one'><!ENTITY e 'two'>]><r>&e;</r>", "[r] (\"one\")"},
      {"<!DOCTYPE r [<!ENTITY e 'a&#38;amp;b'>]><r>&e;</r>", "[r] (\"a&b\")"},
      {"<!DOCTYPE r [<!ENTITY e 'x'>]><r a='1&e;2'/>", "[r a=1x2]"},
      {"<!DOCTYPE r [<!ENTITY e 'x&#9;y'>]><r a='&e;'/>", "[r a=x y]"},
      {"<!DOCTYPE r [<!ENTITY gt '>'><!ENTITY lt '&#38;#60;'>]><r>&gt;&lt;</r>", "[r] (\"><\")"},
      {"<!DOCTYPE r [<!ENTITY % d '<!ENTITY e \"pe\">'> %d;]><r>&e;</r>", "[r] (\"pe\")"},
      {"<!DOCTYPE r [<?pi x?>]><r/>", "<?pi x?> [r]"},
      {"<!DOCTYPE r [<!ATTLIST a t NMTOKENS '  x   y '>]><a/>", "[a t=x y]"},
      {"<!DOCTYPE r [<!ATTLIST a t NMTOKENS #IMPLIED>]><a t=' p  q '/>", "[a t=p q]"},
      {"<!DOCTYPE r [<!ATTLIST a t CDATA ' p  q '>]><a/>", "[a t= p  q ]"},
      {"<!DOCTYPE r [<!ATTLIST a t CDATA 'x\ty'>]><a/>", "[a t=x y]"},
      {"<!DOCTYPE r [<!ATTLIST a xmlns CDATA 'u'>]><a/>", "[a{u}]"},
      {"<!DOCTYPE r [<!ATTLIST a t CDATA #FIXED 'f' u (x|y) 'x'>]><a/>", "[a t=f u=x]"},
      {"<!DOCTYPE r [<!ATTLIST a t CDATA 'one'><!ATTLIST a t CDATA 'two'>]><a/>", "[a t=one]"},
      {"<!DOCTYPE r [<!ELEMENT r ((a|b),c*)?><!ELEMENT a (#PCDATA)><!ELEMENT b (#PCDATA|a)*>"
       "<!ELEMENT c EMPTY><!NOTATION n PUBLIC 'p'><!ATTLIST c n NOTATION (n) #IMPLIED>]><r/>",
       "[r]"},
      {"<!DOCTYPE r SYSTEM 'r.dtd'><r/>", "[r]"},
      {"<!DOCTYPE r PUBLIC '-//x//EN' 'r.dtd' [<!ENTITY e 'v'>]><r>&e;</r>", "[r] (\"v\")"},
  });
  auto incomplete = xml_parse_document("<!DOCTYPE r SYSTEM 'r.dtd'><r/>", XmlReadOptions{kMiB});
  ASSERT_TRUE(incomplete);
  EXPECT_TRUE(incomplete->dtd_incomplete);
  auto complete = xml_parse_document("<!DOCTYPE r [<!ENTITY e 'v'>]><r/>", XmlReadOptions{kMiB});
  ASSERT_TRUE(complete);
  EXPECT_FALSE(complete->dtd_incomplete);
  // A node read from entity text carries the offset of the reference.
  auto entity = xml_parse_document("<!DOCTYPE r [<!ENTITY e '<b>x</b>'>]><r>&e;</r>",
                                   XmlReadOptions{kMiB});
  ASSERT_TRUE(entity);
  EXPECT_EQ(entity->nodes[2].offset, 40u);
}

TEST(XmlReader, RefusedSubsets) {
  const std::string big(600000, 'x');
  const std::string exact(kMiB, 'x');
  check_all({
      {"<!DOCTYPE r [<!ENTITY e '<b>'>]><r>&e;</b></r>",
       "entity `e` is not balanced content here at byte 35"},
      {"<!DOCTYPE r [<!ENTITY a '&b;'><!ENTITY b '&a;'>]><r>&a;</r>",
       "entity `a` refers to itself at byte 52"},
      {"<!DOCTYPE r [<!ENTITY a 'x&a;'>]><r t='&a;'/>", "entity `a` refers to itself at byte 39"},
      {"<!DOCTYPE r [<!ENTITY e '&#60;'>]><r t='&e;'/>", "`<` in an attribute value at byte 40"},
      {"<!DOCTYPE r [<!ENTITY e SYSTEM 'e.xml'>]><r>&e;</r>",
       "external entities are never fetched, so a reference to one is refused at byte 44"},
      {"<!DOCTYPE r [<!ENTITY e SYSTEM 'e' NDATA n>]><r>&e;</r>",
       "reference to the unparsed entity `&e;` at byte 48"},
      {"<!DOCTYPE r SYSTEM 'r.dtd'><r>&u;</r>",
       "`&u;` may be declared where the reader does not read (an external subset, an external "
       "parameter entity or an internal parameter entity) at byte 30"},
      {"<?xml version='1.0' standalone='yes'?><!DOCTYPE r SYSTEM 'r.dtd'><r>&u;</r>",
       "undeclared entity `&u;` at byte 68"},
      {"<!DOCTYPE r [<!ENTITY e '" + big + "'>]><r>&e;&e;</r>",
       "entity expansion exceeds the limit of 1048576 bytes at byte 600035"},
      {"<!DOCTYPE r [", "unexpected end of input at byte 13"},
      {"<!DOCTYPE r [<!ENTITY a:b 'x'>]><r/>", "invalid XML name at byte 22"},
      {"<!DOCTYPE r [<!ENTITY e '%x;'>]><r/>",
       "a parameter-entity reference inside a markup declaration of the internal subset at byte 25"},
      {"<!DOCTYPE r [<!ATTLIST a t CDATA %d;>]><r/>",
       "a parameter-entity reference inside a markup declaration of the internal subset at byte 33"},
      {"<!DOCTYPE r [<!ENTITY lt '<'>]><r/>", "`lt` may be declared only as the character it "
                                             "escapes at byte 13"},
      {"<!DOCTYPE r [<![INCLUDE[ ]]>]><r/>",
       "expected a markup declaration (conditional sections belong to the external subset) at "
       "byte 13"},
      {"<!DOCTYPE r [%u;]><r/>", "undeclared parameter entity `%u;` at byte 13"},
      {"<!DOCTYPE r [<!ENTITY % p '&#37;p;'> %p;]><r/>", "entity `%p` refers to itself at byte 37"},
      {"<!DOCTYPE r [<!ENTITY % p '<!ENTITY e \"x\"'> %p;>]><r/>",
       "entity `%p` is not balanced content here at byte 44"},
      {"<!DOCTYPE r [<!ELEMENT r (a,b|c)>]><r/>",
       "expected one separator (`,` or `|`) in a group at byte 29"},
      {"<!DOCTYPE r [<!ELEMENT r (#PCDATA|a)>]><r/>",
       "expected `)*` after mixed content names at byte 36"},
      {"<!DOCTYPE r [<!ELEMENT r (a +)>]><r/>",
       "expected `,`, `|` or `)` in a content model at byte 28"},
      {"<!DOCTYPE r [<!ELEMENT r EMPTYX>]><r/>", "expected `>` at byte 30"},
      {"<!DOCTYPE r [<!ENTITY e PUBLIC 'p'>]><r/>", "expected whitespace at byte 34"},
      {"<!DOCTYPE r [<!NOTATION n PUBLIC 'p\t'>]><r/>",
       "expected a public identifier of `PubidChar`s at byte 35"},
      {"<!DOCTYPE r [<!ATTLIST a t CDATA '&u;'>]><r/>", "undeclared entity `&u;` at byte 34"},
      {"<!DOCTYPE r [<!ATTLIST a t BOGUS #IMPLIED>]><r/>", "expected an attribute type at byte 27"},
  });
  EXPECT_EQ(read({"<!DOCTYPE r [<!ENTITY e '" + exact + "'>]><r>&e;</r>", ""}).substr(0, 6),
            "[r] (\"");
}

TEST(XmlReader, ParameterEntityLimitAndExternalReferences) {
  // A cap of 10 bytes: 6 + 6 exceeds it; one entity of exactly 10 bytes passes.
  EXPECT_EQ(read({"<!DOCTYPE r [<!ENTITY % p '<?ab?>'> %p; %p;]><r/>", "", 10}),
            "entity expansion exceeds the limit of 10 bytes at byte 40");
  EXPECT_EQ(read({"<!DOCTYPE r [<!ENTITY % p '<?abcdef?>'> %p;]><r/>", "", 10}), "<?abcdef?> [r]");
  // After an external parameter entity, declarations are read but not recorded.
  const std::string doc =
      "<!DOCTYPE r [<!ENTITY % x SYSTEM 'x.ent'> %x; %undeclared; <!ENTITY e 'v'>]><r>&e;</r>";
  auto refused = xml_parse_document(doc, XmlReadOptions{kMiB});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, XmlErrorKind::EntityMaybeDeclaredUnread);
}

TEST(XmlReader, AppliedDefaultsAreChargedEachTime) {
  // A 40-byte default on 20 elements stays under a cap of 1000; on 30 it passes the cap.
  const std::string head = "<!DOCTYPE r [<!ATTLIST a t CDATA '" + std::string(40, 'd') + "'>]><r>";
  std::string twenty = head, thirty = head;
  for (int i = 0; i < 20; ++i) twenty += "<a/>";
  for (int i = 0; i < 30; ++i) thirty += "<a/>";
  EXPECT_TRUE(xml_parse_document(twenty + "</r>", XmlReadOptions{1000}));
  auto refused = xml_parse_document(thirty + "</r>", XmlReadOptions{1000});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, XmlErrorKind::ExpansionLimit);
}

TEST(XmlReader, HelperFunctions) {
  EXPECT_EQ(xml_char_ref_value("x41"), U'A');
  EXPECT_EQ(xml_char_ref_value("0065"), U'A');
  EXPECT_EQ(xml_char_ref_value("9"), U'\t');
  for (const char* bad : {"X41", "x", "", "xD800", "1114112", "x110000", "4294967296", "12a"}) {
    EXPECT_FALSE(xml_char_ref_value(bad)) << bad;
  }
  EXPECT_EQ(xml_collapse_spaces("  x   y "), "x y");
  EXPECT_FALSE(xml_qname_split(":a"));
  EXPECT_FALSE(xml_qname_split("a:"));
  EXPECT_EQ(xml_qname_split("p:l")->local(), "l");
  EXPECT_EQ(xml_char_check("\xC2\x85", 0), std::nullopt);
  EXPECT_EQ(xml_char_check("\xEF\xBF\xBF", 0), U'\xFFFF');
}

TEST(XmlReader, DeepAndWideDocuments) {
  std::string deep;
  for (int i = 0; i < 128; ++i) deep += "<e>";
  for (int i = 0; i < 128; ++i) deep += "</e>";
  EXPECT_TRUE(xml_parse_document(deep, XmlReadOptions{}));
  std::string wide = "<a";
  for (int i = 0; i < 40; ++i) wide += " b" + std::to_string(40 - i) + "='1'";
  wide += " b7='2'/>";
  EXPECT_EQ(read({wide, ""}), "duplicate attribute `b7` at byte 0");
}

}  // namespace
}  // namespace korvan::lex

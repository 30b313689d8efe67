#include "rdf/turtle/turtle_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf/statements/rdf_collections.h"

namespace korvan::rdf {
namespace {

using rdf_core::RdfDatasetBuilder;
using rdf_core::TermId;

constexpr std::string_view kEx = "http://example.org/";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema#";

// A small dataset under construction, with short names for the example namespace.
struct Graph {
  RdfDatasetBuilder b;
  TermId ex(std::string_view local) { return b.intern_iri(std::string(kEx) + std::string(local)); }
  TermId rdf(std::string_view local) {
    return b.intern_iri(std::string(kRdf) + std::string(local));
  }
  TermId blank(std::string_view label) { return b.intern_blank(label, 0); }
  TermId lit(std::string_view lexical, std::optional<std::string> datatype = std::nullopt,
             std::optional<std::string_view> language = std::nullopt,
             std::optional<rdf_core::BaseDirection> direction = std::nullopt) {
    return b.intern_literal(lexical, datatype, language, direction);
  }
  TermId xsd_lit(std::string_view lexical, std::string_view local) {
    return lit(lexical, std::string(kXsd) + std::string(local));
  }
  void add(TermId s, TermId p, TermId o, TermId g = 0) { b.insert_quad(s, p, o, g); }
  std::shared_ptr<const rdf_core::RdfDataset> build() {
    auto built = rdf_core::dataset_builder_build(std::move(b));
    if (!built.has_value()) ADD_FAILURE() << built.error().code << ": " << built.error().message;
    return built.has_value() ? *built : nullptr;
  }
};

const std::vector<PrefixPair> kPrefixes = {
    {"ex", std::string(kEx)}, {"xsd", std::string(kXsd)}, {"unused", "http://unused.example/"}};

TEST(CanonicalTurtle, SubjectBlocksPredicatesAndObjects) {
  Graph g;
  const TermId s = g.ex("s");
  g.add(s, g.ex("z"), g.ex("o3"));
  g.add(s, g.ex("z"), g.ex("o1"));
  g.add(s, g.ex("z"), g.xsd_lit("7", "integer"));
  g.add(s, g.rdf("type"), g.ex("T"));
  g.add(s, g.ex("a"), g.lit("chat", std::nullopt, "fr", rdf_core::BaseDirection::Rtl));
  g.add(g.b.intern_iri("urn:x:later"), g.ex("a"), g.lit("line\nbreak"));
  g.add(g.ex("a.b"), g.ex("a"), g.ex("end."));
  EXPECT_EQ(canonical_turtle_render(g.build(), kPrefixes),
            "@prefix ex: <http://example.org/> .\n"
            "\n"
            "ex:a.b\n"
            "    ex:a <http://example.org/end.> .\n"
            "\n"
            "ex:s\n"
            "    a ex:T ;\n"
            "    ex:a \"chat\"@fr--rtl ;\n"
            "    ex:z ex:o1 ,\n"
            "        ex:o3 ,\n"
            "        7 .\n"
            "\n"
            "<urn:x:later>\n"
            "    ex:a \"\"\"line\nbreak\"\"\" .\n");
}

TEST(CanonicalTurtle, LiteralShortForms) {
  struct Case {
    std::string lexical;
    std::string local;
    std::string written;
  };
  const Case cases[] = {
      {"007", "integer", "\"007\"^^xsd:integer"},
      {"+7", "integer", "+7"},
      {"-0", "integer", "-0"},
      {"1.", "decimal", "\"1.\"^^xsd:decimal"},
      {".5", "decimal", ".5"},
      {"1.0E3", "double", "1.0E3"},
      {"1.0", "double", "\"1.0\"^^xsd:double"},
      {"TRUE", "boolean", "\"TRUE\"^^xsd:boolean"},
      {"true", "boolean", "true"},
      {"a\rb", "string", "\"a\\rb\""},
  };
  for (const Case& c : cases) {
    Graph g;
    g.add(g.ex("s"), g.ex("p"), g.xsd_lit(c.lexical, c.local));
    const std::string text = canonical_turtle_render(g.build(), kPrefixes);
    EXPECT_NE(text.find("    ex:p " + c.written + " .\n"), std::string::npos) << text;
  }
}

TEST(CanonicalTurtle, InlineBlankNodesLabelsAndCollections) {
  Graph g;
  const TermId s = g.ex("s");
  const TermId once = g.blank("x");
  g.add(s, g.ex("p"), once);
  g.add(once, g.ex("q"), g.lit("v"));
  const TermId twice = g.blank("y");
  g.add(s, g.ex("r"), twice);
  g.add(g.ex("t"), g.ex("r"), twice);
  g.add(twice, g.ex("q"), g.lit("w"));
  const TermId c1 = g.blank("c1");
  const TermId c2 = g.blank("c2");
  g.add(s, g.ex("list"), c1);
  g.add(c1, g.rdf("first"), g.ex("m1"));
  g.add(c1, g.rdf("rest"), c2);
  g.add(c2, g.rdf("first"), g.lit("m2"));
  g.add(c2, g.rdf("rest"), g.rdf("nil"));
  EXPECT_EQ(canonical_turtle_render(g.build(), {{"ex", std::string(kEx)}}),
            "@prefix ex: <http://example.org/> .\n"
            "\n"
            "ex:s\n"
            "    ex:list ( ex:m1 \"m2\" ) ;\n"
            "    ex:p [\n"
            "        ex:q \"v\" ;\n"
            "    ] ;\n"
            "    ex:r _:b0 .\n"
            "\n"
            "ex:t\n"
            "    ex:r _:b0 .\n"
            "\n"
            "_:b0\n"
            "    ex:q \"w\" .\n");
}

TEST(CanonicalTurtle, ReifierAndAnnotationBlock) {
  Graph g;
  const TermId s = g.ex("s");
  const TermId p = g.ex("p");
  const TermId o = g.ex("o");
  g.add(s, p, o);
  const TermId reifier = g.blank("r");
  g.b.push_reifier_in_graph(reifier, g.b.intern_triple(s, p, o), 0);
  g.b.insert_annotation(reifier, g.ex("source"), g.ex("doc"), 0);
  EXPECT_EQ(canonical_turtle_render(g.build(), {}),
            "<http://example.org/s>\n"
            "    <http://example.org/p> <http://example.org/o> .\n"
            "\n"
            "_:b0\n"
            "    <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> <<( <http://example.org/s> "
            "<http://example.org/p> <http://example.org/o> )>> ;\n"
            "    <http://example.org/source> <http://example.org/doc> .\n");
}

// Blank nodes that reference only one another, each exactly once, are reachable from no block;
// one of them gets a label and a block, and the others are written inline from it.
TEST(CanonicalTurtle, RingsOfSinglyReferencedBlankNodesAreWritten) {
  Graph g;
  const TermId a = g.blank("a");
  const TermId b = g.blank("b");
  g.add(a, g.ex("p"), b);
  g.add(b, g.ex("p"), a);
  const TermId self = g.blank("self");
  g.add(self, g.ex("q"), self);
  EXPECT_EQ(canonical_turtle_render(g.build(), {{"ex", std::string(kEx)}}),
            "@prefix ex: <http://example.org/> .\n"
            "\n"
            "_:b0\n"
            "    ex:p [\n"
            "        ex:p _:b0 ;\n"
            "    ] .\n"
            "\n"
            "_:b1\n"
            "    ex:q _:b1 .\n");
}

// A blank node inside triple terms is written by a label wherever it occurs, so that its
// occurrences stay one node; one that is also referenced once keeps its statements in a block.
TEST(CanonicalTurtle, BlankNodesInsideTripleTermsAreLabelled) {
  Graph g;
  const TermId x = g.blank("x");
  const TermId p = g.ex("p");
  const TermId t1 = g.b.intern_triple(x, p, g.ex("o1"));
  const TermId t2 = g.b.intern_triple(g.ex("o2"), p, x);
  g.add(g.ex("s"), g.ex("says"), t1);
  g.add(g.ex("s"), g.ex("says"), t2);
  const TermId y = g.blank("y");
  g.add(g.ex("s"), g.ex("about"), y);
  g.add(y, g.ex("name"), g.lit("n"));
  g.add(g.ex("s"), g.ex("says"), g.b.intern_triple(y, p, g.ex("o3")));
  EXPECT_EQ(canonical_turtle_render(g.build(), {{"ex", std::string(kEx)}}),
            "@prefix ex: <http://example.org/> .\n"
            "\n"
            "ex:s\n"
            "    ex:about _:b1 ;\n"
            "    ex:says <<( _:b0 ex:p ex:o1 )>> ,\n"
            "        <<( _:b1 ex:p ex:o3 )>> ,\n"
            "        <<( ex:o2 ex:p _:b0 )>> .\n"
            "\n"
            "_:b1\n"
            "    ex:name \"n\" .\n");
}

TEST(CanonicalTurtle, DeepNestingUsesNoRecursion) {
  Graph g;
  TermId node = g.ex("s");
  const TermId p = g.ex("p");
  for (int i = 0; i < 3000; ++i) {
    const TermId next = g.blank("n" + std::to_string(i));
    g.add(node, p, next);
    node = next;
  }
  TermId triple = g.ex("leaf");
  for (int i = 0; i < 16; ++i) triple = g.b.intern_triple(g.ex("a"), p, triple);
  g.add(g.ex("t"), p, triple);
  const std::string text = canonical_turtle_render(g.build(), {{"ex", std::string(kEx)}});
  EXPECT_NE(text.find("ex:p [\n"), std::string::npos);
  EXPECT_NE(text.find("<<( ex:a ex:p <<( ex:a"), std::string::npos);
}

// Inline blank nodes order by their descriptions, whose first difference may lie several levels
// down and after long shared parts; term ids (the reverse order here) do not decide.
TEST(CanonicalTurtle, BlankObjectsOrderByTheirWholeDescriptions) {
  Graph g;
  const TermId s = g.ex("s"), p = g.ex("p"), q = g.ex("q");
  for (const char* leaf : {"2", "1"}) {
    TermId node = g.blank(std::string("top") + leaf);
    g.add(s, p, node);
    for (int level = 0; level < 3; ++level) {
      const TermId next = g.blank(std::string("n") + leaf + std::to_string(level));
      g.add(node, q, g.lit("shared \x03 text"));
      g.add(node, p, next);
      node = next;
    }
    g.add(node, q, g.lit(leaf));
  }
  const std::string text = canonical_turtle_render(g.build(), {{"ex", std::string(kEx)}});
  const size_t one = text.find("ex:q \"1\"");
  const size_t two = text.find("ex:q \"2\"");
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(two, std::string::npos);
  EXPECT_LT(one, two);
}

// Descriptions that repeat a shared part twice per level grow twice as long with each level,
// and blank nodes that lead back into themselves over several paths never settle: both are
// planned in time polynomial in the graph.
TEST(CanonicalTurtle, SharedAndCyclicDescriptionsStayPolynomial) {
  Graph g;
  const TermId p = g.ex("p"), q = g.ex("q"), r = g.ex("r");
  constexpr int kLevels = 90;
  std::vector<TermId> chain;
  for (int i = 0; i <= kLevels; ++i) chain.push_back(g.blank("c" + std::to_string(i)));
  for (int i = 0; i < kLevels; ++i) {
    g.add(chain[i], p, chain[i + 1]);
    g.add(chain[i], q, chain[i + 1]);
  }
  g.add(chain[kLevels], p, g.lit("end"));
  g.add(g.ex("s"), p, chain[0]);
  constexpr int kRing = 60;
  std::vector<TermId> ring;
  for (int i = 0; i < kRing; ++i) ring.push_back(g.blank("r" + std::to_string(i)));
  for (int i = 0; i < kRing; ++i) {
    g.add(ring[i], p, ring[(i + 1) % kRing]);
    g.add(ring[i], q, ring[(i + 1) % kRing]);
    g.add(ring[i], r, ring[(i + 2) % kRing]);
  }
  const std::string text = canonical_turtle_render(g.build(), {{"ex", std::string(kEx)}});
  // Every chain node but the first is referenced twice, every ring node three times: all get
  // labels and blocks.
  const std::string last = "_:b" + std::to_string(kLevels + kRing - 1) + "\n";
  EXPECT_NE(text.find(last), std::string::npos);
  EXPECT_EQ(text.find("_:b" + std::to_string(kLevels + kRing) + "\n"), std::string::npos);
}

TEST(CanonicalTurtle, EmptyDatasetIsEmptyText) {
  Graph g;
  EXPECT_EQ(canonical_turtle_render(g.build(), kPrefixes), "");
}

TEST(RdfCollections, ListMembers) {
  Graph g;
  const TermId first = g.rdf("first");
  const TermId rest = g.rdf("rest");
  const TermId nil = g.rdf("nil");
  auto cell = [&](std::string_view label, TermId member, TermId next) {
    const TermId c = g.blank(label);
    g.add(c, first, member);
    if (next != 0) g.add(c, rest, next);
    return c;
  };
  const TermId m1 = g.ex("m1"), m2 = g.ex("m2"), m3 = g.ex("m3");
  const TermId proper = cell("p1", m1, cell("p2", m2, nil));
  const TermId short_end = cell("s1", m1, cell("s2", m2, 0));
  const TermId ring_a = g.blank("ra");
  const TermId ring_b = cell("rb", m2, ring_a);
  g.add(ring_a, first, m1);
  g.add(ring_a, rest, ring_b);
  const TermId two_firsts = cell("f", m1, nil);
  g.add(two_firsts, first, m2);
  const TermId two_rests = cell("r", m1, nil);
  g.add(two_rests, rest, proper);
  const TermId rest_only = g.blank("ro");
  g.add(rest_only, rest, nil);
  const TermId to_literal = cell("tl", m3, g.lit("x"));
  auto d = g.build();
  using Members = std::vector<TermId>;
  EXPECT_EQ(rdf_list_members(*d, nil), Members{});
  EXPECT_EQ(rdf_list_members(*d, proper), (Members{m1, m2}));
  EXPECT_EQ(rdf_list_members(*d, short_end), (Members{m1, m2}));
  EXPECT_EQ(rdf_list_members(*d, ring_a), (Members{m1, m2}));
  EXPECT_EQ(rdf_list_members(*d, m1), Members{});
  EXPECT_EQ(rdf_list_members(*d, two_firsts).error(), lex::RdfListShapeError::MultipleFirst);
  EXPECT_EQ(rdf_list_members(*d, two_rests).error(), lex::RdfListShapeError::MultipleRest);
  EXPECT_EQ(rdf_list_members(*d, rest_only).error(), lex::RdfListShapeError::MissingFirst);
  EXPECT_EQ(rdf_list_members(*d, to_literal).error(), lex::RdfListShapeError::BadRest);
}

}  // namespace
}  // namespace korvan::rdf

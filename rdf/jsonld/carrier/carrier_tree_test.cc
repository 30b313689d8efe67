#include "rdf/jsonld/carrier/carrier_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lex/json/json_write.h"
#include "rdf/jsonld/carrier/carrier_json.h"

namespace korvan::rdf {
namespace {

CarrierTerm id(std::string text) { return CarrierTerm(CarrierTermBody::id(std::move(text))); }

CarrierTerm literal(std::string value, std::optional<std::string> datatype = std::nullopt,
                    std::optional<std::string> language = std::nullopt,
                    std::optional<std::string> direction = std::nullopt) {
  return CarrierTerm(CarrierTermBody::literal(LiteralBody{
      std::move(value), std::move(datatype), std::move(language), std::move(direction)}));
}

// A list holding a list holding a list ... `depth` deep, the innermost holding one literal.
CarrierTerm deep_list(size_t depth) {
  CarrierTerm t = literal("leaf");
  for (size_t i = 0; i < depth; ++i) {
    std::vector<CarrierTerm> items;
    items.push_back(std::move(t));
    t = CarrierTerm(CarrierTermBody::list(std::move(items)));
  }
  return t;
}

CarrierTermBody deep_triple(size_t depth) {
  CarrierTermBody b = CarrierTermBody::id("http://e/s");
  for (size_t i = 0; i < depth; ++i) {
    b = CarrierTermBody::triple("http://e/p", std::move(b), CarrierTermBody::id("http://e/o"));
  }
  return b;
}

TEST(CarrierTree, SortKeysOrderValues) {
  // In ascending order: triple and list terms (empty key), then dir=, dt=, id=, lang=, value=.
  std::vector<CarrierTerm> sorted;
  sorted.push_back(CarrierTerm(deep_triple(1)));
  sorted.push_back(literal("x", std::nullopt, "ar", "rtl"));
  sorted.push_back(literal("3", "http://www.w3.org/2001/XMLSchema#integer"));
  sorted.push_back(id("_:b0"));
  sorted.push_back(literal("chat", std::nullopt, "en-GB"));
  sorted.push_back(literal("chat", std::nullopt, "en"));
  sorted.push_back(literal("plain"));
  for (size_t i = 0; i + 1 < sorted.size(); ++i) {
    EXPECT_TRUE(carrier_term_less(sorted[i], sorted[i + 1])) << i;
    EXPECT_FALSE(carrier_term_less(sorted[i + 1], sorted[i])) << i;
  }
  EXPECT_EQ(carrier_term_sort_key_text(sorted[1].body), "dir=rtl|lang=ar|value=x");
  EXPECT_EQ(carrier_term_sort_key_text(sorted[4].body), "lang=en-GB|value=chat");
  EXPECT_EQ(carrier_term_sort_key_text(sorted[0].body), "");
}

TEST(CarrierTree, NormalizeIsStableAndKeepsRepeats) {
  CarrierNode n;
  n.id = "http://e/n";
  n.types = {"b", "a", "a"};
  CarrierValues& values = n.properties["http://e/p"];
  values.push_back(literal("z"));
  values.push_back(CarrierTerm(deep_triple(1)));
  values.push_back(id("http://e/x"));
  values.push_back(CarrierTerm(deep_triple(2)));
  carrier_node_normalize(n);
  EXPECT_EQ(n.types, (std::vector<std::string>{"a", "a", "b"}));
  // Equal (empty) keys keep their order: the one-level triple before the two-level one.
  EXPECT_EQ(values[0].body.if_triple()->subject.kind(), CarrierTermBody::Kind::Id);
  EXPECT_EQ(values[1].body.if_triple()->subject.kind(), CarrierTermBody::Kind::Triple);
  EXPECT_EQ(values[2].body.if_id()->id, "http://e/x");
  EXPECT_EQ(values[3].body.if_literal()->value, "z");
}

TEST(CarrierTree, VisitorWalksInPreOrder) {
  CarrierNode n;
  n.id = "http://e/n";
  CarrierTerm t(CarrierTermBody::triple(
      "http://e/p",
      CarrierTermBody::triple("http://e/q", CarrierTermBody::id("http://e/s2"),
                              CarrierTermBody::id("http://e/o2")),
      CarrierTermBody::id("http://e/o")));
  CarrierNode annotation;
  annotation.id = "_:r";
  annotation.properties["http://e/a"].push_back(literal("x"));
  t.annotations.push_back(std::move(annotation));
  n.properties["http://e/p"].push_back(std::move(t));
  std::vector<std::string> seen;
  CarrierVisitor v;
  carrier_visitor_push_node_object(v, n);
  for (CarrierVisit s = carrier_visitor_next(v); !s.at_end(); s = carrier_visitor_next(v)) {
    if (s.node) {
      seen.push_back("node " + s.node->id);
    } else if (const IdBody* i = s.body->if_id()) {
      seen.push_back(i->id);
    } else if (const CarrierTriple* tr = s.body->if_triple()) {
      seen.push_back("triple " + tr->predicate);
    } else {
      seen.push_back("literal " + s.body->if_literal()->value);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"triple http://e/p", "triple http://e/q", "http://e/s2",
                                            "http://e/o2", "http://e/o", "node _:r", "literal x"}));
  CarrierNode empty;
  CarrierVisitor none;
  carrier_visitor_push_node_object(none, empty);
  EXPECT_TRUE(carrier_visitor_next(none).at_end());
}

TEST(CarrierTree, DeepNestingNeverRecurses) {
  constexpr size_t kDepth = 100000;
  CarrierTerm list = deep_list(kDepth);
  CarrierTerm copy = carrier_term_clone(list);
  EXPECT_TRUE(carrier_term_eq(list, copy));
  lex::JsonValue json = carrier_term_to_json(copy);
  EXPECT_EQ(json.as_object()[0].key, "@list");
  CarrierTermBody triple = deep_triple(kDepth);
  CarrierTermBody triple_copy = carrier_term_body_clone(triple);
  EXPECT_TRUE(carrier_term_body_eq(triple, triple_copy));
  EXPECT_FALSE(carrier_term_body_eq(triple, deep_triple(kDepth - 1)));
  lex::JsonValue triple_json = carrier_term_body_to_json(triple);
  EXPECT_EQ(triple_json.as_object()[0].key, "@triple");
}

TEST(CarrierTree, ExpandedJsonForms) {
  CarrierNode n;
  n.id = "http://e/n";
  n.types = {"http://e/T"};
  n.properties["http://e/one"].push_back(literal("1", "http://www.w3.org/2001/XMLSchema#integer"));
  n.properties["http://e/two"].push_back(literal("a", std::nullopt, "en", "ltr"));
  n.properties["http://e/two"].push_back(id("_:b"));
  CarrierTerm annotated = id("http://e/o");
  CarrierNode r;
  r.id = "_:r";
  annotated.annotations.push_back(std::move(r));
  n.properties["http://e/three"].push_back(std::move(annotated));
  std::vector<CarrierTerm> items;
  items.push_back(literal("x"));
  n.properties["http://e/four"].push_back(CarrierTerm(CarrierTermBody::list(std::move(items))));
  EXPECT_EQ(
      lex::json_to_vec_compact(carrier_node_to_json(n)),
      R"({"@id":"http://e/n","@type":["http://e/T"],)"
      R"("http://e/four":{"@list":[{"@value":"x"}]},)"
      R"("http://e/one":{"@type":"http://www.w3.org/2001/XMLSchema#integer","@value":"1"},)"
      R"("http://e/three":{"@id":"http://e/o","@annotation":{"@id":"_:r"}},)"
      R"("http://e/two":[{"@direction":"ltr","@language":"en","@value":"a"},{"@id":"_:b"}]})");
  CarrierNode bare;
  bare.id = "_:x";
  bare.properties["http://e/none"];
  EXPECT_EQ(lex::json_to_vec_compact(carrier_node_to_json(bare)),
            R"({"@id":"_:x","http://e/none":[]})");
}

}  // namespace
}  // namespace korvan::rdf

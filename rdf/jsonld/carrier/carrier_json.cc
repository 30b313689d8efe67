#include "rdf/jsonld/carrier/carrier_json.h"

#include <algorithm>
#include <string>
#include <utility>

namespace korvan::rdf {
namespace {

using lex::JsonArray;
using lex::JsonMember;
using lex::JsonObject;
using lex::JsonValue;

// Fills JSON slots from carrier parts. A slot's container is built whole (children as nulls)
// before the children are queued with pointers into it, so those pointers stay valid.
class CarrierJsonBuilder {
 public:
  void node(JsonValue* slot, const CarrierNode* n) { work_.push_back({Kind::Node, slot, n}); }
  void term(JsonValue* slot, const CarrierTerm* t) { work_.push_back({Kind::Term, slot, t}); }
  void body(JsonValue* slot, const CarrierTermBody* b) { work_.push_back({Kind::Body, slot, b}); }

  void run() {
    while (!work_.empty()) {
      Work w = work_.back();
      work_.pop_back();
      switch (w.kind) {
        case Kind::Node:
          build_node(w.slot, static_cast<const CarrierNode*>(w.item));
          break;
        case Kind::Term:
          build_term(w.slot, static_cast<const CarrierTerm*>(w.item));
          break;
        case Kind::Body:
          build_body(w.slot, static_cast<const CarrierTermBody*>(w.item));
          break;
      }
    }
  }

 private:
  enum class Kind : uint8_t { Node, Term, Body };
  struct Work {
    Kind kind;
    JsonValue* slot;
    const void* item;
  };

  // The value of a property: one term bare, any other count as an array.
  static JsonValue values_placeholder(const CarrierValues& values) {
    if (values.size() == 1) return JsonValue();
    return JsonValue::array(JsonArray(values.size()));
  }
  void queue_values(JsonValue* slot, const CarrierValues& values) {
    if (values.size() == 1) {
      term(slot, &values[0]);
      return;
    }
    JsonArray& a = slot->as_array();
    for (size_t i = 0; i < values.size(); ++i) term(&a[i], &values[i]);
  }

  void build_node(JsonValue* slot, const CarrierNode* n) {
    JsonObject members;
    members.reserve(n->properties.size() + 3);
    members.push_back({"@id", JsonValue::string(n->id)});
    if (!n->reverse.empty()) {
      JsonObject reverse;
      reverse.reserve(n->reverse.size());
      for (const auto& [key, values] : n->reverse) {
        reverse.push_back({key, values_placeholder(values)});
      }
      members.push_back({"@reverse", JsonValue::object(std::move(reverse))});
    }
    if (!n->types.empty()) {
      // Expanded JSON-LD holds types as strings only; other processors refuse objects there.
      JsonArray types;
      types.reserve(n->types.size());
      for (const std::string& t : n->types) types.push_back(JsonValue::string(t));
      members.push_back({"@type", JsonValue::array(std::move(types))});
    }
    for (const auto& [key, values] : n->properties) {
      members.push_back({key, values_placeholder(values)});
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
    *slot = JsonValue::object(std::move(members));
    for (JsonMember& m : slot->as_object()) {
      if (m.key == "@reverse") {
        for (JsonMember& r : m.value.as_object())
          queue_values(&r.value, n->reverse.find(r.key)->second);
      } else if (m.key != "@id" && m.key != "@type") {
        queue_values(&m.value, n->properties.find(m.key)->second);
      }
    }
  }

  // The body's members, with nulls where nested parts go; the parts are queued by the caller.
  static JsonObject body_members(const CarrierTermBody& b) {
    JsonObject members;
    switch (b.kind()) {
      case CarrierTermBody::Kind::Id:
        members.push_back({"@id", JsonValue::string(b.if_id()->id)});
        break;
      case CarrierTermBody::Kind::Literal: {
        const LiteralBody& lit = *b.if_literal();
        if (lit.direction) members.push_back({"@direction", JsonValue::string(*lit.direction)});
        if (lit.language) members.push_back({"@language", JsonValue::string(*lit.language)});
        if (lit.datatype) members.push_back({"@type", JsonValue::string(*lit.datatype)});
        members.push_back({"@value", JsonValue::string(lit.value)});
        break;
      }
      case CarrierTermBody::Kind::Triple: {
        const CarrierTriple* t = b.if_triple();
        JsonObject inner;
        inner.push_back({"@object", JsonValue()});
        inner.push_back({"@predicate", JsonValue::string(t ? t->predicate : std::string())});
        inner.push_back({"@subject", JsonValue()});
        members.push_back({"@triple", JsonValue::object(std::move(inner))});
        break;
      }
      case CarrierTermBody::Kind::List:
        members.push_back({"@list", JsonValue::array(JsonArray(b.if_list()->items.size()))});
        break;
    }
    return members;
  }

  // Queues the nested parts of a body whose members are already in place in `object`.
  void queue_body_parts(JsonObject& object, const CarrierTermBody& b) {
    if (const CarrierTriple* t = b.if_triple()) {
      JsonObject& inner = object[0].value.as_object();
      body(&inner[0].value, &t->object);
      body(&inner[2].value, &t->subject);
    } else if (const ListBody* l = b.if_list()) {
      JsonArray& a = object[0].value.as_array();
      for (size_t i = 0; i < l->items.size(); ++i) term(&a[i], &l->items[i]);
    }
  }

  void build_body(JsonValue* slot, const CarrierTermBody* b) {
    *slot = JsonValue::object(body_members(*b));
    queue_body_parts(slot->as_object(), *b);
  }

  void build_term(JsonValue* slot, const CarrierTerm* t) {
    JsonObject members = body_members(t->body);
    const size_t body_count = members.size();
    if (!t->annotations.empty()) {
      members.push_back({"@annotation", t->annotations.size() == 1
                                            ? JsonValue()
                                            : JsonValue::array(JsonArray(t->annotations.size()))});
    }
    *slot = JsonValue::object(std::move(members));
    JsonObject& object = slot->as_object();
    queue_body_parts(object, t->body);
    if (!t->annotations.empty()) {
      JsonValue& a = object[body_count].value;
      if (t->annotations.size() == 1) {
        node(&a, &t->annotations[0]);
      } else {
        for (size_t i = 0; i < t->annotations.size(); ++i) {
          node(&a.as_array()[i], &t->annotations[i]);
        }
      }
    }
  }

  std::vector<Work> work_;
};

}  // namespace

JsonValue carrier_node_to_json(const CarrierNode& node) {
  JsonValue out;
  CarrierJsonBuilder b;
  b.node(&out, &node);
  b.run();
  return out;
}

JsonValue carrier_term_to_json(const CarrierTerm& term) {
  JsonValue out;
  CarrierJsonBuilder b;
  b.term(&out, &term);
  b.run();
  return out;
}

JsonValue carrier_term_body_to_json(const CarrierTermBody& body) {
  JsonValue out;
  CarrierJsonBuilder b;
  b.body(&out, &body);
  b.run();
  return out;
}

std::vector<JsonValue> carrier_terms_to_json(const std::vector<CarrierTerm>& terms) {
  std::vector<JsonValue> out(terms.size());
  CarrierJsonBuilder b;
  for (size_t i = 0; i < terms.size(); ++i) b.term(&out[i], &terms[i]);
  b.run();
  return out;
}

}  // namespace korvan::rdf

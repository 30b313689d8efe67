// The typed carrier tree: the node objects that JSON-LD reading builds while it expands a
// document and that JSON-LD writing builds from a dataset before it writes text.
//
// A `CarrierTree` holds the default graph's `CarrierNode`s and the named `CarrierGraph`s. A node
// has an id, types, and ordered maps from property IRI to values; a value is a `CarrierTerm`: a
// `CarrierTermBody` (node reference, literal, triple term or list) with the annotation nodes of
// the statement it completes.
//
// Lists nest in lists and triple terms in triple terms to any depth, so dropping, copying,
// comparing and visiting a tree never recurse: each uses an explicit stack.
//
//   CarrierNode n;
//   n.id = "http://example.org/a";
//   n.properties["http://example.org/p"].push_back(CarrierTerm(CarrierTermBody::id("_:b0")));
//   carrier_node_normalize(n);   // types and values in their fixed order
//
//   CarrierVisitor v;
//   carrier_visitor_push_node_object(v, n);
//   while (auto step = carrier_visitor_next(v); !step.at_end()) { ... }
#ifndef KORVAN_RDF_JSONLD_CARRIER_CARRIER_TREE_H_
#define KORVAN_RDF_JSONLD_CARRIER_CARRIER_TREE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvan::rdf {

struct CarrierTerm;
struct CarrierNode;
struct CarrierTriple;

struct IdBody {
  std::string id;  // an IRI, or "_:" and a blank-node label
};

struct LiteralBody {
  std::string value;  // the lexical form
  std::optional<std::string> datatype;
  std::optional<std::string> language;
  std::optional<std::string> direction;  // "ltr" or "rtl"
};

struct TripleBody {
  std::unique_ptr<CarrierTriple> triple;
};

struct ListBody {
  std::vector<CarrierTerm> items;
};

// One term: a node reference, a literal, a triple term or a list. Move-only; copies are made
// with carrier_term_body_clone.
class CarrierTermBody {
 public:
  enum class Kind : uint8_t { Id = 0, Literal = 1, Triple = 2, List = 3 };

  CarrierTermBody();  // an empty node reference
  CarrierTermBody(CarrierTermBody&&) noexcept;
  CarrierTermBody& operator=(CarrierTermBody&&) noexcept;
  CarrierTermBody(const CarrierTermBody&) = delete;
  CarrierTermBody& operator=(const CarrierTermBody&) = delete;
  ~CarrierTermBody();

  static CarrierTermBody id(std::string id);
  static CarrierTermBody literal(LiteralBody literal);
  static CarrierTermBody triple(std::string predicate, CarrierTermBody subject,
                                CarrierTermBody object);
  static CarrierTermBody list(std::vector<CarrierTerm> items);

  Kind kind() const { return static_cast<Kind>(repr_.index()); }
  const IdBody* if_id() const { return std::get_if<IdBody>(&repr_); }
  IdBody* if_id() { return std::get_if<IdBody>(&repr_); }
  const LiteralBody* if_literal() const { return std::get_if<LiteralBody>(&repr_); }
  const CarrierTriple* if_triple() const;
  CarrierTriple* if_triple();
  const ListBody* if_list() const { return std::get_if<ListBody>(&repr_); }
  ListBody* if_list() { return std::get_if<ListBody>(&repr_); }

 private:
  friend class CarrierDropper;
  // Whether dropping this body must take nested terms apart first.
  bool nests() const;
  void drop_nested();

  std::variant<IdBody, LiteralBody, TripleBody, ListBody> repr_;
};

// A value: a body and the annotation nodes (reifiers) of the statement it completes.
struct CarrierTerm {
  std::vector<CarrierNode> annotations;
  CarrierTermBody body;

  CarrierTerm();
  explicit CarrierTerm(CarrierTermBody body);
  CarrierTerm(CarrierTerm&&) noexcept;
  CarrierTerm& operator=(CarrierTerm&&) noexcept;
  CarrierTerm(const CarrierTerm&) = delete;
  CarrierTerm& operator=(const CarrierTerm&) = delete;
  ~CarrierTerm();
};

using CarrierValues = std::vector<CarrierTerm>;
using CarrierPropertyMap = std::map<std::string, CarrierValues, std::less<>>;

struct CarrierNode {
  std::string id;
  std::vector<std::string> types;
  CarrierPropertyMap properties;
  CarrierPropertyMap reverse;
};

struct CarrierTriple {
  std::string predicate;
  CarrierTermBody subject;
  CarrierTermBody object;
};

struct CarrierGraph {
  std::string name;
  std::vector<CarrierNode> nodes;
};

struct CarrierTree {
  std::vector<CarrierNode> default_nodes;
  std::vector<CarrierGraph> graphs;
};

// ---- Copies ----

CarrierTermBody carrier_term_body_clone(const CarrierTermBody& body);
CarrierTerm carrier_term_clone(const CarrierTerm& term);
std::vector<CarrierTerm> carrier_terms_clone(const std::vector<CarrierTerm>& terms);
CarrierNode carrier_node_clone(const CarrierNode& node);

// ---- Order and equality ----

// Whether a sorts strictly before b by the bytes of their sort keys ("id=", "dir=", "dt=",
// "lang=", "value=" pieces joined by "|"; triple and list terms have the empty key).
bool carrier_term_less(const CarrierTerm& a, const CarrierTerm& b);
// The key string itself (for tests and diagnostics; comparisons never build it).
std::string carrier_term_sort_key_text(const CarrierTermBody& body);

// Sorts the node's types by bytes and every value list with carrier_term_less, stably; repeats
// stay.
void carrier_node_normalize(CarrierNode& node);

bool carrier_term_eq(const CarrierTerm& a, const CarrierTerm& b);
bool carrier_term_body_eq(const CarrierTermBody& a, const CarrierTermBody& b);
bool carrier_node_eq(const CarrierNode& a, const CarrierNode& b);

// ---- Traversal ----

// One step of a walk: a body, a node, or the end.
struct CarrierVisit {
  const CarrierTermBody* body = nullptr;
  const CarrierNode* node = nullptr;
  bool at_end() const { return body == nullptr && node == nullptr; }
};

// The pre-order walk below a node: every body reached (the subject and object of triple terms
// and the items of lists included) and every annotation node met, each node before its values.
class CarrierVisitor {
 public:
  struct Entry {
    enum class Kind : uint8_t { Value, Body, Node } kind;
    const void* item;
  };
  std::vector<Entry> stack;
};

// Pushes the values of the node's maps; the node itself is not yielded.
void carrier_visitor_push_node_object(CarrierVisitor& visitor, const CarrierNode& node);
CarrierVisit carrier_visitor_next(CarrierVisitor& visitor);

// The nodes of an ordered map from id to node, in ascending id order.
std::vector<CarrierNode> carrier_nodes_into_vec(
    std::map<std::string, CarrierNode, std::less<>> map);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_CARRIER_CARRIER_TREE_H_

#include "rdf/jsonld/carrier/carrier_tree.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/internal_failure.h"

namespace korvan::rdf {

// Takes a tree apart from a work list: each popped body or node hands its nested parts to the
// lists before it is destroyed, so every destructor that runs meets only leaves.
class CarrierDropper {
 public:
  void take_term(CarrierTerm& term) {
    for (CarrierNode& n : term.annotations) nodes_.push_back(std::move(n));
    term.annotations.clear();
    if (term.body.nests()) {
      bodies_.push_back(std::move(term.body));
      term.body = CarrierTermBody();
    }
  }
  void take_body(CarrierTermBody& body) {
    if (!body.nests()) return;
    bodies_.push_back(std::move(body));
    body = CarrierTermBody();
  }
  void take_node(CarrierNode& node) { nodes_.push_back(std::move(node)); }

  void run() {
    while (!bodies_.empty() || !nodes_.empty()) {
      if (!nodes_.empty()) {
        CarrierNode node = std::move(nodes_.back());
        nodes_.pop_back();
        for (auto* map : {&node.properties, &node.reverse}) {
          for (auto& [key, values] : *map) {
            for (CarrierTerm& t : values) take_term(t);
          }
        }
        continue;
      }
      CarrierTermBody body = std::move(bodies_.back());
      bodies_.pop_back();
      if (CarrierTriple* triple = body.if_triple()) {
        take_body(triple->subject);
        take_body(triple->object);
      } else if (ListBody* list = body.if_list()) {
        for (CarrierTerm& t : list->items) take_term(t);
      }
      body.repr_ = IdBody{};
    }
  }

 private:
  std::vector<CarrierTermBody> bodies_;
  std::vector<CarrierNode> nodes_;
};

// ---- CarrierTermBody ----

CarrierTermBody::CarrierTermBody() = default;
CarrierTermBody::CarrierTermBody(CarrierTermBody&&) noexcept = default;
CarrierTermBody& CarrierTermBody::operator=(CarrierTermBody&& other) noexcept {
  if (this != &other) {
    // `other` may live inside this body: take it out before this body is dropped.
    CarrierTermBody taken(std::move(other));
    if (nests()) drop_nested();
    repr_ = std::move(taken.repr_);
  }
  return *this;
}
CarrierTermBody::~CarrierTermBody() {
  if (nests()) drop_nested();
}

bool CarrierTermBody::nests() const {
  if (const TripleBody* t = std::get_if<TripleBody>(&repr_)) return t->triple != nullptr;
  if (const ListBody* l = std::get_if<ListBody>(&repr_)) return !l->items.empty();
  return false;
}

void CarrierTermBody::drop_nested() {
  CarrierDropper dropper;
  if (CarrierTriple* triple = if_triple()) {
    dropper.take_body(triple->subject);
    dropper.take_body(triple->object);
  } else if (ListBody* list = if_list()) {
    for (CarrierTerm& t : list->items) dropper.take_term(t);
  }
  repr_ = IdBody{};
  dropper.run();
}

CarrierTermBody CarrierTermBody::id(std::string id) {
  CarrierTermBody b;
  b.repr_ = IdBody{std::move(id)};
  return b;
}

CarrierTermBody CarrierTermBody::literal(LiteralBody literal) {
  CarrierTermBody b;
  b.repr_ = std::move(literal);
  return b;
}

CarrierTermBody CarrierTermBody::triple(std::string predicate, CarrierTermBody subject,
                                        CarrierTermBody object) {
  CarrierTermBody b;
  auto t = std::make_unique<CarrierTriple>();
  t->predicate = std::move(predicate);
  t->subject = std::move(subject);
  t->object = std::move(object);
  b.repr_ = TripleBody{std::move(t)};
  return b;
}

CarrierTermBody CarrierTermBody::list(std::vector<CarrierTerm> items) {
  CarrierTermBody b;
  b.repr_ = ListBody{std::move(items)};
  return b;
}

const CarrierTriple* CarrierTermBody::if_triple() const {
  const TripleBody* t = std::get_if<TripleBody>(&repr_);
  return t ? t->triple.get() : nullptr;
}

CarrierTriple* CarrierTermBody::if_triple() {
  TripleBody* t = std::get_if<TripleBody>(&repr_);
  return t ? t->triple.get() : nullptr;
}

// ---- CarrierTerm ----

CarrierTerm::CarrierTerm() = default;
CarrierTerm::CarrierTerm(CarrierTermBody b) : body(std::move(b)) {}
CarrierTerm::CarrierTerm(CarrierTerm&&) noexcept = default;
CarrierTerm& CarrierTerm::operator=(CarrierTerm&& other) noexcept {
  if (this != &other) {
    // `other` may live inside this value: take it out before this value is dropped.
    std::vector<CarrierNode> taken_annotations = std::move(other.annotations);
    CarrierTermBody taken_body(std::move(other.body));
    if (!annotations.empty()) {
      CarrierDropper dropper;
      for (CarrierNode& n : annotations) dropper.take_node(n);
      annotations.clear();
      dropper.run();
    }
    annotations = std::move(taken_annotations);
    body = std::move(taken_body);
  }
  return *this;
}
CarrierTerm::~CarrierTerm() {
  if (annotations.empty()) return;
  CarrierDropper dropper;
  for (CarrierNode& n : annotations) dropper.take_node(n);
  annotations.clear();
  dropper.run();
}

// ---- Copies ----

namespace {

// Copies with an explicit stack of (source, destination) pairs. Each destination vector is
// sized once before pairs pointing into it are pushed, so the pointers stay valid.
class CarrierCloner {
 public:
  void body(const CarrierTermBody* src, CarrierTermBody* dst) {
    work_.push_back(std::make_pair(src, dst));
  }
  void term(const CarrierTerm* src, CarrierTerm* dst) { work_.push_back(std::make_pair(src, dst)); }
  void node(const CarrierNode* src, CarrierNode* dst) { work_.push_back(std::make_pair(src, dst)); }

  void run() {
    while (!work_.empty()) {
      Work w = work_.back();
      work_.pop_back();
      std::visit([this](auto pair) { step(pair.first, pair.second); }, w);
    }
  }

 private:
  using Work = std::variant<std::pair<const CarrierTermBody*, CarrierTermBody*>,
                            std::pair<const CarrierTerm*, CarrierTerm*>,
                            std::pair<const CarrierNode*, CarrierNode*>>;

  void step(const CarrierTermBody* src, CarrierTermBody* dst) {
    switch (src->kind()) {
      case CarrierTermBody::Kind::Id:
        *dst = CarrierTermBody::id(src->if_id()->id);
        return;
      case CarrierTermBody::Kind::Literal:
        *dst = CarrierTermBody::literal(*src->if_literal());
        return;
      case CarrierTermBody::Kind::Triple: {
        const CarrierTriple* t = src->if_triple();
        if (t == nullptr) base::throw_internal_failure("a triple term holds its parts");
        *dst = CarrierTermBody::triple(t->predicate, CarrierTermBody(), CarrierTermBody());
        CarrierTriple* d = dst->if_triple();
        body(&t->subject, &d->subject);
        body(&t->object, &d->object);
        return;
      }
      case CarrierTermBody::Kind::List: {
        const ListBody* l = src->if_list();
        *dst = CarrierTermBody::list(std::vector<CarrierTerm>(l->items.size()));
        ListBody* d = dst->if_list();
        for (size_t i = 0; i < l->items.size(); ++i) term(&l->items[i], &d->items[i]);
        return;
      }
    }
  }
  void step(const CarrierTerm* src, CarrierTerm* dst) {
    dst->annotations.resize(src->annotations.size());
    for (size_t i = 0; i < src->annotations.size(); ++i) {
      node(&src->annotations[i], &dst->annotations[i]);
    }
    body(&src->body, &dst->body);
  }
  void step(const CarrierNode* src, CarrierNode* dst) {
    dst->id = src->id;
    dst->types = src->types;
    copy_map(src->properties, dst->properties);
    copy_map(src->reverse, dst->reverse);
  }
  void copy_map(const CarrierPropertyMap& src, CarrierPropertyMap& dst) {
    for (const auto& [key, values] : src) {
      CarrierValues& out = dst[key];
      out.resize(values.size());
      for (size_t i = 0; i < values.size(); ++i) term(&values[i], &out[i]);
    }
  }

  std::vector<Work> work_;
};

}  // namespace

CarrierTermBody carrier_term_body_clone(const CarrierTermBody& body) {
  CarrierTermBody out;
  CarrierCloner c;
  c.body(&body, &out);
  c.run();
  return out;
}

CarrierTerm carrier_term_clone(const CarrierTerm& term) {
  CarrierTerm out;
  CarrierCloner c;
  c.term(&term, &out);
  c.run();
  return out;
}

std::vector<CarrierTerm> carrier_terms_clone(const std::vector<CarrierTerm>& terms) {
  std::vector<CarrierTerm> out(terms.size());
  CarrierCloner c;
  for (size_t i = 0; i < terms.size(); ++i) c.term(&terms[i], &out[i]);
  c.run();
  return out;
}

CarrierNode carrier_node_clone(const CarrierNode& node) {
  CarrierNode out;
  CarrierCloner c;
  c.node(&node, &out);
  c.run();
  return out;
}

// ---- Order ----

namespace {

// The pieces of a sort key and a cursor over the bytes of their "|"-joined concatenation.
struct SortKey {
  std::array<std::string_view, 8> parts;  // label, text, label, text, ...
  size_t count = 0;

  void add(std::string_view label, std::string_view text) {
    parts[count++] = label;
    parts[count++] = text;
  }
};

SortKey sort_key(const CarrierTermBody& body) {
  SortKey key;
  if (const IdBody* id = body.if_id()) {
    key.add("id=", id->id);
  } else if (const LiteralBody* lit = body.if_literal()) {
    if (lit->direction) key.add("dir=", *lit->direction);
    if (lit->datatype) key.add("dt=", *lit->datatype);
    if (lit->language) key.add("lang=", *lit->language);
    key.add("value=", lit->value);
  }
  return key;
}

class KeyCursor {
 public:
  explicit KeyCursor(const SortKey& key) : key_(key) {}
  // The next byte, or -1 at the end.
  int next() {
    while (part_ < key_.count) {
      std::string_view p = key_.parts[part_];
      if (offset_ < p.size()) return static_cast<unsigned char>(p[offset_++]);
      ++part_;
      offset_ = 0;
      // A separator between pieces: after a text part, when another piece follows.
      if (part_ % 2 == 0 && part_ < key_.count) return '|';
    }
    return -1;
  }

 private:
  const SortKey& key_;
  size_t part_ = 0;
  size_t offset_ = 0;
};

}  // namespace

bool carrier_term_less(const CarrierTerm& a, const CarrierTerm& b) {
  const SortKey ka = sort_key(a.body);
  const SortKey kb = sort_key(b.body);
  KeyCursor ca(ka), cb(kb);
  for (;;) {
    const int x = ca.next();
    const int y = cb.next();
    if (x != y) return x < y;
    if (x < 0) return false;
  }
}

std::string carrier_term_sort_key_text(const CarrierTermBody& body) {
  const SortKey k = sort_key(body);
  KeyCursor c(k);
  std::string out;
  for (int x = c.next(); x >= 0; x = c.next()) out.push_back(static_cast<char>(x));
  return out;
}

void carrier_node_normalize(CarrierNode& node) {
  if (node.types.size() >= 2) std::stable_sort(node.types.begin(), node.types.end());
  for (auto* map : {&node.properties, &node.reverse}) {
    for (auto& [key, values] : *map) {
      if (values.size() >= 2) std::stable_sort(values.begin(), values.end(), carrier_term_less);
    }
  }
}

// ---- Equality ----

namespace {

bool literal_eq(const LiteralBody& a, const LiteralBody& b) {
  return a.value == b.value && a.datatype == b.datatype && a.language == b.language &&
         a.direction == b.direction;
}

class CarrierComparer {
 public:
  using Work = std::variant<std::pair<const CarrierTermBody*, const CarrierTermBody*>,
                            std::pair<const CarrierTerm*, const CarrierTerm*>,
                            std::pair<const CarrierNode*, const CarrierNode*>>;
  bool run(Work first) {
    work_.push_back(first);
    while (!work_.empty()) {
      Work w = work_.back();
      work_.pop_back();
      if (!std::visit([this](auto pair) { return step(pair.first, pair.second); }, w)) return false;
    }
    return true;
  }

 private:
  bool step(const CarrierTermBody* a, const CarrierTermBody* b) {
    if (a->kind() != b->kind()) return false;
    switch (a->kind()) {
      case CarrierTermBody::Kind::Id:
        return a->if_id()->id == b->if_id()->id;
      case CarrierTermBody::Kind::Literal:
        return literal_eq(*a->if_literal(), *b->if_literal());
      case CarrierTermBody::Kind::Triple: {
        const CarrierTriple* x = a->if_triple();
        const CarrierTriple* y = b->if_triple();
        if (x == nullptr || y == nullptr) return x == y;
        if (x->predicate != y->predicate) return false;
        work_.push_back(std::make_pair(&x->object, &y->object));
        work_.push_back(std::make_pair(&x->subject, &y->subject));
        return true;
      }
      case CarrierTermBody::Kind::List: {
        const auto& x = a->if_list()->items;
        const auto& y = b->if_list()->items;
        if (x.size() != y.size()) return false;
        for (size_t i = x.size(); i-- > 0;) work_.push_back(std::make_pair(&x[i], &y[i]));
        return true;
      }
    }
    return false;
  }
  bool step(const CarrierTerm* a, const CarrierTerm* b) {
    if (a->annotations.size() != b->annotations.size()) return false;
    for (size_t i = a->annotations.size(); i-- > 0;) {
      work_.push_back(std::make_pair(&a->annotations[i], &b->annotations[i]));
    }
    work_.push_back(std::make_pair(&a->body, &b->body));
    return true;
  }
  bool step(const CarrierNode* a, const CarrierNode* b) {
    if (a->id != b->id || a->types != b->types) return false;
    return push_map(a->properties, b->properties) && push_map(a->reverse, b->reverse);
  }
  bool push_map(const CarrierPropertyMap& a, const CarrierPropertyMap& b) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (x->first != y->first || x->second.size() != y->second.size()) return false;
      for (size_t i = 0; i < x->second.size(); ++i) {
        work_.push_back(std::make_pair(&x->second[i], &y->second[i]));
      }
    }
    return true;
  }

  std::vector<Work> work_;
};

}  // namespace

bool carrier_term_eq(const CarrierTerm& a, const CarrierTerm& b) {
  return CarrierComparer().run(std::make_pair(&a, &b));
}
bool carrier_term_body_eq(const CarrierTermBody& a, const CarrierTermBody& b) {
  return CarrierComparer().run(std::make_pair(&a, &b));
}
bool carrier_node_eq(const CarrierNode& a, const CarrierNode& b) {
  return CarrierComparer().run(std::make_pair(&a, &b));
}

// ---- Traversal ----

namespace {

void push_values(CarrierVisitor& v, const CarrierPropertyMap& map) {
  for (auto it = map.rbegin(); it != map.rend(); ++it) {
    for (auto t = it->second.rbegin(); t != it->second.rend(); ++t) {
      v.stack.push_back({CarrierVisitor::Entry::Kind::Value, &*t});
    }
  }
}

}  // namespace

void carrier_visitor_push_node_object(CarrierVisitor& visitor, const CarrierNode& node) {
  push_values(visitor, node.reverse);
  push_values(visitor, node.properties);
}

CarrierVisit carrier_visitor_next(CarrierVisitor& visitor) {
  using Kind = CarrierVisitor::Entry::Kind;
  while (!visitor.stack.empty()) {
    CarrierVisitor::Entry e = visitor.stack.back();
    visitor.stack.pop_back();
    switch (e.kind) {
      case Kind::Value: {
        const auto* t = static_cast<const CarrierTerm*>(e.item);
        for (auto n = t->annotations.rbegin(); n != t->annotations.rend(); ++n) {
          visitor.stack.push_back({Kind::Node, &*n});
        }
        visitor.stack.push_back({Kind::Body, &t->body});
        break;
      }
      case Kind::Body: {
        const auto* b = static_cast<const CarrierTermBody*>(e.item);
        if (const CarrierTriple* t = b->if_triple()) {
          visitor.stack.push_back({Kind::Body, &t->object});
          visitor.stack.push_back({Kind::Body, &t->subject});
        } else if (const ListBody* l = b->if_list()) {
          for (auto i = l->items.rbegin(); i != l->items.rend(); ++i) {
            visitor.stack.push_back({Kind::Value, &*i});
          }
        }
        return CarrierVisit{b, nullptr};
      }
      case Kind::Node: {
        const auto* n = static_cast<const CarrierNode*>(e.item);
        carrier_visitor_push_node_object(visitor, *n);
        return CarrierVisit{nullptr, n};
      }
    }
  }
  return CarrierVisit{};
}

std::vector<CarrierNode> carrier_nodes_into_vec(
    std::map<std::string, CarrierNode, std::less<>> map) {
  std::vector<CarrierNode> out;
  out.reserve(map.size());
  while (!map.empty()) {
    auto node = map.extract(map.begin());
    out.push_back(std::move(node.mapped()));
  }
  return out;
}

}  // namespace korvan::rdf

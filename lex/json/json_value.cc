#include "lex/json/json_value.h"

#include <algorithm>

#include "base/internal_failure.h"
#include "hash/flat_hash_map.h"
#include "lex/json/json_number.h"

namespace korvan::lex {
namespace {

bool key_less(const JsonMember& a, const JsonMember& b) {
  return std::string_view(a.key) < std::string_view(b.key);
}

// Pushes the children of a container onto `stack` (moved out), leaving the container empty.
// Moves the non-empty containers among the children of `v` onto the stack, then frees the
// children: what is left of them is scalars and empty containers, whose release goes no deeper.
void move_children(JsonValue& v, std::vector<JsonValue>& stack) {
  auto take = [&stack](JsonValue& child) {
    const JsonArray* a = child.if_array();
    const JsonObject* o = child.if_object();
    if ((a && !a->empty()) || (o && !o->empty())) stack.push_back(std::move(child));
  };
  if (JsonArray* a = v.if_array()) {
    for (JsonValue& e : *a) take(e);
    a->clear();
  } else if (JsonObject* o = v.if_object()) {
    for (JsonMember& m : *o) take(m.value);
    o->clear();
  }
}

bool numbers_equal(const std::string& a, const std::string& b) {
  return a == b || json_number_normalize(a) == json_number_normalize(b);
}

template <bool kExact>
bool equal_walk(const JsonValue& a, const JsonValue& b) {
  std::vector<std::pair<const JsonValue*, const JsonValue*>> stack;
  stack.emplace_back(&a, &b);
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    if (x->kind() != y->kind()) return false;
    switch (x->kind()) {
      case JsonKind::Null:
        break;
      case JsonKind::Bool:
        if (x->as_bool() != y->as_bool()) return false;
        break;
      case JsonKind::Number:
        if (kExact ? x->number_text() != y->number_text()
                   : !numbers_equal(x->number_text(), y->number_text())) {
          return false;
        }
        break;
      case JsonKind::String:
        if (x->as_string() != y->as_string()) return false;
        break;
      case JsonKind::Array: {
        const JsonArray& xa = x->as_array();
        const JsonArray& ya = y->as_array();
        if (xa.size() != ya.size()) return false;
        for (size_t i = 0; i < xa.size(); ++i) stack.emplace_back(&xa[i], &ya[i]);
        break;
      }
      case JsonKind::Object: {
        const JsonObject& xo = x->as_object();
        const JsonObject& yo = y->as_object();
        if (xo.size() != yo.size()) return false;
        bool same_order = true;
        for (size_t i = 0; i < xo.size() && same_order; ++i) same_order = xo[i].key == yo[i].key;
        if (same_order) {
          for (size_t i = 0; i < xo.size(); ++i) stack.emplace_back(&xo[i].value, &yo[i].value);
          break;
        }
        if (kExact) return false;
        std::vector<const JsonMember*> xs = json_object_sorted_view(xo);
        std::vector<const JsonMember*> ys = json_object_sorted_view(yo);
        for (size_t i = 0; i < xs.size(); ++i) {
          if (xs[i]->key != ys[i]->key) return false;
        }
        for (size_t i = 0; i < xs.size(); ++i) stack.emplace_back(&xs[i]->value, &ys[i]->value);
        break;
      }
    }
  }
  return true;
}

template <bool kDedup>
void sort_walk(JsonValue& root) {
  std::vector<JsonValue*> stack{&root};
  while (!stack.empty()) {
    JsonValue* v = stack.back();
    stack.pop_back();
    if (JsonArray* a = v->if_array()) {
      for (JsonValue& e : *a) stack.push_back(&e);
    } else if (JsonObject* o = v->if_object()) {
      if (o->size() >= 2) {
        std::stable_sort(o->begin(), o->end(), key_less);
        if (kDedup && json_object_first_repeated_name(*o)) {
          JsonObject kept;
          kept.reserve(o->size());
          for (JsonMember& m : *o) {
            if (!kept.empty() && kept.back().key == m.key) {
              kept.back().value = std::move(m.value);
            } else {
              kept.push_back(std::move(m));
            }
          }
          *o = std::move(kept);
        }
      }
      for (JsonMember& m : *o) stack.push_back(&m.value);
    }
  }
}

}  // namespace

JsonValue::JsonValue(const JsonValue& other) : JsonValue(json_value_clone(other)) {}

JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) *this = json_value_clone(other);
  return *this;
}

void JsonValue::drop_subtree() {
  // Containers are emptied onto the stack before they are freed, so no destructor below this
  // one ever meets a non-empty container.
  std::vector<JsonValue> stack;
  move_children(*this, stack);
  while (!stack.empty()) {
    JsonValue v = std::move(stack.back());
    stack.pop_back();
    move_children(v, stack);
  }
}

const JsonValue* json_object_get(const JsonObject& members, std::string_view key) {
  for (const JsonMember& m : members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

bool json_object_contains(const JsonObject& members, std::string_view key) {
  return json_object_get(members, key) != nullptr;
}

std::optional<JsonValue> json_object_remove(JsonObject& members, std::string_view key) {
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->key == key) {
      JsonValue value = std::move(it->value);
      members.erase(it);
      return value;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> json_object_first_repeated_name(const JsonObject& members) {
  hash::FlatHashSet<std::string_view, hash::PlacementHash<std::string_view>> seen;
  for (const JsonMember& m : members) {
    if (!seen.insert(std::string_view(m.key)).second) return std::string_view(m.key);
  }
  return std::nullopt;
}

std::vector<const JsonMember*> json_object_sorted_view(const JsonObject& members) {
  std::vector<const JsonMember*> view;
  view.reserve(members.size());
  for (const JsonMember& m : members) view.push_back(&m);
  std::stable_sort(view.begin(), view.end(),
                   [](const JsonMember* a, const JsonMember* b) { return key_less(*a, *b); });
  return view;
}

JsonValue json_value_take(JsonValue& value) {
  JsonValue out = std::move(value);
  value = JsonValue();
  return out;
}

JsonValue json_value_clone(const JsonValue& value) {
  struct Entry {
    const JsonValue* node;
    bool exiting;
  };
  std::vector<Entry> work{{&value, false}};
  std::vector<JsonValue> results;
  while (!work.empty()) {
    Entry e = work.back();
    work.pop_back();
    const JsonValue& n = *e.node;
    if (e.exiting) {
      if (const JsonArray* a = n.if_array()) {
        JsonArray copy;
        copy.reserve(a->size());
        for (size_t i = results.size() - a->size(); i < results.size(); ++i) {
          copy.push_back(std::move(results[i]));
        }
        results.resize(results.size() - a->size());
        results.push_back(JsonValue::array(std::move(copy)));
      } else if (const JsonObject* o = n.if_object()) {
        JsonObject copy;
        copy.reserve(o->size());
        const size_t first = results.size() - o->size();
        for (size_t i = 0; i < o->size(); ++i) {
          copy.push_back(JsonMember{(*o)[i].key, std::move(results[first + i])});
        }
        results.resize(first);
        results.push_back(JsonValue::object(std::move(copy)));
      } else {
        base::throw_internal_failure("only a container is exited");
      }
      continue;
    }
    switch (n.kind()) {
      case JsonKind::Null:
        results.emplace_back();
        break;
      case JsonKind::Bool:
        results.push_back(JsonValue::boolean(n.as_bool()));
        break;
      case JsonKind::Number:
        results.push_back(JsonValue::number(n.number_text()));
        break;
      case JsonKind::String:
        results.push_back(JsonValue::string(n.as_string()));
        break;
      case JsonKind::Array: {
        work.push_back({&n, true});
        const JsonArray& a = n.as_array();
        for (auto it = a.rbegin(); it != a.rend(); ++it) work.push_back({&*it, false});
        break;
      }
      case JsonKind::Object: {
        work.push_back({&n, true});
        const JsonObject& o = n.as_object();
        for (auto it = o.rbegin(); it != o.rend(); ++it) work.push_back({&it->value, false});
        break;
      }
    }
  }
  if (results.size() != 1) base::throw_internal_failure("the root's copy is assembled last");
  return std::move(results.back());
}

bool json_value_equal(const JsonValue& a, const JsonValue& b) { return equal_walk<false>(a, b); }

bool json_value_equal_exact(const JsonValue& a, const JsonValue& b) {
  return equal_walk<true>(a, b);
}

void json_value_sort_members(JsonValue& value) { sort_walk<false>(value); }

void json_value_sort_dedup_members(JsonValue& value) { sort_walk<true>(value); }

void json_pointer_push_segment(std::string& pointer, std::string_view segment) {
  pointer.push_back('/');
  for (char c : segment) {
    if (c == '~') {
      pointer += "~0";
    } else if (c == '/') {
      pointer += "~1";
    } else {
      pointer.push_back(c);
    }
  }
}

}  // namespace korvan::lex

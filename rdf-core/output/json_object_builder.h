// Member-by-member building of JSON objects for the report writers.
//
// An object is a growable array of (key, value) members in insertion order; the value type is
// the JSON value of the writer (a string value is made as `Value(std::string)`). Inserting a key
// that is already present replaces that member's value in place, so members keep the position
// of their first insertion:
//
//   JsonObjectMembers<JsonValue> object;
//   json_map_insert_str(object, "a", "1");
//   json_map_insert_str(object, "b", "2");
//   json_map_insert_str(object, "a", "3");   // members a = "3", b = "2"
//
// `json_map_push_entry` appends without looking, for keys the caller knows to be new.
#ifndef KORVAN_RDF_CORE_OUTPUT_JSON_OBJECT_BUILDER_H_
#define KORVAN_RDF_CORE_OUTPUT_JSON_OBJECT_BUILDER_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvan::rdf_core {

template <class Value>
using JsonObjectMembers = std::vector<std::pair<std::string, Value>>;

// Sets `key` to `value`: replaces the value of the member with that key in place and returns
// the old value, or appends a new member and returns nothing.
template <class Value>
std::optional<Value> json_map_insert(JsonObjectMembers<Value>& object, std::string_view key,
                                     Value value) {
  for (auto& member : object) {
    if (member.first == key) return std::exchange(member.second, std::move(value));
  }
  object.emplace_back(std::string(key), std::move(value));
  return std::nullopt;
}

// Sets `key` to the string value `text`.
template <class Value>
JsonObjectMembers<Value>& json_map_insert_str(JsonObjectMembers<Value>& object,
                                              std::string_view key, std::string_view text) {
  json_map_insert(object, key, Value(std::string(text)));
  return object;
}

// Sets `key` to `value`.
template <class Value>
JsonObjectMembers<Value>& json_map_with_value(JsonObjectMembers<Value>& object,
                                              std::string_view key, Value value) {
  json_map_insert(object, key, std::move(value));
  return object;
}

// Appends the member without looking for an existing key.
template <class Value>
void json_map_push_entry(JsonObjectMembers<Value>& object, std::string_view key, Value value) {
  object.emplace_back(std::string(key), std::move(value));
}

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_OUTPUT_JSON_OBJECT_BUILDER_H_

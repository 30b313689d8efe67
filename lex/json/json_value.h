// The JSON document model: `JsonValue`, a tagged union of null, boolean, number, string, array
// and object, and the operations that look into, copy, compare and sort it.
//
// Numbers keep the exact text they were written with (1.50, -0, 1E+05); object members are an
// ordered list in document order, repeated names included. Every walk over a tree (copy, drop,
// equality, sorting) uses an explicit work stack, so documents nested to any depth are handled
// in constant machine-stack space.
//
//   JsonValue doc = JsonValue::object({{"a", JsonValue::number("1.0")}});
//   const JsonValue* a = json_object_get(doc.as_object(), "a");
//   json_value_equal(*a, JsonValue::number("1"));   // true: same decimal value
//   json_value_equal_exact(*a, JsonValue::number("1"));   // false: different text
#ifndef KORVAN_LEX_JSON_JSON_VALUE_H_
#define KORVAN_LEX_JSON_JSON_VALUE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace korvan::lex {

// The tag of a value; the numbers are fixed.
enum class JsonKind : uint8_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

class JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;

// The lexical text of a number, never empty.
struct JsonNumber {
  std::string text;
};

class JsonValue {
 public:
  JsonValue() = default;  // null
  static JsonValue null() { return JsonValue(); }
  static JsonValue boolean(bool b) { return JsonValue(std::in_place_index<1>, b); }
  static JsonValue number(std::string text) {
    return JsonValue(std::in_place_index<2>, JsonNumber{std::move(text)});
  }
  static JsonValue string(std::string s) { return JsonValue(std::in_place_index<3>, std::move(s)); }
  static JsonValue array(JsonArray elements = {}) {
    return JsonValue(std::in_place_index<4>, std::move(elements));
  }
  static JsonValue object(JsonObject members = {}) {
    return JsonValue(std::in_place_index<5>, std::move(members));
  }

  // A copy is a deep copy made with json_value_clone; dropping releases the subtree without
  // recursion.
  JsonValue(const JsonValue& other);
  JsonValue& operator=(const JsonValue& other);
  JsonValue(JsonValue&&) noexcept = default;
  JsonValue& operator=(JsonValue&&) noexcept = default;
  ~JsonValue() {
    if (is_container()) drop_subtree();
  }

  JsonKind kind() const { return static_cast<JsonKind>(repr_.index()); }
  bool is_null() const { return kind() == JsonKind::Null; }
  bool is_container() const { return repr_.index() >= 4; }

  // Accessors of the payload; the kind must match (std::bad_variant_access otherwise).
  bool as_bool() const { return std::get<1>(repr_); }
  const std::string& number_text() const { return std::get<2>(repr_).text; }
  const std::string& as_string() const { return std::get<3>(repr_); }
  std::string& as_string() { return std::get<3>(repr_); }
  const JsonArray& as_array() const { return std::get<4>(repr_); }
  JsonArray& as_array() { return std::get<4>(repr_); }
  const JsonObject& as_object() const { return std::get<5>(repr_); }
  JsonObject& as_object() { return std::get<5>(repr_); }

  // The payload when the kind matches, else null.
  const std::string* if_string() const { return std::get_if<3>(&repr_); }
  const JsonArray* if_array() const { return std::get_if<4>(&repr_); }
  JsonArray* if_array() { return std::get_if<4>(&repr_); }
  const JsonObject* if_object() const { return std::get_if<5>(&repr_); }
  JsonObject* if_object() { return std::get_if<5>(&repr_); }

 private:
  using Repr = std::variant<std::monostate, bool, JsonNumber, std::string, JsonArray, JsonObject>;
  // Builds the payload in place, so a factory result is never moved on its way out.
  template <size_t kIndex, class Payload>
  JsonValue(std::in_place_index_t<kIndex> index, Payload&& payload)
      : repr_(index, std::forward<Payload>(payload)) {}
  void drop_subtree();

  Repr repr_;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// The value of the first member named `key`, or null.
const JsonValue* json_object_get(const JsonObject& members, std::string_view key);
bool json_object_contains(const JsonObject& members, std::string_view key);
// Removes the first member named `key` (later members keep their order) and returns its value.
std::optional<JsonValue> json_object_remove(JsonObject& members, std::string_view key);
// The key of the first member whose key already occurred earlier in the list.
std::optional<std::string_view> json_object_first_repeated_name(const JsonObject& members);
// The members stably sorted by key bytes (unsigned, a proper prefix first).
std::vector<const JsonMember*> json_object_sorted_view(const JsonObject& members);

// Moves the value out, leaving null behind.
JsonValue json_value_take(JsonValue& value);
JsonValue json_value_clone(const JsonValue& value);

// Equality with numbers compared by decimal value (1 == 1.0 == 1e0, -0 == 0) and objects as
// member multisets (repeated keys pair in document order).
bool json_value_equal(const JsonValue& a, const JsonValue& b);
// Equality of structure and text: numbers by their text, members in the same order.
bool json_value_equal_exact(const JsonValue& a, const JsonValue& b);

// Sorts the members of every object in the tree by key, stably; repeated keys are kept.
void json_value_sort_members(JsonValue& value);
// As json_value_sort_members, keeping of each repeated key only the member that came last.
void json_value_sort_dedup_members(JsonValue& value);

// Appends "/" and the segment with "~" written "~0" and "/" written "~1".
void json_pointer_push_segment(std::string& pointer, std::string_view segment);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_JSON_JSON_VALUE_H_

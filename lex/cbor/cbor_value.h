// One CBOR data item (RFC 8949) in memory, its deterministic encoder, deep copy and diagnostic
// notation.
//
// `CborValue` holds one of ten variants: Integer (-2^64 .. 2^64-1), Bytes, Float, Text, Bool,
// Null, Simple, Tag (a number and one item), Array and Map (entries in stored order, any key
// type, repeated keys kept). Values own their children; nothing is shared. Encoding, copying,
// printing and releasing walk explicit stacks, so nesting depth never reaches the call stack.
//
//   CborValue map = CborValue::map({{cbor_text_from_str("b"), CborValue::integer(1)},
//                                   {CborValue::integer(256), CborValue::integer(2)}});
//   std::vector<uint8_t> bytes = cbor_to_vec(map);      // A2 19 01 00 02 61 62 01 (keys sorted)
//   std::string text = cbor_diagnostic_text(map);        // {"b": 1, 256: 2}
//
// The deterministic encoding writes every head in its shortest form, floats in the narrowest
// width that keeps their bits, and every map's entries sorted by the bytes of their encoded keys
// (stable, so equal keys keep their order). `cbor_to_vec_in_stored_order` sorts nothing.
#ifndef KORVAN_LEX_CBOR_CBOR_VALUE_H_
#define KORVAN_LEX_CBOR_CBOR_VALUE_H_

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvan::lex {

enum class CborKind : uint8_t { Integer, Bytes, Float, Text, Bool, Null, Simple, Tag, Array, Map };

class CborValue {
 public:
  CborValue() = default;  // Null
  CborValue(CborValue&&) noexcept = default;
  CborValue& operator=(CborValue&& other) noexcept;
  CborValue(const CborValue&) = delete;
  CborValue& operator=(const CborValue&) = delete;
  // Releases nested children from a work list, never by recursion.
  ~CborValue();

  static CborValue integer(__int128 v);
  static CborValue bytes(std::vector<uint8_t> b);
  static CborValue float64(double v);
  static CborValue text(std::string t);
  static CborValue boolean(bool v);
  static CborValue null() { return CborValue(); }
  // A simple value other than 20-22 (Bool and Null) and 24-31 (never valid).
  static CborValue simple(uint8_t v);
  static CborValue tag(uint64_t number, CborValue item);
  static CborValue array(std::vector<CborValue> elements);
  static CborValue map(std::vector<std::pair<CborValue, CborValue>> entries);

  CborKind kind() const { return kind_; }
  __int128 as_integer() const { return scalar_.integer; }
  double as_float() const { return scalar_.f; }
  bool as_bool() const { return scalar_.b; }
  uint8_t as_simple() const { return scalar_.simple; }
  uint64_t tag_number() const { return scalar_.tag; }
  // Bytes and Text: the payload.
  const std::string& payload() const { return data_; }
  std::span<const uint8_t> as_bytes() const {
    return {reinterpret_cast<const uint8_t*>(data_.data()), data_.size()};
  }
  // Tag: the item.
  const CborValue& tag_item() const { return items_[0]; }
  // Array: the elements.
  std::span<const CborValue> elements() const { return items_; }
  // Map: the number of entries and each entry's key and value, in stored order.
  size_t map_size() const { return items_.size() / 2; }
  const CborValue& map_key(size_t i) const { return items_[2 * i]; }
  const CborValue& map_value(size_t i) const { return items_[2 * i + 1]; }
  // The child items in order: a tag's one item, an array's elements, a map's keys and values
  // alternating.
  std::span<const CborValue> children() const { return items_; }
  std::vector<CborValue>& mutable_children() { return items_; }

  // Builders of containers from children already in `items_` layout (see children()).
  static CborValue container(CborKind kind, uint64_t tag_number, std::vector<CborValue> items);

 private:
  CborKind kind_ = CborKind::Null;
  union Scalar {
    __int128 integer;
    double f;
    bool b;
    uint8_t simple;
    uint64_t tag;
  } scalar_{};
  std::string data_;
  std::vector<CborValue> items_;
};

// Appends the deterministic encoding of `value`.
void cbor_encode_into(const CborValue& value, std::vector<uint8_t>& out);
std::vector<uint8_t> cbor_to_vec(const CborValue& value);
// Every map's entries in stored order.
std::vector<uint8_t> cbor_to_vec_in_stored_order(const CborValue& value);
void cbor_encode_value(const CborValue& value, std::vector<uint8_t>& out, bool sort_map_keys);
// Writes a value that is not a Tag, Array or Map and returns true; returns false (writing
// nothing) for those three.
bool cbor_encode_scalar(const CborValue& value, std::vector<uint8_t>& out);
// 3, 5 or 9 bytes: the narrowest width whose value widens back to the same 64 bits.
void cbor_encode_float_shortest(double value, std::vector<uint8_t>& out);

// A map's entries as (deterministic key encoding, value), sorted by key bytes (stable), without
// the entries whose Text key is one of `excluded`.
std::vector<std::pair<std::vector<uint8_t>, const CborValue*>> cbor_sorted_map_entries(
    const CborValue& map, std::span<const std::string_view> excluded = {});

CborValue cbor_value_clone(const CborValue& value);
CborValue cbor_text_from_str(std::string_view text);
// The value of the first entry whose key is a Text equal to `name`.
const CborValue* cbor_map_get(const CborValue& map, std::string_view name);

// The value in diagnostic notation: {1: h'00ff', "a": [1.5, NaN, -Infinity], 2: simple(32)}.
std::string cbor_diagnostic_text(const CborValue& value);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_CBOR_CBOR_VALUE_H_

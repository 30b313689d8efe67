#include "lex/cbor/cbor_value.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/internal_failure.h"
#include "lex/json/json_escape.h"

namespace korvan::lex {
namespace {

void write_head(std::vector<uint8_t>& out, uint8_t major, uint64_t n) {
  const uint8_t m = static_cast<uint8_t>(major << 5);
  if (n <= 23) {
    out.push_back(static_cast<uint8_t>(m | n));
    return;
  }
  int bytes;
  uint8_t ai;
  if (n <= 0xFF) {
    bytes = 1, ai = 24;
  } else if (n <= 0xFFFF) {
    bytes = 2, ai = 25;
  } else if (n <= 0xFFFFFFFFULL) {
    bytes = 4, ai = 26;
  } else {
    bytes = 8, ai = 27;
  }
  out.push_back(static_cast<uint8_t>(m | ai));
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

void write_be(std::vector<uint8_t>& out, uint8_t first, uint64_t bits, int bytes) {
  out.push_back(first);
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Whether `v` is an exact multiple of 2^exp (exp negative), tested on its bits.
bool multiple_of_power(double v, int exp) {
  const double scaled = std::ldexp(v, -exp);
  return scaled == std::trunc(scaled);
}

// The deterministic encoding of a map key on its own, post-order and without recursion: every
// container is assembled from its children's finished encodings, a map's pairs sorted by key.
std::vector<uint8_t> encode_key(const CborValue& key) {
  struct Frame {
    const CborValue* value;
    bool exit;
  };
  std::vector<Frame> work{{&key, false}};
  std::vector<std::vector<uint8_t>> done;
  while (!work.empty()) {
    const Frame f = work.back();
    work.pop_back();
    const CborValue& v = *f.value;
    if (!f.exit) {
      std::vector<uint8_t> bytes;
      if (cbor_encode_scalar(v, bytes)) {
        done.push_back(std::move(bytes));
        continue;
      }
      work.push_back({&v, true});
      for (size_t i = v.children().size(); i-- > 0;) work.push_back({&v.children()[i], false});
      continue;
    }
    const size_t n = v.children().size();
    if (done.size() < n) base::throw_internal_failure("only a container is exited");
    const size_t first = done.size() - n;
    std::vector<uint8_t> bytes;
    if (v.kind() == CborKind::Tag) {
      if (n != 1) base::throw_internal_failure("a tag's item is complete");
      write_head(bytes, 6, v.tag_number());
      bytes.insert(bytes.end(), done[first].begin(), done[first].end());
    } else if (v.kind() == CborKind::Array) {
      write_head(bytes, 4, n);
      for (size_t i = first; i < done.size(); ++i) bytes.insert(bytes.end(), done[i].begin(), done[i].end());
    } else {
      if (n % 2 != 0) base::throw_internal_failure("an entry has a value");
      write_head(bytes, 5, n / 2);
      std::vector<size_t> order(n / 2);
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return done[first + 2 * a] < done[first + 2 * b];
      });
      for (size_t i : order) {
        bytes.insert(bytes.end(), done[first + 2 * i].begin(), done[first + 2 * i].end());
        bytes.insert(bytes.end(), done[first + 2 * i + 1].begin(), done[first + 2 * i + 1].end());
      }
    }
    done.resize(first);
    done.push_back(std::move(bytes));
  }
  if (done.size() != 1) base::throw_internal_failure("the root's encoding is assembled last");
  return std::move(done.back());
}

void sort_pairs(std::vector<std::pair<std::vector<uint8_t>, const CborValue*>>& pairs) {
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

void append_int128(std::string& out, __int128 v) {
  if (v < 0) {
    out.push_back('-');
    // -2^64 .. -1: the magnitude fits an unsigned 128-bit value.
    unsigned __int128 m = static_cast<unsigned __int128>(-(v + 1)) + 1;
    char digits[48];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + static_cast<int>(m % 10));
      m /= 10;
    } while (m != 0);
    while (n > 0) out.push_back(digits[--n]);
    return;
  }
  unsigned __int128 m = static_cast<unsigned __int128>(v);
  char digits[48];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m != 0);
  while (n > 0) out.push_back(digits[--n]);
}

void append_float(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v > 0 ? "Infinity" : "-Infinity";
    return;
  }
  // The shortest digits that read back, as d.ddd e±x, then laid out.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(end - buf));
  const bool negative = sci.starts_with('-');
  if (negative) sci.remove_prefix(1);
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (negative) out.push_back('-');
  const double magnitude = std::fabs(v);
  if (magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
    if (exponent >= 0) {
      const size_t int_len = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, int_len);
        out.push_back('.');
        out += digits.substr(int_len);
      }
    } else {
      out += "0.";
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    }
    return;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out += digits.substr(1);
  }
  out.push_back('e');
  out += std::to_string(exponent);
}

}  // namespace

CborValue& CborValue::operator=(CborValue&& other) noexcept {
  if (this == &other) return *this;
  CborValue old(std::move(*this));
  kind_ = other.kind_;
  scalar_ = other.scalar_;
  data_ = std::move(other.data_);
  items_ = std::move(other.items_);
  return *this;
}

CborValue::~CborValue() {
  if (items_.empty()) return;
  std::vector<CborValue> work = std::move(items_);
  while (!work.empty()) {
    CborValue last = std::move(work.back());
    work.pop_back();
    for (CborValue& child : last.items_) work.push_back(std::move(child));
    last.items_.clear();
  }
}

CborValue CborValue::integer(__int128 v) {
  CborValue c;
  c.kind_ = CborKind::Integer;
  c.scalar_.integer = v;
  return c;
}

CborValue CborValue::bytes(std::vector<uint8_t> b) {
  CborValue c;
  c.kind_ = CborKind::Bytes;
  c.data_.assign(b.begin(), b.end());
  return c;
}

CborValue CborValue::float64(double v) {
  CborValue c;
  c.kind_ = CborKind::Float;
  c.scalar_.f = v;
  return c;
}

CborValue CborValue::text(std::string t) {
  CborValue c;
  c.kind_ = CborKind::Text;
  c.data_ = std::move(t);
  return c;
}

CborValue CborValue::boolean(bool v) {
  CborValue c;
  c.kind_ = CborKind::Bool;
  c.scalar_.b = v;
  return c;
}

CborValue CborValue::simple(uint8_t v) {
  CborValue c;
  c.kind_ = CborKind::Simple;
  c.scalar_.simple = v;
  return c;
}

CborValue CborValue::tag(uint64_t number, CborValue item) {
  std::vector<CborValue> items;
  items.push_back(std::move(item));
  return container(CborKind::Tag, number, std::move(items));
}

CborValue CborValue::array(std::vector<CborValue> elements) {
  return container(CborKind::Array, 0, std::move(elements));
}

CborValue CborValue::map(std::vector<std::pair<CborValue, CborValue>> entries) {
  std::vector<CborValue> items;
  items.reserve(entries.size() * 2);
  for (auto& [k, v] : entries) {
    items.push_back(std::move(k));
    items.push_back(std::move(v));
  }
  return container(CborKind::Map, 0, std::move(items));
}

CborValue CborValue::container(CborKind kind, uint64_t tag_number, std::vector<CborValue> items) {
  CborValue c;
  c.kind_ = kind;
  c.scalar_.tag = tag_number;
  c.items_ = std::move(items);
  return c;
}

void cbor_encode_float_shortest(double value, std::vector<uint8_t>& out) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const uint64_t sign = bits >> 63;
  const int e = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t f = bits & ((uint64_t{1} << 52) - 1);
  auto half = [&](uint16_t h) { write_be(out, 0xF9, h, 2); };
  auto single = [&](uint32_t s) { write_be(out, 0xFA, s, 4); };
  const auto low_zero = [&](int n) { return (f & ((uint64_t{1} << n) - 1)) == 0; };
  if (e == 0 && f == 0) return half(static_cast<uint16_t>(sign << 15));
  if (e == 0) return write_be(out, 0xFB, bits, 8);
  if (e == 0x7FF) {
    if (f == 0) return half(static_cast<uint16_t>((sign << 15) | 0x7C00));
    if (low_zero(42)) return half(static_cast<uint16_t>((sign << 15) | 0x7C00 | (f >> 42)));
    if (low_zero(29)) {
      return single(static_cast<uint32_t>((sign << 31) | 0x7F800000u | (f >> 29)));
    }
    return write_be(out, 0xFB, bits, 8);
  }
  if (e >= 1009 && e <= 1038 && low_zero(42)) {
    return half(static_cast<uint16_t>((sign << 15) | (static_cast<uint64_t>(e - 1008) << 10) |
                                      (f >> 42)));
  }
  if (e >= 999 && e <= 1008 && multiple_of_power(value, -24)) {
    const uint64_t m = static_cast<uint64_t>(std::fabs(std::ldexp(value, 24)));
    return half(static_cast<uint16_t>((sign << 15) | m));
  }
  if (e >= 897 && e <= 1150 && low_zero(29)) {
    return single(static_cast<uint32_t>((sign << 31) | (static_cast<uint64_t>(e - 896) << 23) |
                                        (f >> 29)));
  }
  if (e >= 874 && e <= 896 && multiple_of_power(value, -149)) {
    const uint64_t m = static_cast<uint64_t>(std::fabs(std::ldexp(value, 149)));
    return single(static_cast<uint32_t>((sign << 31) | m));
  }
  write_be(out, 0xFB, bits, 8);
}

bool cbor_encode_scalar(const CborValue& v, std::vector<uint8_t>& out) {
  switch (v.kind()) {
    case CborKind::Integer: {
      const __int128 i = v.as_integer();
      if (i >= 0) {
        write_head(out, 0, static_cast<uint64_t>(i));
      } else {
        write_head(out, 1, ~static_cast<uint64_t>(i));
      }
      return true;
    }
    case CborKind::Bytes:
    case CborKind::Text:
      write_head(out, v.kind() == CborKind::Bytes ? 2 : 3, v.payload().size());
      out.insert(out.end(), v.payload().begin(), v.payload().end());
      return true;
    case CborKind::Float:
      cbor_encode_float_shortest(v.as_float(), out);
      return true;
    case CborKind::Bool:
      out.push_back(v.as_bool() ? 0xF5 : 0xF4);
      return true;
    case CborKind::Null:
      out.push_back(0xF6);
      return true;
    case CborKind::Simple:
      if (v.as_simple() < 24) {
        out.push_back(static_cast<uint8_t>(0xE0 + v.as_simple()));
      } else {
        out.push_back(0xF8);
        out.push_back(v.as_simple());
      }
      return true;
    case CborKind::Tag:
    case CborKind::Array:
    case CborKind::Map:
      return false;
  }
  return false;
}

void cbor_encode_value(const CborValue& value, std::vector<uint8_t>& out, bool sort_map_keys) {
  struct Item {
    const CborValue* value;      // a value to encode, or
    std::vector<uint8_t> ready;  // bytes to append
  };
  std::vector<Item> work;
  work.push_back({&value, {}});
  while (!work.empty()) {
    Item item = std::move(work.back());
    work.pop_back();
    if (item.value == nullptr) {
      out.insert(out.end(), item.ready.begin(), item.ready.end());
      continue;
    }
    const CborValue& v = *item.value;
    if (cbor_encode_scalar(v, out)) continue;
    switch (v.kind()) {
      case CborKind::Tag:
        write_head(out, 6, v.tag_number());
        work.push_back({&v.tag_item(), {}});
        break;
      case CborKind::Array: {
        write_head(out, 4, v.elements().size());
        for (size_t i = v.elements().size(); i-- > 0;) work.push_back({&v.elements()[i], {}});
        break;
      }
      case CborKind::Map: {
        write_head(out, 5, v.map_size());
        if (sort_map_keys) {
          auto pairs = cbor_sorted_map_entries(v);
          for (size_t i = pairs.size(); i-- > 0;) {
            work.push_back({pairs[i].second, {}});
            work.push_back({nullptr, std::move(pairs[i].first)});
          }
        } else {
          for (size_t i = v.map_size(); i-- > 0;) {
            work.push_back({&v.map_value(i), {}});
            work.push_back({&v.map_key(i), {}});
          }
        }
        break;
      }
      default:
        base::throw_internal_failure("every other value is a scalar");
    }
  }
}

void cbor_encode_into(const CborValue& value, std::vector<uint8_t>& out) {
  cbor_encode_value(value, out, true);
}

std::vector<uint8_t> cbor_to_vec(const CborValue& value) {
  std::vector<uint8_t> out;
  cbor_encode_value(value, out, true);
  return out;
}

std::vector<uint8_t> cbor_to_vec_in_stored_order(const CborValue& value) {
  std::vector<uint8_t> out;
  cbor_encode_value(value, out, false);
  return out;
}

std::vector<std::pair<std::vector<uint8_t>, const CborValue*>> cbor_sorted_map_entries(
    const CborValue& map, std::span<const std::string_view> excluded) {
  std::vector<std::pair<std::vector<uint8_t>, const CborValue*>> pairs;
  pairs.reserve(map.map_size());
  for (size_t i = 0; i < map.map_size(); ++i) {
    const CborValue& key = map.map_key(i);
    if (key.kind() == CborKind::Text &&
        std::find(excluded.begin(), excluded.end(), std::string_view(key.payload())) !=
            excluded.end()) {
      continue;
    }
    pairs.emplace_back(encode_key(key), &map.map_value(i));
  }
  sort_pairs(pairs);
  return pairs;
}

CborValue cbor_value_clone(const CborValue& value) {
  // Post-order: enter a container (its children pushed), exit it (built from its children's
  // copies on the finished stack).
  struct Frame {
    const CborValue* value;
    bool exit;
  };
  std::vector<Frame> work{{&value, false}};
  std::vector<CborValue> done;
  while (!work.empty()) {
    Frame f = work.back();
    work.pop_back();
    const CborValue& v = *f.value;
    if (f.exit) {
      const size_t n = v.children().size();
      if (done.size() < n) base::throw_internal_failure("only a container has children");
      std::vector<CborValue> items;
      items.reserve(n);
      for (size_t i = done.size() - n; i < done.size(); ++i) items.push_back(std::move(done[i]));
      done.resize(done.size() - n);
      done.push_back(CborValue::container(v.kind(), v.tag_number(), std::move(items)));
      continue;
    }
    switch (v.kind()) {
      case CborKind::Tag:
      case CborKind::Array:
      case CborKind::Map:
        work.push_back({&v, true});
        for (size_t i = v.children().size(); i-- > 0;) work.push_back({&v.children()[i], false});
        break;
      case CborKind::Bytes:
        done.push_back(CborValue::bytes({v.as_bytes().begin(), v.as_bytes().end()}));
        break;
      case CborKind::Text:
        done.push_back(CborValue::text(v.payload()));
        break;
      case CborKind::Integer:
        done.push_back(CborValue::integer(v.as_integer()));
        break;
      case CborKind::Float:
        done.push_back(CborValue::float64(v.as_float()));
        break;
      case CborKind::Bool:
        done.push_back(CborValue::boolean(v.as_bool()));
        break;
      case CborKind::Null:
        done.push_back(CborValue::null());
        break;
      case CborKind::Simple:
        done.push_back(CborValue::simple(v.as_simple()));
        break;
    }
  }
  if (done.size() != 1) base::throw_internal_failure("the root's copy is assembled last");
  return std::move(done.back());
}

CborValue cbor_text_from_str(std::string_view text) { return CborValue::text(std::string(text)); }

const CborValue* cbor_map_get(const CborValue& map, std::string_view name) {
  if (map.kind() != CborKind::Map) return nullptr;
  for (size_t i = 0; i < map.map_size(); ++i) {
    const CborValue& key = map.map_key(i);
    if (key.kind() == CborKind::Text && key.payload() == name) return &map.map_value(i);
  }
  return nullptr;
}

std::string cbor_diagnostic_text(const CborValue& value) {
  // Entries: a value to write, or a fixed piece of text.
  struct Item {
    const CborValue* value;
    std::string_view piece;
  };
  std::string out;
  std::vector<Item> work{{&value, {}}};
  while (!work.empty()) {
    const Item item = work.back();
    work.pop_back();
    if (item.value == nullptr) {
      out += item.piece;
      continue;
    }
    const CborValue& v = *item.value;
    switch (v.kind()) {
      case CborKind::Integer:
        append_int128(out, v.as_integer());
        break;
      case CborKind::Bytes: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "h'";
        for (uint8_t b : v.as_bytes()) {
          out.push_back(kHex[b >> 4]);
          out.push_back(kHex[b & 15]);
        }
        out.push_back('\'');
        break;
      }
      case CborKind::Float:
        append_float(out, v.as_float());
        break;
      case CborKind::Text:
        out.push_back('"');
        json_write_escaped_string(v.payload(), out);
        out.push_back('"');
        break;
      case CborKind::Bool:
        out += v.as_bool() ? "true" : "false";
        break;
      case CborKind::Null:
        out += "null";
        break;
      case CborKind::Simple:
        if (v.as_simple() == 23) {
          out += "undefined";
        } else {
          out += "simple(" + std::to_string(v.as_simple()) + ")";
        }
        break;
      case CborKind::Tag:
        out += std::to_string(v.tag_number()) + "(";
        work.push_back({nullptr, ")"});
        work.push_back({&v.tag_item(), {}});
        break;
      case CborKind::Array: {
        out.push_back('[');
        work.push_back({nullptr, "]"});
        const auto el = v.elements();
        for (size_t i = el.size(); i-- > 0;) {
          work.push_back({&el[i], {}});
          if (i > 0) work.push_back({nullptr, ", "});
        }
        break;
      }
      case CborKind::Map: {
        out.push_back('{');
        work.push_back({nullptr, "}"});
        for (size_t i = v.map_size(); i-- > 0;) {
          work.push_back({&v.map_value(i), {}});
          work.push_back({nullptr, ": "});
          work.push_back({&v.map_key(i), {}});
          if (i > 0) work.push_back({nullptr, ", "});
        }
        break;
      }
    }
  }
  return out;
}

}  // namespace korvan::lex

// Deterministic 64-bit hashing for the hash tables of korvan, and the same hash under keys of the
// process's own for the placement of entries that come from outside.
//
// `FixedHasher` is a multiply-and-fold hash with fixed constants and no per-process seed: equal
// keys hash to equal values in every process and every run, so a table walked in slot order
// repeats exactly. It is not cryptographic; identities and digests use SHA-256 or BLAKE3.
//
//   korvan::hash::FixedHasher h;
//   h.write_int(3);
//   h.write_text("abc");
//   uint64_t v = h.finish();
//
// Composite keys are fed with `fixed_hash_append(hasher, value)`, which knows integers, enums,
// texts, pairs, tuples, optionals, arrays and vectors, and finds `fixed_hash_append` overloads of
// user types by argument-dependent lookup. `FixedHash<T>` wraps that as a hash functor (the
// default of `FlatHashMap`).
//
// Fixed constants are public, so texts can be made that all share one hash: a table that places
// texts from a document or a caller by that hash would probe through all of them at each step.
// Such tables place entries by `placement_hasher()` instead: the same algorithm under constants
// drawn at random once per process (`placement_keys()`), which an outsider cannot aim at.
// `PlacementHash<T>` is its functor. Placement hashes are never stored and never reach an output;
// where a value must repeat between processes (a Python hash, anything written out), the fixed
// hasher serves.
//
// The four one-shot term keys (`fixed_hash_iri_key`, `fixed_hash_blank_key`,
// `fixed_hash_literal_key`, `fixed_hash_triple_key`) hash the fields of a term-table row straight
// from their parts; each takes the keys to hash under (fixed by default), and interning, lookup
// and re-placement must all call them with the same keys so they agree.
#ifndef KORVAN_HASH_FIXED_HASH_H_
#define KORVAN_HASH_FIXED_HASH_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvan::hash {

inline constexpr uint64_t kFixedSeed = 0x4ef9c199beec8311ULL;
inline constexpr uint64_t kFixedMix = 0x1ea83f28dc118ce5ULL;
inline constexpr uint64_t kFixedWideXor = 0x2fd1ff0e63b341abULL;
inline constexpr uint64_t kFixedWideMul = 0x6c4ec0aedb0d1f7dULL;
inline constexpr uint64_t kFixedLenXor = 0x3d507e51b82319cbULL;
inline constexpr uint64_t kFixedLenMul = 0x0ae1dfd05544e3e1ULL;
inline constexpr uint64_t kFixedFinXor = 0x5bc83d4b1451a733ULL;
inline constexpr uint64_t kFixedFinMul = 0x7aa0fca370463395ULL;
inline constexpr uint64_t kFixedLaneSeed[4] = {0x2b877f4155138f81ULL, 0x4ce73c2771243b1dULL,
                                               0x1c33de5a2ed8664dULL, 0x316a5f938af85b61ULL};
inline constexpr uint64_t kFixedLaneMul[4] = {0x15c3bfa0aa89c7c1ULL, 0x450cd0e99c21173fULL,
                                              0x0a153e7ab97d1c6fULL, 0x5893d1c0f87081d7ULL};

// The constants a hasher mixes in beside its fixed multipliers: the fixed ones, or the
// placement keys of the process.
struct HashKeys {
  uint64_t seed;
  uint64_t wide_xor;
  uint64_t len_xor;
  uint64_t fin_xor;
  uint64_t lane_seed[4];
};

inline constexpr HashKeys kFixedKeys = {
    kFixedSeed,
    kFixedWideXor,
    kFixedLenXor,
    kFixedFinXor,
    {kFixedLaneSeed[0], kFixedLaneSeed[1], kFixedLaneSeed[2], kFixedLaneSeed[3]}};

// Keys drawn from the system's random source on first use and kept for the life of the process.
const HashKeys& placement_keys();

// High 64 bits XOR low 64 bits of the full 128-bit product.
inline uint64_t fold_multiply(uint64_t x, uint64_t k) {
  unsigned __int128 p = static_cast<unsigned __int128>(x) * k;
  return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
}

inline uint64_t fixed_hash_load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline uint64_t fixed_hash_load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// The two words a byte string reduces to before it is mixed into the state.
struct FixedHashWords {
  uint64_t a;
  uint64_t b;
};

// The four-lane reduction of a string of 33 bytes or more.
FixedHashWords fixed_hash_lanes(const unsigned char* p, size_t n,
                                const HashKeys& keys = kFixedKeys);

// Reduces a byte string of any length to its two words, by length class.
inline FixedHashWords fixed_hash_byte_words(const unsigned char* p, size_t n,
                                            const HashKeys& keys = kFixedKeys) {
  if (n <= 16) {
    if (n >= 9) return {fixed_hash_load64(p), fixed_hash_load64(p + n - 8)};
    if (n >= 4) return {fixed_hash_load32(p) | (fixed_hash_load32(p + n - 4) << 32), 0};
    if (n == 0) return {0, 0};
    return {uint64_t{p[0]} | (uint64_t{p[n / 2]} << 8) | (uint64_t{p[n - 1]} << 16), 0};
  }
  if (n <= 32) {
    uint64_t a = fold_multiply(keys.lane_seed[0] ^ fixed_hash_load64(p), kFixedLaneMul[0]) ^
                 std::rotl(keys.lane_seed[2] ^ fixed_hash_load64(p + n - 16), 17);
    uint64_t b = fold_multiply(keys.lane_seed[1] ^ fixed_hash_load64(p + 8), kFixedLaneMul[1]) ^
                 std::rotl(keys.lane_seed[3] ^ fixed_hash_load64(p + n - 8), 43);
    return {a, b};
  }
  return fixed_hash_lanes(p, n, keys);
}

class FixedHasher {
 public:
  // The fixed-key hasher.
  FixedHasher() = default;
  // The same hash under other keys (`placement_hasher()` passes the process's).
  explicit FixedHasher(const HashKeys& keys) : keys_(&keys), state_(keys.seed) {}

  // Mixes one integer of up to 64 bits (zero-extended).
  void write_int(uint64_t v) { state_ = fold_multiply(state_ ^ v, kFixedMix); }

  // Mixes one 128-bit integer given as its low and high words.
  void write_wide(uint64_t lo, uint64_t hi) {
    state_ =
        fold_multiply(state_ ^ lo, kFixedMix) ^ fold_multiply(hi ^ keys_->wide_xor, kFixedWideMul);
  }

  // Mixes a byte string, its length included.
  void write_bytes(const void* data, size_t n) {
    FixedHashWords w = fixed_hash_byte_words(static_cast<const unsigned char*>(data), n, *keys_);
    state_ = fold_multiply(state_ ^ w.a, kFixedMix) ^
             fold_multiply(w.b ^ keys_->wide_xor, kFixedWideMul) ^
             fold_multiply(static_cast<uint64_t>(n) ^ keys_->len_xor, kFixedLenMul);
  }
  void write_bytes(std::string_view s) { write_bytes(s.data(), s.size()); }
  void write_bytes(std::span<const uint8_t> s) { write_bytes(s.data(), s.size()); }

  // Mixes a UTF-8 text: its bytes, then the integer 0xff.
  void write_text(std::string_view s) {
    write_bytes(s.data(), s.size());
    write_int(0xff);
  }

  // The hash value; the state is left as it is.
  uint64_t finish() const { return fold_multiply(state_ ^ keys_->fin_xor, kFixedFinMul); }

 private:
  const HashKeys* keys_ = &kFixedKeys;
  uint64_t state_ = kFixedSeed;
};

// A hasher under the process's placement keys: for placing entries that come from outside.
inline FixedHasher placement_hasher() { return FixedHasher(placement_keys()); }

// The same operations under the names the rest of the system uses for them.
inline void fixed_hash_write_int(FixedHasher& h, uint64_t v) { h.write_int(v); }
inline void fixed_hash_write_wide(FixedHasher& h, uint64_t lo, uint64_t hi) {
  h.write_wide(lo, hi);
}
inline void fixed_hash_write_bytes(FixedHasher& h, std::string_view s) { h.write_bytes(s); }
inline void fixed_hash_write_text(FixedHasher& h, std::string_view s) { h.write_text(s); }
inline uint64_t fixed_hash_finish(const FixedHasher& h) { return h.finish(); }

// ---- One-shot term keys -------------------------------------------------------------------

// Direction bytes of a literal key; the same encoding as the term table's direction byte.
inline constexpr uint8_t kHashDirectionLtr = 0;
inline constexpr uint8_t kHashDirectionRtl = 1;
inline constexpr uint8_t kHashDirectionNone = 2;

// A string of at most 16 bytes packed into a 128-bit integer: byte i at bits 8i..8i+7.
struct FixedHashPacked {
  uint64_t lo;
  uint64_t hi;
};

// Packs `first` followed by `second`; more than 16 bytes together is a broken invariant and
// throws `InternalFailure` ("at most sixteen bytes can be packed into one integer").
FixedHashPacked fixed_hash_pack(std::string_view first, std::string_view second = {});

uint64_t fixed_hash_iri_key(std::string_view iri, const HashKeys& keys = kFixedKeys);
uint64_t fixed_hash_blank_key(std::string_view label, uint32_t scope,
                              const HashKeys& keys = kFixedKeys);
// `direction` is one of the kHashDirection bytes.
uint64_t fixed_hash_literal_key(std::string_view lexical_form, uint32_t datatype_row,
                                std::optional<std::string_view> language, uint8_t direction,
                                const HashKeys& keys = kFixedKeys);
inline uint64_t fixed_hash_triple_key(uint32_t subject_row, uint32_t predicate_row,
                                      uint32_t object_row, const HashKeys& keys = kFixedKeys) {
  FixedHasher h(keys);
  h.write_wide(uint64_t{subject_row} | (uint64_t{predicate_row} << 32),
               uint64_t{object_row} | (uint64_t{3} << 32));
  return h.finish();
}

// ---- Composite keys -----------------------------------------------------------------------

template <class T>
concept FixedHashInteger = std::is_integral_v<T> || std::is_enum_v<T>;

// Integers of up to 64 bits, booleans, characters and enums: the unsigned value of the same width.
template <FixedHashInteger T>
inline void fixed_hash_append(FixedHasher& h, T v) {
  if constexpr (std::is_enum_v<T>) {
    fixed_hash_append(h, static_cast<std::underlying_type_t<T>>(v));
  } else {
    static_assert(sizeof(T) <= 8, "integers of up to 64 bits");
    h.write_int(static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(v)));
  }
}
inline void fixed_hash_append(FixedHasher& h, bool v) { h.write_int(v ? 1 : 0); }

inline void fixed_hash_append(FixedHasher& h, std::string_view s) { h.write_text(s); }
inline void fixed_hash_append(FixedHasher& h, const std::string& s) { h.write_text(s); }
inline void fixed_hash_append(FixedHasher& h, const char* s) { h.write_text(s); }

// A run of integers: its count, then one byte-string write of their little-endian bytes.
template <FixedHashInteger T>
inline void fixed_hash_append_int_run(FixedHasher& h, const T* data, size_t count) {
  h.write_int(count);
  if constexpr (sizeof(T) == 1 || std::endian::native == std::endian::little) {
    h.write_bytes(data, count * sizeof(T));
  } else {
    std::vector<unsigned char> bytes(count * sizeof(T));
    for (size_t i = 0; i < count; ++i) {
      auto v = static_cast<std::make_unsigned_t<T>>(data[i]);
      for (size_t j = 0; j < sizeof(T); ++j) bytes[i * sizeof(T) + j] = (v >> (8 * j)) & 0xff;
    }
    h.write_bytes(bytes.data(), bytes.size());
  }
}

template <class T, class... Rest>
void fixed_hash_append(FixedHasher& h, const std::pair<T, Rest...>& p);
template <class... Ts>
void fixed_hash_append(FixedHasher& h, const std::tuple<Ts...>& t);
template <class T>
void fixed_hash_append(FixedHasher& h, const std::optional<T>& o);
template <class T, size_t N>
void fixed_hash_append(FixedHasher& h, const std::array<T, N>& a);
template <class T, class A>
void fixed_hash_append(FixedHasher& h, const std::vector<T, A>& v);
template <class T, size_t E>
void fixed_hash_append(FixedHasher& h, std::span<T, E> s);

template <class T, class... Rest>
void fixed_hash_append(FixedHasher& h, const std::pair<T, Rest...>& p) {
  fixed_hash_append(h, p.first);
  fixed_hash_append(h, p.second);
}

template <class... Ts>
void fixed_hash_append(FixedHasher& h, const std::tuple<Ts...>& t) {
  std::apply([&h](const auto&... f) { (fixed_hash_append(h, f), ...); }, t);
}

template <class T>
void fixed_hash_append(FixedHasher& h, const std::optional<T>& o) {
  if (!o) {
    h.write_int(0);
  } else {
    h.write_int(1);
    fixed_hash_append(h, *o);
  }
}

template <class T, size_t E>
void fixed_hash_append(FixedHasher& h, std::span<T, E> s) {
  using U = std::remove_cv_t<T>;
  if constexpr (FixedHashInteger<U> && !std::is_same_v<U, bool>) {
    fixed_hash_append_int_run(h, s.data(), s.size());
  } else {
    h.write_int(s.size());
    for (const auto& e : s) fixed_hash_append(h, e);
  }
}

template <class T, size_t N>
void fixed_hash_append(FixedHasher& h, const std::array<T, N>& a) {
  fixed_hash_append(h, std::span<const T>(a.data(), N));
}

template <class T, class A>
void fixed_hash_append(FixedHasher& h, const std::vector<T, A>& v) {
  fixed_hash_append(h, std::span<const T>(v.data(), v.size()));
}

template <class T>
concept FixedHashable = requires(FixedHasher& h, const T& v) {
  fixed_hash_append(h, v);
};

// Hash functor over `fixed_hash_append`. Texts hash alike as std::string, std::string_view and
// const char*, so a table of strings can be searched with a string_view.
template <class T>
struct FixedHash {
  uint64_t operator()(const T& v) const {
    FixedHasher h;
    fixed_hash_append(h, v);
    return h.finish();
  }
};

struct FixedTextHash {
  using is_transparent = void;
  uint64_t operator()(std::string_view s) const {
    FixedHasher h;
    h.write_text(s);
    return h.finish();
  }
};
template <>
struct FixedHash<std::string> : FixedTextHash {};
template <>
struct FixedHash<std::string_view> : FixedTextHash {};

// The same functors under the placement keys, for tables keyed on outside data whose slot order
// never reaches an output.
template <class T>
struct PlacementHash {
  uint64_t operator()(const T& v) const {
    FixedHasher h = placement_hasher();
    fixed_hash_append(h, v);
    return h.finish();
  }
};

struct PlacementTextHash {
  using is_transparent = void;
  uint64_t operator()(std::string_view s) const {
    FixedHasher h = placement_hasher();
    h.write_text(s);
    return h.finish();
  }
};
template <>
struct PlacementHash<std::string> : PlacementTextHash {};
template <>
struct PlacementHash<std::string_view> : PlacementTextHash {};

}  // namespace korvan::hash

#endif  // KORVAN_HASH_FIXED_HASH_H_

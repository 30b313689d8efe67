#include "hash/fixed_hash.h"

#include <sys/random.h>

#include <random>

#include "base/internal_failure.h"

namespace korvan::hash {

namespace {

HashKeys random_keys() {
  uint64_t words[8];
  char* at = reinterpret_cast<char*>(words);
  size_t left = sizeof words;
  while (left != 0) {
    const ssize_t got = ::getrandom(at, left, 0);
    if (got <= 0) break;
    at += got;
    left -= static_cast<size_t>(got);
  }
  if (left != 0) {
    // Without the system call, the standard library's random device serves.
    std::random_device device;
    for (uint64_t& w : words) w = (uint64_t{device()} << 32) ^ device();
  }
  return {words[0], words[1], words[2], words[3], {words[4], words[5], words[6], words[7]}};
}

}  // namespace

const HashKeys& placement_keys() {
  static const HashKeys keys = random_keys();
  return keys;
}

FixedHashWords fixed_hash_lanes(const unsigned char* p, size_t n, const HashKeys& keys) {
  uint64_t l0 = keys.lane_seed[0], l1 = keys.lane_seed[1];
  uint64_t l2 = keys.lane_seed[2], l3 = keys.lane_seed[3];
  // Between 1 and 32 bytes are always left over for the final overlapping read.
  size_t blocks = (n - 1) / 32;
  for (size_t i = 0; i < blocks; ++i, p += 32) {
    l0 = fold_multiply(l0 ^ fixed_hash_load64(p), kFixedLaneMul[0]);
    l1 = fold_multiply(l1 ^ fixed_hash_load64(p + 8), kFixedLaneMul[1]);
    l2 = fold_multiply(l2 ^ fixed_hash_load64(p + 16), kFixedLaneMul[2]);
    l3 = fold_multiply(l3 ^ fixed_hash_load64(p + 24), kFixedLaneMul[3]);
  }
  const unsigned char* end = p - blocks * 32 + n;
  uint64_t a = fold_multiply(l0 ^ fixed_hash_load64(end - 32), kFixedLaneMul[0]) ^
               fold_multiply(l2 ^ fixed_hash_load64(end - 16), kFixedLaneMul[2]);
  uint64_t b = fold_multiply(l1 ^ fixed_hash_load64(end - 24), kFixedLaneMul[1]) ^
               fold_multiply(l3 ^ fixed_hash_load64(end - 8), kFixedLaneMul[3]);
  return {a, b};
}

FixedHashPacked fixed_hash_pack(std::string_view first, std::string_view second) {
  if (first.size() + second.size() > 16) {
    base::throw_internal_failure("at most sixteen bytes can be packed into one integer");
  }
  unsigned char bytes[16] = {};
  if (!first.empty()) std::memcpy(bytes, first.data(), first.size());
  if (!second.empty()) std::memcpy(bytes + first.size(), second.data(), second.size());
  return {fixed_hash_load64(bytes), fixed_hash_load64(bytes + 8)};
}

uint64_t fixed_hash_iri_key(std::string_view iri, const HashKeys& keys) {
  const auto* p = reinterpret_cast<const unsigned char*>(iri.data());
  size_t n = iri.size();
  if (n <= 16) {
    FixedHasher h(keys);
    h.write_int(0);
    h.write_bytes(p, n);
    return h.finish();
  }
  FixedHashWords w = fixed_hash_byte_words(p, n, keys);
  uint64_t l = (static_cast<uint64_t>(n) * kFixedLenMul) ^ keys.seed ^ keys.fin_xor;
  uint64_t v =
      fold_multiply(w.a ^ l, kFixedMix) ^ fold_multiply(w.b ^ std::rotl(l, 31), kFixedWideMul);
  return fold_multiply(v, kFixedFinMul);
}

uint64_t fixed_hash_blank_key(std::string_view label, uint32_t scope, const HashKeys& keys) {
  uint64_t n = label.size();
  uint64_t tagged = uint64_t{scope} | (uint64_t{1} << 32);
  FixedHasher h(keys);
  if (n <= 8) {
    h.write_wide(fixed_hash_pack(label).lo, tagged | (n << 40));
  } else if (n <= 16) {
    h.write_int(tagged | (n << 40));
    FixedHashPacked p = fixed_hash_pack(label);
    h.write_wide(p.lo, p.hi);
  } else {
    h.write_int(tagged);
    h.write_bytes(label);
  }
  return h.finish();
}

uint64_t fixed_hash_literal_key(std::string_view lexical_form, uint32_t datatype_row,
                                std::optional<std::string_view> language, uint8_t direction,
                                const HashKeys& keys) {
  uint64_t n = lexical_form.size();
  uint64_t d = language ? language->size() : 0;
  uint64_t flags = language ? 6 : 2;
  if (direction == kHashDirectionLtr) flags += 8;
  if (direction == kHashDirectionRtl) flags += 16;
  FixedHasher h(keys);
  if (n + d <= 16) {
    uint64_t header = flags | (n << 8) | (d << 13);
    FixedHashPacked p = fixed_hash_pack(lexical_form, language.value_or(std::string_view()));
    if (n + d <= 8) {
      h.write_wide(p.lo, uint64_t{datatype_row} | (header << 32));
    } else {
      h.write_wide(datatype_row, header);
      h.write_wide(p.lo, p.hi);
    }
  } else {
    h.write_wide(datatype_row, flags);
    h.write_bytes(lexical_form);
    if (language) h.write_bytes(*language);
  }
  return h.finish();
}

}  // namespace korvan::hash

#include "xsd/bigint.h"

#include <algorithm>
#include <cmath>

#include "lex/text/text_format.h"
#include "xsd/internal/int128.h"

namespace korvan::xsd {

namespace {

void trim(std::vector<uint32_t>& limbs) {
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
}

int cmp_magnitude(std::span<const uint32_t> a, std::span<const uint32_t> b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// a − b for magnitudes with a >= b.
std::vector<uint32_t> sub_magnitude(std::span<const uint32_t> a, std::span<const uint32_t> b) {
  std::vector<uint32_t> out(a.size());
  int64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int64_t v = static_cast<int64_t>(a[i]) - borrow - (i < b.size() ? b[i] : 0);
    borrow = 0;
    if (v < 0) {
      v += kXsdBigIntBase;
      borrow = 1;
    }
    out[i] = static_cast<uint32_t>(v);
  }
  trim(out);
  return out;
}

// The magnitude as little-endian base-2^64 words.
std::vector<uint64_t> to_words(std::span<const uint32_t> limbs) {
  std::vector<uint64_t> words;
  for (size_t i = limbs.size(); i-- > 0;) {
    UInt128 carry = limbs[i];
    for (uint64_t& w : words) {
      UInt128 t = static_cast<UInt128>(w) * kXsdBigIntBase + carry;
      w = static_cast<uint64_t>(t);
      carry = t >> 64;
    }
    if (carry != 0) words.push_back(static_cast<uint64_t>(carry));
  }
  return words;
}

template <typename F>
F to_float(const XsdBigInt& value) {
  std::vector<uint64_t> words = to_words(value.limbs);
  F magnitude;
  if (words.size() <= 2) {
    UInt128 v = 0;
    if (words.size() >= 1) v = words[0];
    if (words.size() == 2) v |= static_cast<UInt128>(words[1]) << 64;
    magnitude = internal::u128_to_float<F>(v);
  } else {
    // The 64 most significant bits with a sticky bit for everything below; at least 2^128.
    size_t n = words.size();
    int lead = __builtin_clzll(words[n - 1]);
    uint64_t m = lead == 0 ? words[n - 1] : (words[n - 1] << lead) | (words[n - 2] >> (64 - lead));
    uint64_t below = lead == 0 ? words[n - 2] : words[n - 2] << lead;
    bool sticky = below != 0;
    for (size_t i = 0; i + 2 < n && !sticky; ++i) sticky = words[i] != 0;
    if (sticky) m |= 1;
    int64_t e = static_cast<int64_t>(64 * n - 64) - lead;
    if (sizeof(F) == sizeof(float) || e > 960) {
      magnitude = std::numeric_limits<F>::infinity();
    } else {
      magnitude = std::ldexp(static_cast<F>(m), static_cast<int>(e));
    }
  }
  return value.negative ? -magnitude : magnitude;
}

}  // namespace

XsdBigInt xsd_bigint_from_u128(UInt128 magnitude, bool negative) {
  XsdBigInt out;
  while (magnitude != 0) {
    out.limbs.push_back(static_cast<uint32_t>(magnitude % kXsdBigIntBase));
    magnitude /= kXsdBigIntBase;
  }
  out.negative = negative && !out.limbs.empty();
  return out;
}

XsdBigInt xsd_bigint_from_i128(Int128 value) {
  return xsd_bigint_from_u128(internal::magnitude(value), value < 0);
}

void xsd_bigint_add(XsdBigInt& self, const XsdBigInt& other) {
  if (other.limbs.empty()) return;
  if (self.limbs.empty()) {
    self = other;
    return;
  }
  if (self.negative == other.negative) {
    size_t n = std::max(self.limbs.size(), other.limbs.size());
    self.limbs.resize(n, 0);
    uint32_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
      uint32_t v = self.limbs[i] + carry + (i < other.limbs.size() ? other.limbs[i] : 0);
      carry = v >= kXsdBigIntBase ? 1 : 0;
      self.limbs[i] = carry ? v - kXsdBigIntBase : v;
    }
    if (carry) self.limbs.push_back(carry);
    return;
  }
  int c = cmp_magnitude(self.limbs, other.limbs);
  if (c == 0) {
    self.limbs.clear();
    self.negative = false;
  } else if (c > 0) {
    self.limbs = sub_magnitude(self.limbs, other.limbs);
  } else {
    self.limbs = sub_magnitude(other.limbs, self.limbs);
    self.negative = other.negative;
  }
}

std::vector<uint32_t> xsd_bigint_mul_small(std::span<const uint32_t> limbs, uint32_t factor) {
  std::vector<uint32_t> out;
  out.reserve(limbs.size() + 1);
  uint64_t carry = 0;
  for (uint32_t limb : limbs) {
    uint64_t t = static_cast<uint64_t>(factor) * limb + carry;
    out.push_back(static_cast<uint32_t>(t % kXsdBigIntBase));
    carry = t / kXsdBigIntBase;
  }
  while (carry != 0) {
    out.push_back(static_cast<uint32_t>(carry % kXsdBigIntBase));
    carry /= kXsdBigIntBase;
  }
  trim(out);
  return out;
}

XsdBigInt xsd_bigint_mul_pow2(const XsdBigInt& value, uint32_t n) {
  XsdBigInt out = value;
  while (n > 0 && !out.limbs.empty()) {
    uint32_t k = std::min<uint32_t>(n, 29);
    out.limbs = xsd_bigint_mul_small(out.limbs, uint32_t{1} << k);
    n -= k;
  }
  return out;
}

XsdBigInt xsd_bigint_mul_pow10(const XsdBigInt& value, uint32_t n) {
  XsdBigInt out = value;
  if (n == 0 || out.limbs.empty()) return out;
  out.limbs.insert(out.limbs.begin(), n / 9, 0);
  if (n % 9 != 0) {
    static constexpr uint32_t kPow10[9] = {1,      10,      100,      1000,     10000,
                                           100000, 1000000, 10000000, 100000000};
    out.limbs = xsd_bigint_mul_small(out.limbs, kPow10[n % 9]);
  }
  return out;
}

int xsd_bigint_cmp(const XsdBigInt& a, const XsdBigInt& b) {
  int sa = a.limbs.empty() ? 0 : a.negative ? -1 : 1;
  int sb = b.limbs.empty() ? 0 : b.negative ? -1 : 1;
  if (sa != sb) return sa < sb ? -1 : 1;
  int c = cmp_magnitude(a.limbs, b.limbs);
  return sa < 0 ? -c : c;
}

std::string xsd_bigint_to_text(const XsdBigInt& value) {
  if (value.limbs.empty()) return "0";
  std::string out;
  if (value.negative) out += '-';
  lex::append_decimal(out, uint64_t{value.limbs.back()});
  for (size_t i = value.limbs.size() - 1; i-- > 0;) {
    char buf[9];
    uint32_t v = value.limbs[i];
    for (int k = 8; k >= 0; --k) {
      buf[k] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    out.append(buf, 9);
  }
  return out;
}

float xsd_bigint_to_f32(const XsdBigInt& value) { return to_float<float>(value); }
double xsd_bigint_to_f64(const XsdBigInt& value) { return to_float<double>(value); }

}  // namespace korvan::xsd

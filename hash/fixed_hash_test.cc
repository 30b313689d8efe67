#include "hash/fixed_hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/internal_failure.h"

namespace korvan::hash {
namespace {

TEST(FixedHasherTest, KnownValues) {
  FixedHasher int0;
  int0.write_int(0);
  EXPECT_EQ(int0.finish(), 0x38a38d653c1e201bULL);

  FixedHasher bytes;
  bytes.write_bytes("abc");
  EXPECT_EQ(bytes.finish(), 0x84871ed9a78c4bf3ULL);

  FixedHasher text;
  text.write_text("abc");
  EXPECT_EQ(text.finish(), 0x3da956cda5ac3bc3ULL);

  FixedHasher empty;
  empty.write_bytes("");
  EXPECT_EQ(empty.finish(), 0xde04a0092fdefff7ULL);
  EXPECT_NE(empty.finish(), FixedHasher().finish());
}

// A plain, byte-by-byte reading of the length classes, to check the loads and class edges.
uint64_t le(const std::string& s, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i)
    v |= uint64_t{static_cast<unsigned char>(s[at + i])} << (8 * i);
  return v;
}

FixedHashWords reference_words(const std::string& s) {
  size_t n = s.size();
  auto b = [&](size_t i) { return uint64_t{static_cast<unsigned char>(s[i])}; };
  auto w = [&](size_t i) { return le(s, i, 8); };
  if (n == 0) return {0, 0};
  if (n <= 3) return {b(0) | b(n / 2) << 8 | b(n - 1) << 16, 0};
  if (n <= 8) return {le(s, 0, 4) | le(s, n - 4, 4) << 32, 0};
  if (n <= 16) return {w(0), w(n - 8)};
  const uint64_t* S = kFixedLaneSeed;
  const uint64_t* M = kFixedLaneMul;
  if (n <= 32) {
    return {fold_multiply(S[0] ^ w(0), M[0]) ^ std::rotl(S[2] ^ w(n - 16), 17),
            fold_multiply(S[1] ^ w(8), M[1]) ^ std::rotl(S[3] ^ w(n - 8), 43)};
  }
  uint64_t lane[4] = {S[0], S[1], S[2], S[3]};
  for (size_t block = 0; block < (n - 1) / 32; ++block) {
    for (int j = 0; j < 4; ++j) lane[j] = fold_multiply(lane[j] ^ w(32 * block + 8 * j), M[j]);
  }
  return {fold_multiply(lane[0] ^ w(n - 32), M[0]) ^ fold_multiply(lane[2] ^ w(n - 16), M[2]),
          fold_multiply(lane[1] ^ w(n - 24), M[1]) ^ fold_multiply(lane[3] ^ w(n - 8), M[3])};
}

TEST(FixedHasherTest, LengthClassesFollowTheirRows) {
  std::string all;
  for (int i = 0; i < 130; ++i) all.push_back(static_cast<char>(i * 37 + 11));
  for (size_t n : {0, 1, 2, 3, 4, 5, 8, 9, 16, 17, 32, 33, 63, 64, 65, 96, 97, 129}) {
    std::string s = all.substr(0, n);
    FixedHashWords want = reference_words(s);
    FixedHashWords got =
        fixed_hash_byte_words(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    EXPECT_EQ(got.a, want.a) << n;
    EXPECT_EQ(got.b, want.b) << n;
  }
}

TEST(FixedHasherTest, EveryByteCounts) {
  // Changing any single byte of strings around each class edge changes the hash.
  for (size_t n : {1, 3, 4, 8, 9, 16, 17, 32, 33, 64, 65}) {
    std::string s(n, 'x');
    FixedHasher base;
    base.write_bytes(s);
    for (size_t i = 0; i < n; ++i) {
      std::string t = s;
      t[i] = 'y';
      FixedHasher h;
      h.write_bytes(t);
      // Classes 1 to 3 read only bytes 0, n/2 and n-1.
      bool read = n > 3 || i == 0 || i == n / 2 || i == n - 1;
      EXPECT_EQ(h.finish() != base.finish(), read) << n << " " << i;
    }
  }
}

TEST(FixedHasherTest, CompositeKeys) {
  auto of = [](const auto& v) { return FixedHash<std::remove_cvref_t<decltype(v)>>()(v); };
  // Text versus bytes: the trailing 0xff.
  FixedHasher bytes;
  bytes.write_bytes("abc");
  EXPECT_NE(of(std::string("abc")), bytes.finish());
  EXPECT_EQ(of(std::string("abc")), of(std::string_view("abc")));

  // An array of three u32: count 3, then 12 little-endian bytes.
  std::array<uint32_t, 3> ids = {1, 2, 0x01020304};
  FixedHasher want;
  want.write_int(3);
  want.write_bytes("\x01\0\0\0\x02\0\0\0\x04\x03\x02\x01", 12);
  EXPECT_EQ(of(ids), want.finish());
  FixedHasher separate;
  for (uint32_t id : ids) separate.write_int(id);
  EXPECT_NE(of(ids), separate.finish());

  // Signed values take the unsigned value of their own width.
  FixedHasher minus_one;
  minus_one.write_int(0xffffffffULL);
  EXPECT_EQ(of(int32_t{-1}), minus_one.finish());

  // Optional: 0 when absent, 1 then the value when present.
  FixedHasher none;
  none.write_int(0);
  EXPECT_EQ(of(std::optional<uint32_t>()), none.finish());
  FixedHasher some;
  some.write_int(1);
  some.write_int(5);
  EXPECT_EQ(of(std::optional<uint32_t>(5)), some.finish());

  // Pairs hash their fields in order.
  FixedHasher pair;
  pair.write_int(7);
  pair.write_text("x");
  EXPECT_EQ(of(std::pair<uint8_t, std::string>(7, "x")), pair.finish());
}

std::string bytes_of(size_t n, char first = 'a') {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 26));
  return s;
}

TEST(TermKeyTest, IriForms) {
  for (size_t n : {0, 5, 16}) {
    std::string iri = bytes_of(n);
    FixedHasher h;
    h.write_int(0);
    h.write_bytes(iri);
    EXPECT_EQ(fixed_hash_iri_key(iri), h.finish()) << n;
  }
  for (size_t n : {17, 32, 33, 64, 65, 200}) {
    std::string iri = bytes_of(n);
    FixedHashWords w = reference_words(iri);
    uint64_t l = (n * kFixedLenMul) ^ 0x1531fcd2aabd2422ULL;
    uint64_t v =
        fold_multiply(w.a ^ l, kFixedMix) ^ fold_multiply(w.b ^ std::rotl(l, 31), kFixedWideMul);
    EXPECT_EQ(fixed_hash_iri_key(iri), fold_multiply(v, kFixedFinMul)) << n;
  }
}

// Texts of 32 bytes whose first two words are free and whose last two are solved so that the
// fixed reduction of step 17-32 gives the same two words for all: with public constants anyone
// can make such texts, so they all share one fixed IRI key, text hash and literal key. Under the
// placement keys they spread like any other texts.
TEST(PlacementHashTest, TextsSharingOneFixedHashSpreadUnderPlacementKeys) {
  const FixedHashWords target{0x0123456789abcdefULL, 0xfedcba9876543210ULL};
  auto rotr = [](uint64_t x, int r) { return std::rotr(x, r); };
  std::vector<std::string> texts;
  for (uint64_t i = 0; i < 1000; ++i) {
    const uint64_t w0 = 0x3a7a00000000ULL + i, w1 = 0x7878787878787878ULL ^ (i * 7919);
    const uint64_t w2 =
        rotr(target.a ^ fold_multiply(kFixedLaneSeed[0] ^ w0, kFixedLaneMul[0]), 17) ^
        kFixedLaneSeed[2];
    const uint64_t w3 =
        rotr(target.b ^ fold_multiply(kFixedLaneSeed[1] ^ w1, kFixedLaneMul[1]), 43) ^
        kFixedLaneSeed[3];
    std::string text(32, '\0');
    for (int b = 0; b < 8; ++b) {
      text[b] = static_cast<char>(w0 >> (8 * b));
      text[8 + b] = static_cast<char>(w1 >> (8 * b));
      text[16 + b] = static_cast<char>(w2 >> (8 * b));
      text[24 + b] = static_cast<char>(w3 >> (8 * b));
    }
    texts.push_back(text);
  }
  std::set<uint64_t> fixed, placed, placed_low_bits;
  for (const std::string& text : texts) {
    FixedHasher h;
    h.write_text(text);
    fixed.insert(h.finish());
    fixed.insert(fixed_hash_iri_key(text));
    const uint64_t p = fixed_hash_iri_key(text, placement_keys());
    placed.insert(p);
    placed_low_bits.insert(p & 1023);
    PlacementTextHash text_hash;
    placed.insert(text_hash(text));
  }
  EXPECT_EQ(fixed.size(), 2u);                 // one text hash, one IRI key
  EXPECT_EQ(placed.size(), 2 * texts.size());  // all distinct
  EXPECT_GT(placed_low_bits.size(), 550u);     // 1000 texts over 1024 home slots
  // The placement keys are drawn once: the same text places alike on every call.
  EXPECT_EQ(fixed_hash_iri_key(texts[0], placement_keys()),
            fixed_hash_iri_key(texts[0], placement_keys()));
}

TEST(TermKeyTest, BlankForms) {
  const uint32_t scope = 0x12345678;
  const uint64_t tagged = scope | (uint64_t{1} << 32);
  for (size_t n : {0, 1, 8}) {
    std::string label = bytes_of(n);
    FixedHasher h;
    h.write_wide(le(label + std::string(8, '\0'), 0, 8), tagged | (uint64_t{n} << 40));
    EXPECT_EQ(fixed_hash_blank_key(label, scope), h.finish()) << n;
  }
  for (size_t n : {9, 16}) {
    std::string label = bytes_of(n);
    std::string padded = label + std::string(16, '\0');
    FixedHasher h;
    h.write_int(tagged | (uint64_t{n} << 40));
    h.write_wide(le(padded, 0, 8), le(padded, 8, 8));
    EXPECT_EQ(fixed_hash_blank_key(label, scope), h.finish()) << n;
  }
  for (size_t n : {17, 40}) {
    std::string label = bytes_of(n);
    FixedHasher h;
    h.write_int(tagged);
    h.write_bytes(label);
    EXPECT_EQ(fixed_hash_blank_key(label, scope), h.finish()) << n;
  }
  EXPECT_NE(fixed_hash_blank_key("b0", 0), fixed_hash_blank_key("b0", 1));
}

TEST(TermKeyTest, LiteralForms) {
  const uint32_t dt = 77;
  struct Case {
    size_t lexical;
    std::optional<size_t> language;
  };
  for (Case c : {Case{8, {}}, Case{5, 3}, Case{9, {}}, Case{6, 3}, Case{16, {}}, Case{10, 6},
                 Case{17, {}}, Case{12, 5}, Case{0, {}}}) {
    std::string lex = bytes_of(c.lexical);
    std::optional<std::string> lang;
    if (c.language) lang = bytes_of(*c.language, 'k');
    std::optional<std::string_view> lang_view;
    if (lang) lang_view = *lang;
    uint64_t n = lex.size(), d = lang ? lang->size() : 0;
    for (uint8_t dir : {kHashDirectionNone, kHashDirectionLtr, kHashDirectionRtl}) {
      uint64_t flags =
          (lang ? 6 : 2) + (dir == kHashDirectionLtr ? 8 : 0) + (dir == kHashDirectionRtl ? 16 : 0);
      uint64_t header = flags | n << 8 | d << 13;
      std::string joined = lex + lang.value_or("") + std::string(16, '\0');
      FixedHasher h;
      if (n + d <= 8) {
        h.write_wide(le(joined, 0, 8), dt | header << 32);
      } else if (n + d <= 16) {
        h.write_wide(dt, header);
        h.write_wide(le(joined, 0, 8), le(joined, 8, 8));
      } else {
        h.write_wide(dt, flags);
        h.write_bytes(lex);
        if (lang) h.write_bytes(*lang);
      }
      EXPECT_EQ(fixed_hash_literal_key(lex, dt, lang_view, dir), h.finish())
          << n << " " << d << " " << int(dir);
    }
  }
  // Direction and the presence of a language both change the key.
  uint64_t none = fixed_hash_literal_key("hello", dt, "en", kHashDirectionNone);
  EXPECT_NE(none, fixed_hash_literal_key("hello", dt, "en", kHashDirectionLtr));
  EXPECT_NE(none, fixed_hash_literal_key("hello", dt, "en", kHashDirectionRtl));
  EXPECT_NE(fixed_hash_literal_key("helloen", dt, std::nullopt, kHashDirectionNone),
            fixed_hash_literal_key("hello", dt, "en", kHashDirectionNone));
}

TEST(TermKeyTest, TripleKey) {
  FixedHasher h;
  h.write_wide(1 | uint64_t{2} << 32, 3 | uint64_t{3} << 32);
  EXPECT_EQ(fixed_hash_triple_key(1, 2, 3), h.finish());
  EXPECT_NE(fixed_hash_triple_key(1, 2, 3), fixed_hash_triple_key(3, 2, 1));
}

TEST(TermKeyTest, PackingMoreThanSixteenBytesIsAnInternalFailure) {
  FixedHashPacked p = fixed_hash_pack("abcdefgh", "ijklmnop");
  EXPECT_EQ(p.lo, 0x6867666564636261ULL);
  EXPECT_EQ(p.hi, 0x706f6e6d6c6b6a69ULL);
  try {
    fixed_hash_pack("abcdefghi", "jklmnopq");
    FAIL();
  } catch (const base::InternalFailure& e) {
    EXPECT_STREQ(e.what(), "at most sixteen bytes can be packed into one integer");
  }
}

}  // namespace
}  // namespace korvan::hash

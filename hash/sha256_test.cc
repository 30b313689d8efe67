#include "hash/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "hash/blob_map.h"
#include "hash/internal/sha256_kernels.h"

namespace korvan::hash {
namespace {

std::string pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 7 + 1) % 256));
  return s;
}

TEST(Sha256Test, KnownDigests) {
  struct Case {
    std::string input;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
       "opqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // The one-block and two-block padding cases.
      {pattern(55), "16fa57a0a3423a715d594516339f36189d6b5f93754a9714fef202616a9fabfe"},
      {pattern(56), "c37b44e5f1b18554b36966f4f8e08bfbf3164c4b6c10374d12d89850892073c5"},
      {pattern(63), "bbba992d2c85af960fb2987a1fd05e0aa82a3db3c740dd8982a9e273b75e36a3"},
      {pattern(64), "66bd4633ed6f71c4ecfa4763bf7ba1c8ec7612de9aa6c0578a7b675207c71e0b"},
      {pattern(65), "9f7dc47107b750a1f3d35db5d9547f24ef40da5b731b9540d4f43710a154f6c9"},
      {pattern(119), "a3ed307b730fa77c07531300c6e4a282330011d4d4caf6bb7b63ae05950f4b66"},
      {pattern(120), "8e3b15d9fea7472655aa069620b7f8c2e55ee1499f763200a7515fe826e99d20"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sha256_hex(sha256_digest(c.input)), c.hex) << c.input.size();
    // The streaming hasher agrees, whatever the cut points.
    for (size_t step : {1, 13, 64, 100}) {
      Sha256Hasher h;
      for (size_t at = 0; at < c.input.size(); at += step) {
        h.update(std::string_view(c.input).substr(at, step));
      }
      EXPECT_EQ(sha256_hex(h.finish()), c.hex) << c.input.size() << " by " << step;
      if (c.input.size() > 1000) break;
    }
  }
}

TEST(Sha256Test, KernelsAgree) {
  if (!internal::sha256_has_sha_extensions()) GTEST_SKIP() << "no SHA extensions on this processor";
  std::string data = pattern(64 * 9);
  for (size_t blocks : {1, 2, 9}) {
    Sha256State portable = kSha256Initial, extended = kSha256Initial;
    internal::sha256_compress_portable(portable, reinterpret_cast<const uint8_t*>(data.data()),
                                       blocks);
    internal::sha256_compress_sha_ext(extended, reinterpret_cast<const uint8_t*>(data.data()),
                                      blocks);
    EXPECT_EQ(portable, extended) << blocks;
  }
}

TEST(BlobMapTest, OneCopyPerPayloadAndVerification) {
  BlobMap store;
  Sha256Digest a = blob_map_insert(store, std::string_view("payload"));
  EXPECT_EQ(blob_map_insert(store, std::string("payload")), a);
  EXPECT_EQ(store.size(), 1u);
  Sha256Digest b = blob_map_insert(store, std::string_view("paylaod"));
  EXPECT_NE(a, b);
  EXPECT_EQ(store.size(), 2u);
  EXPECT_EQ(store.find(a)->second, "payload");
  EXPECT_FALSE(blob_map_verify(store));

  store.find(b)->second = "altered";
  auto mismatch = blob_map_verify(store);
  ASSERT_TRUE(mismatch);
  EXPECT_EQ(mismatch->filed_under, b);
  EXPECT_EQ(mismatch->actual, sha256_digest("altered"));
}

}  // namespace
}  // namespace korvan::hash

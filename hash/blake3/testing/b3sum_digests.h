// BLAKE3 digests that Debian's b3sum gives for seeded inputs of every length class, written by
// tools/gen_blake3_digests.py. Input byte i of (length, seed): iterate the 64-bit linear
// congruential state s = s * 6364136223846793005 + 1442695040888963407 from s = seed, one step per
// byte, and take the top byte of s.
#ifndef KORVAN_HASH_BLAKE3_TESTING_B3SUM_DIGESTS_H_
#define KORVAN_HASH_BLAKE3_TESTING_B3SUM_DIGESTS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvan::hash::testing {

struct B3sumDigest {
  size_t length;
  uint64_t seed;
  const char* hex;
};

inline constexpr B3sumDigest kB3sumDigests[] = {
    {0, 1, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {1, 2, "ecbf493486c9548467a2f094f1085c7a1a4d113f03f088d84eba6ced397280c3"},
    {63, 3, "aece1cd0d9e0985ebddc8791aa48e78c4d71fa4d11c8a29fca7d01552a596996"},
    {64, 4, "b173301f938d165cd12e086dd968802a8b78d2c5e0200fd3866dd3e5930561fb"},
    {65, 5, "f75d7d0e8ddc5a3b800aaa53706636d0566ef7addf34d2a91353ed1dec1c4f00"},
    {1023, 6, "38b88d1d90d64b69c5029e936bfb8ca03806614928cb6c3b85c3b39b5f018471"},
    {1024, 7, "f33b148ef0b269122f6fa091d1d58a7d26bf2be17b0a0d3035d508a4cb8237a4"},
    {1025, 8, "a8908e1c3376a8c5015cb00ab0e8a5c7a5c20290bb9ae7ade6b0228ba9494314"},
    {2048, 9, "4f3ae403b637fcf1eac7fc0c7f602c0f1f3233fe54919df7bb2f9c6ad56fc71c"},
    {2049, 10, "4a92060e25784183b2aa7818ba2671bc93eb6b6fb63e98c143012496a90e4ee9"},
    {3072, 11, "767bc4dc4dc656bd044370037011bef1b843fb26fcdda50997d6ae84c8e60d7a"},
    {3073, 12, "813d0ce15893d5acfad0fb41d90a4091b2ad08e3b47fb5f3c0ee8ee8e4804aea"},
    {4095, 13, "7cbf1cf9a687436b59f8b2fe21bdf1a3f0125cb1e77ddbaabb64b82915feb6bd"},
    {4096, 14, "e26530dfe07a69cf3e9171e54d1dcfa52f43a3d6d117d4a76e87218ee6421db2"},
    {4097, 15, "4633eca1d55c38254429bd8fc54716a189e8e6953a2261b3275cd37f9d883c7c"},
    {8192, 16, "245bfb92343d672615dfb60cb6eac432cec605001ffc352c7a96dad3587c8ff1"},
    {9216, 17, "de2b80232c1ce50a46214cc1e726694957be8e955aa93ab68cf05562a9cda0cb"},
    {12289, 18, "d10628941bdbee134d62fd7ad70a38292a260c985dde5bcfeb3b4760bab40e9a"},
    {16383, 19, "8c718b835fbdb805043a62d12bc210810fc61ee53c48bfa00978baffec180106"},
    {16384, 20, "31b648c499a3874d6d55e80f4ebb640479f2999407aed76634628dd6ce502827"},
    {16385, 21, "51bf31b66f50e21d6bec0dab1e38520181bb21b631a550e73012f52088c6a6a1"},
    {32768, 22, "451b42eaccd84ba22935581e0ad4c4870a71aa7a8eebab3035d58238a47a8af1"},
    {65536, 23, "591dd15ab4c7134f4928b518187e33eda3ae34cf2dd33821f2140047fb62c3eb"},
    {65537, 24, "ef47b8ac39cbb88d419106a86ae6239b7aeef8c47a3619a8dacf7acfdcda436a"},
    {131071, 25, "0c96f36c25e173861955a8c160b86e098a50d0f44b9ff09aed262975d40bc5cb"},
    {131072, 26, "bb9db213622dd04675432afe1ed521898e007b567e34d072ea600df35cd340fb"},
    {262144, 27, "8459810f921c48a7360487d8c9ffadc075ea707836b247ff9af042fdebe6169d"},
    {262145, 28, "67c51e2a7fba6c985f4b42358983cc5711999827184adad55a30b33106a7ba12"},
    {3145745, 29, "bc9c8de945505205827d9d0bf8f04f22086e1add755aed4c3012312e6d984937"},
};

inline std::vector<uint8_t> seeded_bytes(size_t length, uint64_t seed) {
  std::vector<uint8_t> out(length);
  uint64_t state = seed;
  for (size_t i = 0; i < length; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    out[i] = static_cast<uint8_t>(state >> 56);
  }
  return out;
}

}  // namespace korvan::hash::testing

#endif  // KORVAN_HASH_BLAKE3_TESTING_B3SUM_DIGESTS_H_

#!/usr/bin/env python3
"""Writes hash/blake3/testing/b3sum_digests.h: the BLAKE3 digests that Debian's `b3sum` gives for
the seeded test inputs of every length class the BLAKE3 tests check.

Input bytes: state = seed; for each byte, state = state * 6364136223846793005 + 1442695040888963407
(mod 2^64) and the byte is state >> 56. Run it where `b3sum` is installed; the tests read only the
generated table, so the machines that run them need no b3sum.
"""
import subprocess
import sys
import tempfile

LENGTHS = [0, 1, 63, 64, 65, 1023, 1024, 1025, 2048, 2049, 3072, 3073, 4095, 4096, 4097, 8192,
           9216, 12289, 16383, 16384, 16385, 32768, 65536, 65537, 131071, 131072, 262144, 262145,
           3 * 1024 * 1024 + 17]
MASK = (1 << 64) - 1


def seeded_bytes(length: int, seed: int) -> bytes:
    out = bytearray(length)
    state = seed
    for i in range(length):
        state = (state * 6364136223846793005 + 1442695040888963407) & MASK
        out[i] = state >> 56
    return bytes(out)


def main() -> None:
    rows = []
    for index, length in enumerate(LENGTHS):
        seed = index + 1
        with tempfile.NamedTemporaryFile() as f:
            f.write(seeded_bytes(length, seed))
            f.flush()
            digest = subprocess.run(["b3sum", "--no-names", f.name], check=True,
                                    capture_output=True, text=True).stdout.strip()
        rows.append(f'    {{{length}, {seed}, "{digest}"}},')
    out = sys.argv[1] if len(sys.argv) > 1 else "hash/blake3/testing/b3sum_digests.h"
    with open(out, "w") as f:
        f.write("""// BLAKE3 digests that Debian's b3sum gives for seeded inputs of every length class, written by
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
""")
        f.write("\n".join(rows) + "\n")
        f.write("""};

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
""")


if __name__ == "__main__":
    main()

// For seeded fuzz loops and random-input tests: a small deterministic random source, the run
// settings read from the environment, and the suite files that join a corpus of seeds.
//
// A run is a fixed number of inputs by default; the environment chooses a longer one:
//   KORVAN_FUZZ_ITERATIONS  inputs (the test's own default otherwise)
//   KORVAN_FUZZ_SECONDS     run for this long instead of a fixed count
//   KORVAN_FUZZ_SEED        the run seed (default 1)
//
//   const korvan::lex::FuzzRun run = korvan::lex::FuzzRun::from_environment(3000);
//   for (uint64_t i = 0; run.more(i); ++i) {
//     korvan::lex::SeededRandom random(run.input_seed(i));
//     ...
//   }
#ifndef KORVAN_LEX_TESTING_SEEDED_FUZZ_H_
#define KORVAN_LEX_TESTING_SEEDED_FUZZ_H_

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "lex/testing/test_suites.h"

namespace korvan::lex {

// SplitMix64: cheap, well mixed, and the same sequence for a seed on every platform, so a
// failing input is reproduced from its seed alone.
class SeededRandom {
 public:
  explicit SeededRandom(uint64_t seed) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform enough in [0, bound); 0 for an empty range.
  uint64_t below(uint64_t bound) { return bound == 0 ? 0 : next() % bound; }
  bool chance(unsigned percent) { return below(100) < percent; }

 private:
  uint64_t state_;
};

// A number from the environment, or `fallback` when the variable is unset or empty.
inline uint64_t env_number(const char* name, uint64_t fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  return std::strtoull(value, nullptr, 10);
}

// How many inputs a fuzz loop takes, and the seed of each.
struct FuzzRun {
  uint64_t seed = 1;
  uint64_t iterations = 0;
  uint64_t seconds = 0;  // when not 0, the run is timed and `iterations` is ignored
  std::chrono::steady_clock::time_point deadline;

  static FuzzRun from_environment(uint64_t default_iterations) {
    FuzzRun run;
    run.seed = env_number("KORVAN_FUZZ_SEED", 1);
    run.iterations = env_number("KORVAN_FUZZ_ITERATIONS", default_iterations);
    run.seconds = env_number("KORVAN_FUZZ_SECONDS", 0);
    run.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.seconds);
    return run;
  }

  bool more(uint64_t input) const {
    return seconds > 0 ? std::chrono::steady_clock::now() < deadline : input < iterations;
  }
  // Each input gets a seed of its own, so one input is replayed without its predecessors.
  uint64_t input_seed(uint64_t input) const { return seed * 0x100000001B3ull + input; }
};

// Appends the bytes of every file with `extension` in the suite folders `dirs` (paths below the
// suites' root, which must hold `marker`); appends nothing when the suites are absent.
inline void append_suite_files(std::vector<std::string>& out, std::string_view marker,
                               std::initializer_list<const char*> dirs,
                               std::string_view extension) {
  namespace fs = std::filesystem;
  const auto root = find_test_suites(marker);
  if (!root) return;
  for (const char* dir : dirs) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(*root / dir, ec)) {
      if (entry.path().extension() == extension) out.push_back(read_test_file(entry.path()));
    }
  }
}

}  // namespace korvan::lex

#endif  // KORVAN_LEX_TESTING_SEEDED_FUZZ_H_

// For tests that read the W3C suites and other test files: where the suites are, and a whole
// file's bytes.
//
// The suites are looked for where KORVAN_TESTSUITES points, then in shared/testsuites beside the
// repository (one or two folders above it, which covers a clone and a worktree). A caller names
// a subfolder that must exist there, so a half-present tree is not taken for the suites.
//
//   std::optional<fs::path> root = korvan::lex::find_test_suites("rdf-tests");
//   if (!root) GTEST_SKIP() << "W3C test suites not found; set KORVAN_TESTSUITES to their folder";
#ifndef KORVAN_LEX_TESTING_TEST_SUITES_H_
#define KORVAN_LEX_TESTING_TEST_SUITES_H_

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace korvan::lex {

// The folder holding the suites, or none when no candidate holds `marker`.
inline std::optional<std::filesystem::path> find_test_suites(std::string_view marker) {
  namespace fs = std::filesystem;
  std::vector<fs::path> candidates;
  if (const char* configured = std::getenv("KORVAN_TESTSUITES")) {
    candidates.emplace_back(configured);
  }
  // The build names the repository's folder (a path from __FILE__ would not do: a compiler
  // cache may shorten it to a relative one).
  const fs::path repository = KORVAN_SOURCE_DIR;
  candidates.push_back(repository.parent_path() / "shared" / "testsuites");
  candidates.push_back(repository.parent_path().parent_path() / "shared" / "testsuites");
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    if (fs::is_directory(candidate / marker, ec)) return candidate;
  }
  return std::nullopt;
}

// The bytes of a file ("" when it cannot be read).
inline std::string read_test_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace korvan::lex

#endif  // KORVAN_LEX_TESTING_TEST_SUITES_H_

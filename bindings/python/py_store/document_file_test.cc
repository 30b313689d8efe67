#include "bindings/python/py_store/document_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace korvan::py {
namespace {

using Kind = DocumentReadFailure::Kind;

std::string temp_file(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

TEST(ReadDocumentFile, ReadsTheWholeFileUnderTheLineLimit) {
  // Five characters per line at most, in ten bytes: the limit counts characters.
  const std::string text = "ab\r\n\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\rx\n";
  const std::string path = temp_file("korvan_document_file_ok", text);
  auto read = read_document_file(path, 6);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, text);
  std::filesystem::remove(path);
}

TEST(ReadDocumentFile, StopsAtTheFirstLineThatReachesTheLimit) {
  struct Case {
    std::string text;
    uint64_t limit;
    uint64_t line;
  } cases[] = {
      {"abcdef", 6, 1},
      {"a\r\nb\rc\nabcdef\nabcdefgh", 6, 4},  // CRLF ends one line, CR and LF one each
      {"\xc3\xa9\xc3\xa9\xc3\xa9\n" + std::string(100, 'x'), 50, 2},
  };
  for (const Case& c : cases) {
    const std::string path = temp_file("korvan_document_file_long", c.text);
    auto read = read_document_file(path, c.limit);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().kind, Kind::kLineTooLong) << c.text;
    EXPECT_EQ(read.error().line, c.line) << c.text;
    EXPECT_TRUE(read_document_file(path, std::nullopt)) << c.text;
    std::filesystem::remove(path);
  }
}

TEST(ReadDocumentFile, AnEndlessLineEndsAtTheLimit) {
  auto read = read_document_file("/dev/zero", 1 << 20);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, Kind::kLineTooLong);
  EXPECT_EQ(read.error().line, 1u);
}

TEST(ReadDocumentFile, RefusesANulInThePathAndReportsSystemErrors) {
  const std::string path = temp_file("korvan_document_file_nul", "<a> <b> <c> .\n");
  auto nul = read_document_file(path + std::string(1, '\0') + ".ttl", std::nullopt);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().kind, Kind::kNulInPath);
  std::filesystem::remove(path);

  auto missing = read_document_file(path + ".absent", std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, Kind::kSystem);
  EXPECT_EQ(missing.error().system_error, "No such file or directory");
}

}  // namespace
}  // namespace korvan::py

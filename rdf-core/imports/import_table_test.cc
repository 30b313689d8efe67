#include "rdf-core/imports/import_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace korvan::rdf_core {
namespace {

using Kind = ImportLookup::Kind;

TEST(ImportTableTest, ClassifiesTextsAgainstTheTable) {
  std::map<std::string, int, std::less<>> imports = {{"http://e.org/a", 1}, {"http://e.org/ab", 2}};
  const struct {
    const char* text;
    Kind kind;
  } cases[] = {
      {"http://e.org/a", Kind::Found},       {"http://e.org/ab", Kind::Found},
      {"HTTP://E.ORG/A", Kind::Absent},  // keys compare byte for byte
      {"http://e.org/b", Kind::Absent},      {"rel/path", Kind::Relative},
      {"http://e.org/a b", Kind::Malformed},
  };
  for (const auto& c : cases) {
    ImportLookup r = import_table_lookup(imports, c.text);
    EXPECT_EQ(r.kind, c.kind) << c.text;
    EXPECT_EQ(r.text, c.kind == Kind::Absent ? "" : c.text);
    EXPECT_EQ(r.message.empty(), c.kind != Kind::Malformed) << c.text;
  }
}

TEST(ImportTableTest, EmptyTableStillReportsMalformedAndRelative) {
  std::map<std::string, int> empty;  // plain comparator: the key is built from the view
  EXPECT_EQ(import_table_lookup(empty, "http://e.org/a").kind, Kind::Absent);
  EXPECT_EQ(import_table_lookup(empty, "a").kind, Kind::Relative);
  EXPECT_EQ(import_table_lookup(empty, "http://e.org/{").kind, Kind::Malformed);
}

}  // namespace
}  // namespace korvan::rdf_core

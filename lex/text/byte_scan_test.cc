#include "lex/text/byte_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvan::lex {
namespace {

using Scanner = std::optional<size_t> (*)(std::string_view);

// Membership as the sets are defined, written out independently of the scanners.
bool in_path_set(int b) {
  return b <= 0x20 || b >= 0x7F || std::string_view("\"#%<>?[\\]^`{|}").find(char(b)) !=
                                        std::string_view::npos;
}

struct FixedSet {
  const char* name;
  Scanner scan;
  bool (*member)(int);
};

const FixedSet kFixedSets[] = {
    {"xml", scan_xml_special,
     [](int b) {
       return b < 0x20 || b == '"' || b == '&' || b == '<' || b == '>' || b == 0xEF;
     }},
    {"path", scan_path_escape, in_path_set},
    {"component", scan_component_escape,
     [](int b) { return in_path_set(b) || b == '/' || b == ':' || b == '@'; }},
    {"non-unreserved", scan_non_unreserved,
     [](int b) {
       return !((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                b == '-' || b == '.' || b == '_' || b == '~');
     }},
};

// Lengths that put the last byte in each stage of the scanners: 64-byte blocks, 16-byte blocks
// and the tail.
const size_t kLengths[] = {1, 15, 16, 17, 31, 63, 64, 65, 80, 130};

TEST(FixedSetScanners, EveryByteInEveryStage) {
  for (const FixedSet& set : kFixedSets) {
    for (int b = 0; b < 256; ++b) {
      for (size_t len : kLengths) {
        for (size_t at : {size_t{0}, len / 2, len - 1}) {
          std::string text(len, 'a');  // 'a' is in no set
          text[at] = static_cast<char>(b);
          std::optional<size_t> expected;
          if (set.member(b)) expected = at;
          ASSERT_EQ(set.scan(text), expected) << set.name << " byte " << b << " len " << len
                                              << " at " << at;
        }
      }
    }
  }
}

TEST(FixedSetScanners, EmptyInputAndFirstOfSeveral) {
  for (const FixedSet& set : kFixedSets) {
    EXPECT_EQ(set.scan(""), std::nullopt) << set.name;
    std::string text(100, 'a');
    text[70] = ' ';
    text[40] = '"';
    text[41] = '\x01';
    EXPECT_EQ(set.scan(text), 40u) << set.name;
  }
}

TEST(FixedSetScanners, NamedBytes) {
  EXPECT_EQ(scan_xml_special("ab\tc"), 2u);
  EXPECT_EQ(scan_xml_special("it's"), std::nullopt);
  EXPECT_EQ(scan_xml_special("x\xEF\xBF\xBD"), 1u);  // the lead byte of U+FFFD
  const std::string pchar = "/:@!$&'()*+,;=-._~azAZ09";
  EXPECT_EQ(scan_path_escape(pchar), std::nullopt);
  EXPECT_EQ(scan_path_escape(pchar + "%"), pchar.size());
  EXPECT_EQ(scan_component_escape("ab/"), 2u);
  EXPECT_EQ(scan_component_escape("a:"), 1u);
  EXPECT_EQ(scan_component_escape("@"), 0u);
  EXPECT_EQ(scan_non_unreserved("-._~azAZ09"), std::nullopt);
  for (char c : std::string("/:@!$&'()*+,;=")) {
    EXPECT_EQ(scan_non_unreserved(std::string("ab") + c), 2u) << c;
  }
}

TEST(ByteSearch, FindsFirstInEveryStage) {
  EXPECT_EQ(scan_find_byte("", 'x'), std::nullopt);
  EXPECT_EQ(scan_find_byte_pair("", '\r', '\n'), std::nullopt);
  for (size_t len : kLengths) {
    std::string text(len, 'a');
    EXPECT_EQ(scan_find_byte(text, 'x'), std::nullopt);
    text[len - 1] = 'x';
    EXPECT_EQ(scan_find_byte(text, 'x'), len - 1) << len;
    EXPECT_EQ(scan_find_byte_pair(text, '\n', 'x'), len - 1) << len;
    if (len > 2) {
      text[len / 2] = '\n';
      EXPECT_EQ(scan_find_byte_pair(text, 'x', '\n'), len / 2) << len;
    }
  }
  EXPECT_EQ(scan_find_byte(std::string(3, '\0') + "\xFF", 0xFF), 3u);
}

TEST(ByteSearch, AnyOfSeveralNeedles) {
  const std::vector<uint8_t> needles = {',', '"', '\r', '\n', '\t', ';', '|', 0xFF};
  EXPECT_EQ(scan_find_any_byte("a,b", {}), std::nullopt);
  EXPECT_EQ(scan_find_any_byte("", needles), std::nullopt);
  for (size_t len : kLengths) {
    for (uint8_t needle : needles) {
      std::string text(len, 'a');
      EXPECT_EQ(scan_find_any_byte(text, needles), std::nullopt);
      text[len - 1] = static_cast<char>(needle);
      EXPECT_EQ(scan_find_any_byte(text, needles), len - 1) << len << " " << int(needle);
      text[len / 3] = static_cast<char>(needle);
      EXPECT_EQ(scan_find_any_byte(text, needles), len / 3) << len << " " << int(needle);
    }
  }
}

TEST(PairAtDistance, Cases) {
  // "ab" at distance 1 is the first a followed directly by b.
  EXPECT_EQ(scan_find_pair_at_distance("aab", {'a', 'a'}, {'b', 'b'}, 1), 1u);
  EXPECT_EQ(scan_find_pair_at_distance("aab", {'a', 'a'}, {'b', 'b'}, 2), 0u);
  EXPECT_EQ(scan_find_pair_at_distance("aab", {'a', 'a'}, {'b', 'b'}, 3), std::nullopt);
  EXPECT_EQ(scan_find_pair_at_distance("aab", {'a', 'a'}, {'b', 'b'}, 30), std::nullopt);
  EXPECT_EQ(scan_find_pair_at_distance("", {'a', 'a'}, {'a', 'a'}, 0), std::nullopt);
  // Distance 0 with equal sets is the search for one of two bytes.
  for (size_t len : kLengths) {
    std::string text(len, '.');
    text[len - 1] = 'q';
    EXPECT_EQ(scan_find_pair_at_distance(text, {'p', 'q'}, {'p', 'q'}, 0),
              scan_find_byte_pair(text, 'p', 'q'));
  }
  // The second byte must lie inside the input.
  EXPECT_EQ(scan_find_pair_at_distance("xa", {'a', 'a'}, {'a', 'x'}, 1), std::nullopt);
}

// Every placement of a matching pair across the stages, after decoys that match only the
// first side.
TEST(PairAtDistance, EveryPlacement) {
  for (size_t len : {20, 70, 140}) {
    for (size_t d : {0, 1, 5, 16, 17, 64}) {
      if (d >= len) continue;
      // With distance 0 the matching byte must be in both sets.
      const uint8_t second = d == 0 ? 'A' : 'Z';
      for (size_t at = 0; at + d < len; ++at) {
        std::string text(len, '.');
        for (size_t k = 0; k < at; k += 3) text[k] = 'a';
        text[at] = 'A';
        text[at + d] = static_cast<char>(second);
        ASSERT_EQ(scan_find_pair_at_distance(text, {'a', 'A'}, {'z', second}, d), at)
            << "len " << len << " d " << d;
        ASSERT_EQ(scan_find_range_pair_at_distance(text, {'A', 'A', 'a', 'a'},
                                                   {'x', 'z', second, second}, d),
                  at)
            << "len " << len << " d " << d;
      }
    }
  }
}

TEST(RangePairAtDistance, RangeTests) {
  // Digits followed two bytes later by an upper-case letter or 0xC0-0xFF.
  const std::array<uint8_t, 4> digits = {'0', '9', '0', '9'};
  const std::array<uint8_t, 4> upper_or_high = {'A', 'Z', 0xC0, 0xFF};
  EXPECT_EQ(scan_find_range_pair_at_distance("a1bc2dE", digits, upper_or_high, 2), 4u);
  EXPECT_EQ(scan_find_range_pair_at_distance("9x\xC3", digits, upper_or_high, 2), 0u);
  EXPECT_EQ(scan_find_range_pair_at_distance("9x\xBF", digits, upper_or_high, 2), std::nullopt);
  // A range whose high bound lies below its low bound wraps: 0xF0..0x10.
  const std::array<uint8_t, 4> wrap = {0xF0, 0x10, 0xF0, 0x10};
  EXPECT_EQ(scan_find_range_pair_at_distance("aa\x05", wrap, wrap, 0), 2u);
  EXPECT_EQ(scan_find_range_pair_at_distance("aa\xF5", wrap, wrap, 0), 2u);
  EXPECT_EQ(scan_find_range_pair_at_distance("aa\x11", wrap, wrap, 0), std::nullopt);
}

}  // namespace
}  // namespace korvan::lex

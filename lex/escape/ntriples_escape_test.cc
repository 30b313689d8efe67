#include "lex/escape/ntriples_escape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace korvan::lex {
namespace {

std::string iri_ref(std::string_view iri) {
  std::string out;
  write_iri_ref_escaped(iri, out);
  return out;
}

std::string literal_string(std::string_view lexical) {
  std::string out;
  write_literal_string_escaped(lexical, out);
  return out;
}

std::string utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

struct Case {
  std::string input;
  std::string expected;
};

TEST(IriRefEscaped, Cases) {
  const std::vector<Case> cases = {
      {"urn:x:a b", "<urn:x:a\\u0020b>"},
      {"x{y}", "<x\\u007By\\u007D>"},
      {"", "<>"},
      {"http://example.org/a#b?c=d&e", "<http://example.org/a#b?c=d&e>"},
      {"a\"<>\\^`|", "<a\\u0022\\u003C\\u003E\\u005C\\u005E\\u0060\\u007C>"},
      {std::string("a\0b", 3), "<a\\u0000b>"},
      {"\x1F\x7F", "<\\u001F\\u007F>"},
      {"x" + utf8(0x85) + "y", "<x\\u0085y>"},
      {utf8(0x9F) + utf8(0x80), "<\\u009F\\u0080>"},
      {utf8(0xA0) + utf8(0xBF) + utf8(0xE9), "<" + utf8(0xA0) + utf8(0xBF) + utf8(0xE9) + ">"},
      {utf8(0xFFFF) + utf8(0x1F600), "<" + utf8(0xFFFF) + utf8(0x1F600) + ">"},
      // Ill-formed UTF-8 is copied byte for byte, but an ASCII byte after a stray lead byte is
      // still escaped.
      {"\xC2", "<\xC2>"},
      {"\xC2\x22", "<\xC2\\u0022>"},
      {"\xFF\x80 ", "<\xFF\x80\\u0020>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(iri_ref(c.input), c.expected) << c.input;
    std::vector<uint8_t> bytes;
    write_iri_ref_escaped(c.input, bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    EXPECT_EQ(measure_iri_ref_escaped(c.input, 0), c.expected.size()) << c.input;
  }
}

// Every code point below U+0100 is escaped exactly when it is in the IRI escape set, and the
// answer does not depend on where the character lies relative to the 16-byte blocks.
TEST(IriRefEscaped, EveryLowCodePointAtEveryBlockPosition) {
  const std::string escaped_ascii = "\"<>\\^`{|}";
  for (char32_t cp = 0; cp < 0x100; ++cp) {
    bool escaped = cp <= 0x20 || (cp >= 0x7F && cp <= 0x9F) ||
                   (cp < 0x80 && escaped_ascii.find(static_cast<char>(cp)) != std::string::npos);
    std::string expected_char = utf8(cp);
    if (escaped) {
      const char* hex = "0123456789ABCDEF";
      expected_char = std::string("\\u00") + hex[cp >> 4] + hex[cp & 0xF];
    }
    for (size_t before : {0, 1, 14, 15, 16, 17, 31, 40}) {
      std::string pad(before, 'a');
      std::string input = pad + utf8(cp) + "zz";
      EXPECT_EQ(iri_ref(input), "<" + pad + expected_char + "zz>") << int(cp) << " " << before;
    }
  }
}

TEST(IriEscapeIfNeeded, BorrowsUnlessSomethingIsEscaped) {
  std::string plain = "http://example.org/" + utf8(0xE9);
  CowText same = iri_escape_if_needed(plain);
  EXPECT_TRUE(same.borrowed());
  EXPECT_EQ(same.view().data(), plain.data());

  std::string spaced = "http://example.org/a b|c";
  CowText escaped = iri_escape_if_needed(spaced);
  EXPECT_FALSE(escaped.borrowed());
  EXPECT_EQ(escaped.view(), "http://example.org/a\\u0020b\\u007Cc");
  EXPECT_EQ(iri_escape_if_needed(" ").view(), "\\u0020");
}

TEST(LiteralStringEscaped, Cases) {
  const std::vector<Case> cases = {
      {"", ""},
      {"plain text, with 'quotes'", "plain text, with 'quotes'"},
      {"a\tb\"c\\d", "a\\tb\\\"c\\\\d"},
      {"\b\f\n\r", "\\b\\f\\n\\r"},
      {"\x1B", "\\u001B"},
      {std::string("\0", 1), "\\u0000"},
      {"\x0B\x0E\x1F\x7F", "\\u000B\\u000E\\u001F\\u007F"},
      {utf8(0x80) + utf8(0x9F) + utf8(0xA0), "\\u0080\\u009F" + utf8(0xA0)},
      {utf8(0xFFFF), "\\uFFFF"},
      {"x" + utf8(0xFFFE) + "y", "x\\uFFFEy"},
      {utf8(0xFFFD) + utf8(0xF000) + utf8(0x1F600), utf8(0xFFFD) + utf8(0xF000) + utf8(0x1F600)},
      {utf8(0xFEFF), utf8(0xFEFF)},
      // Ill-formed UTF-8: stray bytes are copied, ASCII after them is still escaped, and
      // truncated sequences at the end are copied.
      {"\xC2\"", "\xC2\\\""},
      {"\xEF\xBF", "\xEF\xBF"},
      {"\xEF\"\xBF\xBF", "\xEF\\\"\xBF\xBF"},
      {"\xED\xA0\x80", "\xED\xA0\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(literal_string(c.input), c.expected) << c.input;
    std::vector<uint8_t> bytes;
    write_literal_string_escaped(c.input, bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
  }
}

TEST(LiteralStringEscaped, EscapesFoundAtEveryBlockPosition) {
  for (size_t before = 0; before < 70; ++before) {
    std::string pad(before, 'x');
    EXPECT_EQ(literal_string(pad + "\n" + pad), pad + "\\n" + pad);
    EXPECT_EQ(literal_string(pad + utf8(0xFFFF)), pad + "\\uFFFF");
    EXPECT_EQ(literal_string(pad + utf8(0x85)), pad + "\\u0085");
    EXPECT_EQ(literal_string(pad + utf8(0xE9)), pad + utf8(0xE9));
  }
}

// The literal escapes as their rules state them, one byte at a time.
std::string reference_literal_string(std::string_view text, LiteralEscapes escapes) {
  static const char kHex[] = "0123456789ABCDEF";
  auto u00 = [&](std::string& out, uint8_t v) {
    out += "\\u00";
    out += kHex[v >> 4];
    out += kHex[v & 0xF];
  };
  const bool all = escapes == LiteralEscapes::kAll;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    const auto next = [&](size_t k) { return i + k < text.size() ? uint8_t(text[i + k]) : 0; };
    switch (b) {
      case '\b':
        out += "\\b";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    if (b < 0x20 || b == 0x7F) {
      u00(out, b);
    } else if (all && b == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
      u00(out, next(1));
      ++i;
    } else if (all && b == 0xEF && next(1) == 0xBF && (next(2) == 0xBE || next(2) == 0xBF)) {
      out += next(2) == 0xBE ? "\\uFFFE" : "\\uFFFF";
      i += 2;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

TEST(LiteralStringEscaped, BothPoliciesFollowTheirRulesOnTrickyText) {
  // Controls, U+0080-U+009F, surrogates written as bytes, U+FFFE/U+FFFF, quotes, backslashes,
  // written escapes and stray or truncated sequences, in random mixes at every block position.
  const std::string pieces[] = {
      "a",          "\"",         "\\",           "\n",          "\x01",
      "\x7F",       utf8(0x85),   utf8(0x9F),     utf8(0xA0),    utf8(0xFFFE),
      utf8(0xFFFF), utf8(0xFFFD), "\xED\xA0\x80", "\xC2",        "\xEF",
      "\xEF\xBF",   "\\u0085",    "\\uD83D",      utf8(0x1F600), std::string("\0", 1)};
  uint32_t state = 7;
  auto next = [&] { return state = state * 1103515245u + 12345u, state >> 8; };
  for (int round = 0; round < 2000; ++round) {
    std::string text(next() % 20, 'x');
    for (uint32_t k = next() % 24; k > 0; --k) text += pieces[next() % std::size(pieces)];
    for (LiteralEscapes escapes : {LiteralEscapes::kAll, LiteralEscapes::kControls}) {
      std::string out;
      write_literal_string_escaped(text, out, escapes);
      ASSERT_EQ(out, reference_literal_string(text, escapes)) << text;
    }
  }
}

TEST(LiteralStringEscaped, TheControlsPolicyCopiesWhatTheFullSetEscapes) {
  const std::vector<Case> cases = {
      {"a\nb\rc\t\"\\\x7F\x01", "a\\nb\\rc\\t\\\"\\\\\\u007F\\u0001"},
      {utf8(0x85) + utf8(0xFFFE) + utf8(0xFFFF), utf8(0x85) + utf8(0xFFFE) + utf8(0xFFFF)},
  };
  for (const Case& c : cases) {
    std::string out;
    write_literal_string_escaped(c.input, out, LiteralEscapes::kControls);
    EXPECT_EQ(out, c.expected) << c.input;
  }
}

// Canonical N-Quads escape in IRIs only what an IRI reference cannot hold, and in literals
// the controls alone; U+007F-U+009F stay raw in IRIs, U+0080-U+009F in literals.
TEST(CanonicalForm, EscapesOnlyWhatTheGrammarNeeds) {
  const std::vector<Case> iris = {
      {"urn:x:a b", "<urn:x:a\\u0020b>"},
      {"urn:x:<>\"{}|^`\\",
       "<urn:x:\\u003C\\u003E\\u0022\\u007B\\u007D\\u007C\\u005E\\u0060\\u005C>"},
      {"urn:x:\x7F" + utf8(0x80) + utf8(0x9F) + utf8(0xE9),
       "<urn:x:\x7F" + utf8(0x80) + utf8(0x9F) + utf8(0xE9) + ">"},
  };
  for (const Case& c : iris) {
    std::string out;
    write_iri_ref_canonical(c.input, out);
    EXPECT_EQ(out, c.expected) << c.input;
  }
  std::string out;
  write_canonical_literal({"\b\x01" + utf8(0x85), "urn:x:d t", {}, {}}, out);
  EXPECT_EQ(out, "\"\\b\\u0001" + utf8(0x85) + "\"^^<urn:x:d\\u0020t>");
  out.clear();
  write_canonical_literal({"v", kXsdString, {}, {}}, out);
  EXPECT_EQ(out, "\"v\"");
}

TEST(QuotedLiteral, SuffixForms) {
  const std::string xsd_int = "http://www.w3.org/2001/XMLSchema#integer";
  struct SuffixCase {
    LiteralText literal;
    std::string ntriples;
    std::string composite;
  };
  const std::vector<SuffixCase> cases = {
      {{"a\"b", kXsdString, {}, {}},
       "\"a\\\"b\"",
       "\"a\\\"b\"^^<http://www.w3.org/2001/XMLSchema#string>"},
      {{"5", xsd_int, {}, {}}, "\"5\"^^<" + xsd_int + ">", "\"5\"^^<" + xsd_int + ">"},
      {{"x", "urn:dt with space", {}, {}},
       "\"x\"^^<urn:dt\\u0020with\\u0020space>",
       "\"x\"^^<urn:dt\\u0020with\\u0020space>"},
      {{"hi", "http://www.w3.org/1999/02/22-rdf-syntax-ns#dirLangString", "en",
        LiteralDirection::kRtl},
       "\"hi\"@en--rtl",
       "\"hi\"@en--rtl"},
      {{"hi", "ignored", "en-GB", LiteralDirection::kLtr},
       "\"hi\"@en-GB--ltr",
       "\"hi\"@en-GB--ltr"},
      {{"", "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString", "fr", {}},
       "\"\"@fr",
       "\"\"@fr"},
  };
  for (const SuffixCase& c : cases) {
    std::string nt, composite;
    write_quoted_literal(c.literal, LiteralSuffixForm::kNTriples, nt);
    write_quoted_literal(c.literal, LiteralSuffixForm::kCompositeValue, composite);
    EXPECT_EQ(nt, c.ntriples);
    EXPECT_EQ(composite, c.composite);
    EXPECT_EQ(measure_quoted_literal(c.literal, 0), composite.size());
    std::vector<uint8_t> bytes;
    write_quoted_literal(c.literal, LiteralSuffixForm::kCompositeValue, bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.composite);
  }
}

TEST(QuotedLiteral, MeasureMatchesWrittenLengthForEveryEscapeKind) {
  const std::vector<std::string> forms = {"",
                                          "abc",
                                          "\t\"\\",
                                          "\x01\x7F",
                                          utf8(0x85) + utf8(0xFFFE) + utf8(0xFFFD),
                                          std::string(100, 'q') + "\n",
                                          "\xC2\x22\xEF\xBF"};
  const std::vector<std::string> datatypes = {std::string(kXsdString), "urn:x y", ""};
  for (const std::string& form : forms) {
    for (const std::string& dt : datatypes) {
      LiteralText lit{form, dt, {}, {}};
      std::string out;
      write_quoted_literal(lit, LiteralSuffixForm::kCompositeValue, out);
      EXPECT_EQ(measure_quoted_literal(lit, 7), out.size() + 7);
    }
  }
}

TEST(Measures, Saturate) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(measure_iri_ref_escaped("a b", kMax), kMax);
  EXPECT_EQ(measure_iri_ref_escaped("a b", kMax - 3), kMax);
  EXPECT_EQ(measure_iri_ref_escaped("a", kMax - 3), kMax);
  EXPECT_EQ(measure_iri_ref_escaped("", kMax - 3), kMax - 1);
  LiteralText lit{"x", kXsdString, "en", LiteralDirection::kLtr};
  EXPECT_EQ(measure_quoted_literal(lit, kMax - 1), kMax);
}

}  // namespace
}  // namespace korvan::lex

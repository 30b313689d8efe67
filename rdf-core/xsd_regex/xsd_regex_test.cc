#include "rdf-core/xsd_regex/xsd_regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "rdf-core/xsd_regex/xsd_regex_classes.h"
#include "rdf-core/xsd_regex/xsd_regex_match.h"
#include "rdf-core/xsd_regex/xsd_regex_replace.h"

namespace korvan::rdf_core {
namespace {

using EK = XsdRegexErrorKind;

std::shared_ptr<const CompiledXsdRegex> compile(std::string_view pattern,
                                                std::string_view flags = "") {
  auto re = xsd_regex_compile(pattern, flags);
  EXPECT_TRUE(re.has_value()) << pattern << " / " << flags << ": "
                              << (re ? "" : re.error().message);
  return re ? *re : nullptr;
}

TEST(XsdRegexTranslate, Table) {
  struct Case {
    std::string_view pattern, flags, translated;
  };
  const Case cases[] = {
      {"[^abc]", "", "[[^abc]]"},
      {"[^a-z-[aeiou]]", "", "[[^a-z]--[aeiou]]"},
      {"[a-z-[aeiou]]", "", "[a-z--[aeiou]]"},
      {"[a-z-[^aeiou]]", "", "[a-z--[[^aeiou]]]"},
      {"a.c", "", "a[^\\u{a}\\u{d}]c"},
      {"a.c", "s", "a.c"},
      {"\\s", "", "[\\u{9}\\u{a}\\u{d}\\u{20}]"},
      {"\\S", "", "[^\\u{9}\\u{a}\\u{d}\\u{20}]"},
      {"\\w", "", "[^\\p{P}\\p{Z}\\p{C}]"},
      {"[&~]", "", "[\\&\\~]"},
      {"\\p{IsBasicLatin}", "", "[\\u{0}-\\u{7f}]"},
      {"\\P{IsGreekandCoptic}", "", "[^\\u{370}-\\u{3ff}]"},
      {"\\p{Lu}\\P{Nd}", "", "\\p{Lu}\\P{Nd}"},
      {"\\p{IsHighSurrogates}", "", "[^\\s\\S]"},
      {"\\P{IsLowSurrogates}", "", "[\\s\\S]"},
      {"(?:a)(b)", "", "(?:a)(b)"},
      {"a b\tc", "x", "abc"},
      {"[a b]", "x", "[a b]"},
      {"\\ n", "x", "\\n"},
      {"a.b", "q", "a\\.b"},
      {"\\d{2,}", "", "\\d{2,}"},
  };
  for (const Case& c : cases) {
    auto re = compile(c.pattern, c.flags);
    ASSERT_NE(re, nullptr);
    EXPECT_EQ(re->translated(), c.translated) << c.pattern;
  }
  EXPECT_EQ(compile("\\i")->translated(), "[" + xml_name_start_class_body() + "]");
  EXPECT_EQ(compile("[\\C]")->translated(), "[[^" + xml_name_char_class_body() + "]]");
  EXPECT_EQ(compile("\\i", "i")->translated(), "(?-i:[" + case_closed_name_start_body() + "])");
}

TEST(XsdRegexErrors, EveryKindWithItsMessage) {
  struct Case {
    std::string_view pattern, flags;
    EK kind;
    std::string message;
  };
  const std::string long_pattern(65537, 'a');
  const Case cases[] = {
      {"a", "g", EK::UnsupportedFlag,
       "unsupported regex flag character 'g' (supported: i, s, m, x, q)"},
      {"a", "\n", EK::UnsupportedFlag,
       "unsupported regex flag character '\\n' (supported: i, s, m, x, q)"},
      {"\\b", "", EK::UnsupportedConstruct,
       "unsupported construct \\b -- not defined by the XSD/XPath regExp grammar (XML Schema "
       "Part 2 Appendix G)"},
      {"(a)\\1", "", EK::BackreferenceUnsupported,
       "backreference \\1 is not supported -- this is a permanent limitation of this "
       "implementation, which translates patterns onto a DFA-based regex engine that cannot "
       "backtrack, and no rewriting of the source text can reach a capability the engine does "
       "not have"},
      {"\\p{IsGreek}", "", EK::UnrecognizedBlockName,
       "unrecognized Unicode block name \"IsGreek\" in a \\p{...}/\\P{...} block escape"},
      {"\\p{Greek}", "", EK::UnrecognizedPropertyName,
       "unrecognized Unicode property name \"Greek\" in a \\p{...}/\\P{...} escape: XML Schema "
       "Part 2 Appendix G's charProp admits only one of its general-category names (L, Lu, Ll, "
       "Lt, Lm, Lo, M, Mn, Mc, Me, N, Nd, Nl, No, P, Pc, Pd, Ps, Pe, Pi, Pf, Po, Z, Zs, Zl, Zp, "
       "S, Sm, Sc, Sk, So, C, Cc, Cf, Co, Cn) or an 'Is'-prefixed Unicode block name; Unicode "
       "scripts such as \"Greek\", 'key=value'/'key:value' property keys, and RE2 "
       "pseudo-properties are not part of the XSD/XPath dialect -- a script is a different set "
       "from a block, so for the Greek block write \\p{IsGreekandCoptic}"},
      {"a\\", "", EK::DanglingBackslash,
       "malformed pattern: pattern ends with a dangling backslash"},
      {"[abc", "", EK::UnterminatedClass,
       "malformed pattern: unterminated character class (missing closing ']')"},
      {"[a[b]]", "", EK::NestedClassBracket,
       "malformed pattern: unescaped '[' inside a character class -- XML Schema Part 2 "
       "Appendix G's charGroup defines no nested character class there, so RE2's nested-class "
       "union is a different language; a literal '[' must be escaped as '\\['"},
      {"a]", "", EK::StrayCloseBracket,
       "malformed pattern: unescaped ']' outside a character class -- it only ever closes a "
       "character class in the XSD/XPath grammar, and a literal one must be escaped as '\\]'"},
      {"[]a]", "", EK::EmptyClassHead,
       "malformed pattern: literal ']' at the head of a character class -- XSD's charGroup "
       "requires at least one member, and a literal ']' must be escaped as '\\]'"},
      {"[a-z-[aeiou]x]", "", EK::MemberAfterSubtraction,
       "malformed pattern: 'x' follows a character-class subtraction operand -- XML Schema "
       "Part 2 Appendix G's charGroup ::= (posCharGroup | negCharGroup) ('-' charClassExpr)? "
       "makes the subtraction the LAST element of the group, so only the enclosing ']' may "
       "follow it; there is at most one subtraction per group and no trailing members"},
      {"(?i)a", "", EK::UnrecognizedGroupSyntax,
       "malformed pattern: (?i is not a construct of the XSD/XPath regular-expression grammar "
       "(XML Schema Part 2 Appendix G defines no inline-flag, lookaround, comment, or "
       "named-group syntax); the only `(?` group spelling the grammar has is the non-capturing "
       "group `(?:`"},
      {"\\0", "", EK::ZeroEscape,
       "malformed pattern: \\0 is not a construct of the XSD/XPath regular-expression grammar "
       "(a back-reference starts at \\1, and \\0 is not a single-character escape)"},
      {"\\z", "", EK::UnrecognizedEscape,
       "malformed pattern: \\z is not a construct of the XSD/XPath regular-expression grammar "
       "-- XML Schema Part 2 Appendix G enumerates its single-character escapes exactly (\\n "
       "\\r \\t \\\\ \\| \\. \\? \\* \\+ \\( \\) \\{ \\} \\- \\[ \\] \\^), and \\z is not among "
       "them"},
      {"\\p{Lu", "", EK::UnterminatedPropertyEscape,
       "malformed pattern: unterminated \\p{ block-escape name (no matching '}')"},
      {"\\1", "", EK::UnresolvedBackReference,
       "malformed pattern: back-reference \\1 refers to a capturing group that does not exist, "
       "or whose closing ')' comes after it (0 capturing group(s) are complete at that point)"},
      {long_pattern, "", EK::PatternTooLong,
       "pattern is 65537 bytes, which exceeds the 65536-byte limit"},
      {"a{2,1}", "", EK::EngineRejected,
       "pattern failed to compile after translation: regex parse error: invalid repetition "
       "count range"},
  };
  for (const Case& c : cases) {
    auto re = xsd_regex_compile(c.pattern, c.flags);
    ASSERT_FALSE(re.has_value()) << c.pattern;
    EXPECT_EQ(re.error().kind, c.kind) << c.pattern;
    EXPECT_EQ(re.error().message, c.message) << c.pattern;
  }
  std::string folded;
  for (int k = 0; k < 33; ++k) folded += "[\\i]";
  auto many = xsd_regex_compile(folded, "i");
  ASSERT_FALSE(many.has_value());
  EXPECT_EQ(many.error().kind, EK::TooManyFoldedNameEscapes);
  EXPECT_TRUE(many.error().message.starts_with(
      "pattern contains 33 in-class \\i/\\I/\\c/\\C name escapes under the `i` flag, which "
      "exceeds the 32-escape limit"));
}

TEST(XsdRegexErrors, ScannerEdgeCases) {
  struct Case {
    std::string_view pattern;
    EK kind;
    std::string_view detail;  // a piece of the message
  };
  const Case cases[] = {
      {"a(?", EK::UnrecognizedGroupSyntax, "malformed pattern: (? is not"},
      {"\\B", EK::UnsupportedConstruct, "construct \\B --"},
      {"\\p", EK::UnrecognizedEscape, "\\p is not a construct"},
      {"(a\\1)", EK::UnresolvedBackReference, "(0 capturing group(s)"},
      {"\\p{lu}", EK::UnrecognizedPropertyName, "\"lu\""},
      {"\\p{L&}", EK::UnrecognizedPropertyName, "\"L&\""},
      {"\\p{}", EK::UnrecognizedPropertyName, "\"\""},
      {"\\p{isBasicLatin}", EK::UnrecognizedBlockName, "\"isBasicLatin\""},
      {"\\p{Is}", EK::UnrecognizedBlockName, "\"Is\""},
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\\10", EK::BackreferenceUnsupported, "\\10 is not"},
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)\\10", EK::BackreferenceUnsupported, "\\1 is not"},
  };
  for (const Case& c : cases) {
    auto re = xsd_regex_compile(c.pattern, "");
    ASSERT_FALSE(re.has_value()) << c.pattern;
    EXPECT_EQ(re.error().kind, c.kind) << c.pattern;
    EXPECT_NE(re.error().message.find(c.detail), std::string::npos) << re.error().message;
  }
  // Limits that are still accepted.
  EXPECT_TRUE(xsd_regex_compile(std::string(65536, 'a'), "").has_value());
  EXPECT_TRUE(xsd_regex_compile("a", "").has_value());
  EXPECT_TRUE(xsd_regex_compile("a", "qq").has_value());
  EXPECT_TRUE(xsd_regex_compile("a", "iix").has_value());
  std::string folded;
  for (int k = 0; k < 32; ++k) folded += "[\\c]";
  EXPECT_TRUE(xsd_regex_compile(folded, "i").has_value());
  std::string standalone;
  for (int k = 0; k < 100; ++k) standalone += "\\i";
  EXPECT_TRUE(xsd_regex_compile(standalone, "i").has_value());
  // The translated text has its own limit.
  std::string wide;
  for (int k = 0; k < 6000; ++k) wide += "\\c";
  auto long_translation = xsd_regex_compile(wide, "");
  ASSERT_FALSE(long_translation.has_value());
  EXPECT_EQ(long_translation.error().kind, EK::PatternTooLong);
  EXPECT_TRUE(long_translation.error().message.ends_with("exceeds the 1048576-byte limit"));
}

TEST(XsdRegexMatch, Table) {
  struct Case {
    std::string_view pattern, flags, text;
    bool match;
  };
  const Case cases[] = {
      {"abc", "", "xxabcxx", true},
      {"abc", "", "xxabxx", false},
      {"^abc", "", "abcdef", true},
      {"^abc", "", "xabc", false},
      {"^abc$", "", "abc", true},
      {"^abc$", "", "abcc", false},
      {"abc$", "", "xxabc", true},
      {"^a.*z$", "", "a z", true},
      {"^a.*z$", "", "b..z", false},
      {"^a.*z$", "", "a\nz", false},
      {"^a.*z$", "s", "a\nz", true},
      {"[0-9]+", "", "abc", false},
      {"[0-9]+", "", "ab7c", true},
      {"x[0-9]y", "", "ax5yb", true},
      {"x[0-9]y", "", "xay", false},
      {"", "", "", true},
      {"", "", "abc", true},
      {"", "i", "abc", true},
      {"[a-z-[aeiou]]+", "", "aei", false},
      {"^[a-z-[aeiou]]+$", "", "xyz", true},
      {"[^a-z-[aeiou]]", "", "e", false},
      {"[^a-z-[aeiou]]", "", "x", false},
      {"[^a-z-[aeiou]]", "", "A", true},
      {"^[a-z-[^aeiou]]$", "", "e", true},
      {"^[a-z-[^aeiou]]$", "", "x", false},
      {"\\i\\c*", "", "_x1", true},
      {"^\\i", "", "1x", false},
      {"^\\i$", "", "\xC2\xB5", false},  // MICRO SIGN
      {"^\\i$", "i", "\xC2\xB5", true},
      {"^\\p{IsBasicLatin}+$", "", "abc~", true},
      {"^\\p{IsBasicLatin}+$", "", "ab\xC3\xA9", false},
      {"^\\P{L}$", "", "1", true},
      {"^\\P{L}$", "", "a", false},
      {"\\p{IsHighSurrogates}", "", "abc", false},
      {"^\\P{IsLowSurrogates}$", "", "\xF0\x9F\x98\x80", true},
      {"^\\d+$", "", "12\xD9\xA3", true},  // ARABIC-INDIC DIGIT THREE
      {"^\\w+$", "", "a_b", false},        // low line is punctuation
      {"^\\w+$", "", "ab9", true},
      {"HELLO", "i", "say hello", true},
      {"^\\p{Lu}$", "i", "a", true},
      {"k", "i", "\xE2\x84\xAA", true},  // KELVIN SIGN
      {"^[^a]$", "i", "A", false},
      {"^a$", "m", "x\na\ny", true},
      {"^a$", "", "x\na\ny", false},
      {"a b c", "x", "abc", true},
      {"[a b]", "x", " ", true},
      {"\\ n", "x", "\n", true},
      {"a.b", "q", "a.b", true},
      {"a.b", "q", "axb", false},
      {"a.b", "qi", "A.B", true},
      {"a b", "qx", "a b", true},
      {"(a|b)*c", "", "ababx", false},
      {"(a|b)*c", "", "ababc", true},
      {"a{3}", "", "aa", false},
      {"^a{2,3}$", "", "aaaa", false},
      {"^(ab){2}$", "", "abab", true},
      {"a\\.b", "", "a.b", true},
      {"a\\.b", "", "axb", false},
      {"\\{", "", "{", true},
      {"^[\\-a]+$", "", "-a-", true},
      {"^[+--]+$", "", "+,-", true},
      {"^.$", "", "\r", false},
      {"ab[0-9]{1,3}c", "", "ab1xab12c", true},  // windowed confirmation
      {"ab[0-9]{1,3}c", "", "ab1xab12345c", false},
      {"\u00e9[0-9]", "", "x\u00e9\u00e97", true},
      {"[a-z]+@x\\.org", "", "mail: bob@x.org", true},  // a set run before the literal
      {"[a-z]+@x\\.org", "", "mail: @x.org", false},
      {"(ab)+", "i", "xAbaB", true},
  };
  for (const Case& c : cases) {
    auto re = compile(c.pattern, c.flags);
    ASSERT_NE(re, nullptr);
    EXPECT_EQ(xsd_regex_is_match(*re, c.text), c.match)
        << c.pattern << " / " << c.flags << " on " << c.text;
  }
}

TEST(XsdRegexMatch, LiteralPlanDefersTheEngine) {
  auto re = compile("abc");
  EXPECT_TRUE(re->engine_pattern() == "abc");
  EXPECT_TRUE(std::holds_alternative<LiteralMatcher>(re->matcher()));
  EXPECT_TRUE(xsd_regex_is_match(*re, "xxabcxx"));
  EXPECT_FALSE(xsd_regex_is_match(*re, "xxabxx"));
  EXPECT_FALSE(re->engine_ready());
  // Dense failing candidates hand the rest of the text to the engine.
  std::string dense;
  for (int k = 0; k < 2000; ++k) dense += "bc";
  EXPECT_FALSE(xsd_regex_is_match(*re, dense));
  EXPECT_TRUE(re->engine_ready());
  EXPECT_TRUE(xsd_regex_is_match(*re, dense + "abc"));
}

TEST(XsdRegexMatch, Plans) {
  auto dotted = compile("a\\.b");
  EXPECT_EQ(dotted->engine_pattern(), "a\\.b");
  EXPECT_EQ(std::get<LiteralMatcher>(dotted->matcher()).bytes, "a.b");
  EXPECT_FALSE(dotted->engine_ready());

  auto empty = compile("");
  EXPECT_TRUE(std::holds_alternative<NoMatcher>(empty->matcher()));
  EXPECT_FALSE(empty->engine_ready());
  auto empty_i = compile("", "i");
  EXPECT_TRUE(empty_i->engine_ready());
  EXPECT_TRUE(empty_i->engine_pattern().empty());

  auto digits = compile("^\\d+$");
  EXPECT_TRUE(digits->engine_ready());
  EXPECT_TRUE(digits->matcher_ready());  // no matcher, decided at compilation
  EXPECT_TRUE(std::holds_alternative<NoMatcher>(digits->matcher()));

  auto tail = compile("abc$");
  EXPECT_FALSE(tail->matcher_ready());  // derived on first use
  EXPECT_TRUE(xsd_regex_is_match(*tail, "xxabc"));
  EXPECT_TRUE(tail->matcher_ready());

  auto literal_q = compile("a.b", "q");
  EXPECT_TRUE(literal_q->literal_mode());
  EXPECT_FALSE(literal_q->engine_ready());
  auto literal_qi = compile("a.b", "qi");
  EXPECT_TRUE(literal_qi->engine_ready());
  EXPECT_FALSE(literal_qi->matcher_ready());
}

TEST(XsdRegexMatch, RunMatcherConfirmsWithoutEngine) {
  auto re = compile("x[0-9]y");
  EXPECT_TRUE(xsd_regex_is_match(*re, "x5y"));
  const auto* run = std::get_if<RunMatcher>(&re->matcher());
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(run->complete);
  EXPECT_EQ(run->anchor1.offset, 0u);
  ASSERT_TRUE(run->anchor2.has_value());
  EXPECT_EQ(run->anchor2->offset, 2u);
  std::string many;
  for (int k = 0; k < 1000; ++k) many += "xay";
  EXPECT_FALSE(xsd_regex_is_match(*re, many));
  EXPECT_TRUE(xsd_regex_is_match(*re, many + "x1y"));
}

TEST(XsdRegexMatch, MatcherChoice) {
  auto kind = [](std::string_view pattern, std::string_view flags) {
    return compile(pattern, flags)->matcher().index();
  };
  constexpr size_t kNo = 0, kRun = 1, kLit = 2, kPrefix = 3;
  EXPECT_EQ(kind("abc", ""), kLit);
  EXPECT_EQ(kind("abc", "i"), kRun);
  EXPECT_EQ(kind("[0-9]+", ""), kRun);
  EXPECT_EQ(kind("^abc", ""), kPrefix);
  EXPECT_EQ(kind("abc$", ""), kPrefix);
  EXPECT_EQ(kind("^a.*z$", ""), kPrefix);
  EXPECT_EQ(kind("^\\d+$", ""), kNo);
  EXPECT_EQ(kind("\\w+", ""), kNo);
  EXPECT_EQ(kind("a*$", ""), kNo);
  EXPECT_EQ(kind("(^abc)", ""), kNo);
  EXPECT_EQ(kind("\\p{IsGreekandCoptic}+", ""), kNo);
  EXPECT_EQ(kind("^a|b", ""), kNo);

  auto abc = compile("abc", "");
  const auto& lit = std::get<LiteralMatcher>(abc->matcher());
  EXPECT_EQ(lit.anchor1_offset, 1u);
  EXPECT_EQ(lit.anchor1, 'b');
  EXPECT_TRUE(lit.pair);
  EXPECT_EQ(lit.anchor2, 'c');
  auto anchored = compile("^abc$", "");
  const auto& ps = std::get<PrefixSuffixMatcher>(anchored->matcher());
  EXPECT_EQ(ps.prefix.literal, "abc");
  EXPECT_EQ(ps.mode, 1);
  EXPECT_EQ(std::get<PrefixSuffixMatcher>(compile("^a.*z$", "")->matcher()).mode, 2);
  auto digit_run = compile("[0-9]+", "");
  const auto& digits = std::get<RunMatcher>(digit_run->matcher());
  EXPECT_EQ(digits.anchor1.matcher.kind, ByteMatcher::Kind::ByteRanges);
  EXPECT_FALSE(digits.complete);
  ASSERT_TRUE(digits.back_pieces.has_value());
  EXPECT_TRUE(digits.back_pieces->empty());

  std::string long_literal(100, 'x');
  auto long_run = compile(long_literal + "y?", "");
  const auto& trimmed = std::get<RunMatcher>(long_run->matcher());
  EXPECT_EQ(trimmed.positions.size(), 64u);
}

TEST(XsdRegexMatch, PathologicalPatternsRunInLinearTime) {
  const std::string as(100000, 'a');
  EXPECT_FALSE(xsd_regex_is_match(*compile("(a*)*b"), as));
  EXPECT_FALSE(xsd_regex_is_match(*compile("(a|aa)+$x"), as + "y"));
  EXPECT_TRUE(xsd_regex_is_match(*compile("^(a+)+$"), as));
  EXPECT_FALSE(xsd_regex_is_match(*compile("^(a|aa)+b"), as));  // no matcher: the engine alone
  EXPECT_FALSE(xsd_regex_is_match(*compile("(a|aa)*a[ab]$"), as + "c"));
  auto r = xsd_regex_replace(*compile("(a*)*b"), as, "x");
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->has_value());
}

TEST(XsdRegexMatch, LargeCounts) {
  auto re = compile("^a{2500}$");
  EXPECT_TRUE(xsd_regex_is_match(*re, std::string(2500, 'a')));
  EXPECT_FALSE(xsd_regex_is_match(*re, std::string(2499, 'a')));
  auto nested = compile("^(a{2}){600}$");
  EXPECT_TRUE(xsd_regex_is_match(*nested, std::string(1200, 'a')));
  EXPECT_FALSE(xsd_regex_is_match(*nested, std::string(1201, 'a')));
  auto ranged = compile("^(?:ab){1500,2000}c$");
  EXPECT_TRUE(xsd_regex_is_match(*ranged, [] {
    std::string s;
    for (int k = 0; k < 1700; ++k) s += "ab";
    return s + "c";
  }()));
  // Captures inside an expanded repetition keep their number and report the last pass.
  auto caps = compile("(x[0-9]){1200}");
  std::string text;
  for (int k = 0; k < 1200; ++k) text += "x" + std::to_string(k % 10);
  auto r = xsd_regex_replace(*caps, text, "<$1>");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(**r, "<x9>");
  for (std::string_view huge : {"a{100000000}", "(a{1000}){1000}", "a{4294967295}"}) {
    auto e = xsd_regex_compile(huge, "");
    ASSERT_FALSE(e.has_value()) << huge;
    EXPECT_EQ(e.error().kind, EK::EngineRejected);
    EXPECT_EQ(e.error().message,
              "pattern failed to compile after translation: Compiled regex exceeds size limit of "
              "10485760 bytes.");
  }
  auto too_big = xsd_regex_compile("a{4294967296}", "");
  ASSERT_FALSE(too_big.has_value());
  EXPECT_EQ(too_big.error().kind, EK::EngineRejected);
}

TEST(XsdRegexMatch, DeepNestingIsRefused) {
  std::string deep(300, '(');
  deep += "a";
  deep += std::string(300, ')');
  auto re = xsd_regex_compile(deep, "");
  ASSERT_FALSE(re.has_value());
  EXPECT_EQ(re.error().kind, EK::EngineRejected);
  std::string ok(200, '(');
  ok += "a";
  ok += std::string(200, ')');
  EXPECT_TRUE(xsd_regex_compile(ok, "").has_value());
}

TEST(XsdRegexMatch, ConcurrentFirstUse) {
  // A deferred engine (literal plan, dense text) and a derived matcher, both first used by
  // several threads at once.
  auto literal = compile("abc");
  auto derived = compile("x[0-9]+y");
  ASSERT_FALSE(literal->engine_ready());
  ASSERT_FALSE(derived->matcher_ready());
  std::string dense;
  for (int k = 0; k < 500; ++k) dense += "bc";
  dense += "abc";
  const std::string digits = std::string(300, 'x') + "x123y";
  std::vector<std::thread> threads;
  std::atomic<int> hits{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int k = 0; k < 20; ++k) {
        hits += xsd_regex_is_match(*literal, dense);
        hits += xsd_regex_is_match(*derived, digits);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(hits.load(), 320);
  EXPECT_TRUE(literal->engine_ready());
  EXPECT_TRUE(derived->matcher_ready());
}

TEST(XsdRegexReplace, Table) {
  struct Case {
    std::string_view pattern, flags, input, replacement, result;
  };
  const Case cases[] = {
      {"b", "", "abc", "x", "axc"},
      {"b", "", "aaa", "x", "aaa"},
      {"(a)(b)(c)", "", "abc", "$12", "a2"},
      {"(a)(b)(c)", "", "abc", "[$5]", "[]"},
      {"(a)(b)(c)", "", "abc", "<$0>", "<abc>"},
      {"(a)(b)(c)", "", "abc", "\\$\\\\", "$\\"},
      {"a*", "", "baaac", "-", "-b-c-"},
      {"x?", "", "ab", "-", "-a-b-"},
      {"(a)|b", "", "b", "[$1]", "[]"},
      {"a", "q", "a.a", "$1\\", "$1\\.$1\\"},
      {".", "q", "a.a", "-", "a-a"},
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "", "abcdefghij", "$10$11", "ja1"},
      {"\\s+", "", "a  b\tc", " ", "a b c"},
      {"o", "", "f\xC3\xB6o", "0",
       "f\xC3\xB6"
       "0"},
      {"", "", "ab", "-", "-a-b-"},
      {"(a){0}(b)", "", "ab", "[$1$2]", "a[b]"},
  };
  for (const Case& c : cases) {
    auto re = compile(c.pattern, c.flags);
    ASSERT_NE(re, nullptr);
    auto r = xsd_regex_replace(*re, c.input, c.replacement);
    ASSERT_TRUE(r.has_value()) << c.pattern;
    EXPECT_EQ(r->value_or(std::string(c.input)), c.result) << c.pattern << " in " << c.input;
  }
  EXPECT_FALSE(xsd_regex_replace(*compile("b"), "aaa", "x")->has_value());  // no copy
}

TEST(XsdRegexReplace, BadReplacementStrings) {
  struct Case {
    std::string_view input, replacement;
    ReplacementError::Kind kind;
    size_t offset;
  };
  const Case cases[] = {
      {"abc", "x$", ReplacementError::Kind::BadDollar, 1},
      {"abc", "$a", ReplacementError::Kind::BadDollar, 0},
      {"abc", "ab\\n", ReplacementError::Kind::BadBackslash, 2},
      {"abc", "\\", ReplacementError::Kind::BadBackslash, 0},
      {"zzz", "$", ReplacementError::Kind::BadDollar, 0},  // reported without any match
  };
  auto re = compile("(b)");
  for (const Case& c : cases) {
    auto r = xsd_regex_replace(*re, c.input, c.replacement);
    ASSERT_FALSE(r.has_value()) << c.replacement;
    EXPECT_EQ(r.error().kind, c.kind) << c.replacement;
    EXPECT_EQ(r.error().offset, c.offset) << c.replacement;
  }
}

}  // namespace
}  // namespace korvan::rdf_core

namespace korvan::rdf_core {
namespace {

std::shared_ptr<const CompiledXsdRegex> compile_or_null(std::string_view pattern,
                                                        std::string_view flags) {
  auto re = xsd_regex_compile(pattern, flags);
  return re ? *re : nullptr;
}

RdfTerm str(std::string s) { return RdfTerm::literal(std::move(s), std::string(kXsdString)); }

TEST(SparqlReplace, ArgumentsAndResult) {
  const RdfTerm tagged =
      RdfTerm::literal("Abc", std::string(kRdfDirLangString), "en", BaseDirection::Rtl);
  const RdfTerm pattern = str("b"), rep = str("X"), flags_i = str("i"), upper = str("B");
  const RdfTerm number = RdfTerm::literal("1", "http://www.w3.org/2001/XMLSchema#integer");
  const RdfTerm iri = RdfTerm::iri("http://example.org/i");

  auto r = sparql_replace(&tagged, &pattern, &rep, std::nullopt, compile_or_null);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, RdfTerm::literal("AXc", std::string(kRdfLangString), "en"));

  const RdfTerm plain = str("abc");
  r = sparql_replace(&plain, &upper, &rep, &flags_i, compile_or_null);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, str("aXc"));

  // Expression errors: wrong kinds, missing arguments, a pattern that does not compile, a bad
  // replacement string, and a flags argument that is not a string literal.
  EXPECT_FALSE(sparql_replace(&number, &pattern, &rep, std::nullopt, compile_or_null));
  EXPECT_FALSE(sparql_replace(&plain, nullptr, &rep, std::nullopt, compile_or_null));
  const RdfTerm bad = str("(");
  EXPECT_FALSE(sparql_replace(&plain, &bad, &rep, std::nullopt, compile_or_null));
  const RdfTerm dollar = str("$");
  EXPECT_FALSE(sparql_replace(&plain, &pattern, &dollar, std::nullopt, compile_or_null));
  EXPECT_FALSE(sparql_replace(&plain, &upper, &rep, &iri, compile_or_null));
  EXPECT_FALSE(sparql_replace(&plain, &upper, &rep, &number, compile_or_null));
  EXPECT_FALSE(sparql_replace(&plain, &upper, &rep, std::optional<const RdfTerm*>(nullptr),
                              compile_or_null));

  // A handle compiled in advance is used as given; an empty one is an error.
  r = sparql_replace(&plain, &upper, &rep, std::nullopt, compile_or_null, compile_or_null("c", ""));
  EXPECT_EQ(*r, str("abX"));
  EXPECT_FALSE(sparql_replace(&plain, &upper, &rep, std::nullopt, compile_or_null,
                              std::shared_ptr<const CompiledXsdRegex>()));
}

}  // namespace
}  // namespace korvan::rdf_core

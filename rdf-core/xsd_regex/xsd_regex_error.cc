// Messages of XSD regular-expression compilation errors; see xsd_regex_error.h.
#include "rdf-core/xsd_regex/xsd_regex_error.h"

#include "lex/escape/quote.h"
#include "lex/text/utf8.h"

namespace korvan::rdf_core {
namespace {

using K = XsdRegexErrorKind;

std::string utf8_of(char32_t c) {
  std::string s;
  lex::utf8_append(s, c);
  return s;
}

}  // namespace

XsdRegexError XsdRegexError::unsupported_flag(char32_t c) {
  return {K::UnsupportedFlag,
          "unsupported regex flag character " + lex::quote_char(c) + " (supported: i, s, m, x, q)"};
}

XsdRegexError XsdRegexError::unsupported_construct(std::string_view text) {
  return {K::UnsupportedConstruct,
          "unsupported construct " + std::string(text) +
              " -- not defined by the XSD/XPath regExp grammar (XML Schema Part 2 Appendix G)"};
}

XsdRegexError XsdRegexError::backreference_unsupported(uint32_t group) {
  return {K::BackreferenceUnsupported,
          "backreference \\" + std::to_string(group) +
              " is not supported -- this is a permanent limitation of this implementation, "
              "which translates patterns onto a DFA-based regex engine that cannot backtrack, "
              "and no rewriting of the source text can reach a capability the engine does not "
              "have"};
}

XsdRegexError XsdRegexError::unrecognized_block_name(std::string_view name) {
  return {K::UnrecognizedBlockName, "unrecognized Unicode block name " + lex::quote_text(name) +
                                        " in a \\p{...}/\\P{...} block escape"};
}

XsdRegexError XsdRegexError::unrecognized_property_name(std::string_view name) {
  return {K::UnrecognizedPropertyName,
          "unrecognized Unicode property name " + lex::quote_text(name) +
              " in a \\p{...}/\\P{...} escape: XML Schema Part 2 Appendix G's charProp admits "
              "only one of its general-category names (L, Lu, Ll, Lt, Lm, Lo, M, Mn, Mc, Me, N, "
              "Nd, Nl, No, P, Pc, Pd, Ps, Pe, Pi, Pf, Po, Z, Zs, Zl, Zp, S, Sm, Sc, Sk, So, C, "
              "Cc, Cf, Co, Cn) or an 'Is'-prefixed Unicode block name; Unicode scripts such as "
              "\"Greek\", 'key=value'/'key:value' property keys, and " +
              std::string(kXsdRegexEngineName) +
              " pseudo-properties are not part of the XSD/XPath dialect -- a script is a "
              "different set from a block, so for the Greek block write \\p{IsGreekandCoptic}"};
}

XsdRegexError XsdRegexError::dangling_backslash() {
  return {K::DanglingBackslash, "malformed pattern: pattern ends with a dangling backslash"};
}

XsdRegexError XsdRegexError::unterminated_class() {
  return {K::UnterminatedClass,
          "malformed pattern: unterminated character class (missing closing ']')"};
}

XsdRegexError XsdRegexError::nested_class_bracket() {
  return {K::NestedClassBracket,
          "malformed pattern: unescaped '[' inside a character class -- XML Schema Part 2 "
          "Appendix G's charGroup defines no nested character class there, so " +
              std::string(kXsdRegexEngineName) +
              "'s nested-class union is a different language; a literal '[' must be escaped as "
              "'\\['"};
}

XsdRegexError XsdRegexError::stray_close_bracket() {
  return {K::StrayCloseBracket,
          "malformed pattern: unescaped ']' outside a character class -- it only ever closes a "
          "character class in the XSD/XPath grammar, and a literal one must be escaped as '\\]'"};
}

XsdRegexError XsdRegexError::empty_class_head() {
  return {K::EmptyClassHead,
          "malformed pattern: literal ']' at the head of a character class -- XSD's charGroup "
          "requires at least one member, and a literal ']' must be escaped as '\\]'"};
}

XsdRegexError XsdRegexError::member_after_subtraction(char32_t c) {
  return {K::MemberAfterSubtraction,
          "malformed pattern: " + lex::quote_char(c) +
              " follows a character-class subtraction operand -- XML Schema Part 2 Appendix G's "
              "charGroup ::= (posCharGroup | negCharGroup) ('-' charClassExpr)? makes the "
              "subtraction the LAST element of the group, so only the enclosing ']' may follow "
              "it; there is at most one subtraction per group and no trailing members"};
}

XsdRegexError XsdRegexError::unrecognized_group_syntax(std::string_view text) {
  return {K::UnrecognizedGroupSyntax,
          "malformed pattern: " + std::string(text) +
              " is not a construct of the XSD/XPath regular-expression grammar (XML Schema Part "
              "2 Appendix G defines no inline-flag, lookaround, comment, or named-group syntax); "
              "the only `(?` group spelling the grammar has is the non-capturing group `(?:`"};
}

XsdRegexError XsdRegexError::zero_escape() {
  return {K::ZeroEscape,
          "malformed pattern: \\0 is not a construct of the XSD/XPath regular-expression grammar "
          "(a back-reference starts at \\1, and \\0 is not a single-character escape)"};
}

XsdRegexError XsdRegexError::unrecognized_escape(char32_t c) {
  const std::string e = utf8_of(c);
  return {K::UnrecognizedEscape,
          "malformed pattern: \\" + e +
              " is not a construct of the XSD/XPath regular-expression grammar -- XML Schema "
              "Part 2 Appendix G enumerates its single-character escapes exactly (\\n \\r \\t \\\\ "
              "\\| \\. \\? \\* \\+ \\( \\) \\{ \\} \\- \\[ \\] \\^), and \\" +
              e + " is not among them"};
}

XsdRegexError XsdRegexError::unterminated_property_escape(char32_t p) {
  return {K::UnterminatedPropertyEscape, "malformed pattern: unterminated \\" + utf8_of(p) +
                                             "{ block-escape name (no matching '}')"};
}

XsdRegexError XsdRegexError::unresolved_back_reference(std::string_view text,
                                                       size_t closed_groups) {
  return {K::UnresolvedBackReference,
          "malformed pattern: back-reference " + std::string(text) +
              " refers to a capturing group that does not exist, or whose closing ')' comes after "
              "it (" +
              std::to_string(closed_groups) + " capturing group(s) are complete at that point)"};
}

XsdRegexError XsdRegexError::pattern_too_long(size_t length, size_t limit) {
  return {K::PatternTooLong, "pattern is " + std::to_string(length) + " bytes, which exceeds the " +
                                 std::to_string(limit) + "-byte limit"};
}

XsdRegexError XsdRegexError::too_many_folded_name_escapes(size_t count, size_t limit) {
  return {K::TooManyFoldedNameEscapes,
          "pattern contains " + std::to_string(count) +
              " in-class \\i/\\I/\\c/\\C name escapes under the `i` flag, which exceeds the " +
              std::to_string(limit) +
              "-escape limit -- a standalone name escape is emitted pre-folded and unlimited, but "
              "inside a character class it cannot be scoped and the enclosing `i` case-folds its "
              "~917k-codepoint range once per occurrence, so the construct is bounded to keep "
              "compile time finite"};
}

XsdRegexError XsdRegexError::engine_rejected(std::string_view engine_error) {
  return {K::EngineRejected,
          "pattern failed to compile after translation: " + std::string(engine_error)};
}

}  // namespace korvan::rdf_core

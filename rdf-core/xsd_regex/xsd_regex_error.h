// The compilation errors of XSD/XPath regular expressions: nineteen kinds, each with the full
// sentence it displays.
//
//   XsdRegexError e = XsdRegexError::unsupported_flag(U'g');
//   e.message  // "unsupported regex flag character 'g' (supported: i, s, m, x, q)"
#ifndef KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_ERROR_H_
#define KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_ERROR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvan::rdf_core {

enum class XsdRegexErrorKind : uint8_t {
  UnsupportedFlag,
  UnsupportedConstruct,
  BackreferenceUnsupported,
  UnrecognizedBlockName,
  UnrecognizedPropertyName,
  DanglingBackslash,
  UnterminatedClass,
  NestedClassBracket,
  StrayCloseBracket,
  EmptyClassHead,
  MemberAfterSubtraction,
  UnrecognizedGroupSyntax,
  ZeroEscape,
  UnrecognizedEscape,
  UnterminatedPropertyEscape,
  UnresolvedBackReference,
  PatternTooLong,
  TooManyFoldedNameEscapes,
  EngineRejected,
};

// The name of the regular-expression engine behind the translation, as messages show it.
inline constexpr std::string_view kXsdRegexEngineName = "RE2";

struct XsdRegexError {
  XsdRegexErrorKind kind;
  std::string message;

  static XsdRegexError unsupported_flag(char32_t c);
  static XsdRegexError unsupported_construct(std::string_view text);
  static XsdRegexError backreference_unsupported(uint32_t group);
  static XsdRegexError unrecognized_block_name(std::string_view name);
  static XsdRegexError unrecognized_property_name(std::string_view name);
  static XsdRegexError dangling_backslash();
  static XsdRegexError unterminated_class();
  static XsdRegexError nested_class_bracket();
  static XsdRegexError stray_close_bracket();
  static XsdRegexError empty_class_head();
  static XsdRegexError member_after_subtraction(char32_t c);
  static XsdRegexError unrecognized_group_syntax(std::string_view text);
  static XsdRegexError zero_escape();
  static XsdRegexError unrecognized_escape(char32_t c);
  static XsdRegexError unterminated_property_escape(char32_t p);
  static XsdRegexError unresolved_back_reference(std::string_view text, size_t closed_groups);
  static XsdRegexError pattern_too_long(size_t length, size_t limit);
  static XsdRegexError too_many_folded_name_escapes(size_t count, size_t limit);
  static XsdRegexError engine_rejected(std::string_view engine_error);
};

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_ERROR_H_

// The fixed vocabulary of XSD regular-expression escapes that name sets of characters: the
// general-category names of \p{..}, the Unicode 16.0 block escapes (\p{IsBasicLatin}), the XML
// name classes behind \i and \c with their case-closed forms, and the writer of code-point ranges
// in the translated-pattern syntax ("\u{41}-\u{5a}").
//
//   lookup_property_name("IsBasicLatin", false)  // "[\u{0}-\u{7f}]"
//   lookup_property_name("Nd", true)             // "\P{Nd}"
#ifndef KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_CLASSES_H_
#define KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_CLASSES_H_

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "rdf-core/xsd_regex/xsd_regex_charset.h"
#include "rdf-core/xsd_regex/xsd_regex_error.h"

namespace korvan::rdf_core {

// Appends "\u{first}" (first == last) or "\u{first}-\u{last}", lower-case hexadecimal without
// leading zeros.
void push_code_point_range(std::string& text, char32_t first, char32_t last);

// Appends the ranges of `set` with push_code_point_range.
void push_code_point_set(std::string& text, const CodePointSet& set);

// The class bodies of XML 1.0 (Fifth Edition) NameStartChar (\i) and NameChar (\c).
std::string xml_name_start_class_body();
std::string xml_name_char_class_body();
CodePointSet xml_name_start_set();
CodePointSet xml_name_char_set();

// The same bodies closed under simple case folding, for \i and \c under flag i; computed once per
// process on first use.
const std::string& case_closed_name_start_body();
const std::string& case_closed_name_char_body();

// The translated text of \p{name} (negated: \P{name}): a block escape ("Is" + block name; a
// name starting with "is" in any letter case is looked up as one, and the lookup is exact)
// becomes a bracket class of the block's range, a general-category name "\p{name}" /
// "\P{name}".
[[nodiscard]] std::expected<std::string, XsdRegexError> lookup_property_name(std::string_view name,
                                                                             bool negated);

// The members of one of the 36 general-category names of the XSD grammar (L, Lu, ..., Cn), or
// nothing for any other name.
std::optional<CodePointSet> general_category_set(std::string_view name);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_CLASSES_H_

// XSD regex class vocabulary; see xsd_regex_classes.h.
#include "rdf-core/xsd_regex/xsd_regex_classes.h"

#include <array>
#include <mutex>

#include "lex/text/unicode_tables.h"

namespace korvan::rdf_core {
namespace {

constexpr std::array<std::string_view, 36> kCategoryNames = {
    "L",  "Lu", "Ll", "Lt", "Lm", "Lo", "M",  "Mn", "Mc", "Me", "N",  "Nd",
    "Nl", "No", "P",  "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Z",  "Zs",
    "Zl", "Zp", "S",  "Sm", "Sc", "Sk", "So", "C",  "Cc", "Cf", "Co", "Cn"};

constexpr lex::CodePointRange kNameStart[] = {
    {0x3A, 0x3A},     {0x41, 0x5A},     {0x5F, 0x5F},     {0x61, 0x7A},
    {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},
    {0x37F, 0x1FFF},  {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF},
    {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF}};

constexpr lex::CodePointRange kNameChar[] = {
    {0x2D, 0x2D},     {0x2E, 0x2E},      {0x30, 0x39},     {0x3A, 0x3A},     {0x41, 0x5A},
    {0x5F, 0x5F},     {0x61, 0x7A},      {0xB7, 0xB7},     {0xC0, 0xD6},     {0xD8, 0xF6},
    {0xF8, 0x2FF},    {0x300, 0x36F},    {0x370, 0x37D},   {0x37F, 0x1FFF},  {0x200C, 0x200D},
    {0x203F, 0x2040}, {0x2070, 0x218F},  {0x2C00, 0x2FEF}, {0x3001, 0xD7FF}, {0xF900, 0xFDCF},
    {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF}};

template <size_t N>
std::string body_of(const lex::CodePointRange (&ranges)[N]) {
  std::string out;
  for (const lex::CodePointRange& r : ranges) push_code_point_range(out, r.first, r.last);
  return out;
}

template <size_t N>
CodePointSet set_of(const lex::CodePointRange (&ranges)[N]) {
  CodePointSet s;
  for (const lex::CodePointRange& r : ranges) s.add(r.first, r.last);
  return s;
}

std::string case_closed_body(CodePointSet set) {
  set.case_close();
  std::string out;
  push_code_point_set(out, set);
  return out;
}

}  // namespace

void push_code_point_range(std::string& text, char32_t first, char32_t last) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto hex = [&](char32_t c) {
    text += "\\u{";
    int shift = 20;
    while (shift > 0 && ((c >> shift) & 0xF) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) text.push_back(kHex[(c >> shift) & 0xF]);
    text.push_back('}');
  };
  hex(first);
  if (last != first) {
    text.push_back('-');
    hex(last);
  }
}

void push_code_point_set(std::string& text, const CodePointSet& set) {
  for (const lex::CodePointRange& r : set.ranges()) push_code_point_range(text, r.first, r.last);
}

std::string xml_name_start_class_body() { return body_of(kNameStart); }
std::string xml_name_char_class_body() { return body_of(kNameChar); }
CodePointSet xml_name_start_set() { return set_of(kNameStart); }
CodePointSet xml_name_char_set() { return set_of(kNameChar); }

const std::string& case_closed_name_start_body() {
  static const std::string body = case_closed_body(xml_name_start_set());
  return body;
}

const std::string& case_closed_name_char_body() {
  static const std::string body = case_closed_body(xml_name_char_set());
  return body;
}

[[nodiscard]] std::expected<std::string, XsdRegexError> lookup_property_name(std::string_view name,
                                                                             bool negated) {
  // The "Is" prefix is recognised in any letter case, so that a misspelt block escape such as
  // \p{isBasicLatin} is reported as a block name; no category name begins with those letters.
  if (name.size() >= 2 && (name[0] == 'I' || name[0] == 'i') &&
      (name[1] == 's' || name[1] == 'S')) {
    const lex::UnicodeBlock* block = lex::find_unicode_block(name);
    if (block == nullptr) return std::unexpected(XsdRegexError::unrecognized_block_name(name));
    if (block->first >= 0xD800 && block->last <= 0xDFFF) {
      // Surrogate code points never occur in text: the block matches nothing.
      return std::string(negated ? "[\\s\\S]" : "[^\\s\\S]");
    }
    std::string out = negated ? "[^" : "[";
    push_code_point_range(out, block->first, block->last);
    out.push_back(']');
    return out;
  }
  for (std::string_view known : kCategoryNames) {
    if (known == name) return std::string(negated ? "\\P{" : "\\p{") + std::string(name) + "}";
  }
  return std::unexpected(XsdRegexError::unrecognized_property_name(name));
}

std::optional<CodePointSet> general_category_set(std::string_view name) {
  bool known = false;
  for (std::string_view k : kCategoryNames) known = known || k == name;
  if (!known) return std::nullopt;
  CodePointSet out;
  for (const lex::CategoryRun& run : lex::general_category_runs()) {
    const std::string_view cat = lex::general_category_name(run.category);
    if (name.size() == 1 ? cat[0] == name[0] : cat == name) out.add(run.first, run.last);
  }
  return out;
}

}  // namespace korvan::rdf_core

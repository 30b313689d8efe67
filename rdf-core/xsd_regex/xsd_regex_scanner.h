// The tokenizer of XSD/XPath regular expressions (XML Schema Part 2 Appendix G with the XPath
// additions): one token per call, with the byte span of the source it consumed, and a
// full-sentence error for every construct the dialect does not define.
//
//   XsdRegexScanner s("[a-z-[aeiou]]+");
//   while (auto t = s.next_token(); t && *t) { ... (**t).kind ... s.last_span() ... }
#ifndef KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_SCANNER_H_
#define KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_SCANNER_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rdf-core/xsd_regex/xsd_regex_error.h"

namespace korvan::rdf_core {

enum class XsdRegexTokenKind : uint8_t {
  Char,
  ClassOperatorChar,
  SingleCharEscape,
  NameEscape,
  SpaceEscape,
  WordEscape,
  PropertyEscape,
  AnyChar,
  ClassOpen,
  ClassClose,
  ClassSubtraction,
  GroupOpen,
  GroupClose,
  BackReference,
};

struct XsdRegexToken {
  XsdRegexTokenKind kind = XsdRegexTokenKind::Char;
  char32_t c = 0;                // Char, ClassOperatorChar, SingleCharEscape
  bool negated = false;          // escapes and ClassOpen; for ClassClose and ClassSubtraction: the
                                 // class concerned began with "[^"
  bool name_char = false;        // NameEscape: \c or \C
  bool capturing = false;        // GroupOpen
  bool has_subtraction = false;  // ClassClose: the closed class held a subtraction
  uint32_t group = 0;            // BackReference
  std::string name;              // PropertyEscape
};

// The byte span [begin, end) of the source text behind a token or error.
struct XsdRegexSpan {
  size_t begin = 0;
  size_t end = 0;
};

class XsdRegexScanner {
 public:
  explicit XsdRegexScanner(std::string_view pattern);
  // A scanner that also records, per character consumed, whether it lay inside a character
  // class (the whitespace-stripping mode of flag x).
  static XsdRegexScanner with_x_state(std::string_view pattern);

  // The next token, nothing at the end of the pattern, or a scanning error.
  [[nodiscard]] std::expected<std::optional<XsdRegexToken>, XsdRegexError> next_token();

  // The source span of the last token or error.
  XsdRegexSpan last_span() const { return span_; }

  // The code points of the pattern, and the byte offset of each (plus one for the end).
  const std::vector<char32_t>& chars() const { return chars_; }
  size_t char_offset(size_t index) const { return offsets_[index]; }
  // Index of the character starting at byte offset `offset`.
  size_t char_index_at(size_t offset) const;

  // The x-mode record: for every character consumed so far, whether it lay inside a class.
  // Asking a scanner not created with with_x_state is an internal error.
  const std::vector<bool>& source_chars() const;

 private:
  struct OpenClass {
    bool negated;
    bool has_member;
    bool is_subtraction_operand;
    uint8_t subtraction_state;  // 0 none, 1 begun, 2 operand closed
  };

  bool at_end() const { return pos_ >= chars_.size(); }
  char32_t peek(size_t ahead = 0) const {
    return pos_ + ahead < chars_.size() ? chars_[pos_ + ahead] : 0;
  }
  bool has(size_t ahead) const { return pos_ + ahead < chars_.size(); }
  void consume(size_t n = 1);
  [[nodiscard]] std::expected<std::optional<XsdRegexToken>, XsdRegexError> scan();
  [[nodiscard]] std::expected<std::optional<XsdRegexToken>, XsdRegexError> scan_escape();
  [[nodiscard]] std::expected<std::optional<XsdRegexToken>, XsdRegexError> scan_back_reference();

  std::vector<char32_t> chars_;
  std::vector<size_t> offsets_;
  size_t pos_ = 0;
  std::vector<OpenClass> classes_;
  bool next_bracket_is_subtrahend_ = false;
  uint32_t groups_opened_ = 0;
  std::vector<uint32_t> open_groups_;
  XsdRegexSpan span_;

  bool x_mode_ = false;
  std::vector<bool> inside_class_;
  size_t x_depth_ = 0;
  bool x_escape_pending_ = false;
};

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_SCANNER_H_

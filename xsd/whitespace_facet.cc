#include "xsd/whitespace_facet.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "xsd/lexical.h"

namespace korvan::xsd {
namespace {

// Bits 9, 10 and 13: tab, line feed and carriage return.
constexpr uint32_t kBreakMask = 0x2600;

bool is_tab_or_break(unsigned char c) { return c < 32 && ((kBreakMask >> c) & 1) != 0; }
bool is_whitespace(unsigned char c) { return c == ' ' || is_tab_or_break(c); }

// The first tab, line feed or carriage return at or after `from`, or the text's size.
size_t find_tab_or_break(std::string_view text, size_t from) {
  size_t i = from;
  for (; i + 16 <= text.size(); i += 16) {
    int found = find_tab_or_line_break16(text.data() + i);
    if (found < 16) return i + static_cast<size_t>(found);
  }
  for (; i < text.size(); ++i) {
    if (is_tab_or_break(static_cast<unsigned char>(text[i]))) return i;
  }
  return text.size();
}

// True when the text holds no tab or line break, neither begins nor ends with a space and has
// no two adjacent spaces.
bool is_collapsed(std::string_view text) {
  if (text.empty()) return true;
  if (text.front() == ' ' || text.back() == ' ') return false;
  if (find_tab_or_break(text, 0) != text.size()) return false;
  return text.find("  ") == std::string_view::npos;
}

}  // namespace

lex::CowText xsd_whitespace_replace(std::string_view text) {
  size_t first = find_tab_or_break(text, 0);
  if (first == text.size()) return lex::CowText::borrow(text);
  std::string out(text);
  for (size_t i = first; i < out.size(); i = find_tab_or_break(text, i + 1)) out[i] = ' ';
  return lex::CowText::own(std::move(out));
}

lex::CowText xsd_whitespace_collapse(std::string_view text) {
  if (is_collapsed(text)) return lex::CowText::borrow(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_whitespace(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !is_whitespace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == start) break;
    if (!out.empty()) out.push_back(' ');
    out.append(text.substr(start, i - start));
  }
  return lex::CowText::own(std::move(out));
}

}  // namespace korvan::xsd

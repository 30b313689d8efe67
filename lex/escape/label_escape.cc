#include "lex/escape/label_escape.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "lex/text/grammar_terminals.h"
#include "lex/text/utf8.h"

namespace korvan::lex {
namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

bool is_ascii_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool fits_kind(std::string_view label, LabelKind kind) {
  switch (kind) {
    case LabelKind::BlankNodeLabel:
      return is_blank_node_label(label);
    case LabelKind::XmlName:
      return xml_scan_ncname(label);
    case LabelKind::XmlToken:
      return is_xml_label_token(label);
    case LabelKind::AnyText:
      return true;
  }
  return false;
}

void append_code_escape(std::string& out, char32_t c) {
  char esc[7] = {'_'};
  for (int k = 6; k >= 1; --k) {
    esc[k] = kHexUpper[c & 0xF];
    c >>= 4;
  }
  out.append(esc, 7);
}

// The value of a six-digit upper-case hexadecimal escape body at text[pos], or -1.
int64_t escape_value(std::string_view text, size_t pos) {
  if (text.size() - pos < 6) return -1;
  int64_t value = 0;
  for (size_t k = 0; k < 6; ++k) {
    const char c = text[pos + k];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

DecodedLabel plain(std::string_view text) { return {CowText::borrow(text), 0}; }

}  // namespace

CowText escape_label_if_unsafe(std::string_view label, uint32_t scope, LabelKind kind) {
  if (scope == 0 && fits_kind(label, kind) && !label.starts_with(kLabelEscapeMarker)) {
    return CowText::borrow(label);
  }
  std::string out;
  out.reserve(label.size() + 25);
  out.append(kLabelEscapeMarker);
  if (scope != 0) {
    char digits[10];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, scope);
    out.append(digits, end);
  }
  out.push_back('_');
  for (size_t i = 0; i < label.size();) {
    if (is_ascii_alnum(label[i])) {
      out.push_back(label[i]);
      ++i;
      continue;
    }
    const Utf8Decoded d = utf8_decode(label.substr(i));
    if (d.valid) {
      append_code_escape(out, d.c);
      i += d.length;
    } else {
      // Each byte of an ill-formed sequence as a lone low surrogate (0x80-0xFF -> U+DC80-U+DCFF).
      for (size_t k = 0; k < d.length; ++k) {
        append_code_escape(out, 0xDC00 + static_cast<uint8_t>(label[i + k]));
      }
      i += d.length;
    }
  }
  return CowText::own(std::move(out));
}

DecodedLabel decode_escaped_label(std::string_view text, LabelKind kind) {
  if (!text.starts_with(kLabelEscapeMarker)) return plain(text);
  size_t pos = kLabelEscapeMarker.size();
  const size_t digits_start = pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  if (pos == text.size() || text[pos] != '_') return plain(text);
  uint32_t scope = 0;
  if (pos > digits_start) {
    if (text[digits_start] == '0') return plain(text);
    auto [end, ec] = std::from_chars(text.data() + digits_start, text.data() + pos, scope);
    if (ec != std::errc() || end != text.data() + pos) return plain(text);
  }
  ++pos;  // the "_" after the scope
  std::string label;
  label.reserve(text.size() - pos);
  while (pos < text.size()) {
    const char c = text[pos];
    if (is_ascii_alnum(c)) {
      label.push_back(c);
      ++pos;
      continue;
    }
    if (c != '_') return plain(text);
    const int64_t value = escape_value(text, pos + 1);
    if (value < 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return plain(text);
    utf8_append(label, static_cast<char32_t>(value));
    pos += 7;
  }
  // Only the canonical form of the pair is accepted.
  if (escape_label_if_unsafe(label, scope, kind).view() != text) return plain(text);
  return {CowText::own(std::move(label)), scope};
}

CowText blank_label_for_turtle(std::string_view label, uint32_t scope) {
  return escape_label_if_unsafe(label, scope, LabelKind::BlankNodeLabel);
}

CowText blank_label_for_turtle(std::string_view label, LabelKind decode_kind) {
  DecodedLabel decoded = decode_escaped_label(label, decode_kind);
  CowText written =
      escape_label_if_unsafe(decoded.label.view(), decoded.scope, LabelKind::BlankNodeLabel);
  if (written.view() == label) return CowText::borrow(label);
  // A borrowed answer may point into the decoded label, which ends here.
  if (written.borrowed()) return CowText::own(std::string(written.view()));
  return written;
}

}  // namespace korvan::lex

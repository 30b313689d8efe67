#include "lex/escape/xml_escape.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "base/internal_failure.h"
#include "lex/text/byte_scan.h"
#include "lex/text/byte_scan_simd.h"
#include "lex/text/grammar_terminals.h"
#include "lex/text/utf8.h"

namespace korvan::lex {
namespace {

using simd::eq;
using simd::find_first;
using simd::le;
using simd::vor;

bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The replacement of an XML special character in `mode`, or an empty text.
std::string_view xml_replacement(char32_t c, XmlEscapeMode mode) {
  const bool attribute = mode == XmlEscapeMode::kAttributeValue;
  switch (c) {
    case '\t':
      return attribute ? "&#x9;" : "";
    case '\n':
      return attribute ? "&#xA;" : "";
    case '\r':
      return "&#xD;";
    case '"':
      return attribute ? "&quot;" : "";
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    default:
      return "";
  }
}

std::string not_permitted_message(char32_t c, size_t offset) {
  constexpr char kHexUpper[] = "0123456789ABCDEF";
  std::string hex;
  for (char32_t v = c; v != 0 || hex.size() < 4; v >>= 4) {
    hex.insert(hex.begin(), kHexUpper[v & 0xF]);
  }
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, offset);
  return "U+" + hex + " at byte " + std::string(digits, end) + " is not permitted in XML 1.0";
}

// Bytes at which an openCypher escape may start: controls, the apostrophe, the backslash, DEL
// and 0xC2 (the lead byte of U+0080-U+00BF).
constexpr std::array<bool, 256> kCypherCandidate = [] {
  std::array<bool, 256> t{};
  for (int b = 0; b < 0x20; ++b) t[b] = true;
  t['\''] = true;
  t['\\'] = true;
  t[0x7F] = true;
  t[0xC2] = true;
  return t;
}();

// The second character of the two-character openCypher escapes, or 0.
constexpr std::array<char, 256> kCypherShortEscape = [] {
  std::array<char, 256> t{};
  t[0x08] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t[0x0C] = 'f';
  t['\r'] = 'r';
  t['\''] = '\'';
  t['\\'] = '\\';
  return t;
}();

}  // namespace

[[nodiscard]] std::expected<void, XmlEscapeError> xml_escape_to_sink(std::string_view text,
                                                                     XmlEscapeMode mode,
                                                                     BufferedSink& sink) {
  // Check pass: every character is checked; the first 32 replacements are remembered, and the
  // position of the first one that did not fit.
  struct Replacement {
    size_t at;
    size_t length;
    std::string_view text;
  };
  std::array<Replacement, 32> found;
  size_t count = 0;
  std::optional<size_t> overflow;
  size_t pos = 0;
  while (pos < text.size()) {
    std::optional<size_t> hit = scan_xml_special(text.substr(pos));
    if (!hit.has_value()) break;
    const size_t at = pos + *hit;
    const Utf8Decoded d = utf8_decode(text.substr(at));
    if (!d.valid) {
      pos = at + 1;
      continue;
    }
    if (!is_xml_char(d.c)) {
      return std::unexpected(XmlEscapeError{d.c, at, not_permitted_message(d.c, at)});
    }
    const std::string_view replacement = xml_replacement(d.c, mode);
    if (!replacement.empty()) {
      if (count < found.size()) {
        found[count++] = Replacement{at, d.length, replacement};
      } else if (!overflow) {
        overflow = at;
      }
    }
    pos = at + d.length;
  }
  // Write pass.
  size_t written = 0;
  for (size_t i = 0; i < count; ++i) {
    sink.write(text.substr(written, found[i].at - written));
    sink.write(found[i].text);
    written = found[i].at + found[i].length;
  }
  if (overflow) {
    pos = *overflow;
    while (pos < text.size()) {
      std::optional<size_t> hit = scan_xml_special(text.substr(pos));
      if (!hit.has_value()) break;
      const size_t at = pos + *hit;
      const Utf8Decoded d = utf8_decode(text.substr(at));
      const std::string_view replacement = d.valid ? xml_replacement(d.c, mode) : "";
      if (!replacement.empty()) {
        sink.write(text.substr(written, at - written));
        sink.write(replacement);
        written = at + d.length;
      }
      pos = at + (d.valid ? d.length : 1);
    }
  }
  sink.write(text.substr(written));
  return {};
}

char32_t xml_escape_char_at(std::string_view text, size_t offset) {
  if (offset >= text.size() || is_continuation(static_cast<uint8_t>(text[offset]))) {
    base::throw_internal_failure("the XML scan stops on char boundaries");
  }
  return utf8_decode(text.substr(offset)).c;
}

[[nodiscard]] std::expected<CowText, XmlEscapeError> xml_escape_write(std::string_view text,
                                                                      XmlEscapeMode mode) {
  std::string out;
  bool replaced = false;
  size_t copied = 0;  // end of the input already copied to `out`
  size_t pos = 0;     // where the next scan starts
  while (pos < text.size()) {
    std::optional<size_t> hit = scan_xml_special(text.substr(pos));
    if (!hit.has_value()) break;
    const size_t at = pos + *hit;
    const Utf8Decoded d = utf8_decode(text.substr(at));
    if (!d.valid) {
      // Only 0xEF can start an ill-formed sequence here; its bytes are copied as they stand.
      pos = at + 1;
      continue;
    }
    if (!is_xml_char(d.c)) {
      return std::unexpected(XmlEscapeError{d.c, at, not_permitted_message(d.c, at)});
    }
    const std::string_view replacement = xml_replacement(d.c, mode);
    if (!replacement.empty()) {
      if (!replaced) {
        replaced = true;
        out.reserve(text.size() + 8);
      }
      out.append(text.substr(copied, at - copied));
      out.append(replacement);
      copied = at + d.length;
    }
    pos = at + d.length;
  }
  if (!replaced) return CowText::borrow(text);
  out.append(text.substr(copied));
  return CowText::own(std::move(out));
}

CowText cypher_escape_string(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  std::string out;
  bool escaped = false;
  size_t copied = 0;
  size_t pos = 0;
  while (pos < n) {
    const size_t at =
        pos + find_first<false>(
                  p + pos, n - pos,
                  [](auto v) {
                    return vor(vor(le(v, 0x1F), vor(eq(v, '\''), eq(v, '\\'))),
                               vor(eq(v, 0x7F), eq(v, 0xC2)));
                  },
                  [](uint8_t b) { return kCypherCandidate[b]; });
    if (at == n) break;
    char32_t c = p[at];
    size_t length = 1;
    if (c == 0xC2) {
      // U+0080-U+009F are escaped; U+00A0-U+00BF and a stray 0xC2 are copied.
      if (at + 1 >= n || p[at + 1] < 0x80 || p[at + 1] > 0x9F) {
        pos = at + 1;
        continue;
      }
      c = p[at + 1];
      length = 2;
    }
    char buf[6] = {'\\', 'u', '0', '0'};
    std::string_view escape;
    if (const char short_form = kCypherShortEscape[c]; short_form != 0) {
      buf[1] = short_form;
      escape = std::string_view(buf, 2);
    } else {
      constexpr char kHexLower[] = "0123456789abcdef";
      buf[4] = kHexLower[c >> 4];
      buf[5] = kHexLower[c & 0xF];
      escape = std::string_view(buf, 6);
    }
    if (!escaped) {
      escaped = true;
      out.reserve(n + 8);
    }
    out.append(text.substr(copied, at - copied));
    out.append(escape);
    copied = at + length;
    pos = copied;
  }
  if (!escaped) return CowText::borrow(text);
  out.append(text.substr(copied));
  return CowText::own(std::move(out));
}

}  // namespace korvan::lex

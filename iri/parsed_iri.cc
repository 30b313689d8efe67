// The IRI reference parser; see parsed_iri.h.
//
// The grammar is RFC 3987's IRI-reference, applied component by component in the order scheme,
// authority (userinfo, host, port), path, query, fragment; the first failure is the error
// reported. Components are located with delimiter searches and each is then checked once, byte by
// byte, against its character set.
#include "iri/parsed_iri.h"

#include <array>
#include <cstring>
#include <string>

#include "iri/internal/find_first.h"
#include "lex/quote.h"
#include "lex/utf8.h"

namespace korvan::iri {
namespace {

using internal::find_first_of4;

// Character classes of ASCII bytes. kBase: unreserved and sub-delims, admitted in every
// component; the others are the further characters a component may admit.
constexpr uint8_t kBase = 16;
constexpr uint8_t kHex = 32;
constexpr uint8_t kScheme = 64;

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kBase | kScheme;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kBase | kScheme;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kBase | kScheme | kHex;
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= kHex;
  for (int c = 'a'; c <= 'f'; ++c) t[c] |= kHex;
  for (char c : std::string_view("-._~")) t[static_cast<uint8_t>(c)] |= kBase;
  for (char c : std::string_view("!$&'()*+,;=")) t[static_cast<uint8_t>(c)] |= kBase;
  t['+'] |= kScheme;
  t['-'] |= kScheme;
  t['.'] |= kScheme;
  t[':'] |= kIriExtraColon;
  t['@'] |= kIriExtraAt;
  t['/'] |= kIriExtraSlash;
  t['?'] |= kIriExtraQuestion;
  return t;
}

constexpr std::array<uint8_t, 256> kClasses = make_classes();

bool is_class(char c, uint8_t mask) { return (kClasses[static_cast<uint8_t>(c)] & mask) != 0; }
bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ucschar(char32_t c) {
  if (c < 0xA0) return false;
  if (c <= 0xD7FF) return true;
  if (c < 0x10000) {
    return (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFEF);
  }
  if (c >= 0xE1000 && c <= 0xEFFFD) return true;
  return c < 0xE0000 && (c & 0xFFFF) <= 0xFFFD;
}

bool is_iprivate(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) ||
         (c >= 0x100000 && c <= 0x10FFFD);
}

// True when the eight bytes at p are all ASCII characters of `mask` (no '%', nothing else).
bool eight_admitted(const char* p, uint8_t mask) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  if ((w & 0x8080808080808080ULL) != 0) return false;
  uint8_t all = 0xFF;
  for (int k = 0; k < 8; ++k) all &= kClasses[static_cast<uint8_t>(p[k])] & mask ? 0xFF : 0;
  return all != 0;
}

bool is_dec_octet(std::string_view s) {
  if (s.empty() || s.size() > 3) return false;
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  if (s.size() > 1 && s[0] == '0') return false;
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v <= 255;
}

bool is_ipv4(std::string_view s) {
  int parts = 0;
  size_t i = 0;
  while (true) {
    size_t dot = s.find('.', i);
    std::string_view part = s.substr(i, dot == std::string_view::npos ? s.npos : dot - i);
    if (!is_dec_octet(part)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    i = dot + 1;
  }
  return parts == 4;
}

// The IPv6 text forms of RFC 4291 section 2.2: eight groups of one to four hex digits, at most
// one "::" standing for one or more zero groups, an optional dotted-quad IPv4 tail counting as
// two groups. No zone identifier.
bool is_ipv6(std::string_view s) {
  const size_t n = s.size();
  if (n < 2) return false;
  size_t i = 0;
  int groups = 0;
  bool compressed = false;
  if (s[0] == ':') {
    if (s[1] != ':') return false;
    compressed = true;
    i = 2;
    if (i == n) return true;
  }
  while (true) {
    size_t j = i;
    while (j < n && s[j] != ':') ++j;
    std::string_view piece = s.substr(i, j - i);
    if (piece.find('.') != std::string_view::npos) {
      if (j != n || !is_ipv4(piece)) return false;
      groups += 2;
      break;
    }
    if (piece.empty() || piece.size() > 4) return false;
    for (char c : piece) {
      if (!is_class(c, kHex)) return false;
    }
    ++groups;
    if (groups > 8) return false;
    if (j == n) break;
    if (j + 1 < n && s[j + 1] == ':') {
      if (compressed) return false;
      compressed = true;
      i = j + 2;
      if (i == n) break;
    } else {
      i = j + 1;
      if (i == n) return false;
    }
  }
  return compressed ? groups <= 7 : groups == 8;
}

// The character found at byte i of s, decoded, for DisallowedChar.
IriError disallowed_at(std::string_view s, size_t i, uint64_t base) {
  return IriError::disallowed_char(base + i, lex::utf8_decode(s.substr(i)).c);
}

// Checks the IP-literal between '[' at `open` and ']' at `close`.
std::expected<void, IriError> check_ip_literal(std::string_view text, size_t open, size_t close) {
  const size_t begin = open + 1;
  std::string_view literal = text.substr(begin, close - begin);
  if (!literal.empty() && (literal[0] == 'v' || literal[0] == 'V')) {
    const size_t dot = literal.find('.');
    if (dot == std::string_view::npos) {
      return std::unexpected(IriError::bad_authority("IPvFuture at byte " + std::to_string(begin) +
                                                     " requires a version and '.'"));
    }
    if (dot == 1 || dot + 1 == literal.size()) {
      return std::unexpected(IriError::bad_authority("IPvFuture at byte " + std::to_string(begin) +
                                                     " needs a nonempty version and address"));
    }
    for (size_t k = 1; k < dot; ++k) {
      if (!is_class(literal[k], kHex)) return std::unexpected(disallowed_at(text, begin + k, 0));
    }
    for (size_t k = dot + 1; k < literal.size(); ++k) {
      if (!is_class(literal[k], kBase | kIriExtraColon)) {
        return std::unexpected(disallowed_at(text, begin + k, 0));
      }
    }
    return {};
  }
  if (!is_ipv6(literal)) {
    return std::unexpected(IriError::bad_authority(
        "invalid IPv6 address " + lex::quote_text(literal) + " at byte " + std::to_string(begin)));
  }
  return {};
}

std::expected<void, IriError> check_port(std::string_view text, size_t begin, size_t end) {
  for (size_t k = begin; k < end; ++k) {
    if (!is_digit(text[k])) return std::unexpected(disallowed_at(text, k, 0));
  }
  return {};
}

std::expected<void, IriError> check_range(std::string_view text, size_t begin, size_t end,
                                          uint8_t extra, bool iprivate) {
  return iri_check_component(text.substr(begin, end - begin), begin, extra, iprivate);
}

// Checks the authority text[begin, end).
std::expected<void, IriError> check_authority(std::string_view text, size_t begin, size_t end) {
  size_t host = begin;
  const size_t at = find_first_of4(text, begin, end, '@', '@', '@', '@');
  if (at != end) {
    if (auto r = check_range(text, begin, at, kIriExtraColon, false); !r) return r;
    host = at + 1;
  }
  if (host == end) return {};
  if (text[host] == '[') {
    const size_t close = find_first_of4(text, host + 1, end, ']', ']', ']', ']');
    if (close == end) {
      return std::unexpected(IriError::bad_authority("unterminated IP-literal '['"));
    }
    size_t port = end;
    if (close + 1 != end) {
      if (text[close + 1] != ':') {
        return std::unexpected(IriError::bad_authority("trailing characters after IP-literal"));
      }
      port = close + 2;
    }
    if (auto r = check_ip_literal(text, host, close); !r) return r;
    return check_port(text, port, end);
  }
  const size_t colon = text.substr(host, end - host).rfind(':');
  const size_t host_end = colon == std::string_view::npos ? end : host + colon;
  if (auto r = check_range(text, host, host_end, kIriExtraNone, false); !r) return r;
  if (host_end != end) return check_port(text, host_end + 1, end);
  return {};
}

}  // namespace

std::expected<void, IriError> iri_check_component(std::string_view bytes, uint64_t start,
                                                  uint8_t extra, bool iprivate) {
  const uint8_t mask = kBase | extra;
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && eight_admitted(bytes.data() + i, mask)) {
      i += 8;
      continue;
    }
    const char b = bytes[i];
    if (static_cast<uint8_t>(b) < 0x80) {
      if (kClasses[static_cast<uint8_t>(b)] & mask) {
        ++i;
        continue;
      }
      if (b == '%') {
        if (i + 2 < n && is_class(bytes[i + 1], kHex) && is_class(bytes[i + 2], kHex)) {
          i += 3;
          continue;
        }
        return std::unexpected(IriError::bad_percent_encoding(start + i));
      }
      return std::unexpected(IriError::disallowed_char(start + i, static_cast<char32_t>(b)));
    }
    const auto d = lex::utf8_decode(bytes.substr(i));
    if (!d.valid || !(is_ucschar(d.c) || (iprivate && is_iprivate(d.c)))) {
      return std::unexpected(IriError::disallowed_char(start + i, d.c));
    }
    i += d.length;
  }
  return {};
}

std::expected<IriPositions, IriError> iri_parse_components(std::string_view text) {
  if (text.empty()) return std::unexpected(IriError::empty());
  const size_t n = text.size();
  IriPositions pos;
  size_t i = 0;

  // Scheme: a letter, then scheme characters up to a ':' that comes before any '/', '?', '#'.
  if (is_alpha(text[0])) {
    const size_t k = find_first_of4(text, 1, n, ':', '/', '?', '#');
    if (k < n && text[k] == ':') {
      for (size_t j = 1; j < k; ++j) {
        if (!is_class(text[j], kScheme)) {
          return std::unexpected(IriError::bad_scheme(text.substr(0, k)));
        }
      }
      pos.scheme = IriRange{0, k};
      i = k + 1;
    }
  }

  if (i + 1 < n && text[i] == '/' && text[i + 1] == '/') {
    const size_t begin = i + 2;
    const size_t end = find_first_of4(text, begin, n, '/', '?', '#', '/');
    if (auto r = check_authority(text, begin, end); !r) {
      return std::unexpected(std::move(r.error()));
    }
    pos.authority = IriRange{begin, end};
    i = end;
  }

  const size_t path_end = find_first_of4(text, i, n, '?', '#', '?', '#');
  if (auto r = check_range(text, i, path_end, kIriExtraColon | kIriExtraAt | kIriExtraSlash, false);
      !r) {
    return std::unexpected(std::move(r.error()));
  }
  if (!pos.scheme && !pos.authority) {
    // A relative reference whose first segment holds ':' would read as a scheme.
    const size_t colon = find_first_of4(text, i, path_end, ':', '/', ':', '/');
    if (colon < path_end && text[colon] == ':') {
      return std::unexpected(IriError::disallowed_char(colon, U':'));
    }
  }
  pos.path = IriRange{i, path_end};
  i = path_end;

  constexpr uint8_t kQueryExtra = kIriExtraColon | kIriExtraAt | kIriExtraSlash | kIriExtraQuestion;
  if (i < n && text[i] == '?') {
    const size_t end = find_first_of4(text, i + 1, n, '#', '#', '#', '#');
    if (auto r = check_range(text, i + 1, end, kQueryExtra, true); !r) {
      return std::unexpected(std::move(r.error()));
    }
    pos.query = IriRange{i + 1, end};
    i = end;
  }
  if (i < n) {  // text[i] == '#'
    if (auto r = check_range(text, i + 1, n, kQueryExtra, false); !r) {
      return std::unexpected(std::move(r.error()));
    }
    pos.fragment = IriRange{i + 1, n};
  }
  return pos;
}

std::expected<ParsedIri, IriError> iri_parse_owned(std::string text) {
  auto positions = iri_parse_components(text);
  if (!positions) return std::unexpected(std::move(positions.error()));
  return ParsedIri(std::move(text), *positions);
}

std::expected<ParsedIri, IriError> iri_parse(std::string_view text) {
  auto positions = iri_parse_components(text);
  if (!positions) return std::unexpected(std::move(positions.error()));
  return ParsedIri(std::string(text), *positions);
}

}  // namespace korvan::iri

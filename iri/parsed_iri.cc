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

#include "base/try.h"
#include "iri/internal/find_first.h"
#include "lex/escape/quote.h"
#include "lex/text/utf8.h"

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

// For each combination of further characters, 1 for every ASCII byte the component admits
// literally (percent-encodings are checked one at a time).
using AdmitRow = std::array<uint8_t, 128>;
constexpr std::array<AdmitRow, 16> make_admit_rows() {
  std::array<AdmitRow, 16> rows{};
  for (int extra = 0; extra < 16; ++extra) {
    for (int b = 0; b < 128; ++b) rows[extra][b] = (kClasses[b] & (kBase | extra)) != 0;
  }
  return rows;
}
constexpr std::array<AdmitRow, 16> kAdmitRows = make_admit_rows();

// True when the eight bytes at p are all ASCII bytes that `row` admits.
bool eight_admitted(const char* p, const AdmitRow& row) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  if ((w & 0x8080808080808080ULL) != 0) return false;
  uint8_t all = 1;
  for (int k = 0; k < 8; ++k) all &= row[static_cast<uint8_t>(p[k])];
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

// Bytes at which a component scan stops without failing: the delimiters that end it.
constexpr uint8_t kStopNone = 0;
constexpr uint8_t kStopQuestion = 1;  // '?'
constexpr uint8_t kStopHash = 2;      // '#'
constexpr uint8_t kStopColon = 4;     // ':'

struct ScanResult {
  size_t end;   // the stop byte or text.size(); when failed, the offending byte
  bool failed;  // a byte that the component does not admit, or a bad percent-encoding
};

// The character check of one component, which also finds its end: walks text from `from` over
// what the component admits (the ASCII set of `extra`, percent-encodings, ucschar and, with
// `iprivate`, private-use characters) and stops at the first byte of `stops` or at the end. Runs
// of eight admitted ASCII bytes are taken at once; '%' and non-ASCII bytes one at a time.
ScanResult scan_component(std::string_view text, size_t from, uint8_t extra, bool iprivate,
                          uint8_t stops) {
  const AdmitRow& row = kAdmitRows[extra & 15];
  const size_t n = text.size();
  size_t i = from;
  while (i < n) {
    if (i + 8 <= n && eight_admitted(text.data() + i, row)) {
      i += 8;
      continue;
    }
    const char b = text[i];
    if (static_cast<uint8_t>(b) < 0x80) {
      if (row[static_cast<uint8_t>(b)]) {
        ++i;
        continue;
      }
      if (((stops & kStopQuestion) && b == '?') || ((stops & kStopHash) && b == '#') ||
          ((stops & kStopColon) && b == ':')) {
        return {i, false};
      }
      if (b == '%' && i + 2 < n && is_class(text[i + 1], kHex) && is_class(text[i + 2], kHex)) {
        i += 3;
        continue;
      }
      return {i, true};
    }
    const auto d = lex::utf8_decode(text.substr(i));
    if (!d.valid || !(is_ucschar(d.c) || (iprivate && is_iprivate(d.c)))) return {i, true};
    i += d.length;
  }
  return {n, false};
}

// The error of a scan that failed at byte i of text; `base` is added to the offset.
IriError failure_at(std::string_view text, size_t i, uint64_t base) {
  if (text[i] == '%') return IriError::bad_percent_encoding(base + i);
  return disallowed_at(text, i, base);
}

// Checks text[begin, end) as one component.
[[nodiscard]] std::expected<void, IriError> check_range(std::string_view text, size_t begin,
                                                        size_t end, uint8_t extra) {
  const ScanResult r = scan_component(text.substr(0, end), begin, extra, false, kStopNone);
  if (r.failed) return std::unexpected(failure_at(text, r.end, 0));
  return {};
}

// Checks the IP-literal between '[' at `open` and ']' at `close`.
[[nodiscard]] std::expected<void, IriError> check_ip_literal(std::string_view text, size_t open,
                                                             size_t close) {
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

[[nodiscard]] std::expected<void, IriError> check_port(std::string_view text, size_t begin,
                                                       size_t end) {
  for (size_t k = begin; k < end; ++k) {
    if (!is_digit(text[k])) return std::unexpected(disallowed_at(text, k, 0));
  }
  return {};
}

// Checks the authority text[begin, end).
[[nodiscard]] std::expected<void, IriError> check_authority(std::string_view text, size_t begin,
                                                            size_t end) {
  size_t host = begin;
  const size_t at = find_first_of4(text, begin, end, '@', '@', '@', '@');
  if (at != end) {
    if (auto r = check_range(text, begin, at, kIriExtraColon); !r) return r;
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
  // The port follows the last ':'. The host scan stops at the first one; when another follows,
  // that first ':' belongs to the host, which does not admit it.
  const std::string_view authority = text.substr(0, end);
  const ScanResult r = scan_component(authority, host, kIriExtraNone, false, kStopColon);
  if (r.failed) return std::unexpected(failure_at(text, r.end, 0));
  if (r.end == end) return {};
  if (std::memchr(text.data() + r.end + 1, ':', end - r.end - 1) != nullptr) {
    return std::unexpected(IriError::disallowed_char(r.end, U':'));
  }
  return check_port(text, r.end + 1, end);
}

}  // namespace

[[nodiscard]] std::expected<void, IriError> iri_check_component(std::string_view bytes,
                                                                uint64_t start, uint8_t extra,
                                                                bool iprivate) {
  const ScanResult r = scan_component(bytes, 0, extra, iprivate, kStopNone);
  if (r.failed) return std::unexpected(failure_at(bytes, r.end, start));
  return {};
}

[[nodiscard]] std::expected<IriPositions, IriError> iri_parse_components(std::string_view text) {
  if (text.empty()) return std::unexpected(IriError::empty());
  const size_t n = text.size();
  // Component bounds are kept in plain locals and the result is assembled once at the end.
  size_t i = 0;
  bool has_scheme = false, has_authority = false, has_query = false;
  size_t scheme_end = 0, authority_begin = 0, authority_end = 0, query_end = 0;

  // Scheme: a letter, then scheme characters up to a ':' that comes before any '/', '?', '#'.
  if (is_alpha(text[0])) {
    const size_t k = find_first_of4(text, 1, n, ':', '/', '?', '#');
    if (k < n && text[k] == ':') {
      for (size_t j = 1; j < k; ++j) {
        if (!is_class(text[j], kScheme)) {
          return std::unexpected(IriError::bad_scheme(text.substr(0, k)));
        }
      }
      has_scheme = true;
      scheme_end = k;
      i = k + 1;
    }
  }

  if (i + 1 < n && text[i] == '/' && text[i + 1] == '/') {
    authority_begin = i + 2;
    authority_end = find_first_of4(text, authority_begin, n, '/', '?', '#', '/');
    KORVAN_TRY(check_authority(text, authority_begin, authority_end));
    has_authority = true;
    i = authority_end;
  }

  const size_t path_begin = i;
  const ScanResult path = scan_component(text, i, kIriExtraColon | kIriExtraAt | kIriExtraSlash,
                                         false, kStopQuestion | kStopHash);
  if (path.failed) return std::unexpected(failure_at(text, path.end, 0));
  const size_t path_end = path.end;
  if (!has_scheme && !has_authority) {
    // A relative reference whose first segment holds ':' would read as a scheme.
    const size_t colon = find_first_of4(text, i, path_end, ':', '/', ':', '/');
    if (colon < path_end && text[colon] == ':') {
      return std::unexpected(IriError::disallowed_char(colon, U':'));
    }
  }
  i = path_end;

  constexpr uint8_t kQueryExtra = kIriExtraColon | kIriExtraAt | kIriExtraSlash | kIriExtraQuestion;
  const size_t query_begin = i + 1;
  if (i < n && text[i] == '?') {
    const ScanResult query = scan_component(text, query_begin, kQueryExtra, true, kStopHash);
    if (query.failed) return std::unexpected(failure_at(text, query.end, 0));
    query_end = query.end;
    has_query = true;
    i = query_end;
  }
  const bool has_fragment = i < n;  // text[i] == '#'
  if (has_fragment) {
    const ScanResult fragment = scan_component(text, i + 1, kQueryExtra, false, kStopNone);
    if (fragment.failed) return std::unexpected(failure_at(text, fragment.end, 0));
  }

  IriPositions pos;
  if (has_scheme) pos.scheme = IriRange{0, scheme_end};
  if (has_authority) pos.authority = IriRange{authority_begin, authority_end};
  pos.path = IriRange{path_begin, path_end};
  if (has_query) pos.query = IriRange{query_begin, query_end};
  if (has_fragment) pos.fragment = IriRange{i + 1, n};
  return pos;
}

[[nodiscard]] std::expected<ParsedIri, IriError> iri_parse_owned(std::string text) {
  const auto positions = KORVAN_TRY(iri_parse_components(text));
  return ParsedIri(std::move(text), positions);
}

[[nodiscard]] std::expected<ParsedIri, IriError> iri_parse(std::string_view text) {
  const auto positions = KORVAN_TRY(iri_parse_components(text));
  return ParsedIri(std::string(text), positions);
}

}  // namespace korvan::iri

#include "sparql-algebra/sparql_tokenizer.h"

#include <array>
#include <cstring>

#include "base/try.h"
#include "lex/escape/quote.h"
#include "lex/escape/string_escape.h"
#include "lex/text/byte_scan.h"
#include "lex/text/byte_scan_simd.h"
#include "lex/text/grammar_terminals.h"
#include "lex/text/utf8.h"

namespace korvan::sparql_algebra {
namespace {

using K = SparqlTokenKind;

constexpr std::string_view kKindNames[] = {"Iri",
                                           "PrefixedName",
                                           "Variable",
                                           "BlankNodeLabel",
                                           "Anon",
                                           "StringLit",
                                           "LongStringLit",
                                           "Integer",
                                           "Decimal",
                                           "Double",
                                           "LangTag",
                                           "Word",
                                           "LBrace",
                                           "RBrace",
                                           "LParen",
                                           "RParen",
                                           "LBracket",
                                           "RBracket",
                                           "Dot",
                                           "Semicolon",
                                           "Comma",
                                           "Slash",
                                           "Pipe",
                                           "AnnotationOpen",
                                           "AnnotationClose",
                                           "Caret",
                                           "Star",
                                           "Plus",
                                           "Minus",
                                           "Bang",
                                           "Question",
                                           "Eq",
                                           "NotEq",
                                           "Lt",
                                           "LtEq",
                                           "Gt",
                                           "GtEq",
                                           "And",
                                           "Or",
                                           "HatHat",
                                           "TripleOpen",
                                           "TripleClose",
                                           "Tilde"};

// Character classes of ASCII bytes.
enum : uint8_t {
  kWs = 1,         // space, tab, CR, LF
  kBase = 2,       // PN_CHARS_BASE (letters)
  kDigit = 4,      // 0-9
  kNameMore = 8,   // PN_CHARS beyond PN_CHARS_U and digits: '-'
  kIriStop = 16,   // the IRIREF stop set
  kLocalEsc = 32,  // characters that may follow a backslash in a local name
  kHex = 64,
};

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> t{};
  t[' '] |= kWs;
  t['\t'] |= kWs;
  t['\r'] |= kWs;
  t['\n'] |= kWs;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kBase;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kBase;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kDigit | kHex;
  for (int c = 'a'; c <= 'f'; ++c) t[c] |= kHex;
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= kHex;
  t['-'] |= kNameMore;
  for (int c = 0; c <= 0x20; ++c) t[c] |= kIriStop;
  for (char c : std::string_view("\"<>\\^`{|}")) t[static_cast<uint8_t>(c)] |= kIriStop;
  for (char c : std::string_view("_~.-!$&'()*+,;=/?#@%")) t[static_cast<uint8_t>(c)] |= kLocalEsc;
  return t;
}
constexpr std::array<uint8_t, 256> kClass = make_classes();

inline bool has(uint8_t byte, uint8_t cls) { return (kClass[byte] & cls) != 0; }

bool is_pn_chars_u(char32_t c) {
  return c < 0x80 ? (c == '_' || has(c, kBase)) : lex::is_pn_chars_u(c);
}
bool is_pn_chars(char32_t c) {
  if (c < 0x80) return c == '_' || has(c, kBase | kDigit | kNameMore);
  return lex::is_pn_chars(c);
}
bool is_varname_more(char32_t c) {
  if (c < 0x80) return c == '_' || has(c, kBase | kDigit);
  return lex::is_pn_chars(c) || (c >= 0x300 && c <= 0x36F) || c == 0xB7 ||
         (c >= 0x203F && c <= 0x2040);
}

struct WsName {
  char32_t c;
  std::string_view name;
};
constexpr WsName kForeignWhiteSpace[] = {
    {0x000B, "LINE TABULATION"},
    {0x000C, "FORM FEED"},
    {0x0085, "NEXT LINE"},
    {0x00A0, "NO-BREAK SPACE"},
    {0x2000, "EN QUAD"},
    {0x2001, "EM QUAD"},
    {0x2002, "EN SPACE"},
    {0x2003, "EM SPACE"},
    {0x2004, "THREE-PER-EM SPACE"},
    {0x2005, "FOUR-PER-EM SPACE"},
    {0x2006, "SIX-PER-EM SPACE"},
    {0x2007, "FIGURE SPACE"},
    {0x2008, "PUNCTUATION SPACE"},
    {0x2009, "THIN SPACE"},
    {0x200A, "HAIR SPACE"},
    {0x2028, "LINE SEPARATOR"},
    {0x2029, "PARAGRAPH SEPARATOR"},
    {0x202F, "NARROW NO-BREAK SPACE"},
    {0x205F, "MEDIUM MATHEMATICAL SPACE"},
    {0x3000, "IDEOGRAPHIC SPACE"},
};
constexpr WsName kInvisible[] = {
    {0x00AD, "SOFT HYPHEN"},        {0x200B, "ZERO WIDTH SPACE"}, {0x200E, "LEFT-TO-RIGHT MARK"},
    {0x200F, "RIGHT-TO-LEFT MARK"}, {0x2060, "WORD JOINER"},
};

std::string code_point_text(char32_t c) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string digits;
  for (char32_t v = c; v != 0; v >>= 4) digits.insert(digits.begin(), kHexDigits[v & 15]);
  while (digits.size() < 4) digits.insert(digits.begin(), '0');
  return "U+" + digits;
}

std::string character_error_message(char32_t c) {
  for (const WsName& w : kForeignWhiteSpace) {
    if (w.c == c) {
      return code_point_text(c) + " " + std::string(w.name) +
             " cannot separate tokens: WS is #x20 | #x9 | #xD | #xA. Replace it with a space.";
    }
  }
  for (const WsName& w : kInvisible) {
    if (w.c == c) {
      return code_point_text(c) + " " + std::string(w.name) +
             " is invisible and starts no token: PN_CHARS does not name it, and WS is #x20 | "
             "#x9 | #xD | #xA. Delete it.";
    }
  }
  std::string out = "unexpected character ";
  lex::append_quoted_char(out, c);
  return out;
}

// Reads `n` hexadecimal digits at `pos`; the scalar value or nothing.
std::optional<char32_t> read_hex_scalar(std::string_view s, size_t pos, size_t n) {
  if (pos + n > s.size()) return std::nullopt;
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    int h = lex::hex_digit_value(s[pos + i]);
    if (h < 0) return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(h);
  }
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(v);
}

// The length of the run of bytes at the start of `bytes` outside the IRIREF stop set
// (0x00-0x20, the backslash and " < > ^ ` { | }), sixteen bytes at a time.
size_t iri_run_length(std::string_view bytes) {
  namespace simd = lex::simd;
  auto vec_stop = [](simd::Vec v) {
    return simd::vor(simd::vor(simd::vor(simd::le(v, 0x20), simd::eq(v, '"')),
                               simd::vor(simd::eq(v, '<'), simd::eq(v, '>'))),
                     simd::vor(simd::vor(simd::eq(v, '\\'), simd::eq(v, '^')),
                               simd::vor(simd::eq(v, '`'), simd::in_range(v, '{', '}'))));
  };
  auto byte_stop = [](uint8_t b) { return has(b, kIriStop); };
  return simd::find_first<false>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 vec_stop, byte_stop);
}

// The first byte of `bytes` that ends the plain run of a short string quoted by `quote`: the
// quote, a backslash, LF or CR.
std::optional<size_t> short_string_stop(std::string_view bytes, uint8_t quote) {
  namespace simd = lex::simd;
  auto vec_stop = [quote](simd::Vec v) {
    return simd::vor(simd::vor(simd::eq(v, quote), simd::eq(v, '\\')),
                     simd::vor(simd::eq(v, '\n'), simd::eq(v, '\r')));
  };
  auto byte_stop = [quote](uint8_t b) { return b == quote || b == '\\' || b == '\n' || b == '\r'; };
  size_t at = simd::find_first<false>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      vec_stop, byte_stop);
  if (at == bytes.size()) return std::nullopt;
  return at;
}

class Lexer {
 public:
  Lexer(std::string_view text, bool allow_slash, size_t pos)
      : s_(text), slash_(allow_slash), pos_(pos) {}

  // Reads the token at the position into `tok` (every field written): true, or false at the end
  // of the text.
  [[nodiscard]] std::expected<bool, SparqlParseError> next(SparqlToken& tok) {
    skip_ws_and_comments();
    if (pos_ >= s_.size()) return false;
    size_t start = pos_;
    tok.text = lex::CowText();
    tok.prefix = std::string_view();
    KORVAN_TRY(scan(tok));
    tok.start = start;
    tok.end = pos_;
    return true;
  }

  size_t pos() const { return pos_; }

 private:
  uint8_t byte_at(size_t i) const { return i < s_.size() ? static_cast<uint8_t>(s_[i]) : 0; }
  bool next_is(size_t i, char c) const { return i < s_.size() && s_[i] == c; }

  // The character at `i` (which is inside the text) and its byte length.
  lex::Utf8Decoded char_at(size_t i) const {
    uint8_t b = static_cast<uint8_t>(s_[i]);
    if (b < 0x80) return {b, 1, true};
    return lex::utf8_decode(s_.substr(i));
  }

  void skip_ws_and_comments() {
    for (;;) {
      while (pos_ < s_.size() && has(static_cast<uint8_t>(s_[pos_]), kWs)) ++pos_;
      if (pos_ < s_.size() && s_[pos_] == '#') {
        auto lf = lex::scan_find_byte(s_.substr(pos_), '\n');
        pos_ = lf ? pos_ + *lf + 1 : s_.size();
        continue;
      }
      return;
    }
  }

  std::unexpected<SparqlParseError> error(std::string message, size_t at) {
    return std::unexpected(SparqlParseError::lex(std::move(message), at));
  }

  [[nodiscard]] std::expected<void, SparqlParseError> scan(SparqlToken& tok) {
    size_t start = pos_;
    uint8_t c = static_cast<uint8_t>(s_[pos_]);
    auto punct = [&](K kind, size_t len) {
      tok.kind = kind;
      pos_ += len;
      return std::expected<void, SparqlParseError>();
    };
    switch (c) {
      case '!':
        return next_is(pos_ + 1, '=') ? punct(K::NotEq, 2) : punct(K::Bang, 1);
      case '"':
      case '\'':
        return scan_string(tok, static_cast<char>(c));
      case '$':
        return scan_variable(tok, true);
      case '?':
        return scan_variable(tok, false);
      case '&':
        if (next_is(pos_ + 1, '&')) return punct(K::And, 2);
        return error("expected '&&'", start);
      case '(':
        return punct(K::LParen, 1);
      case ')':
        return punct(K::RParen, 1);
      case '*':
        return punct(K::Star, 1);
      case '+':
        return punct(K::Plus, 1);
      case ',':
        return punct(K::Comma, 1);
      case '-':
        return punct(K::Minus, 1);
      case '/':
        return punct(K::Slash, 1);
      case ';':
        return punct(K::Semicolon, 1);
      case '=':
        return punct(K::Eq, 1);
      case ']':
        return punct(K::RBracket, 1);
      case '}':
        return punct(K::RBrace, 1);
      case '~':
        return punct(K::Tilde, 1);
      case '.':
        if (has(byte_at(pos_ + 1), kDigit)) return scan_number(tok);
        return punct(K::Dot, 1);
      case ':':
        ++pos_;
        tok.kind = K::PrefixedName;
        tok.prefix = s_.substr(start, 0);
        return scan_local(tok);
      case '<':
        if (scan_iri(tok)) return {};
        if (next_is(pos_ + 1, '<')) return punct(K::TripleOpen, 2);
        if (next_is(pos_ + 1, '=')) return punct(K::LtEq, 2);
        return punct(K::Lt, 1);
      case '>':
        if (next_is(pos_ + 1, '>')) return punct(K::TripleClose, 2);
        if (next_is(pos_ + 1, '=')) return punct(K::GtEq, 2);
        return punct(K::Gt, 1);
      case '@': {
        size_t i = pos_ + 1;
        while (i < s_.size() && (has(byte_at(i), kBase | kDigit) || s_[i] == '-')) ++i;
        if (i == pos_ + 1) return error("empty language tag", start);
        tok.kind = K::LangTag;
        tok.text = lex::CowText::borrow(s_.substr(pos_ + 1, i - pos_ - 1));
        pos_ = i;
        return {};
      }
      case '[': {
        size_t i = pos_ + 1;
        while (i < s_.size() && has(byte_at(i), kWs)) ++i;
        if (next_is(i, ']')) return punct(K::Anon, i + 1 - pos_);
        return punct(K::LBracket, 1);
      }
      case '^':
        return next_is(pos_ + 1, '^') ? punct(K::HatHat, 2) : punct(K::Caret, 1);
      case '_':
        if (next_is(pos_ + 1, ':')) return scan_blank(tok);
        return error(character_error_message('_'), start);
      case '{':
        return next_is(pos_ + 1, '|') ? punct(K::AnnotationOpen, 2) : punct(K::LBrace, 1);
      case '|':
        if (next_is(pos_ + 1, '}')) return punct(K::AnnotationClose, 2);
        if (next_is(pos_ + 1, '|')) return punct(K::Or, 2);
        return punct(K::Pipe, 1);
      default:
        break;
    }
    if (has(c, kDigit)) return scan_number(tok);
    lex::Utf8Decoded d = char_at(pos_);
    bool base = d.valid && (d.c < 0x80 ? has(c, kBase) : lex::is_pn_chars_base(d.c));
    if (base) return scan_word(tok);
    return error(character_error_message(d.c), start);
  }

  // An IRI at '<'; false (nothing consumed) when the '<' is an operator.
  bool scan_iri(SparqlToken& tok) {
    size_t i = pos_ + 1;
    i += iri_run_length(s_.substr(i));
    if (i >= s_.size()) return false;
    if (s_[i] == '>') {
      tok.kind = K::Iri;
      tok.text = lex::CowText::borrow(s_.substr(pos_ + 1, i - pos_ - 1));
      pos_ = i + 1;
      return true;
    }
    if (s_[i] != '\\') return false;
    std::string decoded(s_.substr(pos_ + 1, i - pos_ - 1));
    while (i < s_.size()) {
      uint8_t b = byte_at(i);
      if (b == '>') {
        tok.kind = K::Iri;
        tok.text = lex::CowText::own(std::move(decoded));
        pos_ = i + 1;
        return true;
      }
      if (b == '\\') {
        uint8_t e = byte_at(i + 1);
        size_t n = e == 'u' ? 4 : e == 'U' ? 8 : 0;
        if (n == 0) return false;
        auto v = read_hex_scalar(s_, i + 2, n);
        if (!v) return false;
        lex::utf8_append(decoded, *v);
        i += 2 + n;
        continue;
      }
      if (has(b, kIriStop)) return false;
      decoded.push_back(static_cast<char>(b));
      ++i;
    }
    return false;
  }

  [[nodiscard]] std::expected<void, SparqlParseError> scan_string(SparqlToken& tok, char q) {
    size_t start = pos_;
    bool long_form = next_is(pos_ + 1, q) && next_is(pos_ + 2, q);
    size_t content = pos_ + (long_form ? 3 : 1);
    // Fast path: no escape before the end.
    size_t i = content;
    for (;;) {
      std::optional<size_t> hit;
      std::string_view rest = s_.substr(i);
      if (long_form) {
        hit = lex::scan_find_byte_pair(rest, static_cast<uint8_t>(q), '\\');
      } else {
        hit = short_string_stop(rest, static_cast<uint8_t>(q));
      }
      if (!hit) return error("unterminated string literal", start);
      size_t at = i + *hit;
      char b = s_[at];
      if (b == '\\') break;
      if (b == '\n' || b == '\r') return error("raw newline in short string literal", start);
      if (!long_form) {
        tok.kind = K::StringLit;
        tok.text = lex::CowText::borrow(s_.substr(content, at - content));
        pos_ = at + 1;
        return {};
      }
      if (next_is(at + 1, q) && next_is(at + 2, q)) {
        tok.kind = K::LongStringLit;
        tok.text = lex::CowText::borrow(s_.substr(content, at - content));
        pos_ = at + 3;
        return {};
      }
      i = at + 1;
    }
    // Slow path: decode escapes into an owned text.
    std::string out;
    i = content;
    for (;;) {
      if (i >= s_.size()) return error("unterminated string literal", start);
      char b = s_[i];
      if (b == q) {
        if (!long_form) {
          tok.kind = K::StringLit;
          break;
        }
        if (next_is(i + 1, q) && next_is(i + 2, q)) {
          tok.kind = K::LongStringLit;
          i += 2;
          break;
        }
        out.push_back(b);
        ++i;
        continue;
      }
      if (!long_form && (b == '\n' || b == '\r')) {
        return error("raw newline in short string literal", start);
      }
      if (b != '\\') {
        out.push_back(b);
        ++i;
        continue;
      }
      if (i + 1 >= s_.size()) return error("unterminated escape", start);
      char e = s_[i + 1];
      if (std::optional<char> single = lex::decode_single_char_escape(e, lex::kEscapeApostrophe)) {
        out.push_back(*single);
        i += 2;
        continue;
      }
      if (e != 'u' && e != 'U') {
        lex::Utf8Decoded d = char_at(i + 1);
        std::string m = "bad escape \\";
        m.append(s_.substr(i + 1, d.length));
        return error(std::move(m), start);
      }
      const size_t n = e == 'u' ? 4 : 8;
      auto v = read_hex_scalar(s_, i + 2, n);
      if (!v) return error("bad unicode escape", start);
      lex::utf8_append(out, *v);
      i += 2 + n;
    }
    tok.text = lex::CowText::own(std::move(out));
    pos_ = i + 1;
    return {};
  }

  // The length of the exponent that starts at `i` (e or E, an optional sign, at least one
  // digit, the digits after the first left to the caller), or 0 when none starts there.
  size_t exponent_head(size_t i) const {
    const uint8_t b = byte_at(i);
    if (i >= s_.size() || (b != 'e' && b != 'E')) return 0;
    const uint8_t n = byte_at(i + 1);
    if (i + 1 < s_.size() && has(n, kDigit)) return 1;
    if ((n == '+' || n == '-') && i + 2 < s_.size() && has(byte_at(i + 2), kDigit)) return 2;
    return 0;
  }

  [[nodiscard]] std::expected<void, SparqlParseError> scan_number(SparqlToken& tok) {
    size_t start = pos_;
    size_t i = pos_;
    bool dot = false, exp = false;
    for (;;) {
      uint8_t b = byte_at(i);
      if (i < s_.size() && has(b, kDigit)) {
        ++i;
      } else if (b == '.' && i < s_.size() && !dot && !exp && i + 1 < s_.size() &&
                 (has(byte_at(i + 1), kDigit) || (i > start && exponent_head(i + 1) != 0))) {
        // Digits, a full stop and an exponent with no digit between them ("123.E+1") are a
        // double as well; a full stop followed by anything else ends the number.
        dot = true;
        ++i;
      } else if (!exp && exponent_head(i) != 0) {
        exp = true;
        i += exponent_head(i);
      } else {
        break;
      }
    }
    tok.kind = exp ? K::Double : dot ? K::Decimal : K::Integer;
    tok.text = lex::CowText::borrow(s_.substr(start, i - start));
    pos_ = i;
    return {};
  }

  // Consumes PN_CHARS and '.' from `i`, giving back trailing dots; returns the end.
  size_t name_run(size_t i) const {
    size_t good = i;
    while (i < s_.size()) {
      uint8_t b = byte_at(i);
      if (b == '.') {
        ++i;
        continue;
      }
      lex::Utf8Decoded d = char_at(i);
      if (!d.valid || !is_pn_chars(d.c)) break;
      i += d.length;
      good = i;
    }
    return good;
  }

  [[nodiscard]] std::expected<void, SparqlParseError> scan_word(SparqlToken& tok) {
    size_t start = pos_;
    lex::Utf8Decoded first = char_at(pos_);
    size_t end = name_run(pos_ + first.length);
    if (next_is(end, ':')) {
      tok.kind = K::PrefixedName;
      tok.prefix = s_.substr(start, end - start);
      pos_ = end + 1;
      return scan_local(tok);
    }
    tok.kind = K::Word;
    tok.text = lex::CowText::borrow(s_.substr(start, end - start));
    pos_ = end;
    return {};
  }

  // The length of a local-name character at `i`, or 0; sets `escaped` for a backslash escape.
  size_t local_char(size_t i, bool first, bool& escaped) const {
    escaped = false;
    if (i >= s_.size()) return 0;
    uint8_t b = byte_at(i);
    if (b == '%') {
      return has(byte_at(i + 1), kHex) && i + 2 < s_.size() && has(byte_at(i + 2), kHex) ? 3 : 0;
    }
    if (b == '\\') {
      if (i + 1 < s_.size() && has(byte_at(i + 1), kLocalEsc)) {
        escaped = true;
        return 2;
      }
      return 0;
    }
    if (b == ':') return 1;
    if (b == '/') return slash_ ? 1 : 0;
    if (b == '.') return first ? 0 : 1;
    lex::Utf8Decoded d = char_at(i);
    if (!d.valid) return 0;
    if (first) return (is_pn_chars_u(d.c) || (d.c >= '0' && d.c <= '9')) ? d.length : 0;
    return is_pn_chars(d.c) ? d.length : 0;
  }

  [[nodiscard]] std::expected<void, SparqlParseError> scan_local(SparqlToken& tok) {
    size_t begin = pos_;
    size_t i = pos_;
    size_t good = i;
    bool any_escape = false;
    bool first = true;
    for (;;) {
      bool escaped;
      size_t n = local_char(i, first, escaped);
      if (n == 0) break;
      first = false;
      any_escape |= escaped;
      bool plain_dot = !escaped && s_[i] == '.';
      i += n;
      if (!plain_dot) good = i;
    }
    pos_ = good;
    std::string_view local = s_.substr(begin, good - begin);
    if (!any_escape) {
      tok.text = lex::CowText::borrow(local);
    } else {
      std::string out;
      out.reserve(local.size());
      for (size_t k = 0; k < local.size(); ++k) {
        if (local[k] == '\\' && k + 1 < local.size()) {
          out.push_back(local[++k]);
        } else {
          out.push_back(local[k]);
        }
      }
      tok.text = lex::CowText::own(std::move(out));
    }
    return {};
  }

  [[nodiscard]] std::expected<void, SparqlParseError> scan_variable(SparqlToken& tok, bool dollar) {
    size_t start = pos_;
    size_t i = pos_ + 1;
    if (i < s_.size()) {
      lex::Utf8Decoded d = char_at(i);
      if (d.valid && (is_pn_chars_u(d.c) || (d.c >= '0' && d.c <= '9'))) {
        i += d.length;
        while (i < s_.size()) {
          lex::Utf8Decoded e = char_at(i);
          if (!e.valid || !is_varname_more(e.c)) break;
          i += e.length;
        }
        tok.kind = K::Variable;
        tok.text = lex::CowText::borrow(s_.substr(start + 1, i - start - 1));
        pos_ = i;
        return {};
      }
    }
    if (dollar) return error("empty variable name after sigil", start);
    tok.kind = K::Question;
    pos_ = start + 1;
    return {};
  }

  [[nodiscard]] std::expected<void, SparqlParseError> scan_blank(SparqlToken& tok) {
    size_t start = pos_;
    size_t i = pos_ + 2;
    bool ok = false;
    lex::Utf8Decoded d{0, 0, false};
    if (i < s_.size()) {
      d = char_at(i);
      ok = d.valid && (is_pn_chars_u(d.c) || (d.c >= '0' && d.c <= '9'));
    }
    if (!ok) {
      return error(
          "a blank node label must begin with PN_CHARS_U or [0-9]: BLANK_NODE_LABEL ::= '_:' ( "
          "PN_CHARS_U | [0-9] ) ((PN_CHARS | '.')* PN_CHARS)?",
          start);
    }
    size_t end = name_run(i + d.length);
    tok.kind = K::BlankNodeLabel;
    tok.text = lex::CowText::borrow(s_.substr(i, end - i));
    pos_ = end;
    return {};
  }

  std::string_view s_;
  bool slash_;
  size_t pos_;
};

}  // namespace

std::string_view sparql_token_kind_name(SparqlTokenKind kind) {
  return kKindNames[static_cast<size_t>(kind)];
}

bool sparql_token_kind_has_text(SparqlTokenKind kind) {
  switch (kind) {
    case K::Iri:
    case K::PrefixedName:
    case K::Variable:
    case K::BlankNodeLabel:
    case K::StringLit:
    case K::LongStringLit:
    case K::Integer:
    case K::Decimal:
    case K::Double:
    case K::LangTag:
    case K::Word:
      return true;
    default:
      return false;
  }
}

[[nodiscard]] std::expected<bool, SparqlParseError> SparqlTokenStream::next(SparqlToken& out) {
  Lexer lexer(text_, allow_slash_in_local_, pos_);
  auto r = lexer.next(out);
  pos_ = lexer.pos();
  return r;
}

[[nodiscard]] std::expected<void, SparqlParseError> sparql_tokenize_into(
    std::string_view text, bool allow_slash_in_local, std::vector<SparqlToken>& out) {
  out.clear();
  SparqlTokenStream stream(text, allow_slash_in_local);
  for (;;) {
    SparqlToken tok;
    auto r = stream.next(tok);
    if (!r) {
      out.clear();
      return std::unexpected(std::move(r.error()));
    }
    if (!*r) return {};
    out.push_back(std::move(tok));
  }
}

[[nodiscard]] std::expected<std::vector<SparqlToken>, SparqlParseError> sparql_tokenize(
    std::string_view text, bool allow_slash_in_local) {
  std::vector<SparqlToken> out;
  KORVAN_TRY(sparql_tokenize_into(text, allow_slash_in_local, out));
  return out;
}

std::string sparql_token_debug_fmt(const SparqlToken& token) {
  std::string out(sparql_token_kind_name(token.kind));
  if (token.kind == K::PrefixedName) {
    out += '(';
    lex::append_quoted_text(out, token.prefix);
    out += ", ";
    lex::append_quoted_text(out, token.text.view());
    out += ')';
  } else if (sparql_token_kind_has_text(token.kind)) {
    out += '(';
    lex::append_quoted_text(out, token.text.view());
    out += ')';
  }
  return out;
}

std::string sparql_token_debug_fmt_optional(const SparqlToken* token) {
  if (token == nullptr) return "None";
  return "Some(" + sparql_token_debug_fmt(*token) + ")";
}

bool sparql_token_matches(const SparqlToken& a, const SparqlToken& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == K::PrefixedName) return a.prefix == b.prefix && a.text.view() == b.text.view();
  if (sparql_token_kind_has_text(a.kind)) return a.text.view() == b.text.view();
  return true;
}

}  // namespace korvan::sparql_algebra

#include "lex/escape/ntriples_escape.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "lex/text/byte_scan_simd.h"

namespace korvan::lex {
namespace {

using simd::eq;
using simd::find_first;
using simd::in_range;
using simd::le;
using simd::masked_eq;
using simd::vor;

constexpr char kHexUpper[] = "0123456789ABCDEF";

// ASCII bytes that the IRI escape set writes as "\u00XX".
constexpr std::array<bool, 256> kIriEscapedAscii = [] {
  std::array<bool, 256> t{};
  for (int b = 0; b <= 0x20; ++b) t[b] = true;
  for (unsigned char c : {'"', '<', '>', '\\', '^', '`', '{', '|', '}'}) t[c] = true;
  t[0x7F] = true;
  return t;
}();

// Bytes at which an IRI escape may start: the escaped ASCII bytes and 0xC2, the lead byte of
// U+0080-U+00BF.
constexpr std::array<bool, 256> kIriCandidate = [] {
  std::array<bool, 256> t = kIriEscapedAscii;
  t[0xC2] = true;
  return t;
}();

// ASCII bytes that an IRI reference cannot hold as they are: U+0000-U+0020 and the nine
// characters above. The canonical IRI escape set is exactly these.
constexpr std::array<bool, 256> kIriSyntaxEscaped = [] {
  std::array<bool, 256> t = kIriEscapedAscii;
  t[0x7F] = false;
  return t;
}();

// The ASCII bytes of kIriSyntaxEscaped, 16 bytes at a time.
inline auto iri_syntax_vec(auto v) {
  // '<' and '>' differ only in bit 1, as do '\\' and '^'.
  auto ascii =
      vor(vor(le(v, 0x20), eq(v, '"')), vor(masked_eq(v, 0xFD, '<'), masked_eq(v, 0xFD, '\\')));
  return vor(ascii, vor(eq(v, '`'), in_range(v, '{', '}')));
}

// The same set as kIriCandidate, 16 bytes at a time.
inline auto iri_candidate_vec(auto v) {
  return vor(iri_syntax_vec(v), vor(eq(v, 0x7F), eq(v, 0xC2)));
}

// Bytes at which a literal escape may start: C0 controls, '"', '\', DEL, 0xC2 and 0xEF (the lead
// byte of U+F000-U+FFFF).
constexpr std::array<bool, 256> kLiteralCandidate = [] {
  std::array<bool, 256> t{};
  for (int b = 0; b < 0x20; ++b) t[b] = true;
  for (unsigned char c : {'"', '\\'}) t[c] = true;
  t[0x7F] = true;
  t[0xC2] = true;
  t[0xEF] = true;
  return t;
}();

inline auto literal_candidate_vec(auto v) {
  return vor(vor(le(v, 0x1F), vor(eq(v, '"'), eq(v, '\\'))),
             vor(eq(v, 0x7F), vor(eq(v, 0xC2), eq(v, 0xEF))));
}

// The candidates of the controls-only policy: C0 controls, '"', '\' and DEL.
constexpr std::array<bool, 256> kControlCandidate = [] {
  std::array<bool, 256> t = kLiteralCandidate;
  t[0xC2] = false;
  t[0xEF] = false;
  return t;
}();

inline auto control_candidate_vec(auto v) {
  return vor(vor(le(v, 0x1F), vor(eq(v, '"'), eq(v, '\\'))), eq(v, 0x7F));
}

// The second character of the two-character literal escapes, or 0.
constexpr std::array<char, 256> kLiteralShortEscape = [] {
  std::array<char, 256> t{};
  t[0x08] = 'b';
  t[0x09] = 't';
  t[0x0A] = 'n';
  t[0x0C] = 'f';
  t[0x0D] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();

// One escape: up to six bytes.
struct Escape {
  char text[6];
  uint8_t len;
};

Escape u00_escape(uint8_t value) {
  return {{'\\', 'u', '0', '0', kHexUpper[value >> 4], kHexUpper[value & 0xF]}, 6};
}

// Walks `text` under the IRI escape set (`kCanonical`: the canonical one): `run(offset, len)`
// for every unescaped run (possibly empty) and `escape(Escape)` for every escaped character, in
// order.
template <bool kCanonical = false, class Run, class Esc>
void walk_iri(std::string_view text, Run run, Esc escape) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t run_start = 0;
  size_t i = 0;
  while (i < n) {
    size_t k;
    if constexpr (kCanonical) {
      k = i + find_first<false>(
                  p + i, n - i, [](auto v) { return iri_syntax_vec(v); },
                  [](uint8_t b) { return kIriSyntaxEscaped[b]; });
    } else {
      k = i + find_first<false>(
                  p + i, n - i, [](auto v) { return iri_candidate_vec(v); },
                  [](uint8_t b) { return kIriCandidate[b]; });
    }
    if (k == n) break;
    uint8_t b = p[k];
    if (b == 0xC2) {
      // U+0080-U+009F are escaped; U+00A0-U+00BF (and an ill-formed 0xC2) are not.
      if (k + 1 < n && p[k + 1] >= 0x80 && p[k + 1] <= 0x9F) {
        run(run_start, k - run_start);
        escape(u00_escape(p[k + 1]));
        run_start = k + 2;
        i = k + 2;
      } else {
        i = k + 1;
      }
      continue;
    }
    run(run_start, k - run_start);
    escape(u00_escape(b));
    run_start = k + 1;
    i = k + 1;
  }
  run(run_start, n - run_start);
}

// Walks `text` under the literal escapes of `kEscapes`, as walk_iri does.
template <LiteralEscapes kEscapes, class Run, class Esc>
void walk_literal(std::string_view text, Run run, Esc escape) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t run_start = 0;
  size_t i = 0;
  while (i < n) {
    size_t k;
    if constexpr (kEscapes == LiteralEscapes::kAll) {
      k = i + find_first<false>(
                  p + i, n - i, [](auto v) { return literal_candidate_vec(v); },
                  [](uint8_t b) { return kLiteralCandidate[b]; });
    } else {
      k = i + find_first<false>(
                  p + i, n - i, [](auto v) { return control_candidate_vec(v); },
                  [](uint8_t b) { return kControlCandidate[b]; });
    }
    if (k == n) break;
    uint8_t b = p[k];
    size_t consumed = 1;
    Escape e{};
    if (b < 0x80) {
      if (char c = kLiteralShortEscape[b]; c != 0) {
        e = {{'\\', c}, 2};
      } else {
        e = u00_escape(b);
      }
    } else if (b == 0xC2) {
      // U+0080-U+009F. A byte after 0xC2 that is not a continuation byte is left to be looked
      // at by itself, so an ill-formed sequence never hides an ASCII character.
      if (k + 1 < n && p[k + 1] >= 0x80 && p[k + 1] <= 0x9F) {
        e = u00_escape(p[k + 1]);
        consumed = 2;
      }
    } else if (k + 2 < n && p[k + 1] == 0xBF && (p[k + 2] == 0xBE || p[k + 2] == 0xBF)) {
      // 0xEF 0xBF 0xBE / 0xBF: U+FFFE and U+FFFF.
      e = {{'\\', 'u', 'F', 'F', 'F', p[k + 2] == 0xBE ? 'E' : 'F'}, 6};
      consumed = 3;
    }
    if (e.len == 0) {
      i = k + 1;
      continue;
    }
    run(run_start, k - run_start);
    escape(e);
    run_start = k + consumed;
    i = k + consumed;
  }
  run(run_start, n - run_start);
}

void put(std::string& out, const char* p, size_t n) { out.append(p, n); }
void put(std::vector<uint8_t>& out, const char* p, size_t n) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}
void put(std::string& out, std::string_view s) { out.append(s); }
void put(std::vector<uint8_t>& out, std::string_view s) { put(out, s.data(), s.size()); }

template <bool kCanonical = false, class Buffer>
void iri_ref_into(std::string_view iri, Buffer& out) {
  put(out, "<", 1);
  walk_iri<kCanonical>(
      iri, [&](size_t offset, size_t len) { put(out, iri.data() + offset, len); },
      [&](const Escape& e) { put(out, e.text, e.len); });
  put(out, ">", 1);
}

template <class Buffer>
void literal_string_into(std::string_view lexical, Buffer& out, LiteralEscapes escapes) {
  auto run = [&](size_t offset, size_t len) { put(out, lexical.data() + offset, len); };
  auto escape = [&](const Escape& e) { put(out, e.text, e.len); };
  if (escapes == LiteralEscapes::kAll) {
    walk_literal<LiteralEscapes::kAll>(lexical, run, escape);
  } else {
    walk_literal<LiteralEscapes::kControls>(lexical, run, escape);
  }
}

template <bool kCanonical = false, class Buffer>
void quoted_literal_into(const LiteralText& literal, LiteralSuffixForm form, Buffer& out,
                         LiteralEscapes escapes) {
  put(out, "\"", 1);
  literal_string_into(literal.lexical_form, out, escapes);
  put(out, "\"", 1);
  if (literal.language.has_value()) {
    put(out, "@", 1);
    put(out, *literal.language);
    if (literal.direction.has_value()) {
      put(out, *literal.direction == LiteralDirection::kLtr ? "--ltr" : "--rtl", 5);
    }
    return;
  }
  if (form == LiteralSuffixForm::kNTriples && literal.datatype == kXsdString) return;
  put(out, "^^", 2);
  iri_ref_into<kCanonical>(literal.datatype, out);
}

uint64_t add_saturating(uint64_t a, uint64_t b) {
  uint64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<uint64_t>::max();
  return sum;
}

}  // namespace

void write_iri_ref_escaped(std::string_view iri, std::string& out) { iri_ref_into(iri, out); }
void write_iri_ref_canonical(std::string_view iri, std::string& out) {
  iri_ref_into<true>(iri, out);
}
void write_iri_ref_escaped(std::string_view iri, std::vector<uint8_t>& out) {
  iri_ref_into(iri, out);
}

CowText iri_escape_if_needed(std::string_view iri) {
  std::string out;
  bool escaped = false;
  size_t first_run = 0;
  walk_iri(
      iri,
      [&](size_t offset, size_t len) {
        if (escaped) {
          out.append(iri.data() + offset, len);
        } else {
          first_run = len;  // starts at offset 0; copied only once an escape follows
        }
      },
      [&](const Escape& e) {
        if (!escaped) {
          escaped = true;
          out.reserve(iri.size() + 16);
          out.append(iri.data(), first_run);
        }
        out.append(e.text, e.len);
      });
  if (!escaped) return CowText::borrow(iri);
  return CowText::own(std::move(out));
}

void write_literal_string_escaped(std::string_view lexical_form, std::string& out,
                                  LiteralEscapes escapes) {
  literal_string_into(lexical_form, out, escapes);
}
void write_literal_string_escaped(std::string_view lexical_form, std::vector<uint8_t>& out) {
  literal_string_into(lexical_form, out, LiteralEscapes::kAll);
}

void write_quoted_literal(const LiteralText& literal, LiteralSuffixForm form, std::string& out,
                          LiteralEscapes escapes) {
  quoted_literal_into(literal, form, out, escapes);
}
void write_quoted_literal(const LiteralText& literal, LiteralSuffixForm form,
                          std::vector<uint8_t>& out) {
  quoted_literal_into(literal, form, out, LiteralEscapes::kAll);
}

void write_canonical_literal(const LiteralText& literal, std::string& out) {
  quoted_literal_into<true>(literal, LiteralSuffixForm::kNTriples, out, LiteralEscapes::kControls);
}

uint64_t measure_iri_ref_escaped(std::string_view iri, uint64_t running) {
  uint64_t len = 2;
  walk_iri(
      iri, [&](size_t, size_t run) { len += run; }, [&](const Escape& e) { len += e.len; });
  return add_saturating(running, len);
}

uint64_t measure_quoted_literal(const LiteralText& literal, uint64_t running) {
  uint64_t len = 2;
  walk_literal<LiteralEscapes::kAll>(
      literal.lexical_form, [&](size_t, size_t run) { len += run; },
      [&](const Escape& e) { len += e.len; });
  running = add_saturating(running, len);
  if (literal.language.has_value()) {
    running = add_saturating(running, 1 + literal.language->size());
    if (literal.direction.has_value()) running = add_saturating(running, 5);
    return running;
  }
  return measure_iri_ref_escaped(literal.datatype, add_saturating(running, 2));
}

}  // namespace korvan::lex

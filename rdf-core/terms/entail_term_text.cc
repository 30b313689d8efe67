#include "rdf-core/terms/entail_term_text.h"

#include <emmintrin.h>

#include <cstdint>
#include <string_view>

#include "base/internal_failure.h"
#include "lex/small_vector.h"

namespace korvan::rdf_core {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void append_u00(std::string& out, uint8_t code_point) {
  const char escape[6] = {'\\', 'u', '0', '0', kHexDigits[code_point >> 4],
                          kHexDigits[code_point & 0xF]};
  out.append(escape, 6);
}

// Bytes of an IRI that can need an escape: the controls and the space, DEL, the nine delimiter
// characters, and 0xC2, the lead byte of U+0080 to U+00BF (of which U+0080 to U+009F are
// escaped).
constexpr bool iri_byte_is_special(uint8_t b) {
  return b <= 0x20 || b == 0x7F || b == '"' || b == '<' || b == '>' || b == '\\' || b == '^' ||
         b == '`' || b == '{' || b == '|' || b == '}' || b == 0xC2;
}

constexpr bool literal_byte_is_special(uint8_t b) {
  return b < 0x20 || b == 0x7F || b == '"' || b == '\\';
}

// The position of the first special byte at or after `pos`, sixteen bytes at a time.
template <bool kIri>
size_t find_special(std::string_view text, size_t pos) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  while (pos + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
    __m128i hit;
    if constexpr (kIri) {
      // b <= 0x20 as unsigned bytes: max(b, 0x20) == 0x20.
      hit = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x20));
      for (const char c : {'\x7F', '"', '<', '>', '\\', '^', '`', '{', '|', '}', '\xC2'}) {
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
      }
    } else {
      hit = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
      for (const char c : {'\x7F', '"', '\\'}) {
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
      }
    }
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return pos + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    pos += 16;
  }
  for (; pos < n; ++pos) {
    if (kIri ? iri_byte_is_special(bytes[pos]) : literal_byte_is_special(bytes[pos])) return pos;
  }
  return n;
}

void append_iri(std::string& out, std::string_view iri) {
  out.push_back('<');
  size_t pos = 0;
  while (pos < iri.size()) {
    const size_t at = find_special<true>(iri, pos);
    out.append(iri.data() + pos, at - pos);
    if (at == iri.size()) break;
    const auto b = static_cast<uint8_t>(iri[at]);
    if (b == 0xC2) {
      // U+0080 to U+009F are escaped; U+00A0 to U+00BF are copied.
      if (at + 1 < iri.size() && static_cast<uint8_t>(iri[at + 1]) >= 0x80 &&
          static_cast<uint8_t>(iri[at + 1]) <= 0x9F) {
        append_u00(out, static_cast<uint8_t>(iri[at + 1]));
        pos = at + 2;
      } else {
        out.push_back(iri[at]);
        pos = at + 1;
      }
      continue;
    }
    append_u00(out, b);
    pos = at + 1;
  }
  out.push_back('>');
}

void append_lexical_form(std::string& out, std::string_view text) {
  out.push_back('"');
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t at = find_special<false>(text, pos);
    out.append(text.data() + pos, at - pos);
    if (at == text.size()) break;
    const auto b = static_cast<uint8_t>(text[at]);
    switch (b) {
      case '\\':
        out.append("\\\\");
        break;
      case '"':
        out.append("\\\"");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      default:
        append_u00(out, b);
    }
    pos = at + 1;
  }
  out.push_back('"');
}

void append_leaf(std::string& out, const RdfTerm& term) {
  switch (term.kind()) {
    case TermKind::Iri:
      append_iri(out, term.as_iri().text);
      return;
    case TermKind::Blank: {
      const RdfBlank& blank = term.as_blank();
      out.append("_:");
      out.append(std::to_string(blank.scope));
      out.push_back('.');
      out.append(blank.label);
      return;
    }
    case TermKind::Literal: {
      const RdfLiteral& literal = term.as_literal();
      append_lexical_form(out, literal.lexical_form);
      if (literal.language) {
        out.push_back('@');
        out.append(*literal.language);
        if (literal.direction) {
          out.append("--");
          out.append(base_direction_string(*literal.direction));
        }
      } else if (literal.datatype != kXsdString) {
        out.append("^^");
        append_iri(out, literal.datatype);
      }
      return;
    }
    case TermKind::Triple:
      break;
  }
  base::throw_internal_failure(
      "internal error: entered unreachable code: a triple term is written from its parts");
}

// One step of the writing walk: write a term, or close the innermost open triple term.
struct WriteFrame {
  const RdfTerm* term = nullptr;  // nullptr for a close frame
};

}  // namespace

void entail_term_append_text(std::string& out, const RdfTerm& term) {
  lex::SmallVector<WriteFrame, 16> work;
  // One counter per open triple term: how many of its parts were written.
  lex::SmallVector<uint8_t, 16> separators;
  work.push_back(WriteFrame{&term});
  while (!work.empty()) {
    const WriteFrame frame = work.back();
    work.pop_back();
    if (frame.term == nullptr) {
      separators.pop_back();
      out.append(" )>>");
      continue;
    }
    if (!separators.empty()) {
      if (separators.back() != 0) out.push_back(' ');
      ++separators.back();
    }
    if (frame.term->is_triple()) {
      const RdfTriple& triple = frame.term->as_triple();
      // The accessors refuse an emptied cell ("a nested box is emptied only while it is
      // dropped").
      const RdfTerm& s = triple.subject();
      const RdfTerm& p = triple.predicate();
      const RdfTerm& o = triple.object();
      out.append("<<( ");
      separators.push_back(0);
      work.push_back(WriteFrame{nullptr});
      work.push_back(WriteFrame{&o});
      work.push_back(WriteFrame{&p});
      work.push_back(WriteFrame{&s});
      continue;
    }
    append_leaf(out, *frame.term);
  }
}

std::string entail_term_write_text(const RdfTerm& term) {
  std::string out;
  entail_term_append_text(out, term);
  return out;
}

TermRef ir_term_ref_by_id(const RdfDataset& dataset, TermId id) {
  if (!dataset.terms().contains(id)) {
    base::throw_internal_failure("index out of bounds: the term id names no row of the dataset");
  }
  return dataset.terms().get(id);
}

}  // namespace korvan::rdf_core

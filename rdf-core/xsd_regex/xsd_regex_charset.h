// Sets of Unicode code points as sorted range lists, for the character classes of XSD regular
// expressions: union, difference, complement and closure under simple case folding.
//
//   CodePointSet s;
//   s.add(U'a', U'z');
//   s.case_close();            // adds A-Z, U+017F (long s) and U+212A (Kelvin sign)
//   CodePointSet t = s.complement();
#ifndef KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_CHARSET_H_
#define KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_CHARSET_H_

#include <cstddef>
#include <vector>

#include "lex/text/unicode_tables.h"

namespace korvan::rdf_core {

inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

class CodePointSet {
 public:
  CodePointSet() = default;

  // The set of one range.
  static CodePointSet of(char32_t first, char32_t last);
  // Every code point, U+0000..U+10FFFF.
  static CodePointSet all();

  // Adds first..last (inclusive). Ranges may be added in any order.
  void add(char32_t first, char32_t last);
  void add(char32_t c) { add(c, c); }
  void add_set(const CodePointSet& other);

  // The complement within U+0000..U+10FFFF.
  CodePointSet complement() const;
  // The members of this set that are not in `other`.
  CodePointSet minus(const CodePointSet& other) const;
  // Adds every code point whose simple case folding equals that of a member.
  void case_close();

  bool contains(char32_t c) const;
  // Appends to `out` every code point whose simple case folding equals that of `c` (`c`
  // included), in increasing order.
  static void case_orbit(char32_t c, std::vector<char32_t>& out);
  bool empty() const { return normalized().empty(); }
  // The single member when the set holds exactly one code point.
  bool is_single(char32_t* c) const;
  // Sorted, disjoint and non-adjacent ranges.
  const std::vector<lex::CodePointRange>& ranges() const { return normalized(); }

  friend bool operator==(const CodePointSet& a, const CodePointSet& b) {
    return a.ranges() == b.ranges();
  }

 private:
  const std::vector<lex::CodePointRange>& normalized() const;

  mutable std::vector<lex::CodePointRange> ranges_;
  mutable bool dirty_ = false;
};

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_XSD_REGEX_XSD_REGEX_CHARSET_H_

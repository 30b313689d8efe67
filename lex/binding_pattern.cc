#include "lex/binding_pattern.h"

#include "base/internal_failure.h"
#include "lex/escape/quote.h"
#include "lex/text/text_format.h"
#include "lex/text/utf8.h"

namespace korvan::lex {

std::string binding_pattern_to_code(uint64_t bound, uint16_t arity) {
  std::string code;
  code.reserve(arity);
  for (uint16_t i = 0; i < arity; ++i) code.push_back(i < 64 && (bound >> i) & 1 ? 'b' : 'f');
  return code;
}

BindingPattern binding_pattern_parse(std::string_view code) {
  BindingPattern p;
  for (size_t at = 0; at < code.size();) {
    Utf8Decoded d = utf8_decode(code.substr(at));
    if (d.c != U'b' && d.c != U'f') {
      base::throw_internal_failure(
          str_cat("invalid binding-pattern code char ", quote_char(d.c), " in ", code));
    }
    if (p.arity == kBindingPatternMaxArity) {
      base::throw_internal_failure(str_cat("BindingPattern arity exceeds the ",
                                           kBindingPatternMaxArity, " the u64 bitset carries"));
    }
    if (d.c == U'b') p.bound |= uint64_t{1} << p.arity;
    ++p.arity;
    at += d.length;
  }
  return p;
}

std::string binding_pattern_width_text(uint64_t width) {
  return str_cat("<", width, " positions, wider than the ", kBindingPatternMaxArity,
                 " a binding pattern carries>");
}

}  // namespace korvan::lex

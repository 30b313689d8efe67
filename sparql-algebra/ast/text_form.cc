#include "sparql-algebra/ast/text_form.h"

#include "lex/escape/quote.h"

namespace korvan::sparql_algebra {

void append_variable_text(std::string& out, std::string_view name) {
  out += '?';
  // Names the system invents begin with a NUL byte, shown as the two characters \0.
  if (name.starts_with('\0')) {
    out += "\\0";
    out.append(name.substr(1));
  } else {
    out.append(name);
  }
}

std::string variable_text(std::string_view name) {
  std::string out;
  append_variable_text(out, name);
  return out;
}

void append_literal_text(std::string& out, const AlgebraLiteral& literal) {
  lex::append_quoted_text(out, literal.value.view());
  if (literal.language) {
    out += '@';
    out.append(literal.language->view());
    if (literal.direction) out += *literal.direction == BaseDirection::Ltr ? "--Ltr" : "--Rtl";
  } else {
    out += "^^<";
    out.append(literal.datatype.view());
    out += '>';
  }
}

std::string literal_text(const AlgebraLiteral& literal) {
  std::string out;
  append_literal_text(out, literal);
  return out;
}

}  // namespace korvan::sparql_algebra

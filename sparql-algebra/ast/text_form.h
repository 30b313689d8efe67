// Text forms of algebra leaves, for messages and diagnostics (not SPARQL syntax).
//
//   variable_text("x")                       // "?x"
//   variable_text("\0bgpblank:b")            // "?\\0bgpblank:b" (the NUL shown as \0)
//   literal_text({"chat", rdf:langString, "fr", Ltr})  // "\"chat\"@fr--Ltr"
//   literal_text({"1", xsd:integer})         // "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>"
#ifndef KORVAN_SPARQL_ALGEBRA_AST_TEXT_FORM_H_
#define KORVAN_SPARQL_ALGEBRA_AST_TEXT_FORM_H_

#include <string>
#include <string_view>

#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_algebra {

// "?" and the name; a name the system invented (a non-distinguished or another hidden variable,
// beginning with NUL) as "?\0" and the name without its NUL.
std::string variable_text(std::string_view name);
void append_variable_text(std::string& out, std::string_view name);

// The lexical form quoted (lex/escape/quote.h), then "@" and the language tag (with "--" and
// `Ltr` or `Rtl` when there is a direction), or "^^" and the datatype IRI in angle brackets.
std::string literal_text(const AlgebraLiteral& literal);
void append_literal_text(std::string& out, const AlgebraLiteral& literal);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_AST_TEXT_FORM_H_

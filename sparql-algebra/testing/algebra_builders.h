// Short builders of algebra trees for the tests of this component.
//
//   GraphPattern p = join(bgp(tp(var_t("s"), iri_p("p"), var_t("o"))), bgp());
#ifndef KORVAN_SPARQL_ALGEBRA_TESTING_ALGEBRA_BUILDERS_H_
#define KORVAN_SPARQL_ALGEBRA_TESTING_ALGEBRA_BUILDERS_H_

#include <string_view>
#include <utility>
#include <vector>

#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_algebra::testing {

inline constexpr std::string_view kXsdString = "http://www.w3.org/2001/XMLSchema#string";
inline constexpr std::string_view kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";
inline constexpr std::string_view kRdfLangString =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";

inline SharedStr s(std::string_view text) { return SharedStr(text); }

inline AlgebraLiteral literal(std::string_view value, std::string_view datatype = kXsdString) {
  return AlgebraLiteral{s(value), s(datatype), std::nullopt, std::nullopt};
}
inline AlgebraLiteral lang_literal(std::string_view value, std::string_view lang,
                                   std::optional<BaseDirection> dir = std::nullopt) {
  return AlgebraLiteral{s(value), s(kRdfLangString), s(lang), dir};
}

inline TermPattern var_t(std::string_view name) { return Variable{s(name)}; }
inline TermPattern iri_t(std::string_view iri) { return NamedNode{s(iri)}; }
inline TermPattern lit_t(std::string_view value) { return literal(value); }
inline NamedNodePattern iri_p(std::string_view iri) { return NamedNode{s(iri)}; }
inline NamedNodePattern var_p(std::string_view name) { return Variable{s(name)}; }

inline TriplePattern tp(TermPattern subject, NamedNodePattern predicate, TermPattern object) {
  return TriplePattern{std::move(subject), std::move(predicate), std::move(object)};
}
inline TermPattern quoted(TermPattern subject, NamedNodePattern predicate, TermPattern object) {
  return TermPattern::Triple(tp(std::move(subject), std::move(predicate), std::move(object)));
}

template <class... T>
GraphPattern bgp(T... triples) {
  GraphPattern::Bgp out;
  (out.patterns.push_back(std::move(triples)), ...);
  return out;
}
inline GraphPattern join(GraphPattern left, GraphPattern right) {
  return GraphPattern::Join{make_box(std::move(left)), make_box(std::move(right))};
}
inline GraphPattern filter(Expression expr, GraphPattern inner) {
  return GraphPattern::Filter{std::move(expr), make_box(std::move(inner))};
}

inline Expression var_e(std::string_view name) { return Variable{s(name)}; }
inline Expression lit_e(std::string_view value, std::string_view datatype = kXsdString) {
  return literal(value, datatype);
}
inline Expression not_e(Expression operand) {
  return Expression::Not{make_box(std::move(operand))};
}
inline Expression equal_e(Expression left, Expression right) {
  return Expression::Equal{make_box(std::move(left)), make_box(std::move(right))};
}
template <class... T>
Expression or_e(T... operands) {
  Expression::Or out;
  (out.operands.push_back(std::move(operands)), ...);
  return out;
}

// `inner` under `depth` joins with an empty BGP, filtered by `depth` negations of ?x: a tree
// deeper than a recursive walk could take.
inline GraphPattern deep_tree(GraphPattern inner, int depth) {
  Expression expression = var_e("x");
  for (int i = 0; i < depth; ++i) {
    expression = not_e(std::move(expression));
    inner = join(std::move(inner), bgp());
  }
  return filter(std::move(expression), std::move(inner));
}

}  // namespace korvan::sparql_algebra::testing

#endif  // KORVAN_SPARQL_ALGEBRA_TESTING_ALGEBRA_BUILDERS_H_

#include "sparql-eval/expr/ground_terms.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/internal_failure.h"
#include "lex/escape/label_escape.h"
#include "sparql-eval/expr/expr_program.h"

namespace korvan::sparql_eval {

namespace alg = sparql_algebra;
using rdf_core::RdfTerm;

RdfTerm iri_or_literal_to_owned(const alg::GroundTerm& constant) {
  switch (constant.kind()) {
    case alg::GroundTermKind::NamedNode:
      return RdfTerm::iri(constant.as<alg::NamedNode>().iri.str());
    case alg::GroundTermKind::Literal:
      return literal_to_owned(constant.as<alg::AlgebraLiteral>());
    default:
      base::throw_internal_failure("an IRI-or-literal constant is an IRI or a literal");
  }
}

RdfTerm convert_ground_term(const alg::GroundTerm& root) {
  struct Step {
    const alg::GroundTerm* term;  // null: assemble a triple
    const alg::SharedStr* predicate;
  };
  std::vector<Step> work{{&root, nullptr}};
  std::vector<RdfTerm> values;
  while (!work.empty()) {
    Step step = work.back();
    work.pop_back();
    if (step.predicate != nullptr) {
      values.push_back(RdfTerm::iri(step.predicate->str()));
      continue;
    }
    if (step.term == nullptr) {
      if (values.size() < 3) base::throw_internal_failure("a triple's parts are converted first");
      RdfTerm o = std::move(values.back());
      values.pop_back();
      RdfTerm p = std::move(values.back());
      values.pop_back();
      RdfTerm s = std::move(values.back());
      values.pop_back();
      values.push_back(RdfTerm::triple(std::move(s), std::move(p), std::move(o)));
      continue;
    }
    const alg::GroundTerm& t = *step.term;
    switch (t.kind()) {
      case alg::GroundTermKind::NamedNode:
      case alg::GroundTermKind::Literal:
        values.push_back(iri_or_literal_to_owned(t));
        break;
      case alg::GroundTermKind::BlankNode: {
        lex::DecodedLabel d =
            lex::decode_escaped_label(t.as<alg::BlankNode>().label.view(), lex::LabelKind::AnyText);
        values.push_back(RdfTerm::blank(std::string(std::string_view(d.label)), d.scope));
        break;
      }
      case alg::GroundTermKind::Triple: {
        const alg::GroundTriple& tr = *t.as<alg::GroundTerm::Triple>();
        work.push_back({nullptr, nullptr});
        work.push_back({&tr.object, nullptr});
        work.push_back({nullptr, &tr.predicate});
        work.push_back({&tr.subject, nullptr});
        break;
      }
    }
  }
  if (values.size() != 1) base::throw_internal_failure("the root's term is the last one left");
  return std::move(values.back());
}

}  // namespace korvan::sparql_eval

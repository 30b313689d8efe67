#include "sparql-eval/engine/query_options.h"

#include <algorithm>

#include "sparql-algebra/walk/structural_eq.h"

namespace korvan::sparql_eval {

namespace alg = sparql_algebra;

PreboundNames prebound_names_new(std::span<const alg::SharedStr> names, bool flag) {
  PreboundNames out;
  for (const alg::SharedStr& n : names) out.names.push_back(n);
  std::sort(out.names.begin(), out.names.end(),
            [](const alg::SharedStr& a, const alg::SharedStr& b) { return a.view() < b.view(); });
  out.names.erase(std::unique(out.names.begin(), out.names.end(),
                              [](const alg::SharedStr& a, const alg::SharedStr& b) {
                                return a.view() == b.view();
                              }),
                  out.names.end());
  out.flag = flag || out.names.empty();
  return out;
}

namespace {

bool same_named_node_pattern(const alg::NamedNodePattern& a, const alg::NamedNodePattern& b) {
  return a.kind() == b.kind() && a.text().view() == b.text().view();
}

bool same_texts(const std::vector<alg::SharedStr>& a, const std::vector<alg::SharedStr>& b) {
  return std::equal(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const alg::SharedStr& x, const alg::SharedStr& y) { return x.view() == y.view(); });
}

}  // namespace

bool query_equality(const alg::Query& a, const alg::Query& b) {
  if (a.form != b.form) return false;
  if (!alg::algebra_structural_eq(a.pattern, b.pattern)) return false;
  if (a.form == alg::QueryForm::Construct) {
    if (a.construct_template.size() != b.construct_template.size()) return false;
    for (size_t i = 0; i < a.construct_template.size(); ++i) {
      const alg::QuadPattern& x = a.construct_template[i];
      const alg::QuadPattern& y = b.construct_template[i];
      if (!alg::algebra_structural_eq(x.triple.subject, y.triple.subject) ||
          !same_named_node_pattern(x.triple.predicate, y.triple.predicate) ||
          !alg::algebra_structural_eq(x.triple.object, y.triple.object) ||
          x.graph.has_value() != y.graph.has_value() ||
          (x.graph && !same_named_node_pattern(*x.graph, *y.graph))) {
        return false;
      }
    }
  }
  if (a.form == alg::QueryForm::Describe &&
      !std::equal(a.describe_targets.begin(), a.describe_targets.end(), b.describe_targets.begin(),
                  b.describe_targets.end(), same_named_node_pattern)) {
    return false;
  }
  if (a.base_iri.has_value() != b.base_iri.has_value() ||
      (a.base_iri && a.base_iri->view() != b.base_iri->view())) {
    return false;
  }
  return same_texts(a.dataset.default_graphs, b.dataset.default_graphs) &&
         same_texts(a.dataset.named_graphs, b.dataset.named_graphs);
}

}  // namespace korvan::sparql_eval

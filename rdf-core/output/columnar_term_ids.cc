#include "rdf-core/output/columnar_term_ids.h"

#include <utility>

#include "base/try.h"

namespace korvan::rdf_core {
namespace {

ColumnarError not_resolved() { return {"source id was not resolved", "term closure"}; }

}  // namespace

[[nodiscard]] std::expected<std::vector<RdfTerm>, ColumnarError> columnar_closure_terms(
    const ColumnarClosure& closure, std::span<const TermId> ids) {
  std::vector<RdfTerm> terms;
  terms.reserve(ids.size());
  for (TermId id : ids) {
    auto found = closure.find(id);
    if (found == closure.end()) return std::unexpected(not_resolved());
    terms.push_back(rdf_term_clone(found->second));
  }
  return terms;
}

[[nodiscard]] std::expected<uint64_t, ColumnarError> columnar_term_ref(
    const ColumnarClosure& closure, const ColumnarDictionary& dictionary, TermId id) {
  auto term = closure.find(id);
  if (term == closure.end()) return std::unexpected(not_resolved());
  auto number = dictionary.find(term->second);
  if (number == dictionary.end()) {
    return std::unexpected(ColumnarError{"value is absent from dictionary", "term reference"});
  }
  return number->second;
}

[[nodiscard]] std::expected<std::optional<uint64_t>, ColumnarError> columnar_graph_ref(
    const ColumnarClosure& closure, const ColumnarDictionary& dictionary, TermId graph) {
  if (graph == kNoTerm) return std::optional<uint64_t>();
  const uint64_t number = KORVAN_TRY(columnar_term_ref(closure, dictionary, graph));
  return std::optional<uint64_t>(number);
}

[[nodiscard]] std::expected<std::vector<ColumnarQuadRef>, ColumnarError> columnar_quad_row(
    const ColumnarClosure& closure, const ColumnarDictionary& dictionary,
    std::span<const QuadRow> quads) {
  std::vector<ColumnarQuadRef> rows;
  rows.reserve(quads.size());
  for (const QuadRow& quad : quads) {
    ColumnarQuadRef row;
    uint64_t* parts[] = {&row.subject, &row.predicate, &row.object};
    const TermId ids[] = {quad.s, quad.p, quad.o};
    for (int i = 0; i < 3; ++i) {
      const uint64_t number = KORVAN_TRY(columnar_term_ref(closure, dictionary, ids[i]));
      *parts[i] = number;
    }
    row.graph = KORVAN_TRY(columnar_graph_ref(closure, dictionary, quad.g));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace korvan::rdf_core

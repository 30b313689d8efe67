#include "rdf-core/composite_literals/composite_labels.h"

#include <algorithm>

#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core {

std::vector<TermId> rdf_dataset_cdt_blank_ids(const TermTable& table, std::string_view lexical_form,
                                              TermId datatype,
                                              const CompositeLiteralLabels* labels) {
  std::vector<TermId> ids;
  if (labels == nullptr || !table.contains(datatype)) return ids;
  const TermView datatype_view = table.get(datatype);
  if (datatype_view.kind != TermKind::Iri) return ids;
  for (const CompositeLabel& found : labels->blank_labels(lexical_form, datatype_view.text)) {
    const TermId id = rdf_dataset_find_blank(table, found.label, found.scope);
    if (id == kNoTerm || std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    ids.push_back(id);
  }
  return ids;
}

}  // namespace korvan::rdf_core

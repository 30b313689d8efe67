#include "rdf-core/terms/term_export.h"

#include <string>

#include "base/try.h"
#include "rdf-core/terms/term_fold.h"

namespace korvan::rdf_core {

ExportedLeaf rdf_dataset_export_term_leaf(const TermTable& table, TermId id) {
  TermView view = table.get(id);
  switch (view.kind) {
    case TermKind::Iri:
      return RdfTerm::iri(std::string(view.text));
    case TermKind::Blank:
      return RdfTerm::blank(std::string(view.text), view.scope);
    case TermKind::Literal: {
      TermView datatype = table.get(view.datatype);
      if (datatype.kind != TermKind::Iri) return ForeignId{};
      std::optional<std::string> language;
      if (view.language) language.emplace(*view.language);
      return RdfTerm::literal(std::string(view.text), std::string(datatype.text),
                              std::move(language), view.direction);
    }
    case TermKind::Triple:
      break;
  }
  return ExportedTriple{view.s, view.p, view.o};
}

[[nodiscard]] std::expected<RdfTerm, ForeignId> rdf_dataset_export_term(const TermTable& table,
                                                                        TermId id) {
  using Enter = FoldEnter<TermId, RdfTerm, ForeignId>;
  return term_fold<TermId, RdfTerm, ForeignId>(
      id,
      [&table](TermId part) -> Enter {
        ExportedLeaf leaf = rdf_dataset_export_term_leaf(table, part);
        if (RdfTerm* term = std::get_if<RdfTerm>(&leaf)) return Enter::leaf(std::move(*term));
        if (const ExportedTriple* t = std::get_if<ExportedTriple>(&leaf)) {
          return Enter::descend(t->s, t->p, t->o);
        }
        return Enter::stop(ForeignId{});
      },
      [](TermId, RdfTerm s, RdfTerm p, RdfTerm o) -> std::expected<RdfTerm, ForeignId> {
        return RdfTerm::triple(std::move(s), std::move(p), std::move(o));
      });
}

[[nodiscard]] std::expected<std::vector<RdfTerm>, ForeignId> rdf_dataset_export_term_list(
    const TermTable& table, std::span<const TermId> ids) {
  std::vector<RdfTerm> terms;
  terms.reserve(ids.size());
  for (TermId id : ids) {
    RdfTerm term = KORVAN_TRY(rdf_dataset_export_term(table, id));
    terms.push_back(std::move(term));
  }
  return terms;
}

}  // namespace korvan::rdf_core

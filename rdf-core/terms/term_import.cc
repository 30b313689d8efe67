#include "rdf-core/terms/term_import.h"

#include "base/internal_failure.h"
#include "rdf-core/terms/term_fold.h"

namespace korvan::rdf_core {

TermImportStep term_table_import_enter(const TermTable& source, TermImportMemo& memo,
                                       TermId id) {
  if (auto found = memo.ids.find(id); found != memo.ids.end()) {
    ++memo.reused;
    return found->second;
  }
  TermView view = source.get(id);
  TermId imported = kNoTerm;
  switch (view.kind) {
    case TermKind::Iri:
      imported = memo.builder.intern_iri(view.text);
      break;
    case TermKind::Blank:
      // The builder records a non-zero scope as used before interning the blank node.
      imported = memo.builder.intern_blank(view.text, view.scope);
      break;
    case TermKind::Literal: {
      TermView datatype = source.get(view.datatype);
      if (datatype.kind != TermKind::Iri) {
        base::throw_internal_failure("a literal datatype must resolve to an IRI");
      }
      imported =
          memo.builder.intern_literal(view.text, datatype.text, view.language, view.direction);
      break;
    }
    case TermKind::Triple:
      return ExportedTriple{view.s, view.p, view.o};
  }
  memo.ids.try_emplace(id, imported);
  ++memo.interned;
  return imported;
}

TermId term_table_import_term(const TermTable& source, TermImportMemo& memo, TermId id) {
  using Enter = FoldEnter<TermId, TermId>;
  return term_fold_total<TermId, TermId>(
      id,
      [&](TermId part) -> Enter {
        TermImportStep step = term_table_import_enter(source, memo, part);
        if (const TermId* done = std::get_if<TermId>(&step)) return Enter::leaf(*done);
        const ExportedTriple& t = std::get<ExportedTriple>(step);
        return Enter::descend(t.s, t.p, t.o);
      },
      [&](TermId triple, TermId s, TermId p, TermId o) -> std::expected<TermId, NeverStops> {
        TermId imported = memo.builder.intern_triple(s, p, o);
        memo.ids.try_emplace(triple, imported);
        ++memo.interned;
        return imported;
      });
}

}  // namespace korvan::rdf_core

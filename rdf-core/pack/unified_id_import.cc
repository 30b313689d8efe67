#include "rdf-core/pack/unified_id_import.h"

#include <optional>
#include <string_view>

#include "base/internal_failure.h"
#include "rdf-core/terms/term_fold.h"

namespace korvan::rdf_core {

std::variant<TermId, PackTripleParts> pack_import_dict_entry(PackImport& import, uint64_t id) {
  // The memo (four bytes an entry) is read before the entry itself: most ids are met again.
  if (id < import.memo.size() && import.memo[id] != kNoTerm) {
    ++import.hits;
    return import.memo[id];
  }
  const PackDict& dict = import.dict;
  const PackDictEntry& e = dict.entry(id);  // refuses id 0 and ids past the last entry
  TermId term = kNoTerm;
  switch (e.kind) {
    case TermKind::Iri:
      term = import.table.append_unique(TermView::iri(dict.text(e.text)));
      break;
    case TermKind::Blank:
      term = import.table.append_unique(TermView::blank(dict.text(e.text), e.scope));
      break;
    case TermKind::Literal: {
      // The datatype is an IRI entry: a leaf, imported first.
      const TermId datatype = std::get<TermId>(pack_import_dict_entry(import, e.datatype));
      std::optional<std::string_view> language;
      if (e.has_language) language = dict.text(e.language);
      std::optional<BaseDirection> direction;
      if (e.direction == 1) direction = BaseDirection::Ltr;
      if (e.direction == 2) direction = BaseDirection::Rtl;
      term = import.table.append_unique(
          TermView::literal(dict.text(e.text), datatype, language, direction));
      break;
    }
    case TermKind::Triple:
      return PackTripleParts{e.s, e.p, e.o};
  }
  import.memo[id] = term;
  ++import.imported;
  return term;
}

TermId pack_import_unified_id(PackImport& import, uint64_t id) {
  if (id < import.memo.size() && import.memo[id] != kNoTerm) {
    ++import.hits;
    return import.memo[id];
  }
  using Enter = FoldEnter<uint64_t, TermId>;
  auto enter = [&](uint64_t at) -> Enter {
    std::variant<TermId, PackTripleParts> step = pack_import_dict_entry(import, at);
    if (const TermId* term = std::get_if<TermId>(&step)) return Enter::leaf(*term);
    const PackTripleParts parts = std::get<PackTripleParts>(step);
    return Enter::descend(parts.s, parts.p, parts.o);
  };
  auto assemble = [&](uint64_t at, TermId s, TermId p,
                      TermId o) -> std::expected<TermId, NeverStops> {
    const TermId term = import.table.append_unique(TermView::triple(s, p, o));
    import.memo[at] = term;
    ++import.imported;
    return term;
  };
  return term_fold_total<uint64_t, TermId>(id, enter, assemble);
}

}  // namespace korvan::rdf_core

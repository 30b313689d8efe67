#include "rdf-core/terms/term_lookup.h"

#include "base/internal_failure.h"
#include "rdf-core/terms/term_fold.h"

namespace korvan::rdf_core {

TermId rdf_dataset_find_iri(const TermTable& table, std::string_view iri) {
  return table.find(TermView::iri(iri));
}

TermId rdf_dataset_find_blank(const TermTable& table, std::string_view label, BlankScope scope) {
  return table.find(TermView::blank(label, scope));
}

TermId rdf_dataset_find_literal(const TermTable& table, std::string_view lexical_form,
                                std::string_view datatype,
                                std::optional<std::string_view> language,
                                std::optional<BaseDirection> direction) {
  std::string_view effective = language ? effective_literal_datatype(std::nullopt, true, direction)
                                        : datatype;
  TermId datatype_id = rdf_dataset_find_iri(table, effective);
  if (datatype_id == kNoTerm) return kNoTerm;
  // The table lowers the language for the probe (copying only a tag that holds a capital).
  return table.find(TermView::literal(lexical_form, datatype_id, language, direction));
}

TermId rdf_dataset_find_triple_term(const TermTable& table, TermId s, TermId p, TermId o) {
  if (!table.contains(s) || !table.contains(p) || !table.contains(o)) return kNoTerm;
  return table.find(TermView::triple(s, p, o));
}

TermLeafLookup rdf_dataset_find_term_leaf(const TermTable& table, const RdfTerm& term) {
  TermLeafLookup out;
  TermId id = kNoTerm;
  switch (term.kind()) {
    case TermKind::Iri:
      id = rdf_dataset_find_iri(table, term.as_iri().text);
      break;
    case TermKind::Blank:
      id = rdf_dataset_find_blank(table, term.as_blank().label, term.as_blank().scope);
      break;
    case TermKind::Literal: {
      const RdfLiteral& literal = term.as_literal();
      std::optional<std::string_view> language;
      if (literal.language) language = *literal.language;
      id = rdf_dataset_find_literal(table, literal.lexical_form, literal.datatype, language,
                                    literal.direction);
      break;
    }
    case TermKind::Triple: {
      const RdfTriple& triple = term.as_triple();
      out.outcome = TermLeafLookup::Outcome::Triple;
      out.s = &triple.subject();
      out.p = &triple.predicate();
      out.o = &triple.object();
      return out;
    }
  }
  out.outcome = id == kNoTerm ? TermLeafLookup::Outcome::NotFound : TermLeafLookup::Outcome::Found;
  out.id = id;
  return out;
}

TermId rdf_dataset_find_term(const TermTable& table, const RdfTerm& term) {
  struct Absent {};
  using Enter = FoldEnter<const RdfTerm*, TermId, Absent>;
  std::expected<TermId, Absent> id = term_fold<const RdfTerm*, TermId, Absent>(
      &term,
      [&table](const RdfTerm* t) -> Enter {
        TermLeafLookup leaf = rdf_dataset_find_term_leaf(table, *t);
        switch (leaf.outcome) {
          case TermLeafLookup::Outcome::Found:
            return Enter::leaf(leaf.id);
          case TermLeafLookup::Outcome::NotFound:
            return Enter::stop(Absent{});
          case TermLeafLookup::Outcome::Triple:
            break;
        }
        return Enter::descend(leaf.s, leaf.p, leaf.o);
      },
      [&table](const RdfTerm*, TermId s, TermId p, TermId o) -> std::expected<TermId, Absent> {
        TermId triple = rdf_dataset_find_triple_term(table, s, p, o);
        if (triple == kNoTerm) return std::unexpected(Absent{});
        return triple;
      });
  return id.value_or(kNoTerm);
}

std::variant<TermId, ExportedTriple> cross_dataset_term_id(const TermTable& source,
                                                          const TermTable& target,
                                                          TermTranslationMemo& memo, TermId id) {
  if (auto found = memo.find(id); found != memo.end()) return found->second;
  TermView view = source.get(id);
  TermId translated = kNoTerm;
  switch (view.kind) {
    case TermKind::Iri:
      translated = rdf_dataset_find_iri(target, view.text);
      break;
    case TermKind::Blank:
      translated = rdf_dataset_find_blank(target, view.text, view.scope);
      break;
    case TermKind::Literal: {
      TermView datatype = source.get(view.datatype);
      if (datatype.kind != TermKind::Iri) {
        base::throw_internal_failure(
            "internal error: entered unreachable code: native datatype is an IRI");
      }
      translated = rdf_dataset_find_literal(target, view.text, datatype.text, view.language,
                                            view.direction);
      break;
    }
    case TermKind::Triple:
      return ExportedTriple{view.s, view.p, view.o};
  }
  memo.try_emplace(id, translated);
  return translated;
}

TermId cross_dataset_translate_term(const TermTable& source, const TermTable& target,
                                    TermTranslationMemo& memo, TermId id) {
  struct Absent {};
  using Enter = FoldEnter<TermId, TermId, Absent>;
  std::expected<TermId, Absent> translated = term_fold<TermId, TermId, Absent>(
      id,
      [&](TermId part) -> Enter {
        std::variant<TermId, ExportedTriple> step =
            cross_dataset_term_id(source, target, memo, part);
        if (const TermId* leaf = std::get_if<TermId>(&step)) {
          if (*leaf == kNoTerm) return Enter::stop(Absent{});
          return Enter::leaf(*leaf);
        }
        const ExportedTriple& t = std::get<ExportedTriple>(step);
        return Enter::descend(t.s, t.p, t.o);
      },
      [&](TermId triple, TermId s, TermId p, TermId o) -> std::expected<TermId, Absent> {
        TermId found = rdf_dataset_find_triple_term(target, s, p, o);
        memo.try_emplace(triple, found);
        if (found == kNoTerm) return std::unexpected(Absent{});
        return found;
      });
  return translated.value_or(kNoTerm);
}

}  // namespace korvan::rdf_core

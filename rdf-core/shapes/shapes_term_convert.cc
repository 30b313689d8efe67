#include "rdf-core/shapes/shapes_term_convert.h"

#include <string>
#include <string_view>

#include "base/internal_failure.h"
#include "lex/escape/label_escape.h"
#include "rdf-core/terms/term_fold.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core {
namespace {

// The leaf rule: a view that is not a triple term.
ShapesTerm leaf_to_shapes_term(const TermTable& table, const TermView& view) {
  switch (view.kind) {
    case TermKind::Iri:
      return ShapesTerm::iri(std::string(view.text));
    case TermKind::Blank:
      return ShapesTerm::blank(std::string(
          lex::escape_label_if_unsafe(view.text, view.scope, lex::LabelKind::AnyText).view()));
    case TermKind::Literal: {
      TermView datatype = term_table_get(table, view.datatype);
      if (datatype.kind != TermKind::Iri) {
        base::throw_internal_failure(
            "internal error: entered unreachable code: a literal datatype must resolve to an "
            "IRI, got " +
            term_view_debug(datatype));
      }
      ShapesLiteral literal{.lexical_form = std::string(view.text),
                            .datatype = std::string(datatype.text),
                            .language = std::nullopt,
                            .direction = view.direction};
      if (view.language) literal.language.emplace(*view.language);
      return ShapesTerm::literal(std::move(literal));
    }
    case TermKind::Triple:
      break;
  }
  base::throw_internal_failure(kTripleFoldedFromParts);
}

// A part of a ShapesTerm being looked up: a term, or (with a null term) a predicate text.
struct Part {
  const ShapesTerm* term;
  std::string_view predicate;
};

struct Absent {};

}  // namespace

ShapesTerm term_id_to_shapes_term(const TermTable& table, TermId id) {
  using Enter = FoldEnter<TermId, ShapesTerm>;
  return term_fold_total<TermId, ShapesTerm>(
      id,
      [&table](TermId part) -> Enter {
        TermView view = term_table_get(table, part);
        if (view.kind == TermKind::Triple) return Enter::descend(view.s, view.p, view.o);
        return Enter::leaf(leaf_to_shapes_term(table, view));
      },
      [](TermId, ShapesTerm s, ShapesTerm p,
         ShapesTerm o) -> std::expected<ShapesTerm, NeverStops> {
        return shapes_term_new_triple(std::move(s), std::move(p), std::move(o));
      });
}

ShapesTerm term_view_to_shapes_term(const TermTable& table, const TermView& view) {
  if (view.kind != TermKind::Triple) return leaf_to_shapes_term(table, view);
  ShapesTerm s = term_id_to_shapes_term(table, view.s);
  ShapesTerm p = term_id_to_shapes_term(table, view.p);
  ShapesTerm o = term_id_to_shapes_term(table, view.o);
  return shapes_term_new_triple(std::move(s), std::move(p), std::move(o));
}

TermId shapes_term_find_id(const TermTable& table, const ShapesTerm& term) {
  using Enter = FoldEnter<Part, TermId, Absent>;
  auto found = [](TermId id) { return id == kNoTerm ? Enter::stop(Absent{}) : Enter::leaf(id); };
  std::expected<TermId, Absent> id = term_fold<Part, TermId, Absent>(
      Part{&term, {}},
      [&](Part part) -> Enter {
        if (part.term == nullptr) return found(rdf_dataset_find_iri(table, part.predicate));
        const ShapesTerm& t = *part.term;
        switch (t.kind()) {
          case TermKind::Iri:
            return found(rdf_dataset_find_iri(table, t.as_iri().text));
          case TermKind::Blank: {
            const std::string& text = t.as_blank().label;
            lex::DecodedLabel decoded = lex::decode_escaped_label(text, lex::LabelKind::AnyText);
            TermId blank = rdf_dataset_find_blank(table, decoded.label.view(), decoded.scope);
            if (blank == kNoTerm) blank = rdf_dataset_find_blank(table, text, 0);
            return found(blank);
          }
          case TermKind::Literal: {
            const ShapesLiteral& literal = t.as_literal();
            std::optional<std::string_view> language;
            if (literal.language) language = *literal.language;
            return found(rdf_dataset_find_literal(table, literal.lexical_form, literal.datatype,
                                                  language, literal.direction));
          }
          case TermKind::Triple:
            break;
        }
        const ShapesTriple& triple = t.as_triple();
        return Enter::descend(Part{&triple.subject, {}}, Part{nullptr, triple.predicate},
                              Part{&triple.object, {}});
      },
      [&table](Part, TermId s, TermId p, TermId o) -> std::expected<TermId, Absent> {
        TermId triple = rdf_dataset_find_triple_term(table, s, p, o);
        if (triple == kNoTerm) return std::unexpected(Absent{});
        return triple;
      });
  return id.value_or(kNoTerm);
}

}  // namespace korvan::rdf_core

#include "rdf-core/output/describe_term_export.h"

#include <optional>
#include <utility>

#include "base/try.h"
#include "lex/escape/label_escape.h"
#include "rdf-core/terms/term_fold.h"

namespace korvan::rdf_core {
namespace {

DescribeError invalid(std::string_view what, const std::string& debug) {
  std::string message(what);
  message.append(debug);
  return DescribeError{std::string(kDescribeInvalidTerm), std::move(message)};
}

}  // namespace

[[nodiscard]] std::expected<DescribeExportStep, DescribeError> describe_term_export_enter(
    const TermTable& terms, TermId id) {
  const TermView view = terms.get(id);
  switch (view.kind) {
    case TermKind::Iri:
      return QuadTerm::iri(std::string(view.text));
    case TermKind::Blank:
      return QuadTerm::blank(std::string(
          lex::escape_label_if_unsafe(view.text, view.scope, lex::LabelKind::AnyText).view()));
    case TermKind::Literal: {
      const TermView datatype = terms.get(view.datatype);
      if (datatype.kind != TermKind::Iri) {
        return std::unexpected(
            invalid("literal datatype must resolve to an IRI, got ", term_view_debug(datatype)));
      }
      QuadTermLiteral literal;
      literal.lexical_form = std::string(view.text);
      literal.datatype.emplace(datatype.text);
      if (view.language) literal.language.emplace(*view.language);
      literal.direction = view.direction;
      return QuadTerm::literal(std::move(literal));
    }
    case TermKind::Triple:
      break;
  }
  return ExportedTriple{view.s, view.p, view.o};
}

[[nodiscard]] std::expected<TermId, DescribeError> describe_term_import(const RdfDataset& source,
                                                                        RdfDatasetBuilder& result,
                                                                        DescribeMemo& memo,
                                                                        TermId id) {
  if (auto found = memo.find(id); found != memo.end()) return found->second;
  using Enter = FoldEnter<TermId, QuadTerm, DescribeError>;
  const TermTable& terms = source.terms();
  const QuadTerm exported = KORVAN_TRY(term_fold<TermId, QuadTerm, DescribeError>(
      id,
      [&terms](TermId part) -> Enter {
        std::expected<DescribeExportStep, DescribeError> step =
            describe_term_export_enter(terms, part);
        if (!step) return Enter::stop(std::move(step.error()));
        if (QuadTerm* leaf = std::get_if<QuadTerm>(&*step)) return Enter::leaf(std::move(*leaf));
        const ExportedTriple& t = std::get<ExportedTriple>(*step);
        return Enter::descend(t.s, t.p, t.o);
      },
      [](TermId, QuadTerm s, QuadTerm p, QuadTerm o) -> std::expected<QuadTerm, DescribeError> {
        if (!p.is_iri()) {
          return std::unexpected(
              invalid("triple predicate must resolve to an IRI, got ", quad_term_debug(p)));
        }
        std::string predicate = std::move(p.as_iri().text);
        return QuadTerm::triple(std::move(s), std::move(predicate), std::move(o));
      }));
  const TermId interned = dataset_builder_intern_owned_term(result, exported, 0);
  memo.emplace(id, interned);
  return interned;
}

}  // namespace korvan::rdf_core

#include "rdf-core/dataset/reifier_statements.h"

#include <algorithm>
#include <string>

#include "base/internal_failure.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/shapes/shapes_term_convert.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core {

TermId rdf_dataset_reifies_id(const RdfDataset& dataset) {
  const TermId reifies = rdf_dataset_find_iri(dataset.terms(), kRdfReifies);
  if (reifies == kNoTerm && !dataset.reifiers().empty()) {
    base::throw_internal_failure(
        "broken invariant: " + std::to_string(dataset.reifiers().size()) +
        " reifier row(s) stored but `rdf:reifies` was never interned \u2014 every construction "
        "path that populates the reifier table must intern the predicate (see "
        "`RdfDatasetBuilder::push_reifier_in_graph`)");
  }
  return reifies;
}

ReifiesCursorAll rdf_dataset_reifies_cursor_all(const RdfDataset& dataset) {
  ReifiesCursorAll cursor;
  cursor.reifies_ = rdf_dataset_reifies_id(dataset);
  cursor.rows_ = dataset.reifiers();
  cursor.back_ = cursor.rows_.size();
  return cursor;
}

ReifiesCursor rdf_dataset_reifies_cursor_for(const RdfDataset& dataset, TermId reifier) {
  ReifiesCursor cursor;
  cursor.reifies = rdf_dataset_reifies_id(dataset);
  cursor.rows = dataset.reifiers();
  cursor.reifier = reifier;
  cursor.position = static_cast<size_t>(
      std::lower_bound(cursor.rows.begin(), cursor.rows.end(), reifier,
                       [](const ReifierRow& row, TermId key) { return row.reifier < key; }) -
      cursor.rows.begin());
  return cursor;
}

AnnotationSubjectCursor rdf_dataset_annotations_of_subject(std::span<const AnnotationRow> rows,
                                                           TermId subject) {
  AnnotationSubjectCursor cursor;
  cursor.rows_ = rows;
  cursor.subject_ = subject;
  cursor.position_ = static_cast<size_t>(
      std::lower_bound(rows.begin(), rows.end(), subject,
                       [](const AnnotationRow& row, TermId key) { return row.reifier < key; }) -
      rows.begin());
  return cursor;
}

void rdf_dataset_statement_triples(const RdfDataset& dataset, std::vector<ShapesStatement>& out) {
  const TermId reifies = rdf_dataset_reifies_id(dataset);
  const TermTable& terms = dataset.terms();
  auto append = [&](TermId s, TermId p, TermId o) {
    const TermView subject = terms.get(s);
    const TermView predicate = terms.get(p);
    if ((subject.kind != TermKind::Iri && subject.kind != TermKind::Blank) ||
        predicate.kind != TermKind::Iri) {
      return;
    }
    out.push_back({term_view_to_shapes_term(terms, subject),
                   term_view_to_shapes_term(terms, predicate), term_id_to_shapes_term(terms, o)});
  };
  for (const QuadRow& q : dataset.quads()) append(q.s, q.p, q.o);
  if (reifies != kNoTerm) {
    for (const ReifierRow& r : dataset.reifiers()) append(r.reifier, reifies, r.triple);
  }
  for (const AnnotationRow& a : dataset.annotations()) append(a.reifier, a.predicate, a.object);
}

}  // namespace korvan::rdf_core

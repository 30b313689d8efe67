// Reifier rows and annotation rows of a frozen dataset read as statements.
//
// A frozen dataset keeps reifications apart from its quads: the reifier row (r, t, g) stands
// for the statement (r, rdf:reifies, t) in graph g without being a quad. These cursors present
// the rows as statements (`QuadRow`s whose predicate is the dataset's id of `rdf:reifies`): all
// reifier rows, the rows of one reifier, and the annotation rows of one subject. Every dataset
// built by `RdfDatasetBuilder` interns `rdf:reifies` whenever it holds a reifier row; a dataset
// that breaks this is refused with an internal error.
//
//   ReifiesCursorAll all = rdf_dataset_reifies_cursor_all(dataset);
//   while (std::optional<QuadRow> st = all.next()) use(*st);   // (r, rdf:reifies, t, g)

#ifndef KORVAN_RDF_CORE_DATASET_REIFIER_STATEMENTS_H_
#define KORVAN_RDF_CORE_DATASET_REIFIER_STATEMENTS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rdf-core/dataset/quad_row.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/shapes/shapes_term.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

// The id of `rdf:reifies` in `dataset`, or 0 when the dataset does not hold it. Internal error
// "broken invariant: {n} reifier row(s) stored but `rdf:reifies` was never interned — ..." when
// the dataset holds reifier rows but not the term.
TermId rdf_dataset_reifies_id(const RdfDataset& dataset);

// Every reifier row of a dataset, in stored order (ascending by reifier, triple term, graph),
// as the statement (reifier, rdf:reifies, triple term, graph); readable from either end.
class ReifiesCursorAll {
 public:
  std::optional<QuadRow> next() {
    if (front_ == back_) return std::nullopt;
    return statement(rows_[front_++]);
  }
  std::optional<QuadRow> next_back() {
    if (front_ == back_) return std::nullopt;
    return statement(rows_[--back_]);
  }
  TermId reifies() const { return reifies_; }

 private:
  friend ReifiesCursorAll rdf_dataset_reifies_cursor_all(const RdfDataset& dataset);
  QuadRow statement(const ReifierRow& r) const { return {r.reifier, reifies_, r.triple, r.graph}; }

  std::span<const ReifierRow> rows_;
  TermId reifies_ = kNoTerm;
  size_t front_ = 0;
  size_t back_ = 0;
};

ReifiesCursorAll rdf_dataset_reifies_cursor_all(const RdfDataset& dataset);

// The reifier rows of one reifier, from the first row whose reifier is not less than it.
struct ReifiesCursor {
  std::span<const ReifierRow> rows;  // the dataset's reifier rows
  size_t position = 0;               // the next row to look at
  TermId reifier = kNoTerm;
  TermId reifies = kNoTerm;  // the dataset's id of rdf:reifies, 0 when it has none
  bool finished = false;
};

ReifiesCursor rdf_dataset_reifies_cursor_for(const RdfDataset& dataset, TermId reifier);

// The liveness test of a base reifier row under pending deletions (`delta_reifier_row_live`):
// whether some row of the cursor's reifier that binds the triple term `triple` in graph `graph`
// (0 = default graph; both ids of the dataset) is not suppressed. `suppressed(statement)` is
// asked of the row's statement (reifier, rdf:reifies, triple term, graph). Rows are taken from
// the cursor's position and consumed; the first row of another reifier ends the search and
// finishes the cursor. The triple term is compared too: one reifier may reify several triple
// terms, and the deletion of one of its statements must not be hidden by another that stays.
// A caller whose quad names a term the dataset does not hold has no live row to find.
template <typename Suppressed>
bool reifier_row_live(ReifiesCursor& cursor, TermId triple, TermId graph, Suppressed&& suppressed) {
  if (cursor.finished) return false;
  while (cursor.position < cursor.rows.size()) {
    const ReifierRow& row = cursor.rows[cursor.position++];
    if (row.reifier != cursor.reifier) {
      cursor.finished = true;
      return false;
    }
    if (row.triple != triple || row.graph != graph) continue;
    if (!suppressed(QuadRow{row.reifier, cursor.reifies, row.triple, row.graph})) return true;
  }
  return false;
}

// The annotation rows of one subject (the reifier column), in stored order.
class AnnotationSubjectCursor {
 public:
  std::optional<AnnotationRow> next() {
    if (finished_ || position_ == rows_.size() || rows_[position_].reifier != subject_) {
      finished_ = true;
      return std::nullopt;
    }
    return rows_[position_++];
  }

 private:
  friend AnnotationSubjectCursor rdf_dataset_annotations_of_subject(
      std::span<const AnnotationRow> rows, TermId subject);

  std::span<const AnnotationRow> rows_;
  size_t position_ = 0;
  TermId subject_ = kNoTerm;
  bool finished_ = false;
};

// `rows` must be sorted by their first column, as a frozen dataset's annotation rows are.
AnnotationSubjectCursor rdf_dataset_annotations_of_subject(std::span<const AnnotationRow> rows,
                                                           TermId subject);

// One statement of a dataset as SHACL terms.
struct ShapesStatement {
  ShapesTerm subject;
  ShapesTerm predicate;
  ShapesTerm object;
};

// Appends every statement of `dataset` to `out` (`rdf_dataset_statement_triples`): the quads in
// SPOG order, then the reifier rows as rdf:reifies statements, then the annotation rows, graphs
// dropped and repeats kept. A statement whose subject is not an IRI or a blank node, or whose
// predicate is not an IRI, is skipped.
void rdf_dataset_statement_triples(const RdfDataset& dataset, std::vector<ShapesStatement>& out);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_DATASET_REIFIER_STATEMENTS_H_

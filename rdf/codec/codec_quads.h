// Codec statements and the fold of codec rows into a dataset builder.
//
// Codecs that read statements one by one (HexTuples, the line codecs, JSON-LD, RDF/XML) reduce
// each statement to a `CodecQuadRow` of builder term ids and hand all rows to
// `codec_quads_into_dataset`, which folds RDF 1.2 reification: an `rdf:reifies` row whose object
// is a triple term becomes a reifier binding of its graph, and a statement about a reifier
// bound in the same graph becomes an annotation row; every other row is a quad.
//
// `CodecTerm` and `CodecStatement` are the owned records such codecs collect while parsing;
// `codec_statements_into_dataset` interns them and freezes the result.
//
//   RdfDatasetBuilder b;
//   std::vector<CodecQuadRow> rows = ...;
//   codec_quads_into_dataset(b, std::move(rows));
//   auto dataset = rdf_core::dataset_builder_build(std::move(b));
#ifndef KORVAN_RDF_CODEC_CODEC_QUADS_H_
#define KORVAN_RDF_CODEC_CODEC_QUADS_H_

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lex/diagnostic.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/dataset/rdf_dataset.h"

namespace korvan::rdf {

// One row of term ids. `triple_subject` is 0 for an ordinary object (held in `object`); else
// the object is the triple term (`triple_subject`, `object`, `triple_object`).
struct CodecQuadRow {
  uint32_t subject = 0;
  uint32_t predicate = 0;
  uint32_t triple_subject = 0;
  uint32_t object = 0;
  uint32_t triple_object = 0;
  uint32_t graph = 0;
  uint8_t reifies = 0;
};

// Folds the rows into the builder; never fails (bad rows are found when the builder is
// validated).
void codec_quads_into_dataset(rdf_core::RdfDatasetBuilder& builder, std::vector<CodecQuadRow> rows);

struct CodecTriple;

struct CodecIri {
  std::string text;
};
struct CodecBlank {
  std::string label;  // without "_:"
};
struct CodecLiteral {
  std::string lexical_form;
  std::optional<std::string> datatype;
  std::optional<std::string> language;
  uint8_t direction = 2;  // 0 ltr, 1 rtl, 2 none
};

// An owned term of a codec: IRI, blank node, literal, or a boxed triple term.
using CodecTerm = std::variant<CodecIri, CodecBlank, CodecLiteral, std::unique_ptr<CodecTriple>>;

struct CodecTriple {
  std::optional<lex::RdfLocation> location;
  std::string predicate;
  CodecTerm subject;
  CodecTerm object;
};

struct CodecStatement {
  std::optional<lex::RdfLocation> location;
  std::string predicate;
  CodecTerm subject;
  CodecTerm object;
  std::optional<CodecTerm> graph;
};

// Interns one codec term (a triple term with its parts, without recursion on its depth).
// Blank nodes land in blank scope 0, the one scope of the document.
rdf_core::TermId codec_term_intern(rdf_core::RdfDatasetBuilder& builder, const CodecTerm& term);

// Interns the statements (objects by id, so every statement stays a quad, `rdf:reifies`
// ones included), folds them with codec_quads_into_dataset and validates and freezes.
[[nodiscard]] std::expected<std::shared_ptr<const rdf_core::RdfDataset>, lex::RdfDiagnostic>
codec_statements_into_dataset(const std::vector<CodecStatement>& statements);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_CODEC_CODEC_QUADS_H_

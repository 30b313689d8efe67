// JSON-LD to N-Quads, with or without lowering the RDF 1.2 statement layer.
//
// Without a vocabulary the dataset read from the JSON-LD text is written as RDF 1.2 N-Quads
// (reifiers bound with rdf:reifies to triple terms). With a `StatementVocabulary` of five IRIs of
// the caller's own, each reifier binding becomes four flat statements about the reifier in that
// vocabulary, in the binding's graph; every other statement, annotations included, stays as it
// is, in its graph. A reifier that reifies two different triples cannot be described by one set
// of such statements and is refused.
//
//   StatementVocabulary vocab{"http://v/Stmt", "http://v/s", "http://v/p", "http://v/o",
//                             "http://v/lit"};
//   auto nq = from_json_ld_nquads(text, std::nullopt, vocab);
#ifndef KORVAN_RDF_JSONLD_STATEMENT_VOCAB_H_
#define KORVAN_RDF_JSONLD_STATEMENT_VOCAB_H_

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lex/diagnostic.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf/codec/codec_quads.h"

namespace korvan::rdf {

struct StatementVocabulary {
  std::string class_iri;
  std::string subject;
  std::string predicate;
  std::string object;
  std::string object_literal;
};

// Where a conversion failed: reading the JSON-LD text, or lowering and writing its dataset.
struct FromJsonLdFailure {
  enum class Stage : uint8_t { Parse, Serialize, Lower };
  Stage stage;
  lex::RdfDiagnostic diagnostic;
};

[[nodiscard]] std::expected<std::string, FromJsonLdFailure> from_json_ld_nquads(
    std::string_view text, std::optional<std::string_view> base,
    const std::optional<StatementVocabulary>& vocabulary);

// The dataset's statements: its quads, then one rdf:reifies statement per reifier row, then its
// annotation rows.
std::vector<CodecStatement> dataset_statement_list(const rdf_core::RdfDataset& dataset);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_STATEMENT_VOCAB_H_

// The term side of a syntax codec's statement set: a frozen dataset's terms turned into codec
// term records addressed by 64-bit keys, and its reifier and annotation rows exported over those
// keys, ready for a serializer.
//
//   CodecTermSet set(lex::LabelKind::BlankNodeLabel, dataset.term_count());
//   for (const QuadRow& q : dataset.quads()) {
//     std::expected<uint64_t, CodecError> s = codec_term_key(set, dataset, q.s);  ...
//   }
//   codec_export_side_rows(set, dataset, /*default_graph_only=*/false);
//
// Every dataset term becomes at most one record (a memo by TermId); equal records share one key
// (a hash index over the records); a triple term is assembled once per distinct (subject key,
// predicate key, object key) and brings one reification row with its own key and no graph. A
// blank-node label is written in the label grammar of the target syntax (lex/label_escape.h).
// The statement list and the named-graph list belong to the syntax driver that holds the set.
#ifndef KORVAN_RDF_CORE_OUTPUT_CODEC_TERM_SET_H_
#define KORVAN_RDF_CORE_OUTPUT_CODEC_TERM_SET_H_

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hash/flat_hash_map.h"
#include "lex/escape/label_escape.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/term_fold.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

// The error of a syntax codec: a kebab-case code, a message and an optional detail.
struct CodecError {
  std::string code;
  std::string message;
  std::optional<std::string> detail;

  friend bool operator==(const CodecError&, const CodecError&) = default;
};

enum class CodecTermKind : uint8_t { Iri = 0, Blank = 1, Literal = 2, Triple = 3 };

// One codec term. `text` is the IRI, the blank-node label or the lexical form; a literal
// carries a datatype key only when it has no language and its datatype is not xsd:string; a
// triple-term record carries only its own key as `triple_key`.
struct CodecTermRecord {
  CodecTermKind kind = CodecTermKind::Iri;
  std::optional<std::string> text;
  std::optional<uint64_t> datatype_key;
  std::optional<uint64_t> triple_key;
  std::optional<std::string> language;
  std::optional<std::string> direction;  // "ltr" or "rtl"

  friend bool operator==(const CodecTermRecord&, const CodecTermRecord&) = default;
};

// The fixed-key hash of a record's kind and optional strings; equal records hash equally.
uint64_t codec_term_key_hash(const CodecTermRecord& record);

// A triple term as a statement: (key, subject, predicate, object) in an optional graph.
struct CodecReificationRow {
  uint64_t key = 0;
  uint64_t subject = 0;
  uint64_t predicate = 0;
  uint64_t object = 0;
  bool has_graph = false;
  uint64_t graph = 0;

  friend bool operator==(const CodecReificationRow&, const CodecReificationRow&) = default;
};

struct CodecAnnotationRow {
  uint64_t subject = 0;
  uint64_t predicate = 0;
  uint64_t object = 0;
  bool has_graph = false;
  uint64_t graph = 0;

  friend bool operator==(const CodecAnnotationRow&, const CodecAnnotationRow&) = default;
};

struct CodecTermSet {
  explicit CodecTermSet(lex::LabelKind kind, size_t expected_terms = 0) : label_kind(kind) {
    records.reserve(expected_terms);
  }

  // Records; a record's key is its index.
  std::vector<CodecTermRecord> records;
  std::vector<CodecReificationRow> reification_rows;
  std::vector<CodecAnnotationRow> annotation_rows;
  // The label grammar of the target syntax.
  lex::LabelKind label_kind;

  // The hash index: the last interned key of each record hash, and per key the previously
  // interned key of the same hash (kNoKey ends a chain; records appended directly are not
  // chained).
  static constexpr uint64_t kNoKey = ~uint64_t{0};
  hash::FlatHashMap<uint64_t, uint64_t> index_heads;
  std::vector<uint64_t> index_next;
  // Dataset TermId -> key, and (subject, predicate, object) keys -> triple-term key.
  hash::FlatHashMap<TermId, uint64_t> memo;
  hash::FlatHashMap<std::array<uint64_t, 3>, uint64_t, hash::PlacementHash<std::array<uint64_t, 3>>>
      triples;
};

// The key of an equal record already in the set, or of `record` appended.
uint64_t codec_term_record_intern(CodecTermSet& set, CodecTermRecord record);

// The key of the IRI record with `iri` as its only field.
uint64_t codec_intern_iri_text(CodecTermSet& set, std::string_view iri);

// The key of the triple-term record for (s, p, o); a new one appends the record and its
// reification row. Never fails.
uint64_t codec_triple_key(CodecTermSet& set, uint64_t s, uint64_t p, uint64_t o);

// The enter step of `codec_term_key`: the memoised or new key of a leaf, the parts of a triple
// term, or the error "native-codec-datatype-not-iri" of a literal whose datatype is not an IRI.
FoldEnter<TermId, uint64_t, CodecError> codec_leaf_key(CodecTermSet& set, const RdfDataset& dataset,
                                                       TermId id);

// The key of dataset term `id`, nested triple terms included.
[[nodiscard]] std::expected<uint64_t, CodecError> codec_term_key(CodecTermSet& set,
                                                                 const RdfDataset& dataset,
                                                                 TermId id);

// Appends a reification row per reifier row of the dataset and an annotation row per
// annotation row, in stored order; with `default_graph_only` rows of named graphs are left
// out. The first error ends the call; rows and records added before it stay.
[[nodiscard]] std::expected<void, CodecError> codec_export_side_rows(CodecTermSet& set,
                                                                     const RdfDataset& dataset,
                                                                     bool default_graph_only);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_OUTPUT_CODEC_TERM_SET_H_

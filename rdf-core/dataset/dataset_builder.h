// The dataset builder: the one mutable form in which every dataset is assembled before it is
// frozen into a shared, immutable `RdfDataset`.
//
// An `RdfDatasetBuilder` interns terms into its term table and collects quads, reifier rows and
// annotation rows, each in an insertion-ordered set that keeps every row once. Filling never
// refuses content: a literal subject, a blank-node predicate, an out-of-range id or a cyclic
// triple term are all accepted here and found by the validation pass that runs when the builder
// is built (dataset_validation.h). Building validates, then freezes: the term table moves into
// the dataset unchanged, so every id handed out by the builder keeps naming the same term.
//
//   RdfDatasetBuilder b;
//   TermId alice = b.intern_iri("http://example.org/alice");
//   TermId name = b.intern_iri("http://xmlns.com/foaf/0.1/name");
//   b.insert_quad(alice, name, b.intern_literal("Alice", {}, {}, {}), 0);
//   auto built = dataset_builder_build(std::move(b));   // shared dataset or one diagnostic
//
// Merging a frozen dataset copies it under a fresh blank-node scope, so blank nodes of
// different merges never meet each other or the builder's own.

#ifndef KORVAN_RDF_CORE_DATASET_DATASET_BUILDER_H_
#define KORVAN_RDF_CORE_DATASET_DATASET_BUILDER_H_

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "iri/iri_error.h"
#include "lex/diagnostic.h"
#include "rdf-core/composite_literals/composite_labels.h"
#include "rdf-core/dataset/internal/statement_key_set.h"
#include "rdf-core/dataset/quad_row.h"
#include "rdf-core/terms/quad_term.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_id.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {

// The IRI of `rdf:reifies`, the predicate under which reifier rows are read as statements.
inline constexpr std::string_view kRdfReifies =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies";

// The first IRI a builder interned that does not parse as an absolute IRI, with the reason.
// Validation refuses the builder with it.
struct UninternableIri {
  std::string text;
  iri::IriError error;
};

// What the caller of a sorted freeze has already established about the rows and terms it hands
// over, so that the freeze does not derive it again. A fact left unset is derived from the rows
// (and the order of the quads checked) as if none were given.
struct SortedFreezeFacts {
  // The quads are confirmed distinct and in strictly ascending SPOG order.
  bool quads_ascending = false;
  // Set when every quad's graph is among the builder's declared named graphs: then whether some
  // quad is in a named graph.
  std::optional<bool> quads_in_named_graphs;
  // Whether some row of the term table is a triple term.
  std::optional<bool> holds_triple_term;
};

class RdfDatasetBuilder {
 public:
  RdfDatasetBuilder() = default;
  RdfDatasetBuilder(RdfDatasetBuilder&&) noexcept = default;
  RdfDatasetBuilder& operator=(RdfDatasetBuilder&&) noexcept = default;
  RdfDatasetBuilder(const RdfDatasetBuilder&) = delete;
  RdfDatasetBuilder& operator=(const RdfDatasetBuilder&) = delete;

  // ---- Terms ----

  // Interns a term given as a view (`dataset_builder_intern_term`): the id of the equal term,
  // or of a new row. IRIs go through `intern_iri`, blank nodes through `intern_blank`. A triple
  // view must name ids of this builder.
  TermId intern_term(const TermView& term);

  // Interns an IRI exactly as given. A new IRI that does not parse as an absolute IRI is
  // recorded (the first one only) for validation to refuse; a new IRI made of the content
  // scheme's prefix and 64 lower-case hexadecimal digits gets a content id.
  TermId intern_iri(std::string_view text);

  // Interns the blank node (label, scope), recording a non-zero scope as used
  // (`dataset_builder_intern_blank`).
  TermId intern_blank(std::string_view label, BlankScope scope);

  // Interns a literal with the RDF 1.2 defaults (`dataset_builder_intern_literal`): with a
  // language the datatype becomes rdf:langString (no direction) or rdf:dirLangString, without
  // one the given datatype or xsd:string; the language is stored in ASCII lower case. The
  // first literal whose datatype, language and direction do not agree is kept as the pending
  // "rdf-ir-literal-shape" diagnostic; the literal is interned either way. The blank nodes a
  // composite literal names in its lexical form are interned too, before the literal.
  TermId intern_literal(std::string_view lexical_form, std::optional<std::string_view> datatype,
                        std::optional<std::string_view> language,
                        std::optional<BaseDirection> direction);

  // Interns the triple term (s, p, o) of ids of this builder.
  TermId intern_triple(TermId s, TermId p, TermId o);

  // The view of a term of this builder (`dataset_builder_get_term`); texts borrow the arena.
  TermView get_term(TermId id) const { return terms_.get(id); }

  const TermTable& terms() const { return terms_; }

  // Starts the term table of a builder that holds no terms yet from `terms`, a table of pairwise
  // distinct terms filled by a producer that checked them (absolute IRIs, well-shaped literals);
  // non-zero blank-node scopes are recorded as used. Internal error when the builder holds terms.
  void adopt_terms(TermTable terms);

  // ---- Statements ----

  // Adds the quad (s, p, o, g), g = 0 for the default graph, unless an equal quad is present
  // (`quad_key_set_insert`); returns the quad's row. Ids are stored as passed.
  uint32_t insert_quad(TermId s, TermId p, TermId o, TermId g);

  // Adds a quad known to differ from every quad of the builder, without probing; returns its
  // row. Bulk copies of distinct quads use this.
  uint32_t append_unique_quad(TermId s, TermId p, TermId o, TermId g) {
    return quads_.append_unique({s, p, o, g});
  }

  // Adds the reifier row (reifier, triple term, graph) unless present; returns its row. The
  // first call interns `rdf:reifies`, so every dataset with reifier rows holds that term.
  uint32_t push_reifier_in_graph(TermId reifier, TermId triple, TermId g);

  // Adds the annotation row (reifier, predicate, object, graph) unless present
  // (`dataset_builder_insert_annotation`); returns its row.
  uint32_t insert_annotation(TermId reifier, TermId predicate, TermId object, TermId g);

  // Declares a named graph, which the frozen dataset lists even when no row uses it.
  void declare_named_graph(TermId g) { declared_graphs_.push_back(g); }

  // Records the source location of quad row `quad_row` (`dataset_builder_set_quad_location`):
  // kept only when the row exists and the location has at least one field set.
  void set_quad_location(uint32_t quad_row, lex::RdfLocation location);

  // ---- Settings ----

  // The IRI prefix of content-addressed IRIs; IRIs interned from now on are checked against it.
  void set_content_scheme(std::string prefix) { content_scheme_ = std::move(prefix); }
  // The IRI of the derivation predicate, looked up (never interned) when the builder freezes.
  void set_derivation_predicate(std::string iri) { derivation_predicate_ = std::move(iri); }

  // The reader of blank-node labels inside composite (`cdt:List`, `cdt:Map`) literals, which the
  // composite-datatype layer supplies. Without one (the default) composite literals are interned
  // as plain literals that name no blank nodes.
  void set_composite_labels(const CompositeLiteralLabels* labels) { composite_labels_ = labels; }
  const CompositeLiteralLabels* composite_labels() const { return composite_labels_; }

  // Grows the term table and the quad set so that that many more items fit without further
  // growth (`dataset_builder_reserve`).
  void reserve(size_t terms, size_t arena_bytes, size_t quads);

  // Copies every quad (with its location), reifier row, annotation row and named graph of
  // `dataset` into this builder under a fresh merge scope (`dataset_builder_merge_dataset`).
  // IRIs and literals are shared with the builder's own; every blank node of `dataset` lands in
  // the merge scope, its label carrying its original scope in escaped form when that was not 0.
  void merge_dataset(const RdfDataset& dataset);

  // ---- Reading the content ----

  std::span<const QuadRow> quads() const { return quads_.rows(); }
  std::span<const ReifierRow> reifiers() const { return reifiers_.rows(); }
  std::span<const AnnotationRow> annotations() const { return annotations_.rows(); }
  std::span<const QuadLocation> locations() const { return locations_; }
  std::span<const TermId> declared_named_graphs() const { return declared_graphs_; }
  const std::set<BlankScope>& used_scopes() const { return used_scopes_; }
  const std::optional<UninternableIri>& uninternable_iri() const { return uninternable_iri_; }
  const std::optional<lex::RdfDiagnostic>& pending_literal_shape() const {
    return pending_literal_shape_;
  }
  // The id of `rdf:reifies`, 0 until the first reifier row is added.
  TermId rdf_reifies() const { return rdf_reifies_; }

 private:
  friend std::shared_ptr<const RdfDataset> dataset_builder_freeze(RdfDatasetBuilder builder);
  friend std::shared_ptr<const RdfDataset> dataset_builder_freeze_sorted(RdfDatasetBuilder builder,
                                                                         LargeArray<QuadRow> quads);
  friend std::shared_ptr<const RdfDataset> dataset_builder_freeze_sorted(
      RdfDatasetBuilder builder, TermTable terms, LargeArray<QuadRow> quads,
      const SortedFreezeFacts& facts);
  // Both freezes: `quads` empty (the builder's own quads are taken and sorted), or rows sorted
  // already, with what the caller knows of them in `facts`.
  static std::shared_ptr<const RdfDataset> freeze_with(RdfDatasetBuilder builder,
                                                       LargeArray<QuadRow> quads, bool sorted,
                                                       const SortedFreezeFacts& facts);

  // The next unused merge scope, recorded as used.
  BlankScope take_merge_scope();

  TermTable terms_;
  std::optional<std::string> content_scheme_;
  std::vector<std::pair<TermId, ContentId>> content_ids_;  // ascending: ids are recorded new
  std::optional<UninternableIri> uninternable_iri_;
  std::optional<lex::RdfDiagnostic> pending_literal_shape_;
  internal::StatementKeySet<QuadRow> quads_;
  internal::StatementKeySet<ReifierRow> reifiers_;
  internal::StatementKeySet<AnnotationRow> annotations_;
  std::vector<QuadLocation> locations_;
  std::vector<TermId> declared_graphs_;
  std::optional<std::string> derivation_predicate_;
  std::set<BlankScope> used_scopes_;
  BlankScope next_merge_scope_ = 1;
  TermId rdf_reifies_ = kNoTerm;
  const CompositeLiteralLabels* composite_labels_ = nullptr;
};

// ---- Owned terms and records ----

// Interns an owned boundary term and every term nested in it (`dataset_builder_intern_owned_term`),
// without recursion. With `scope` not 0 every blank node is interned with its label unchanged in
// that scope; with scope 0 an escaped label is decoded into its plain label and the scope it
// carries, and any other label is used as it is in scope 0. Non-zero scopes are recorded as used.
// With a non-zero scope the blank-node labels inside a composite literal are rewritten to carry
// that scope too.
TermId dataset_builder_intern_owned_term(RdfDatasetBuilder& builder, const QuadTerm& term,
                                         BlankScope scope);

// Interns an owned engine term and every term nested in it (`dataset_builder_import_term`):
// blank nodes keep their labels and scopes, literals their datatypes, languages and directions.
TermId dataset_builder_import_term(RdfDatasetBuilder& builder, const RdfTerm& term);

// Adds an owned quad record (`dataset_builder_add_owned_quad`): interns the subject, the
// predicate IRI, the object and the graph name in this order, inserts the quad and records the
// record's location for it when it has one that is not empty. Returns the quad's row.
uint32_t dataset_builder_add_owned_quad(RdfDatasetBuilder& builder, const OwnedQuadRecord& record,
                                        BlankScope scope);

// Adds an owned reifier record (`dataset_builder_add_owned_reifier`): interns the triple term
// (subject, predicate IRI, object, then the triple), the reifier and the graph name, and adds
// the reifier row. Returns the row.
uint32_t dataset_builder_add_owned_reifier(RdfDatasetBuilder& builder,
                                           const OwnedReifierRecord& record, BlankScope scope);

// Copies every quad, reifier row, annotation row and named graph of `source` into `builder`
// term by term (`dataset_copy_into_builder`): the copied terms keep their identity (IRIs,
// literals, blank nodes with their labels and scopes) but take the builder's ids; rows already
// present are not added again. Quad locations are not copied. Rows are not re-validated here:
// validating the builder before it freezes checks the copy like any other content.
void dataset_copy_into_builder(const RdfDataset& source, RdfDatasetBuilder& builder);

// Turns a builder that `dataset_builder_validate` has just handed back into the shared frozen
// dataset. Never fails (other than by memory exhaustion) and checks nothing: callers validate
// first, as `dataset_builder_build` does. Quads, reifier rows and annotation rows are sorted,
// locations follow their quads, named graphs and capabilities are derived; no permutation is
// built.
std::shared_ptr<const RdfDataset> dataset_builder_freeze(RdfDatasetBuilder builder);

// `dataset_builder_freeze` of a builder whose quads are handed over apart: `quads` are distinct,
// in strictly ascending SPOG order and name terms of the builder, which holds no quads or
// locations of its own. A bulk copy that sorted its rows itself gives them this way, so that they
// are neither indexed nor sorted again (their order is confirmed on the worker pool; an internal
// error otherwise).
std::shared_ptr<const RdfDataset> dataset_builder_freeze_sorted(RdfDatasetBuilder builder,
                                                                LargeArray<QuadRow> quads);

// `dataset_builder_freeze_sorted` of a builder that holds no terms either: `terms` is the whole
// term table, pairwise distinct terms checked by their producer (as `adopt_terms` takes them), and
// `facts` says what the caller already knows of the rows and terms. The table's blank-node scopes
// are not recorded, since no merge follows a freeze. A refreeze that has established these facts
// on its way hands them over this way.
std::shared_ptr<const RdfDataset> dataset_builder_freeze_sorted(RdfDatasetBuilder builder,
                                                                TermTable terms,
                                                                LargeArray<QuadRow> quads,
                                                                const SortedFreezeFacts& facts);

// Validates the builder and freezes it: the shared dataset, or the first violation as one
// diagnostic (the builder is released then).
[[nodiscard]] std::expected<std::shared_ptr<const RdfDataset>, lex::RdfDiagnostic>
dataset_builder_build(RdfDatasetBuilder builder);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_DATASET_DATASET_BUILDER_H_

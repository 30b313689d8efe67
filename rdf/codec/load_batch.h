// Reading a Turtle-family document straight into the batch a store load inserts.
//
// The ordinary road from bytes to a store interns every term three times: into a statement set
// while parsing, into a dataset builder that validates, sorts and freezes, and into the store.
// `load_batch_read` reads a plain document (IRIs, blank nodes and literals only) once, into a
// `LoadBatch`: a term table numbered exactly as the frozen dataset of the document numbers its
// terms, and the document's distinct rows in the order that dataset lists its quads, which is
// the order in which a load inserts them. A document that holds anything else (triple terms,
// reifiers, annotations) or that the ordinary road refuses gives no batch; the caller then takes
// the ordinary road, which reports the same error or builds the rarer statements.
//
//   if (std::optional<LoadBatch> batch = load_batch_read(bytes, RdfSyntax::NTriples, {})) {
//     state.insert_batch(batch->terms, batch->rows, scope);
//   }
#ifndef KORVAN_RDF_CODEC_LOAD_BATCH_H_
#define KORVAN_RDF_CODEC_LOAD_BATCH_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rdf-core/dataset/quad_row.h"
#include "rdf-core/terms/term_table.h"
#include "rdf/statements/parsed_statements.h"
#include "rdf/codec/syntax_table.h"

namespace korvan::rdf {

struct LoadBatch {
  // Blank nodes in scope 0; a load gives them its own scope when it inserts them.
  rdf_core::TermTable terms;
  // Distinct rows of term ids (graph 0 the default graph), in insertion order.
  std::vector<rdf_core::QuadRow> rows;
  // The document's prefix declarations, as the ordinary parse returns them.
  std::vector<std::pair<std::string, std::string>> prefixes;
};

// The batch of `bytes` read as `syntax` (resolving against `base`), or none when the document
// must take the ordinary road. `sequential` keeps the work on the calling thread.
std::optional<LoadBatch> load_batch_read(std::string_view bytes, RdfSyntax syntax,
                                         const std::optional<std::string_view>& base,
                                         bool sequential = false);

// The batch of `bytes` in the form in which an empty store takes it whole
// (`MutableDatasetState::adopt_batch`): the rows of `load_batch_read`'s batch, in the same order,
// with the terms numbered in the order in which inserting those rows adds them (first use by a
// row's subject, predicate, object and graph; a literal's datatype just before the literal),
// blank nodes in `scope`, and no term the rows leave unused. The table comes without its index,
// which `adopt_batch` builds beside the rows' index (call `reindex()` before probing it
// otherwise). None exactly when `load_batch_read` gives none.
std::optional<LoadBatch> load_batch_read_for_store(std::string_view bytes, RdfSyntax syntax,
                                                   const std::optional<std::string_view>& base,
                                                   rdf_core::BlankScope scope,
                                                   bool sequential = false);

// Interns the terms and rows of parsed statements into a term table and a list of rows, in
// meeting order (a statement's subject, predicate, object, graph; a literal's datatype before
// the literal), with the checks the dataset builder makes of what it interns: new IRIs absolute,
// literals well shaped, every position holding a term it can take. A statement that fails a
// check or that names a triple term stops the interner: it takes nothing more and `stopped()`
// answers true.
class BatchInterner {
 public:
  struct IriLookup {
    uint64_t index;
    bool checked;  // always true: every IRI of the table passed the absolute-IRI check
  };

  BatchInterner(rdf_core::TermTable& terms, std::vector<rdf_core::QuadRow>& rows)
      : terms_(terms), rows_(rows) {}

  // ---- The plain line reader's calls: terms it has checked ----
  static uint64_t hash_iri(std::string_view text);
  std::optional<IriLookup> find_iri(std::string_view text, uint64_t hash);
  // An IRI the caller checked as absolute.
  uint64_t intern_iri(std::string_view text, uint64_t hash);
  void mark_checked_iri(uint64_t) {}
  uint64_t intern_blank(std::string_view label) { return added(terms_.intern_blank(label, 0)); }
  // A literal with an explicit datatype (the id of an IRI) or none; 0 when it stops.
  uint64_t intern_literal(std::string_view value, std::optional<std::string_view> language,
                          std::optional<std::string_view> direction,
                          std::optional<uint64_t> datatype);
  void add_row(uint64_t s, uint64_t p, uint64_t o, std::optional<uint64_t> g);

  // ---- Parsed statements, checked here; false when the interner stops ----
  bool add_statement(const ParsedStatement& st) {
    return add_statement(st.spo[0], st.spo[1], st.spo[2], st.graph.get());
  }
  bool add_statement(const ParsedTerm& s, const ParsedTerm& p, const ParsedTerm& o,
                     const ParsedTerm* g);
  // The id of an IRI or blank node term (a graph name); 0 when it stops.
  uint32_t intern_resource(const ParsedTerm& term);

  // ---- Readers that intern as they go ----
  // An IRI that must be absolute (a relative or empty one stops the interner); 0 when it stops.
  uint32_t intern_absolute_iri(std::string_view text) { return checked_iri(text); }
  // Stops the interner: the document holds what only the ordinary road builds. Returns 0.
  uint32_t stop() {
    stopped_ = true;
    return 0;
  }

  bool stopped() const { return stopped_; }

  // Keeps in `hashes[id]` the hash of each term of the table by its content alone (a literal's
  // datatype by the hash of its IRI), from the terms held now on as terms are added, for a merge
  // of tables that number their terms apart.
  void keep_content_hashes(std::vector<uint64_t>& hashes);

 private:
  // An IRI met recently, found again by its hash and its text's place in the arena without
  // touching the (large) rows and index of the table.
  struct HotIri {
    uint64_t hash = 0;
    uint32_t id = 0;
    rdf_core::StrRange text;
  };
  static constexpr size_t kHotIris = 4096;

  void remember(HotIri& hot, uint64_t hash, uint32_t id) {
    hot = HotIri{hash, id, terms_.rows()[id - 1].iri()};
  }

  // The id of an interning's term, its content hash kept when the term is new.
  rdf_core::TermId added(rdf_core::TermTable::Interned interned);
  uint32_t atom(const ParsedTerm& term);
  uint32_t checked_iri(std::string_view text);
  uint32_t effective_datatype(std::optional<std::string_view> language, bool direction);

  rdf_core::TermTable& terms_;
  std::vector<rdf_core::QuadRow>& rows_;
  std::vector<HotIri> hot_;
  // Ids of xsd:string, rdf:langString and rdf:dirLangString once interned.
  std::array<uint32_t, 3> defaults_{};
  // Language tags (as written, with their direction) whose literals were found well shaped.
  std::vector<std::string> shaped_tags_;
  std::vector<uint64_t>* content_hashes_ = nullptr;
  bool stopped_ = false;
};

// The distinct rows of `rows` (ids of a table of `term_count` terms) in the order in which the
// frozen dataset of the same statements lists its quads: ascending by the ids a dataset builder
// gives the terms when it meets first `graph_names` and then each row's subject, predicate,
// object and graph (a literal's datatype before the literal). Without graph names the table,
// filled in meeting order, numbers its terms so already.
std::vector<rdf_core::QuadRow> load_batch_order(const rdf_core::TermTable& terms,
                                                std::vector<rdf_core::QuadRow> rows,
                                                const std::vector<uint32_t>& graph_names);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_CODEC_LOAD_BATCH_H_

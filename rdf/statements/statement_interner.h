// Interning parsed terms and statements into a `ParsedStatements` set under construction.
//
// `StatementInterner` numbers terms in the order they are first interned: equal atoms once
// (kind, value, language, direction and datatype compared), equal triple terms once with one
// defining triple row, and default-graph `rdf:reifies` statements whose object is a triple term
// folded into reifier rows (kept once). Atoms are interned from borrowed views, so a parser can
// hand over slices of its input and no string is copied unless the term is new.
//
//   ParsedStatements set;
//   StatementInterner interner(set);
//   uint32_t p = interner.intern_iri(text);      // or intern(parsed_term), add_statement(st)
//   interner.add_row(StatementRow{s, p, o, 0, 0});
#ifndef KORVAN_RDF_STATEMENTS_STATEMENT_INTERNER_H_
#define KORVAN_RDF_STATEMENTS_STATEMENT_INTERNER_H_

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/narrow.h"
#include "hash/flat_hash_map.h"
#include "rdf/statements/parsed_statements.h"

namespace korvan::rdf {

class StatementInterner {
 public:
  // A row of the set in input order: a statement row, or a folded reifier row.
  struct Event {
    bool reifier;
    uint32_t index;
  };

  // The key fields of an atom, borrowed.
  struct AtomKey {
    StatementTermKind kind = StatementTermKind::Iri;
    std::string_view value;
    std::optional<std::string_view> language;
    std::optional<std::string_view> direction;
    std::optional<uint64_t> datatype;
  };

  // `events`, when given, receives every row in input order (the chunk merge replays them).
  explicit StatementInterner(ParsedStatements& set, std::vector<Event>* events = nullptr)
      : set_(set), events_(events) {}

  // The index of a term (a triple term from the inside out).
  uint64_t intern(const ParsedTerm& term);
  // The index of an IRI, blank node or literal term; a triple term is an internal failure.
  uint64_t intern_atom(const ParsedTerm& term);
  uint64_t intern_triple(uint64_t s, uint64_t p, uint64_t o);
  // Lookup-or-append of an atom by its key fields.
  uint64_t intern_key(const AtomKey& key) { return intern_hashed(key, hash_key(key)); }
  // The same with the key's hash (`hash_key`) computed before.
  uint64_t intern_hashed(const AtomKey& key, uint64_t hash);
  // The hash that places an atom, under the process's placement keys (atoms come from documents,
  // so no outsider may make them share a chain); it never leaves the process.
  static uint64_t hash_key(const AtomKey& key);

  // The IRI term of `text`, and whether that text was already checked as an absolute IRI
  // (`mark_checked_iri`): a reader that meets the same IRI again need not check it again.
  struct IriLookup {
    uint64_t index;
    bool checked;
  };
  // The IRI term with this text when the set holds one; `hash` is the IRI key's hash.
  std::optional<IriLookup> find_iri(std::string_view text, uint64_t hash);
  uint64_t intern_iri(std::string_view text) {
    return intern_key(AtomKey{StatementTermKind::Iri, text, {}, {}, {}});
  }
  void mark_checked_iri(uint64_t index) {
    if (checked_.size() <= index) checked_.resize(std::max<size_t>(index + 1, checked_.size() * 2));
    checked_[index] = 1;
  }

  // Interns one statement: a default-graph `rdf:reifies` statement with an IRI or blank
  // subject and a triple-term object becomes a reifier row (kept once); every other statement
  // a statement row.
  void add_statement(const ParsedStatement& st) {
    add_statement(st.spo[0], st.spo[1], st.spo[2], st.graph.get());
  }
  // The same for the statement (s, p, o) in graph `g` (null: the default graph).
  void add_statement(const ParsedTerm& s, const ParsedTerm& p, const ParsedTerm& o,
                     const ParsedTerm* g);
  void add_row(const StatementRow& row) {
    if (events_) {
      events_->push_back(
          {false, base::to_u32_or_fail(set_.rows.size(), "statement row count exceeds u32::MAX")});
    }
    set_.rows.push_back(row);
  }
  void add_reifier_row(uint64_t r, uint64_t ts, uint64_t tp, uint64_t to);

  // Room for about `statements` statements naming as many distinct terms.
  void reserve(size_t statements);

 private:
  // A recently interned atom without language or direction, found again without touching the
  // (large) term list: most statements repeat a few subjects, predicates, classes and datatypes.
  struct HotAtom {
    uint64_t hash = 0;
    uint32_t index = std::numeric_limits<uint32_t>::max();
    StatementTermKind kind = StatementTermKind::Iri;
    std::optional<uint64_t> datatype;
    std::string value;
  };
  static constexpr size_t kHotAtoms = 4096;

  HotAtom* hot_slot(const AtomKey& key, uint64_t hash);
  uint64_t lookup_or_append(const AtomKey& key, uint64_t hash);
  uint64_t new_term_index() const;

  ParsedStatements& set_;
  std::vector<Event>* events_;
  hash::FlatHashMap<uint64_t, uint32_t> atom_heads_;
  std::vector<uint32_t> atom_chain_;  // by term index
  std::vector<uint8_t> checked_;      // by term index: an IRI checked as absolute
  std::vector<HotAtom> hot_;          // kHotAtoms slots by hash, made on first use
  hash::FlatHashMap<uint64_t, uint32_t> triple_heads_;
  std::vector<uint32_t> triple_chain_;
  std::vector<uint32_t> triple_row_of_;
  hash::FlatHashMap<uint64_t, uint32_t> reifier_heads_;
  std::vector<uint32_t> reifier_chain_;  // by triple row index
};

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_STATEMENTS_STATEMENT_INTERNER_H_

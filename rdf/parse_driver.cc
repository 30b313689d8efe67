#include "rdf/parse_driver.h"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <limits>
#include <optional>

#include "hash/fixed_hash.h"
#include "hash/flat_hash_map.h"
#include "lex/byte_scan.h"
#include "lex/internal_failure.h"
#include "rdf/codec_error.h"
#include "rdf/ntriples_parser.h"
#include "rdf/text_parse_common.h"
#include "rdf/turtle_parser.h"

namespace korvan::rdf {
namespace {

using Err = lex::RdfDiagnostic;
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Interns parsed terms and statements into a statement set under construction, numbering terms
// in the order they are first interned.
class TermInterner {
 public:
  // A row of the set in input order: a statement row, or a folded reifier row.
  struct Event {
    bool reifier;
    uint32_t index;
  };

  explicit TermInterner(ParsedStatements& set, std::vector<Event>* events = nullptr)
      : set_(set), events_(events) {}

  uint64_t intern(const ParsedTerm& term) {
    if (!term.is_triple()) return intern_atom(term);
    // Nesting is bounded by the parsers (128 levels), so the walk over the parts may recurse.
    const ParsedTriple& t = *term.triple;
    uint64_t s = intern(t.s), p = intern(t.p), o = intern(t.o);
    return intern_triple(s, p, o);
  }

  uint64_t intern_triple(uint64_t s, uint64_t p, uint64_t o) {
    hash::FixedHasher h;
    h.write_int(s);
    h.write_int(p);
    h.write_int(o);
    uint64_t key = h.finish();
    auto [it, inserted] = triple_heads_.try_emplace(key, kNone);
    for (uint32_t i = it->second; i != kNone; i = triple_chain_[i]) {
      const TripleRow& row = set_.triple_rows[triple_row_of_[i]];
      if (row.subject == s && row.predicate == p && row.object == o) return row.key;
    }
    uint64_t index = new_term_index();
    StatementTerm st;
    st.kind = StatementTermKind::Triple;
    st.triple_key = index;
    set_.terms.push_back(std::move(st));
    uint32_t slot = static_cast<uint32_t>(triple_row_of_.size());
    triple_row_of_.push_back(static_cast<uint32_t>(set_.triple_rows.size()));
    triple_chain_.push_back(it->second);
    it->second = slot;
    set_.triple_rows.push_back(TripleRow{index, s, p, o, 0, 0});
    return index;
  }

  uint64_t intern_atom(const ParsedTerm& term) {
    switch (term.kind) {
      case ParsedTermKind::Iri:
        return intern_key(StatementTermKind::Iri, term.value, nullptr, nullptr, std::nullopt);
      case ParsedTermKind::Blank:
        return intern_key(StatementTermKind::Bnode, term.value, nullptr, nullptr, std::nullopt);
      case ParsedTermKind::Literal: {
        std::optional<uint64_t> datatype;
        if (term.datatype) {
          datatype =
              intern_key(StatementTermKind::Iri, *term.datatype, nullptr, nullptr, std::nullopt);
        }
        return intern_key(StatementTermKind::Literal, term.value,
                          term.language ? &*term.language : nullptr,
                          term.direction ? &*term.direction : nullptr, datatype);
      }
      case ParsedTermKind::Triple:
        break;
    }
    lex::throw_internal_failure(
        "internal error: entered unreachable code: triple terms are keyed structurally, not as "
        "atoms");
  }

  uint64_t intern_key(StatementTermKind kind, std::string_view value, const std::string* language,
                      const std::string* direction, std::optional<uint64_t> datatype) {
    hash::FixedHasher h;
    h.write_int(static_cast<uint64_t>(kind));
    h.write_text(value);
    if (language) h.write_text(*language);
    h.write_int(language ? 1 : 0);
    if (direction) h.write_text(*direction);
    h.write_int(direction ? 1 : 0);
    h.write_int(datatype ? *datatype + 1 : 0);
    uint64_t key = h.finish();
    auto [it, inserted] = atom_heads_.try_emplace(key, kNone);
    for (uint32_t i = it->second; i != kNone; i = atom_chain_[i]) {
      const StatementTerm& t = set_.terms[i];
      if (t.kind == kind && t.value && *t.value == value && same_opt(t.language, language) &&
          same_opt(t.direction, direction) && t.datatype == datatype) {
        return i;
      }
    }
    uint64_t index = new_term_index();
    StatementTerm st;
    st.kind = kind;
    st.value = std::string(value);
    if (language) st.language = *language;
    if (direction) st.direction = *direction;
    st.datatype = datatype;
    set_.terms.push_back(std::move(st));
    if (atom_chain_.size() < set_.terms.size()) {
      atom_chain_.resize(std::max(set_.terms.size(), atom_chain_.size() * 2), kNone);
    }
    atom_chain_[index] = it->second;
    it->second = static_cast<uint32_t>(index);
    return index;
  }

  // Interns one statement: a default-graph `rdf:reifies` statement with an IRI or blank
  // subject and a triple-term object becomes a reifier row (kept once); every other statement
  // a statement row.
  void add_statement(const ParsedStatement& st) {
    const ParsedTerm& s = st.spo[0];
    const ParsedTerm& p = st.spo[1];
    const ParsedTerm& o = st.spo[2];
    if (!st.graph && p.is_iri() && p.value == kRdfReifiesIri && o.is_triple() &&
        (s.is_iri() || s.is_blank())) {
      uint64_t r = intern_atom(s);
      uint64_t ts = intern(o.triple->s);
      uint64_t tp = intern(o.triple->p);
      uint64_t to = intern(o.triple->o);
      add_reifier_row(r, ts, tp, to);
      return;
    }
    StatementRow row;
    row.subject = intern(s);
    row.predicate = intern(p);
    row.object = intern(o);
    if (st.graph) {
      row.has_graph = 1;
      row.graph = intern(*st.graph);
    }
    add_row(row);
  }

  // Room for about `statements` statements naming as many distinct terms.
  void reserve(size_t statements) {
    set_.rows.reserve(statements);
    set_.terms.reserve(statements);
    atom_chain_.reserve(statements);
    atom_heads_.reserve(statements);
  }

  void add_row(const StatementRow& row) {
    if (events_) events_->push_back({false, static_cast<uint32_t>(set_.rows.size())});
    set_.rows.push_back(row);
  }

  void add_reifier_row(uint64_t r, uint64_t ts, uint64_t tp, uint64_t to) {
    hash::FixedHasher h;
    h.write_int(r);
    h.write_int(ts);
    h.write_int(tp);
    h.write_int(to);
    auto [it, inserted] = reifier_heads_.try_emplace(h.finish(), kNone);
    for (uint32_t i = it->second; i != kNone; i = reifier_chain_[i]) {
      const TripleRow& row = set_.triple_rows[i];
      if (row.key == r && row.subject == ts && row.predicate == tp && row.object == to) return;
    }
    uint32_t row_index = static_cast<uint32_t>(set_.triple_rows.size());
    if (events_) events_->push_back({true, row_index});
    set_.triple_rows.push_back(TripleRow{r, ts, tp, to, 0, 0});
    if (reifier_chain_.size() <= row_index) {
      reifier_chain_.resize(std::max<size_t>(row_index + 1, reifier_chain_.size() * 2), kNone);
    }
    reifier_chain_[row_index] = it->second;
    it->second = row_index;
  }

 private:
  uint64_t new_term_index() {
    if (set_.terms.size() > std::numeric_limits<uint32_t>::max()) {
      lex::throw_internal_failure("term table exceeds u32::MAX entries");
    }
    return set_.terms.size();
  }

  static bool same_opt(const std::optional<std::string>& a, const std::string* b) {
    return b == nullptr ? !a.has_value() : (a.has_value() && *a == *b);
  }

  ParsedStatements& set_;
  std::vector<Event>* events_;
  hash::FlatHashMap<uint64_t, uint32_t> atom_heads_;
  std::vector<uint32_t> atom_chain_;  // by term index
  hash::FlatHashMap<uint64_t, uint32_t> triple_heads_;
  std::vector<uint32_t> triple_chain_;
  std::vector<uint32_t> triple_row_of_;
  hash::FlatHashMap<uint64_t, uint32_t> reifier_heads_;
  std::vector<uint32_t> reifier_chain_;  // by triple row index
};

// The statement set of one chunk, interned on its own, and the order of its rows.
struct ChunkSet {
  ParsedStatements set;
  std::vector<TermInterner::Event> events;
};

// Re-interns a chunk's set into the whole set, replaying its rows in input order. A chunk's
// terms are numbered in the order its rows first name them, so mapping them on first use gives
// the whole set exactly the numbering of a sequential parse.
class ChunkMerger {
 public:
  ChunkMerger(TermInterner& whole, const ChunkSet& chunk)
      : whole_(whole), chunk_(chunk), map_(chunk.set.terms.size(), kUnmapped) {
    for (size_t i = 0; i < chunk.set.triple_rows.size(); ++i) {
      const TripleRow& r = chunk.set.triple_rows[i];
      if (r.key < chunk.set.terms.size() &&
          chunk.set.terms[r.key].kind == StatementTermKind::Triple &&
          chunk.set.terms[r.key].triple_key == r.key) {
        definition_.try_emplace(r.key, static_cast<uint32_t>(i));
      }
    }
  }

  void run() {
    for (const TermInterner::Event& e : chunk_.events) {
      if (e.reifier) {
        const TripleRow& r = chunk_.set.triple_rows[e.index];
        uint64_t key = map(r.key);
        uint64_t s = map(r.subject);
        uint64_t p = map(r.predicate);
        uint64_t o = map(r.object);
        whole_.add_reifier_row(key, s, p, o);
      } else {
        const StatementRow& r = chunk_.set.rows[e.index];
        StatementRow row;
        row.subject = map(r.subject);
        row.predicate = map(r.predicate);
        row.object = map(r.object);
        row.has_graph = r.has_graph;
        if (r.has_graph) row.graph = map(r.graph);
        whole_.add_row(row);
      }
    }
  }

 private:
  static constexpr uint64_t kUnmapped = std::numeric_limits<uint64_t>::max();

  uint64_t map(uint64_t local) {
    if (map_[local] != kUnmapped) return map_[local];
    const StatementTerm& t = chunk_.set.terms[local];
    uint64_t global;
    if (t.kind == StatementTermKind::Triple) {
      // Nesting is bounded by the line parser (128 levels).
      const TripleRow& r = chunk_.set.triple_rows[definition_.find(local)->second];
      uint64_t s = map(r.subject);
      uint64_t p = map(r.predicate);
      uint64_t o = map(r.object);
      global = whole_.intern_triple(s, p, o);
    } else {
      std::optional<uint64_t> datatype;
      if (t.datatype) datatype = map(*t.datatype);
      global = whole_.intern_key(t.kind, *t.value, t.language ? &*t.language : nullptr,
                                 t.direction ? &*t.direction : nullptr, datatype);
    }
    map_[local] = global;
    return global;
  }

  TermInterner& whole_;
  const ChunkSet& chunk_;
  std::vector<uint64_t> map_;
  hash::FlatHashMap<uint64_t, uint32_t> definition_;
};

uint64_t count_terminators(std::string_view chunk) {
  uint64_t n = 0;
  std::string_view rest = chunk;
  while (std::optional<SourceLine> line = next_source_line(rest)) {
    if (line->terminator != 0) ++n;
  }
  return n;
}

struct LineChunk {
  std::string_view text;
  uint64_t first_line;
};

// Cuts `text` into chunks of whole lines, four per worker thread, each between 256 KiB and
// 4 MiB, and numbers their first lines.
std::vector<LineChunk> line_chunks(std::string_view text) {
  size_t threads = static_cast<size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  size_t chunk_size = std::clamp<size_t>(text.size() / (4 * threads), 262144, 4194304);
  std::vector<LineChunk> chunks;
  size_t start = 0;
  uint64_t line = 1;
  while (start < text.size()) {
    size_t end = start + chunk_size;
    if (end < text.size()) {
      std::optional<size_t> at = lex::scan_find_byte_pair(text.substr(end), '\r', '\n');
      if (!at) {
        end = text.size();
      } else {
        end += *at;
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        ++end;  // past the terminator (both bytes of a CRLF, also when found at its LF)
      }
    } else {
      end = text.size();
    }
    std::string_view piece = text.substr(start, end - start);
    chunks.push_back(LineChunk{piece, line});
    uint64_t lines = count_terminators(piece);
    if (line > std::numeric_limits<uint64_t>::max() - lines) {
      lex::throw_internal_failure("buffer line count fits u64");
    }
    line += lines;
    start = end;
  }
  return chunks;
}

// Parses N-Triples or N-Quads text straight into `set`: on the calling thread for small inputs,
// else in parallel chunks, each interned on its own and merged in input order.
std::expected<void, Err> parse_lines_into_set(std::string_view text, bool quads,
                                              const iri::BaseStack& bases, bool sequential,
                                              ParsedStatements& set) {
  TermInterner whole(set);
  // A statement line of the common kind holds some 80 to 150 bytes.
  whole.reserve(text.size() / 96);
  if (text.size() < kLineParallelMinBytes || sequential) {
    return parse_ntriples_lines_into(text, quads, 1, bases,
                                     [&](ParsedStatement& st) { whole.add_statement(st); });
  }
  std::vector<LineChunk> chunks = line_chunks(text);
  struct Slot {
    ChunkSet chunk;
    std::optional<Err> error;
  };
  std::vector<Slot> slots(chunks.size());
  tbb::parallel_for(size_t{0}, chunks.size(), [&](size_t i) {
    TermInterner local(slots[i].chunk.set, &slots[i].chunk.events);
    local.reserve(chunks[i].text.size() / 96);
    auto r = parse_ntriples_lines_into(chunks[i].text, quads, chunks[i].first_line, bases,
                                       [&](ParsedStatement& st) { local.add_statement(st); });
    if (!r) slots[i].error = std::move(r.error());
  });
  for (Slot& slot : slots) {
    if (slot.error) return std::unexpected(std::move(*slot.error));
  }
  size_t rows = 0;
  for (const Slot& slot : slots) rows += slot.chunk.set.rows.size();
  set.rows.reserve(rows);
  for (Slot& slot : slots) {
    ChunkMerger(whole, slot.chunk).run();
    slot.chunk = ChunkSet();
  }
  return {};
}

}  // namespace

std::expected<std::vector<ParsedStatement>, lex::RdfDiagnostic> parse_ntriples_parallel(
    std::string_view text, bool quads, const iri::BaseStack& bases) {
  std::vector<LineChunk> chunks = line_chunks(text);
  std::vector<std::optional<std::expected<std::vector<ParsedStatement>, Err>>> results(
      chunks.size());
  tbb::parallel_for(size_t{0}, chunks.size(), [&](size_t i) {
    results[i] = parse_ntriples_lines(chunks[i].text, quads, chunks[i].first_line, bases);
  });
  std::vector<ParsedStatement> out;
  for (auto& r : results) {
    if (!*r) return std::unexpected(std::move(r->error()));
    for (ParsedStatement& st : **r) out.push_back(std::move(st));
  }
  return out;
}

std::expected<ParsedStatements, lex::RdfDiagnostic> text_parse_document(
    RdfSyntax syntax, std::string_view text, iri::BaseStack& bases, bool sequential,
    std::vector<std::pair<std::string, std::string>>& prefixes,
    std::span<const std::pair<std::string, std::string>> initial_prefixes) {
  if (text.size() >= std::numeric_limits<uint32_t>::max()) {
    std::string_view rest = text;
    uint64_t line = 1;
    while (std::optional<SourceLine> l = next_source_line(rest)) {
      if (auto ok = check_line_column_limit(l->text, line); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
      ++line;
    }
  }
  try {
    ParsedStatements set;
    switch (syntax) {
      case RdfSyntax::Turtle:
      case RdfSyntax::TriG: {
        std::vector<ParsedTerm> graph_names;
        auto statements = turtle_parse_document(text, bases, syntax == RdfSyntax::TriG, prefixes,
                                                graph_names, initial_prefixes);
        if (!statements) return std::unexpected(std::move(statements.error()));
        TermInterner interner(set);
        set.rows.reserve(statements->size());
        for (const ParsedStatement& st : *statements) interner.add_statement(st);
        for (const ParsedTerm& g : graph_names) set.graph_names.push_back(interner.intern_atom(g));
        return set;
      }
      case RdfSyntax::NTriples:
      case RdfSyntax::NQuads: {
        auto r = parse_lines_into_set(text, syntax == RdfSyntax::NQuads, bases, sequential, set);
        if (!r) return std::unexpected(std::move(r.error()));
        return set;
      }
      case RdfSyntax::RdfXml:
        return std::unexpected(codec_parse_error("RDF/XML is not a line/Turtle-family format"));
      default:
        return std::unexpected(codec_parse_error(
            "TriX / HexTuples / JSON-LD / YAML-LD are not line/Turtle-family formats"));
    }
  } catch (const lex::InternalFailure& failure) {
    return std::unexpected(
        codec_plain_error("native-codec-panic", "native RDF text parser panicked while parsing " +
                                                    std::string(syntax_row(syntax).media_type) +
                                                    ": " + failure.message()));
  }
}

}  // namespace korvan::rdf

#include "rdf/codec/parse_driver.h"

#include <tbb/parallel_for.h>

#include <limits>
#include <optional>

#include "base/internal_failure.h"
#include "base/try.h"
#include "base/worker_pool.h"
#include "hash/fixed_hash.h"
#include "hash/flat_hash_map.h"
#include "lex/text/byte_scan.h"
#include "rdf/codec/codec_error.h"
#include "rdf/statements/statement_interner.h"
#include "rdf/turtle/ntriples_parser.h"
#include "rdf/turtle/text_parse_common.h"
#include "rdf/turtle/turtle_parser.h"

namespace korvan::rdf {
namespace {

using Err = lex::RdfDiagnostic;

using TermInterner = StatementInterner;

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
      StatementInterner::AtomKey key{t.kind, *t.value, {}, {}, datatype};
      if (t.language) key.language = *t.language;
      if (t.direction) key.direction = *t.direction;
      global = whole_.intern_key(key);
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

// Parses N-Triples or N-Quads text straight into `set`: on the calling thread for small inputs,
// else in parallel chunks, each interned on its own and merged in input order.
[[nodiscard]] std::expected<void, Err> parse_lines_into_set(std::string_view text, bool quads,
                                                            const iri::BaseStack& bases,
                                                            bool sequential,
                                                            ParsedStatements& set) {
  TermInterner whole(set);
  // A statement line of the common kind holds some 80 to 150 bytes.
  whole.reserve(text.size() / 96);
  // With one worker thread, chunks would only add the merge.
  if (text.size() < kLineParallelMinBytes || sequential || !base::several_threads()) {
    return parse_ntriples_lines_interned(text, quads, 1, bases, whole);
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
    auto r =
        parse_ntriples_lines_interned(chunks[i].text, quads, chunks[i].first_line, bases, local);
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

std::vector<LineChunk> line_chunks(std::string_view text) {
  const auto threads = static_cast<size_t>(base::max_concurrency());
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
      base::throw_internal_failure("buffer line count fits u64");
    }
    line += lines;
    start = end;
  }
  return chunks;
}

[[nodiscard]] std::expected<std::vector<ParsedStatement>, lex::RdfDiagnostic>
parse_ntriples_parallel(std::string_view text, bool quads, const iri::BaseStack& bases) {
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

[[nodiscard]] std::expected<ParsedStatements, lex::RdfDiagnostic> text_parse_document(
    RdfSyntax syntax, std::string_view text, iri::BaseStack& bases, bool sequential,
    std::vector<std::pair<std::string, std::string>>& prefixes,
    std::span<const std::pair<std::string, std::string>> initial_prefixes) {
  if (text.size() >= std::numeric_limits<uint32_t>::max()) {
    std::string_view rest = text;
    uint64_t line = 1;
    while (std::optional<SourceLine> l = next_source_line(rest)) {
      KORVAN_TRY(check_line_column_limit(l->text, line));
      ++line;
    }
  }
  try {
    ParsedStatements set;
    switch (syntax) {
      case RdfSyntax::Turtle:
      case RdfSyntax::TriG: {
        // Statements are interned as the parser emits them, in the order it emits them.
        std::vector<ParsedTerm> graph_names;
        TermInterner interner(set);
        const TurtleStatementSink sink = [&](const ParsedTerm& s, const ParsedTerm& p,
                                             const ParsedTerm& o, const ParsedTerm* g) {
          interner.add_statement(s, p, o, g);
        };
        KORVAN_TRY(turtle_parse_document_into(text, bases, syntax == RdfSyntax::TriG, prefixes,
                                              graph_names, initial_prefixes, sink));
        for (const ParsedTerm& g : graph_names) set.graph_names.push_back(interner.intern_atom(g));
        return set;
      }
      case RdfSyntax::NTriples:
      case RdfSyntax::NQuads: {
        KORVAN_TRY(parse_lines_into_set(text, syntax == RdfSyntax::NQuads, bases, sequential, set));
        return set;
      }
      case RdfSyntax::RdfXml:
        return std::unexpected(codec_parse_error("RDF/XML is not a line/Turtle-family format"));
      default:
        return std::unexpected(codec_parse_error(
            "TriX / HexTuples / JSON-LD / YAML-LD are not line/Turtle-family formats"));
    }
  } catch (const base::InternalFailure& failure) {
    return std::unexpected(
        codec_plain_error("native-codec-panic", "native RDF text parser panicked while parsing " +
                                                    std::string(syntax_row(syntax).media_type) +
                                                    ": " + failure.message()));
  }
}

}  // namespace korvan::rdf

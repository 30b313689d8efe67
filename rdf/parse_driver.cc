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

// Interns parsed terms into the statement set under construction.
class TermInterner {
 public:
  explicit TermInterner(ParsedStatements& set) : set_(set) {}

  uint64_t intern(const ParsedTerm& term) {
    if (!term.is_triple()) return intern_atom(term);
    // Nesting is bounded by the parsers (128 levels), so the walk over the parts may recurse.
    const ParsedTriple& t = *term.triple;
    uint64_t s = intern(t.s), p = intern(t.p), o = intern(t.o);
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
    std::optional<uint64_t> datatype;
    if (term.is_literal() && term.datatype)
      datatype = intern_key(StatementTermKind::Iri, *term.datatype, nullptr, nullptr, std::nullopt);
    switch (term.kind) {
      case ParsedTermKind::Iri:
        return intern_key(StatementTermKind::Iri, term.value, nullptr, nullptr, std::nullopt);
      case ParsedTermKind::Blank:
        return intern_key(StatementTermKind::Bnode, term.value, nullptr, nullptr, std::nullopt);
      case ParsedTermKind::Literal:
        return intern_key(StatementTermKind::Literal, term.value,
                          term.language ? &*term.language : nullptr,
                          term.direction ? &*term.direction : nullptr, datatype);
      case ParsedTermKind::Triple:
        break;
    }
    lex::throw_internal_failure(
        "internal error: entered unreachable code: triple terms are keyed structurally, not as "
        "atoms");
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

  uint64_t intern_key(StatementTermKind kind, const std::string& value, const std::string* language,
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
    st.value = value;
    if (language) st.language = *language;
    if (direction) st.direction = *direction;
    st.datatype = datatype;
    set_.terms.push_back(std::move(st));
    if (atom_chain_.size() < set_.terms.size()) atom_chain_.resize(set_.terms.size(), kNone);
    atom_chain_[index] = it->second;
    it->second = static_cast<uint32_t>(index);
    return index;
  }

  ParsedStatements& set_;
  hash::FlatHashMap<uint64_t, uint32_t> atom_heads_;
  std::vector<uint32_t> atom_chain_;  // by term index
  hash::FlatHashMap<uint64_t, uint32_t> triple_heads_;
  std::vector<uint32_t> triple_chain_;
  std::vector<uint32_t> triple_row_of_;
};

void intern_statements(ParsedStatements& set, const std::vector<ParsedStatement>& statements,
                       const std::vector<ParsedTerm>& graph_names) {
  TermInterner interner(set);
  set.rows.reserve(statements.size());
  // Folded reifier rows are kept once each.
  hash::FlatHashMap<uint64_t, uint32_t> reifier_heads;
  std::vector<uint32_t> reifier_chain;
  for (const ParsedStatement& st : statements) {
    const ParsedTerm& s = st.spo[0];
    const ParsedTerm& p = st.spo[1];
    const ParsedTerm& o = st.spo[2];
    if (!st.graph && p.is_iri() && p.value == kRdfReifiesIri && o.is_triple() &&
        (s.is_iri() || s.is_blank())) {
      uint64_t r = interner.intern_atom(s);
      uint64_t ts = interner.intern(o.triple->s);
      uint64_t tp = interner.intern(o.triple->p);
      uint64_t to = interner.intern(o.triple->o);
      hash::FixedHasher h;
      h.write_int(r);
      h.write_int(ts);
      h.write_int(tp);
      h.write_int(to);
      auto [it, inserted] = reifier_heads.try_emplace(h.finish(), kNone);
      bool present = false;
      for (uint32_t i = it->second; i != kNone && !present; i = reifier_chain[i]) {
        const TripleRow& row = set.triple_rows[i];
        present = row.key == r && row.subject == ts && row.predicate == tp && row.object == to;
      }
      if (present) continue;
      uint32_t row_index = static_cast<uint32_t>(set.triple_rows.size());
      set.triple_rows.push_back(TripleRow{r, ts, tp, to, 0, 0});
      if (reifier_chain.size() <= row_index) reifier_chain.resize(row_index + 1, kNone);
      reifier_chain[row_index] = it->second;
      it->second = row_index;
      continue;
    }
    StatementRow row;
    row.subject = interner.intern(s);
    row.predicate = interner.intern(p);
    row.object = interner.intern(o);
    if (st.graph) {
      row.has_graph = 1;
      row.graph = interner.intern(*st.graph);
    }
    set.rows.push_back(row);
  }
  for (const ParsedTerm& g : graph_names) set.graph_names.push_back(interner.intern_atom(g));
}

std::expected<std::vector<ParsedStatement>, Err> parse_statements(
    RdfSyntax syntax, std::string_view text, iri::BaseStack& bases, bool sequential,
    std::vector<std::pair<std::string, std::string>>& prefixes,
    std::vector<ParsedTerm>& graph_names) {
  switch (syntax) {
    case RdfSyntax::Turtle:
    case RdfSyntax::TriG:
      return turtle_parse_document(text, bases, syntax == RdfSyntax::TriG, prefixes, graph_names);
    case RdfSyntax::NTriples:
    case RdfSyntax::NQuads: {
      bool quads = syntax == RdfSyntax::NQuads;
      if (text.size() < kLineParallelMinBytes || sequential) {
        return parse_ntriples_lines(text, quads, 1, bases);
      }
      return parse_ntriples_parallel(text, quads, bases);
    }
    case RdfSyntax::RdfXml:
      return std::unexpected(codec_parse_error("RDF/XML is not a line/Turtle-family format"));
    default:
      return std::unexpected(codec_parse_error(
          "TriX / HexTuples / JSON-LD / YAML-LD are not line/Turtle-family formats"));
  }
}

uint64_t count_terminators(std::string_view chunk) {
  uint64_t n = 0;
  std::string_view rest = chunk;
  while (std::optional<SourceLine> line = next_source_line(rest)) {
    if (line->terminator != 0) ++n;
  }
  return n;
}

}  // namespace

std::expected<std::vector<ParsedStatement>, lex::RdfDiagnostic> parse_ntriples_parallel(
    std::string_view text, bool quads, const iri::BaseStack& bases) {
  size_t threads = static_cast<size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  size_t chunk_size = text.size() / (4 * threads);
  chunk_size = std::clamp<size_t>(chunk_size, 262144, 4194304);
  struct Chunk {
    std::string_view text;
    uint64_t first_line;
    std::optional<std::expected<std::vector<ParsedStatement>, Err>> result;
  };
  std::vector<Chunk> chunks;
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
        // A search that began on the LF of a CRLF ends after that LF.
        ++end;
      }
    } else {
      end = text.size();
    }
    std::string_view piece = text.substr(start, end - start);
    chunks.push_back(Chunk{piece, line, std::nullopt});
    uint64_t lines = count_terminators(piece);
    if (line > std::numeric_limits<uint64_t>::max() - lines) {
      lex::throw_internal_failure("buffer line count fits u64");
    }
    line += lines;
    start = end;
  }
  tbb::parallel_for(size_t{0}, chunks.size(), [&](size_t i) {
    chunks[i].result = parse_ntriples_lines(chunks[i].text, quads, chunks[i].first_line, bases);
  });
  std::vector<ParsedStatement> out;
  for (Chunk& c : chunks) {
    if (!*c.result) return std::unexpected(std::move(c.result->error()));
    if (out.empty()) {
      out = std::move(**c.result);
    } else {
      out.reserve(out.size() + (*c.result)->size());
      for (ParsedStatement& st : **c.result) out.push_back(std::move(st));
    }
  }
  return out;
}

std::expected<ParsedStatements, lex::RdfDiagnostic> text_parse_document(
    RdfSyntax syntax, std::string_view text, iri::BaseStack& bases, bool sequential,
    std::vector<std::pair<std::string, std::string>>& prefixes) {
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
    std::vector<ParsedTerm> graph_names;
    auto statements = parse_statements(syntax, text, bases, sequential, prefixes, graph_names);
    if (!statements) return std::unexpected(std::move(statements.error()));
    ParsedStatements set;
    intern_statements(set, *statements, graph_names);
    return set;
  } catch (const lex::InternalFailure& failure) {
    return std::unexpected(
        codec_plain_error("native-codec-panic", "native RDF text parser panicked while parsing " +
                                                    std::string(syntax_row(syntax).media_type) +
                                                    ": " + failure.message()));
  }
}

}  // namespace korvan::rdf

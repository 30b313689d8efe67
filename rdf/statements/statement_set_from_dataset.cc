#include "rdf/statements/statement_set_from_dataset.h"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <utility>

#include "base/internal_failure.h"
#include "base/try.h"
#include "iri/resolve.h"
#include "lex/escape/label_escape.h"
#include "lex/escape/ntriples_escape.h"
#include "rdf-core/terms/term_table.h"
#include "rdf/codec/codec_error.h"

namespace korvan::rdf {
namespace {

using rdf_core::RdfDataset;
using rdf_core::TermId;
using rdf_core::TermKind;
using rdf_core::TermView;

lex::LabelKind label_grammar(RdfSyntax syntax) {
  if (syntax == RdfSyntax::RdfXml) return lex::LabelKind::XmlName;
  if (syntax == RdfSyntax::TriX) return lex::LabelKind::XmlToken;
  return lex::LabelKind::BlankNodeLabel;
}

void append_u64(std::string& key, uint64_t v) { key.append(reinterpret_cast<const char*>(&v), 8); }

void append_opt(std::string& key, const std::optional<std::string>& text) {
  key += text ? '\x01' : '\x00';
  if (text) {
    append_u64(key, text->size());
    key += *text;
  }
}

// The whole-term key of the insert-or-find index.
std::string term_key(const StatementTerm& t) {
  std::string key(1, static_cast<char>(t.kind));
  append_opt(key, t.value);
  key += t.datatype ? '\x01' : '\x00';
  append_u64(key, t.datatype.value_or(0));
  append_opt(key, t.language);
  append_opt(key, t.direction);
  key += t.triple_key ? '\x01' : '\x00';
  append_u64(key, t.triple_key.value_or(0));
  return key;
}

class StatementMaterializer {
 public:
  StatementMaterializer(const RdfDataset& dataset, lex::LabelKind grammar)
      : dataset_(dataset), grammar_(grammar) {
    terms_.reserve(dataset.term_count());
  }

  // The index of dataset term `root`, nested triple terms materialized innermost first.
  [[nodiscard]] std::expected<uint64_t, lex::RdfDiagnostic> term_tree(TermId root) {
    // Most calls find a term met before; only a new term needs the work stack.
    if (auto known = cache_.find(root); known != cache_.end()) return known->second;
    struct Frame {
      TermId id;
      bool expanded;
    };
    std::vector<Frame> stack{{root, false}};
    while (!stack.empty()) {
      Frame frame = stack.back();
      if (cache_.contains(frame.id)) {
        stack.pop_back();
        continue;
      }
      const TermView view = dataset_.terms().get(frame.id);
      if (view.kind != TermKind::Triple) {
        KORVAN_TRY(leaf(frame.id, view));
        stack.pop_back();
        continue;
      }
      if (!frame.expanded) {
        stack.back().expanded = true;
        stack.push_back({view.o, false});
        stack.push_back({view.p, false});
        stack.push_back({view.s, false});
        continue;
      }
      stack.pop_back();
      const uint64_t s = cache_.find(view.s)->second;
      const uint64_t p = cache_.find(view.p)->second;
      const uint64_t o = cache_.find(view.o)->second;
      cache_.insert_or_assign(frame.id, triple_intern(s, p, o));
    }
    return cache_.find(root)->second;
  }

  std::vector<StatementTerm> take_terms() { return std::move(terms_); }
  std::vector<TripleRow>& triple_rows() { return triple_rows_; }

 private:
  uint64_t insert(StatementTerm term) {
    auto [it, inserted] = index_.try_emplace(term_key(term), terms_.size());
    if (inserted) terms_.push_back(std::move(term));
    return it->second;
  }

  uint64_t triple_intern(uint64_t s, uint64_t p, uint64_t o) {
    std::string key;
    append_u64(key, s);
    append_u64(key, p);
    append_u64(key, o);
    auto [it, inserted] = triples_.try_emplace(std::move(key), terms_.size());
    if (inserted) {
      const uint64_t own = terms_.size();
      StatementTerm term;
      term.kind = StatementTermKind::Triple;
      term.triple_key = own;
      terms_.push_back(std::move(term));
      triple_rows_.push_back({own, s, p, o, 0, 0});
    }
    return it->second;
  }

  [[nodiscard]] std::expected<uint64_t, lex::RdfDiagnostic> leaf(TermId id, const TermView& view) {
    StatementTerm term;
    switch (view.kind) {
      case TermKind::Iri:
        term.value = std::string(view.text);
        break;
      case TermKind::Blank:
        term.kind = StatementTermKind::Bnode;
        term.value = lex::escape_label_if_unsafe(view.text, view.scope, grammar_).view();
        break;
      case TermKind::Literal: {
        term.kind = StatementTermKind::Literal;
        term.value = std::string(view.text);
        if (view.direction) term.direction = std::string(base_direction_string(*view.direction));
        if (view.language) {
          term.language = std::string(*view.language);
          break;
        }
        const TermView datatype = dataset_.terms().get(view.datatype);
        if (datatype.kind != TermKind::Iri) {
          return std::unexpected(
              codec_plain_error("native-codec-datatype-not-iri", "literal datatype is not an IRI"));
        }
        if (datatype.text != lex::kXsdString) {
          StatementTerm iri;
          iri.value = std::string(datatype.text);
          term.datatype = insert(std::move(iri));
        }
        break;
      }
      case TermKind::Triple:
        base::throw_internal_failure("a triple term is expanded by its caller");
    }
    const uint64_t index = insert(std::move(term));
    cache_.insert_or_assign(id, index);
    return index;
  }

  const RdfDataset& dataset_;
  lex::LabelKind grammar_;
  std::vector<StatementTerm> terms_;
  hash::FlatHashMap<std::string, uint64_t, hash::PlacementHash<std::string>> index_;
  hash::FlatHashMap<TermId, uint64_t> cache_;
  hash::FlatHashMap<std::string, uint64_t, hash::PlacementHash<std::string>> triples_;
  std::vector<TripleRow> triple_rows_;
};

std::string_view base_direction_string_of(const std::optional<std::string>& d) {
  return d ? std::string_view(*d) : std::string_view{};
}

// The ranks of a row's terms, in the order the row sorts by.
using RankKey = std::array<uint64_t, 5>;

// `rows` stably ordered by their rank keys: sorted as (key, position) pairs, so rows with equal
// keys keep their order.
template <typename Row, typename KeyOf>
std::vector<Row> sorted_by_ranks(const std::vector<Row>& rows, KeyOf key_of) {
  struct Entry {
    RankKey key;
    uint64_t position;
  };
  std::vector<Entry> entries;
  entries.reserve(rows.size());
  for (uint64_t i = 0; i < rows.size(); ++i) entries.push_back({key_of(rows[i]), i});
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    for (size_t f = 0; f < a.key.size(); ++f) {
      if (a.key[f] != b.key[f]) return a.key[f] < b.key[f];
    }
    return a.position < b.position;
  });
  std::vector<Row> sorted;
  sorted.reserve(rows.size());
  for (const Entry& e : entries) sorted.push_back(rows[e.position]);
  return sorted;
}

}  // namespace

std::string iri_text_for_write(std::string_view iri, const iri::ParsedIri* base) {
  if (base == nullptr) return std::string(iri);
  auto parsed = iri::iri_parse(iri);
  if (!parsed) return std::string(iri);
  if (std::optional<std::string> relative = iri::iri_relativize(*parsed, *base)) {
    return std::move(*relative);
  }
  return std::string(iri);
}

TripleMap triple_map_build(const std::vector<TripleRow>& rows) {
  TripleMap map;
  for (const TripleRow& row : rows)
    map.try_emplace(row.key, std::array{row.subject, row.predicate, row.object});
  return map;
}

namespace {

void write_iri_term(const StatementTerm& term, const iri::ParsedIri* base, bool abbreviate_reifies,
                    std::string& out) {
  if (!term.value) {
    out += "<>";
  } else if (abbreviate_reifies && *term.value == kRdfReifiesIri) {
    out += "rdf:reifies";
  } else if (base == nullptr) {
    lex::write_iri_ref_escaped(*term.value, out);
  } else {
    lex::write_iri_ref_escaped(iri_text_for_write(*term.value, base), out);
  }
}

// Writes a literal's quoted lexical form and, when it has one, "@" and its language with the
// base direction; the caller writes the datatype of a literal without a language.
void write_literal_form_and_language(const StatementTerm& term, std::string& out) {
  out += '"';
  if (term.value) lex::write_literal_string_escaped(*term.value, out);
  out += '"';
  if (!term.language) return;
  out += '@';
  out += *term.language;
  const std::string_view direction = base_direction_string_of(term.direction);
  if (direction == "ltr" || direction == "rtl") {
    out += "--";
    out += direction;
  }
}

// Writes term `n` when it needs no work stack (no triple term, no datatype other than an IRI
// term) and says whether it did; otherwise writes nothing.
bool write_flat_term(const std::vector<StatementTerm>& terms, uint64_t n,
                     const iri::ParsedIri* base, bool abbreviate_reifies, std::string& out) {
  const StatementTerm& term = terms[n];
  switch (term.kind) {
    case StatementTermKind::Iri:
      write_iri_term(term, base, abbreviate_reifies, out);
      return true;
    case StatementTermKind::Bnode:
      if (!term.value) return false;
      out += "_:";
      out += *term.value;
      return true;
    case StatementTermKind::Literal: {
      const StatementTerm* datatype = nullptr;
      if (!term.language && term.datatype) {
        if (*term.datatype >= terms.size()) return false;
        datatype = &terms[*term.datatype];
        if (datatype->kind != StatementTermKind::Iri) return false;
      }
      write_literal_form_and_language(term, out);
      if (!term.language && datatype != nullptr) {
        out += "^^";
        write_iri_term(*datatype, base, abbreviate_reifies, out);
      }
      return true;
    }
    case StatementTermKind::Triple:
      return false;
  }
  return false;
}

}  // namespace

void statement_term_write(const std::vector<StatementTerm>& terms, const TripleMap& map, uint64_t n,
                          const iri::ParsedIri* base, bool abbreviate_reifies, std::string& out) {
  if (n < terms.size() && write_flat_term(terms, n, base, abbreviate_reifies, out)) return;
  struct Piece {
    std::string_view text;
    uint64_t term;
    bool is_term;
  };
  std::vector<Piece> stack{{{}, n, true}};
  while (!stack.empty()) {
    const Piece piece = stack.back();
    stack.pop_back();
    if (!piece.is_term) {
      out += piece.text;
      continue;
    }
    if (piece.term >= terms.size()) {
      base::throw_internal_failure("statement set term index " + std::to_string(piece.term) +
                                   " is out of range for " + std::to_string(terms.size()) +
                                   " terms");
    }
    const StatementTerm& term = terms[piece.term];
    switch (term.kind) {
      case StatementTermKind::Bnode:
        out += "_:";
        if (term.value) {
          out += *term.value;
        } else {
          out += 'b';
          out += std::to_string(piece.term);
        }
        break;
      case StatementTermKind::Literal:
        write_literal_form_and_language(term, out);
        if (!term.language && term.datatype) {
          out += "^^";
          stack.push_back({{}, *term.datatype, true});
        }
        break;
      case StatementTermKind::Triple: {
        auto found = term.triple_key ? map.find(*term.triple_key) : map.end();
        if (found == map.end()) {
          // Every triple term of a set is defined by a triple row; writing a made-up name
          // instead would silently change the graph.
          base::throw_internal_failure("statement set triple term " + std::to_string(piece.term) +
                                       " has no defining triple row");
        }
        const auto& [s, p, o] = found->second;
        out += "<<( ";
        stack.push_back({" )>>", 0, false});
        stack.push_back({{}, o, true});
        stack.push_back({" ", 0, false});
        stack.push_back({{}, p, true});
        stack.push_back({" ", 0, false});
        stack.push_back({{}, s, true});
        break;
      }
      case StatementTermKind::Iri:
        write_iri_term(term, base, abbreviate_reifies, out);
        break;
    }
  }
}

void parsed_statements_sort(ParsedStatements& set) {
  const TripleMap map = triple_map_build(set.triple_rows);
  // The text of every term, rendered once into one buffer: triple terms are found only through
  // their own self rows, which sorting does not change, so the texts stay valid across the sorts.
  const uint64_t n = set.terms.size();
  std::string arena;
  std::vector<uint64_t> ends(n);
  for (uint64_t i = 0; i < n; ++i) {
    statement_term_write(set.terms, map, i, nullptr, false, arena);
    ends[i] = arena.size();
  }
  auto text = [&](uint64_t i) {
    const uint64_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(arena).substr(begin, ends[i] - begin);
  };
  // Every term gets the rank of its text once (equal texts share a rank), so the row sorts
  // compare integers: the order and its ties are those of comparing the texts themselves.
  std::vector<uint64_t> by_text(n);
  std::iota(by_text.begin(), by_text.end(), uint64_t{0});
  std::sort(by_text.begin(), by_text.end(),
            [&](uint64_t a, uint64_t b) { return text(a) < text(b); });
  std::vector<uint64_t> rank(n);
  for (uint64_t k = 0, r = 0; k < n; ++k) {
    if (k > 0 && text(by_text[k]) != text(by_text[k - 1])) ++r;
    rank[by_text[k]] = r;
  }
  auto rank_of = [&](uint64_t i) {
    if (i >= n) {
      base::throw_internal_failure("statement set term index " + std::to_string(i) +
                                   " is out of range for " + std::to_string(n) + " terms");
    }
    return rank[i];
  };
  // A row without a graph sorts before every row with one.
  auto graph_rank = [&](uint64_t has_graph, uint64_t graph) {
    return has_graph == 0 ? 0 : rank_of(graph) + 1;
  };
  set.rows = sorted_by_ranks(set.rows, [&](const StatementRow& r) {
    return RankKey{rank_of(r.subject), rank_of(r.predicate), rank_of(r.object),
                   graph_rank(r.has_graph, r.graph), 0};
  });
  set.triple_rows = sorted_by_ranks(set.triple_rows, [&](const TripleRow& r) {
    return RankKey{rank_of(r.key), rank_of(r.subject), rank_of(r.predicate), rank_of(r.object),
                   graph_rank(r.has_graph, r.graph)};
  });
  set.annotation_rows = sorted_by_ranks(set.annotation_rows, [&](const StatementRow& r) {
    return RankKey{rank_of(r.subject), rank_of(r.predicate), rank_of(r.object),
                   graph_rank(r.has_graph, r.graph), 0};
  });
  std::stable_sort(set.graph_names.begin(), set.graph_names.end(),
                   [&](uint64_t a, uint64_t b) { return rank_of(a) < rank_of(b); });
  set.graph_names.erase(std::unique(set.graph_names.begin(), set.graph_names.end()),
                        set.graph_names.end());
}

[[nodiscard]] std::expected<ParsedStatements, lex::RdfDiagnostic> materialize_statements(
    const RdfDataset& dataset, RdfSyntax syntax, StatementLayer layer,
    std::optional<iri::ParsedIri> base) {
  if (dataset.term_count() >= (uint64_t{1} << 53) ||
      dataset.quad_count() > uint64_t{0x333333333333333}) {
    return std::unexpected(codec_plain_error(
        "native-codec-capacity", "materialization exceeds local allocation address space"));
  }
  const bool named_graphs = syntax_row(syntax).named_graphs == 1;
  StatementMaterializer m(dataset, label_grammar(syntax));
  ParsedStatements set;
  set.base = std::move(base);
  set.rows.reserve(dataset.quad_count());
  auto term = [&](TermId id) { return m.term_tree(id); };
  for (const rdf_core::QuadRow& q : dataset.quads()) {
    if (!named_graphs && q.g != 0) continue;
    StatementRow row;
    for (auto [id, slot] : {std::pair{q.s, &row.subject}, std::pair{q.p, &row.predicate},
                            std::pair{q.o, &row.object}}) {
      const auto index = KORVAN_TRY(term(id));
      *slot = index;
    }
    if (q.g != 0) {
      const auto graph = KORVAN_TRY(term(q.g));
      row.has_graph = 1;
      row.graph = graph;
    }
    set.rows.push_back(row);
  }
  if (layer == StatementLayer::Emit) {
    for (const rdf_core::ReifierRow& r : dataset.reifiers()) {
      if (!named_graphs && r.graph != 0) continue;
      const auto reifier = KORVAN_TRY(term(r.reifier));
      const TermView bound = dataset.terms().get(r.triple);
      if (bound.kind != TermKind::Triple) {
        return std::unexpected(codec_plain_error("native-codec-reifier-not-triple",
                                                 "a reifier must bind a triple term"));
      }
      TripleRow row{reifier, 0, 0, 0, 0, 0};
      for (auto [id, slot] : {std::pair{bound.s, &row.subject}, std::pair{bound.p, &row.predicate},
                              std::pair{bound.o, &row.object}}) {
        const auto index = KORVAN_TRY(term(id));
        *slot = index;
      }
      if (r.graph != 0) {
        const auto graph = KORVAN_TRY(term(r.graph));
        row.has_graph = 1;
        row.graph = graph;
      }
      m.triple_rows().push_back(row);
    }
    for (const rdf_core::AnnotationRow& a : dataset.annotations()) {
      if (!named_graphs && a.graph != 0) continue;
      StatementRow row;
      for (auto [id, slot] :
           {std::pair{a.reifier, &row.subject}, std::pair{a.predicate, &row.predicate},
            std::pair{a.object, &row.object}}) {
        const auto index = KORVAN_TRY(term(id));
        *slot = index;
      }
      if (a.graph != 0) {
        const auto graph = KORVAN_TRY(term(a.graph));
        row.has_graph = 1;
        row.graph = graph;
      }
      set.annotation_rows.push_back(row);
    }
  }
  if (named_graphs) {
    for (TermId g : dataset.named_graphs()) {
      const auto graph = KORVAN_TRY(term(g));
      set.graph_names.push_back(graph);
    }
  }
  set.triple_rows = std::move(m.triple_rows());
  set.terms = m.take_terms();
  parsed_statements_sort(set);
  return set;
}

}  // namespace korvan::rdf

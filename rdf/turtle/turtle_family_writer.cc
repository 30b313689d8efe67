#include "rdf/turtle/turtle_family_writer.h"

#include <string>

#include "base/internal_failure.h"
#include "hash/flat_hash_map.h"
#include "lex/escape/ntriples_escape.h"
#include "rdf/codec/codec_error.h"
#include "rdf/statements/statement_set_from_dataset.h"

namespace korvan::rdf {
namespace {

bool is_self_row(const ParsedStatements& set, const TripleRow& row) {
  if (row.key >= set.terms.size()) return false;
  const StatementTerm& term = set.terms[row.key];
  return term.kind == StatementTermKind::Triple && term.triple_key == row.key;
}

bool has_graph_rows(const ParsedStatements& set) {
  for (const StatementRow& r : set.rows)
    if (r.has_graph) return true;
  for (const TripleRow& r : set.triple_rows)
    if (r.has_graph) return true;
  for (const StatementRow& r : set.annotation_rows)
    if (r.has_graph) return true;
  return false;
}

bool nothing_to_write(const ParsedStatements& set) {
  if (!set.rows.empty() || !set.annotation_rows.empty()) return false;
  for (const TripleRow& r : set.triple_rows) {
    if (!is_self_row(set, r)) return false;
  }
  return true;
}

class LineWriter {
 public:
  LineWriter(const ParsedStatements& set, lex::BufferedSink& sink, bool abbreviate_reifies)
      : set_(set),
        sink_(sink),
        base_(set.base ? &*set.base : nullptr),
        abbreviate_(abbreviate_reifies),
        map_(triple_map_build(set.triple_rows)) {}

  void term(uint64_t n) { statement_term_write(set_.terms, map_, n, base_, abbreviate_, line_); }
  void text(std::string_view t) { line_ += t; }
  void iri(std::string_view iri) {
    lex::write_iri_ref_escaped(iri_text_for_write(iri, base_), line_);
  }
  void flush() {
    sink_.write(line_);
    line_.clear();
  }
  void spo(uint64_t s, uint64_t p, uint64_t o) {
    term(s);
    text(" ");
    term(p);
    text(" ");
    term(o);
  }
  void reifier_line(const TripleRow& r, bool prefixed) {
    term(r.key);
    if (prefixed) {
      text(" rdf:reifies ");
    } else {
      text(" ");
      iri(kRdfReifiesIri);
      text(" ");
    }
    text("<<( ");
    spo(r.subject, r.predicate, r.object);
    text(" )>>");
  }
  // " [graph] .\n"
  void finish(uint64_t has_graph, uint64_t graph) {
    if (has_graph) {
      text(" ");
      term(graph);
    }
    text(" .\n");
    flush();
  }

  // Statement lines of Turtle, N-Triples and N-Quads bodies.
  void statement_lines() {
    for (const StatementRow& r : set_.rows) {
      spo(r.subject, r.predicate, r.object);
      finish(r.has_graph, r.graph);
    }
    for (const TripleRow& r : set_.triple_rows) {
      if (is_self_row(set_, r)) continue;
      reifier_line(r, false);
      finish(r.has_graph, r.graph);
    }
    for (const StatementRow& r : set_.annotation_rows) {
      spo(r.subject, r.predicate, r.object);
      finish(r.has_graph, r.graph);
    }
  }

  // Opens, keeps or closes the TriG graph block for a statement of graph (has_graph, graph).
  void switch_block(uint64_t has_graph, uint64_t graph) {
    if (!has_graph) {
      if (open_) {
        text("}\n");
        open_.reset();
      }
      return;
    }
    std::string name;
    statement_term_write(set_.terms, map_, graph, base_, abbreviate_, name);
    if (!open_ || *open_ != name) {
      if (open_) text("}\n");
      text(name);
      text(" {\n");
      open_ = std::move(name);
    }
    text("  ");
  }

  void trig_body() {
    hash::FlatHashSet<uint64_t> used;
    for (const StatementRow& r : set_.rows) {
      switch_block(r.has_graph, r.graph);
      spo(r.subject, r.predicate, r.object);
      text(" .\n");
      flush();
      if (r.has_graph) used.insert(r.graph);
    }
    for (const TripleRow& r : set_.triple_rows) {
      if (is_self_row(set_, r)) continue;
      switch_block(r.has_graph, r.graph);
      reifier_line(r, true);
      text(" .\n");
      flush();
      if (r.has_graph) used.insert(r.graph);
    }
    for (const StatementRow& r : set_.annotation_rows) {
      switch_block(r.has_graph, r.graph);
      spo(r.subject, r.predicate, r.object);
      text(" .\n");
      flush();
      if (r.has_graph) used.insert(r.graph);
    }
    if (open_) {
      text("}\n");
      flush();
    }
    for (uint64_t g : set_.graph_names) {
      if (used.contains(g)) continue;
      term(g);
      text(" {}\n");
      flush();
    }
  }

  void base_directive() {
    if (!set_.base) return;
    text("@base ");
    lex::write_iri_ref_escaped(set_.base->text(), line_);
    text(" .\n");
    flush();
  }

 private:
  const ParsedStatements& set_;
  lex::BufferedSink& sink_;
  const iri::ParsedIri* base_;
  bool abbreviate_;
  TripleMap map_;
  std::string line_;
  std::optional<std::string> open_;
};

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> check_no_named_graphs(
    const ParsedStatements& set, std::string_view name) {
  if (!has_graph_rows(set)) return {};
  return std::unexpected(codec_plain_error("native-codec-serialize",
                                           std::string(name) + " cannot serialize a named graph"));
}

}  // namespace

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> line_codec_serialize(
    RdfSyntax syntax, const ParsedStatements& set, lex::BufferedSink& sink) {
  switch (syntax) {
    case RdfSyntax::Turtle: {
      if (auto ok = check_no_named_graphs(set, "Turtle"); !ok) return ok;
      if (nothing_to_write(set)) return {};
      LineWriter w(set, sink, false);
      w.base_directive();
      w.text("@prefix rdf: <");
      w.text(kRdfNamespace);
      w.text("> .\n@prefix xsd: <");
      w.text(kXsdNamespace);
      w.text("> .\n\n");
      w.flush();
      w.statement_lines();
      return {};
    }
    case RdfSyntax::TriG: {
      if (nothing_to_write(set) && set.graph_names.empty()) return {};
      LineWriter w(set, sink, true);
      w.base_directive();
      w.text("@prefix rdf: <");
      w.text(kRdfNamespace);
      w.text("> .\n\n");
      w.flush();
      w.trig_body();
      return {};
    }
    case RdfSyntax::NTriples: {
      if (auto ok = check_no_named_graphs(set, "N-Triples"); !ok) return ok;
      LineWriter(set, sink, false).statement_lines();
      return {};
    }
    case RdfSyntax::NQuads:
      LineWriter(set, sink, false).statement_lines();
      return {};
    default:
      base::throw_internal_failure(
          "internal error: entered unreachable code: LineCodec only wraps line/Turtle-family "
          "formats");
  }
}

}  // namespace korvan::rdf

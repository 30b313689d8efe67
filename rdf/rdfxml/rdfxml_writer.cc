#include "rdf/rdfxml/rdfxml_writer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/try.h"
#include "lex/escape/xml_escape.h"
#include "lex/text/text_format.h"
#include "lex/text/utf8.h"
#include "lex/xml/xml_reader.h"
#include "rdf/codec/codec_error.h"
#include "rdf/rdfxml/rdfxml_parser.h"
#include "rdf/statements/statement_set_from_dataset.h"

namespace korvan::rdf {
namespace {

using Err = lex::RdfDiagnostic;
template <class T>
using Result = std::expected<T, Err>;

constexpr std::string_view kName = kRdfXmlCodecName;
constexpr std::string_view kHeader =
    "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema#\"";
constexpr std::string_view kSpaces =
    "                                                                ";  // 64
static_assert(kSpaces.size() == 64);

Err serialize_error(std::string detail) { return codec_serialize_error(kName, std::move(detail)); }

void indent(lex::BufferedSink& sink, uint64_t n) { sink.write(kSpaces.substr(0, std::min<uint64_t>(n, 64))); }

[[nodiscard]] Result<void> escape(lex::BufferedSink& sink, std::string_view text,
                                  lex::XmlEscapeMode mode) {
  auto done = lex::xml_escape_to_sink(text, mode, sink);
  if (!done) return std::unexpected(serialize_error(done.error().message));
  return {};
}

[[nodiscard]] Result<void> write_attribute(lex::BufferedSink& sink, std::string_view name,
                                           std::string_view value) {
  sink.put(' ');
  sink.write(name);
  sink.write("=\"");
  KORVAN_TRY(escape(sink, value, lex::XmlEscapeMode::kAttributeValue));
  sink.put('"');
  return {};
}

bool is_ncname_start(char32_t c) { return c != ':' && lex::xml_is_name_start_char(c); }
bool is_ncname_char(char32_t c) { return c != ':' && lex::xml_is_name_char(c); }

struct QName {
  std::string_view prefix;
  std::string_view local;
};

// One entry of a subject's block: a statement (predicate, object) or a reification of the
// triple (subject, predicate, object).
struct Entry {
  bool reification;
  uint64_t s, p, o;
};

struct Group {
  uint64_t subject;
  std::vector<Entry> entries;
};

class Writer {
 public:
  Writer(const ParsedStatements& set, lex::BufferedSink& sink)
      : set_(set), sink_(sink), index_(triple_map_build(set.triple_rows)) {
    prefixes_.emplace(std::string(kRdfNamespace), "rdf");
    prefixes_.emplace(std::string(kXsdNamespace), "xsd");
  }

  [[nodiscard]] Result<void> run();

 private:
  [[nodiscard]] Result<const StatementTerm*> term(uint64_t id) const {
    return codec_term_at(kName, set_.terms, id);
  }
  [[nodiscard]] Result<std::string_view> value(const StatementTerm& t) const {
    return codec_term_value(kName, t);
  }
  [[nodiscard]] Result<std::string> subject_key(uint64_t id) const;
  [[nodiscard]] Result<void> declare(uint64_t predicate);
  void collect_nested(uint64_t object);
  [[nodiscard]] Result<QName> qname(std::string_view iri) const;
  [[nodiscard]] Result<void> subject_attribute(uint64_t id);
  [[nodiscard]] Result<void> property(uint64_t base_indent, uint64_t predicate, uint64_t object);
  std::string_view relative(std::string_view iri) {
    relative_ = iri_text_for_write(iri, set_.base ? &*set_.base : nullptr);
    return relative_;
  }

  const ParsedStatements& set_;
  lex::BufferedSink& sink_;
  TripleMap index_;
  std::map<std::string, Group> groups_;
  std::map<std::string, std::string> prefixes_;  // namespace IRI -> prefix
  uint64_t counter_ = 0;
  std::vector<std::array<uint64_t, 3>> worklist_;
  std::set<uint64_t> visited_;
  std::string relative_;
};

[[nodiscard]] Result<std::string> Writer::subject_key(uint64_t id) const {
  const StatementTerm* t = KORVAN_TRY(term(id));
  if (t->kind != StatementTermKind::Iri && t->kind != StatementTermKind::Bnode) {
    return std::unexpected(serialize_error(lex::str_cat(
        "a subject must be an IRI or blank node, got ", statement_term_kind_name(t->kind))));
  }
  const std::string_view v = KORVAN_TRY(value(*t));
  return lex::str_cat(t->kind == StatementTermKind::Iri ? "I" : "B", v);
}

[[nodiscard]] Result<void> Writer::declare(uint64_t predicate) {
  const StatementTerm* t = KORVAN_TRY(term(predicate));
  const std::string_view iri = KORVAN_TRY(value(*t));
  const auto [ns, local] = KORVAN_TRY(rdfxml_split_predicate(iri));
  if (!prefixes_.contains(std::string(ns))) {
    prefixes_.emplace(std::string(ns), lex::str_cat("ns", counter_++));
  }
  return {};
}

void Writer::collect_nested(uint64_t object) {
  if (object >= set_.terms.size()) return;
  const StatementTerm& t = set_.terms[object];
  if (t.kind != StatementTermKind::Triple || !t.triple_key || index_.empty()) return;
  auto bound = index_.find(*t.triple_key);
  if (bound == index_.end() || visited_.contains(object)) return;
  visited_.insert(object);
  worklist_.push_back(bound->second);
}

[[nodiscard]] Result<QName> Writer::qname(std::string_view iri) const {
  const auto [ns, local] = KORVAN_TRY(rdfxml_split_predicate(iri));
  auto found = prefixes_.find(std::string(ns));
  if (found == prefixes_.end()) {
    return std::unexpected(serialize_error(lex::str_cat(
        "no prefix is declared for namespace `", ns, "` (predicate `", iri,
        "`); an RDF/XML element name may not use an undeclared prefix")));
  }
  return QName{found->second, local};
}

[[nodiscard]] Result<void> Writer::subject_attribute(uint64_t id) {
  const StatementTerm* t = KORVAN_TRY(term(id));
  if (t->kind == StatementTermKind::Iri) {
    const std::string_view iri = KORVAN_TRY(value(*t));
    return write_attribute(sink_, "rdf:about", relative(iri));
  }
  if (t->kind == StatementTermKind::Bnode) {
    const std::string_view label = KORVAN_TRY(value(*t));
    return write_attribute(sink_, "rdf:nodeID", label);
  }
  return std::unexpected(serialize_error(lex::str_cat(
      "a subject must be an IRI or blank node, got ", statement_term_kind_name(t->kind))));
}

[[nodiscard]] Result<void> Writer::property(uint64_t base, uint64_t predicate, uint64_t object) {
  std::vector<QName> open;  // the triple-term levels opened and not yet closed
  for (;;) {
    const uint64_t depth = open.size();
    const uint64_t at = base + 4 * depth;
    const StatementTerm* p = KORVAN_TRY(term(predicate));
    const std::string_view p_iri = KORVAN_TRY(value(*p));
    const QName name = KORVAN_TRY(qname(p_iri));
    const StatementTerm* o = KORVAN_TRY(term(object));
    indent(sink_, at);
    lex::BufferedSink& s = sink_;
    s.put('<');
    s.write(name.prefix);
    s.put(':');
    s.write(name.local);
    if (o->kind == StatementTermKind::Iri) {
      const std::string_view iri = KORVAN_TRY(value(*o));
      KORVAN_TRY(write_attribute(s, "rdf:resource", relative(iri)));
      s.write("/>\n");
      break;
    }
    if (o->kind == StatementTermKind::Bnode) {
      const std::string_view label = KORVAN_TRY(value(*o));
      KORVAN_TRY(write_attribute(s, "rdf:nodeID", label));
      s.write("/>\n");
      break;
    }
    if (o->kind == StatementTermKind::Literal) {
      if (o->language) KORVAN_TRY(write_attribute(s, "xml:lang", *o->language));
      if (o->direction) {
        s.write(" xmlns:its=\"");
        s.write(kItsNamespace);
        s.write("\" its:dir=\"");
        s.write(*o->direction);
        s.put('"');
      }
      if (o->datatype) {
        const StatementTerm* dt = KORVAN_TRY(term(*o->datatype));
        const std::string_view dt_iri = KORVAN_TRY(value(*dt));
        KORVAN_TRY(write_attribute(s, "rdf:datatype", dt_iri));
      }
      s.put('>');
      const std::string_view lexical = KORVAN_TRY(value(*o));
      KORVAN_TRY(escape(s, lexical, lex::XmlEscapeMode::kTextContent));
      s.write("</");
      s.write(name.prefix);
      s.put(':');
      s.write(name.local);
      s.write(">\n");
      break;
    }
    // A triple term: its bound (subject, predicate, object) is written nested.
    if (!o->triple_key || index_.empty()) {
      return std::unexpected(serialize_error("a triple term has no reifier binding"));
    }
    auto bound = index_.find(*o->triple_key);
    if (bound == index_.end()) {
      return std::unexpected(serialize_error("a triple term has no reifier binding"));
    }
    const auto [ts, tp, to] = bound->second;
    s.write(" rdf:parseType=\"Triple\">\n");
    indent(s, at + 2);
    s.write("<rdf:Description");
    KORVAN_TRY(subject_attribute(ts));
    s.write(">\n");
    open.push_back(name);
    predicate = tp;
    object = to;
  }
  for (size_t k = open.size(); k-- > 0;) {
    indent(sink_, base + 4 * k + 2);
    sink_.write("</rdf:Description>\n");
    indent(sink_, base + 4 * k);
    sink_.write("</");
    sink_.write(open[k].prefix);
    sink_.put(':');
    sink_.write(open[k].local);
    sink_.write(">\n");
  }
  return {};
}

[[nodiscard]] Result<void> Writer::run() {
  const auto named = [](const auto& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.has_graph != 0; });
  };
  if (named(set_.rows) || named(set_.triple_rows) || named(set_.annotation_rows)) {
    return std::unexpected(serialize_error("cannot serialize a named graph"));
  }
  auto group_of = [&](uint64_t subject) -> Result<Group*> {
    std::string key = KORVAN_TRY(subject_key(subject));
    auto [it, inserted] = groups_.try_emplace(std::move(key), Group{subject, {}});
    return &it->second;
  };
  for (const StatementRow& row : set_.rows) {
    Group* g = KORVAN_TRY(group_of(row.subject));
    g->entries.push_back(Entry{false, 0, row.predicate, row.object});
  }
  for (const TripleRow& row : set_.triple_rows) {
    const bool defines_triple = row.key < set_.terms.size() &&
                                set_.terms[row.key].kind == StatementTermKind::Triple &&
                                set_.terms[row.key].triple_key == row.key;
    if (defines_triple) continue;
    Group* g = KORVAN_TRY(group_of(row.key));
    g->entries.push_back(Entry{true, row.subject, row.predicate, row.object});
  }
  for (const StatementRow& row : set_.annotation_rows) {
    Group* g = KORVAN_TRY(group_of(row.subject));
    g->entries.push_back(Entry{false, 0, row.predicate, row.object});
  }

  // Every predicate the document names gets its prefix before the header is written.
  for (const auto& [key, group] : groups_) {
    for (const Entry& e : group.entries) {
      if (e.reification) {
        worklist_.push_back({e.s, e.p, e.o});
        continue;
      }
      KORVAN_TRY(declare(e.p));
      collect_nested(e.o);
    }
  }
  for (size_t i = 0; i < worklist_.size(); ++i) {
    const auto [s, p, o] = worklist_[i];
    KORVAN_TRY(declare(p));
    collect_nested(o);
  }

  sink_.write(kHeader);
  for (const auto& [ns, prefix] : prefixes_) {
    if (prefix == "rdf" || prefix == "xsd") continue;
    sink_.write(" xmlns:");
    sink_.write(prefix);
    sink_.write("=\"");
    KORVAN_TRY(escape(sink_, ns, lex::XmlEscapeMode::kAttributeValue));
    sink_.put('"');
  }
  if (set_.base) KORVAN_TRY(write_attribute(sink_, "xml:base", set_.base->text()));
  sink_.write(" rdf:version=\"1.2\">\n");
  for (const auto& [key, group] : groups_) {
    sink_.write("  <rdf:Description");
    KORVAN_TRY(subject_attribute(group.subject));
    sink_.write(">\n");
    for (const Entry& e : group.entries) {
      if (!e.reification) {
        KORVAN_TRY(property(4, e.p, e.o));
        continue;
      }
      sink_.write("    <rdf:reifies rdf:parseType=\"Triple\">\n      <rdf:Description");
      KORVAN_TRY(subject_attribute(e.s));
      sink_.write(">\n");
      KORVAN_TRY(property(8, e.p, e.o));
      sink_.write("      </rdf:Description>\n    </rdf:reifies>\n");
    }
    sink_.write("  </rdf:Description>\n");
  }
  sink_.write("</rdf:RDF>\n");
  return {};
}

}  // namespace

[[nodiscard]] Result<std::pair<std::string_view, std::string_view>> rdfxml_split_predicate(
    std::string_view iri) {
  // Walk back over the trailing run of NCName characters; the local part starts at the run's
  // leftmost NCName start character.
  size_t run_start = iri.size();
  std::optional<size_t> split;
  while (run_start > 0) {
    const size_t at = lex::utf8_char_start(iri, run_start - 1);
    const lex::Utf8Decoded d = lex::utf8_decode(iri.substr(at));
    if (!d.valid || !is_ncname_char(d.c)) break;
    run_start = at;
    if (is_ncname_start(d.c)) split = at;
  }
  if (!split || *split == 0) {
    return std::unexpected(serialize_error(lex::str_cat(
        "predicate `", iri,
        "` has no XML NCName suffix, so RDF/XML cannot name it: an element name is a QName whose "
        "local part must match `NCName ::= NCNameStartChar NCNameChar*`, and this syntax has no "
        "other way to spell a predicate")));
  }
  return std::pair(iri.substr(0, *split), iri.substr(*split));
}

[[nodiscard]] Result<void> serialize_rdfxml(const ParsedStatements& set, lex::BufferedSink& sink) {
  Writer writer(set, sink);
  return writer.run();
}

}  // namespace korvan::rdf

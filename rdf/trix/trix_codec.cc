#include "rdf/trix/trix_codec.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/narrow.h"
#include "base/try.h"
#include "hash/flat_hash_map.h"
#include "iri/language_tag.h"
#include "lex/escape/quote.h"
#include "lex/escape/xml_escape.h"
#include "base/internal_failure.h"
#include "lex/text/grammar_terminals.h"
#include "lex/text/text_format.h"
#include "lex/xml/xml_reader.h"
#include "rdf/codec/codec_error.h"
#include "rdf/codec/codec_quads.h"

namespace korvan::rdf {
namespace {

using lex::XmlDocument;
using lex::XmlNodeKind;
using Err = lex::RdfDiagnostic;
template <class T>
using Result = std::expected<T, Err>;

Err parse_error(std::string detail) {
  return codec_parse_error_named(kTrixCodecName, std::move(detail));
}
Err serialize_error(std::string detail) {
  return codec_serialize_error(kTrixCodecName, std::move(detail));
}

// The local name of a TriX element (in the TriX namespace or in none); nothing otherwise.
std::optional<std::string_view> trix_local_name(const XmlDocument& doc, size_t node) {
  if (doc.nodes[node].kind != XmlNodeKind::Element) return std::nullopt;
  const auto [local, ns] = lex::xml_element_expanded_name(doc, node);
  if (ns && *ns != kTrixNamespace) return std::nullopt;
  return local;
}

std::vector<size_t> child_elements(const XmlDocument& doc, size_t node) {
  std::vector<size_t> out;
  for (size_t c : lex::xml_node_children(doc, node)) {
    if (doc.nodes[c].kind == XmlNodeKind::Element) out.push_back(c);
  }
  return out;
}

std::string element_text(const XmlDocument& doc, size_t node) {
  std::string out;
  for (size_t c : lex::xml_node_children(doc, node)) {
    if (doc.nodes[c].kind == XmlNodeKind::Text) out.append(doc.nodes[c].text);
  }
  return out;
}

std::string trimmed_text(const XmlDocument& doc, size_t node) {
  std::string text = element_text(doc, node);
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  size_t begin = 0, end = text.size();
  while (begin < end && space(text[begin])) ++begin;
  while (end > begin && space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

[[nodiscard]] Result<void> check_absolute(std::string_view text, const iri::BaseStack& bases) {
  auto checked = iri::iri_require_absolute_in_scope(bases, bases.size(), text);
  if (!checked) {
    return std::unexpected(
        codec_plain_error(checked.error().code(), lex::str_cat("TriX: ", checked.error().message())));
  }
  return {};
}

[[nodiscard]] Result<CodecTerm> read_term(const XmlDocument& doc, size_t node,
                                          const iri::BaseStack& bases) {
  const std::optional<std::string_view> name = trix_local_name(doc, node);
  if (name == "id") {
    std::string label = trimmed_text(doc, node);
    if (!lex::is_xml_label_token(label)) {
      return std::unexpected(
          parse_error("invalid blank-node identifier " + lex::quote_text(label)));
    }
    return CodecBlank{std::move(label)};
  }
  if (name == "uri") {
    std::string text = trimmed_text(doc, node);
    KORVAN_TRY(check_absolute(text, bases));
    return CodecIri{std::move(text)};
  }
  if (name == "plainLiteral") {
    CodecLiteral literal{element_text(doc, node), std::nullopt, std::nullopt, 2};
    for (const lex::XmlAttribute& a : lex::xml_element_attributes(doc, node)) {
      if (a.name.local() != "lang" || a.namespace_iri != std::optional(lex::kXmlNamespace)) continue;
      if (!a.value.empty()) {
        auto tag = iri::language_tag_parse(a.value, iri::LanguageTagMode::Lenient);
        if (!tag) {
          return std::unexpected(codec_plain_error(
              iri::language_tag_error_label(tag.error()),
              lex::str_cat("TriX: invalid language tag ", lex::quote_text(a.value), ": ",
                           iri::language_tag_error_message(tag.error()))));
        }
        literal.language = std::string(a.value);
      }
      break;
    }
    return literal;
  }
  if (name == "typedLiteral") {
    std::optional<std::string_view> datatype;
    for (const lex::XmlAttribute& a : lex::xml_element_attributes(doc, node)) {
      if (a.name.local() == "datatype" && !a.namespace_iri) {
        datatype = a.value;
        break;
      }
    }
    if (!datatype) return std::unexpected(parse_error("<typedLiteral> requires a datatype attribute"));
    KORVAN_TRY(check_absolute(*datatype, bases));
    return CodecLiteral{element_text(doc, node), std::string(*datatype), std::nullopt, 2};
  }
  return std::unexpected(
      parse_error(lex::str_cat("unexpected term element <", name.value_or("?"), ">")));
}

// A copy of a graph name (an IRI or a blank node).
CodecTerm copy_node(const CodecTerm& term) {
  if (const auto* iri = std::get_if<CodecIri>(&term)) return CodecIri{iri->text};
  return CodecBlank{std::get<CodecBlank>(term).label};
}

[[nodiscard]] Result<CodecTerm> read_node(const XmlDocument& doc, size_t node,
                                          const iri::BaseStack& bases) {
  CodecTerm term = KORVAN_TRY(read_term(doc, node, bases));
  if (!std::holds_alternative<CodecIri>(term) && !std::holds_alternative<CodecBlank>(term)) {
    return std::unexpected(parse_error("a subject or graph name must be a <uri> or <id>"));
  }
  return term;
}

[[nodiscard]] Result<std::vector<CodecStatement>> read_document(const XmlDocument& doc,
                                                                const iri::BaseStack& bases) {
  const size_t root = lex::xml_document_root_element(doc);
  if (trix_local_name(doc, root) != "TriX") {
    return std::unexpected(parse_error("document root is not a <TriX> element"));
  }
  std::vector<CodecStatement> statements;
  for (size_t graph : child_elements(doc, root)) {
    const auto graph_name = trix_local_name(doc, graph);
    if (graph_name != "graph") {
      return std::unexpected(parse_error(lex::str_cat(
          "unexpected element <", lex::xml_element_expanded_name(doc, graph).first,
          "> under <TriX>")));
    }
    std::optional<CodecTerm> name;
    bool seen_triple = false;
    for (size_t child : child_elements(doc, graph)) {
      const auto local = trix_local_name(doc, child);
      if (local == "triple") {
        seen_triple = true;
        const std::vector<size_t> terms = child_elements(doc, child);
        if (terms.size() != 3) {
          return std::unexpected(parse_error(lex::str_cat(
              "<triple> must have exactly three term children, found ", terms.size())));
        }
        CodecStatement st;
        st.subject = KORVAN_TRY(read_node(doc, terms[0], bases));
        CodecTerm predicate = KORVAN_TRY(read_term(doc, terms[1], bases));
        if (!std::holds_alternative<CodecIri>(predicate)) {
          return std::unexpected(parse_error("a predicate must be a <uri>"));
        }
        st.predicate = std::move(std::get<CodecIri>(predicate).text);
        st.object = KORVAN_TRY(read_term(doc, terms[2], bases));
        if (name) st.graph = copy_node(*name);
        statements.push_back(std::move(st));
      } else if (local == "uri" || local == "id") {
        if (seen_triple || name) {
          return std::unexpected(
              parse_error("a <graph> name (<uri>/<id>) must precede its <triple> elements"));
        }
        name = KORVAN_TRY(read_node(doc, child, bases));
      } else {
        return std::unexpected(parse_error(lex::str_cat(
            "unexpected element <", lex::xml_element_expanded_name(doc, child).first,
            "> under <graph>")));
      }
    }
  }
  return statements;
}

[[nodiscard]] Result<void> escape(lex::BufferedSink& sink, std::string_view text,
                                  lex::XmlEscapeMode mode) {
  auto done = lex::xml_escape_to_sink(text, mode, sink);
  if (!done) return std::unexpected(serialize_error(done.error().message));
  return {};
}

[[nodiscard]] Result<void> write_term(lex::BufferedSink& sink, const ParsedStatements& set,
                                      uint64_t id) {
  const StatementTerm* t = KORVAN_TRY(codec_term_at(kTrixCodecName, set.terms, id));
  sink.write("      ");
  switch (t->kind) {
    case StatementTermKind::Iri:
    case StatementTermKind::Bnode: {
      const bool iri = t->kind == StatementTermKind::Iri;
      const std::string_view v = KORVAN_TRY(codec_term_value(kTrixCodecName, *t));
      sink.write(iri ? "<uri>" : "<id>");
      KORVAN_TRY(escape(sink, v, lex::XmlEscapeMode::kTextContent));
      sink.write(iri ? "</uri>\n" : "</id>\n");
      return {};
    }
    case StatementTermKind::Literal: {
      const std::string_view v = KORVAN_TRY(codec_term_value(kTrixCodecName, *t));
      std::string_view close = "</plainLiteral>\n";
      if (t->language) {
        sink.write("<plainLiteral xml:lang=\"");
        KORVAN_TRY(escape(sink, *t->language, lex::XmlEscapeMode::kAttributeValue));
        sink.write("\">");
      } else if (t->datatype) {
        const StatementTerm* dt = KORVAN_TRY(codec_term_at(kTrixCodecName, set.terms, *t->datatype));
        const std::string_view dt_iri = KORVAN_TRY(codec_term_value(kTrixCodecName, *dt));
        sink.write("<typedLiteral datatype=\"");
        KORVAN_TRY(escape(sink, dt_iri, lex::XmlEscapeMode::kAttributeValue));
        sink.write("\">");
        close = "</typedLiteral>\n";
      } else {
        sink.write("<plainLiteral>");
      }
      KORVAN_TRY(escape(sink, v, lex::XmlEscapeMode::kTextContent));
      sink.write(close);
      return {};
    }
    case StatementTermKind::Triple:
      break;
  }
  return std::unexpected(
      serialize_error("cannot serialize an RDF-1.2 triple term (no triple-term surface)"));
}

}  // namespace

[[nodiscard]] DatasetResult parse_trix(std::string_view text, const iri::BaseStack& bases) {
  try {
    auto doc = lex::xml_parse_document(text, lex::XmlReadOptions{1048576, 128});
    if (!doc) {
      const lex::XmlError& e = doc.error();
      if (e.kind == lex::XmlErrorKind::NestingLimit) {
        return std::unexpected(parse_error(lex::str_cat("element nesting reaches ", e.number + 1,
                                                        " levels, past the parser limit")));
      }
      return std::unexpected(parse_error(e.to_string()));
    }
    if (doc->dtd_incomplete) {
      return std::unexpected(parse_error(
          "the document type declaration names an external DTD subset or references an external "
          "parameter entity, which is never fetched, so default attributes and entity "
          "declarations may be missing"));
    }
    const auto statements = KORVAN_TRY(read_document(*doc, bases));
    return codec_statements_into_dataset(statements);
  } catch (const base::InternalFailure& failure) {
    return std::unexpected(codec_plain_error(
        "native-codec-panic",
        lex::str_cat("native codec panicked while parsing application/trix: ", failure.what())));
  }
}

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> serialize_trix(const ParsedStatements& set,
                                                                     lex::BufferedSink& sink) {
  for (const TripleRow& row : set.triple_rows) {
    const bool defines_triple = row.key < set.terms.size() &&
                                set.terms[row.key].kind == StatementTermKind::Triple &&
                                set.terms[row.key].triple_key == row.key;
    if (!defines_triple) {
      return std::unexpected(
          serialize_error("cannot serialize an RDF-1.2 reifier binding (no triple-term surface)"));
    }
  }
  // Rows by graph: the default graph keyed as (0, 0), a named graph as (1, its term id).
  hash::FlatHashMap<std::pair<uint64_t, uint64_t>, uint32_t> index;
  std::vector<std::pair<uint64_t, uint64_t>> keys;
  std::vector<std::vector<std::array<uint64_t, 3>>> graphs;
  auto add = [&](const StatementRow& row) {
    const std::pair<uint64_t, uint64_t> key{row.has_graph != 0, row.has_graph ? row.graph : 0};
    auto [it, inserted] =
        index.try_emplace(key, base::to_u32_or_fail(keys.size(), "graph count exceeds u32::MAX"));
    if (inserted) {
      keys.push_back(key);
      graphs.emplace_back();
    }
    graphs[it->second].push_back({row.subject, row.predicate, row.object});
  };
  for (const StatementRow& row : set.rows) add(row);
  for (const StatementRow& row : set.annotation_rows) add(row);
  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });

  sink.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TriX xmlns=\"");
  sink.write(kTrixNamespace);
  sink.write("\">\n");
  for (size_t g : order) {
    if (sink.pending_error()) return {};
    sink.write("  <graph>\n");
    if (keys[g].first != 0) {
      const StatementTerm* name = KORVAN_TRY(codec_term_at(kTrixCodecName, set.terms, keys[g].second));
      if (name->kind != StatementTermKind::Iri && name->kind != StatementTermKind::Bnode) {
        return std::unexpected(serialize_error(lex::str_cat(
            "a graph name must be an IRI or blank node, got ", statement_term_kind_name(name->kind))));
      }
      const bool iri = name->kind == StatementTermKind::Iri;
      const std::string_view v = KORVAN_TRY(codec_term_value(kTrixCodecName, *name));
      sink.write(iri ? "    <uri>" : "    <id>");
      KORVAN_TRY(escape(sink, v, lex::XmlEscapeMode::kTextContent));
      sink.write(iri ? "</uri>\n" : "</id>\n");
    }
    for (const auto& [s, p, o] : graphs[g]) {
      if (sink.pending_error()) return {};
      sink.write("    <triple>\n");
      KORVAN_TRY(write_term(sink, set, s));
      KORVAN_TRY(write_term(sink, set, p));
      KORVAN_TRY(write_term(sink, set, o));
      sink.write("    </triple>\n");
    }
    sink.write("  </graph>\n");
  }
  sink.write("</TriX>\n");
  return {};
}

}  // namespace korvan::rdf

#include "rdf/hextuples/hextuples_codec.h"

#include <array>
#include <utility>
#include <vector>

#include "base/try.h"
#include "iri/language_tag.h"
#include "lex/json/json_escape.h"
#include "lex/json/json_read.h"
#include "lex/text/grammar_terminals.h"
#include "lex/text/text_format.h"
#include "rdf/codec/codec_error.h"
#include "rdf/turtle/text_parse_common.h"

namespace korvan::rdf {
namespace {

constexpr std::string_view kXsdStringIri = "http://www.w3.org/2001/XMLSchema#string";

// The reader's limits for one line: nesting 128, no other limit, repeated names allowed.
constexpr lex::JsonLimits kLineLimits{.max_depth = 128};

bool is_blank_line(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// The name of a value's kind in the "expected a string" message; booleans are named by value.
std::string_view json_kind_name(const lex::JsonValue& value) {
  switch (value.kind()) {
    case lex::JsonKind::Null:
      return "null";
    case lex::JsonKind::Bool:
      return value.as_bool() ? "true" : "false";
    case lex::JsonKind::Number:
      return "number";
    case lex::JsonKind::String:
      return "string";
    case lex::JsonKind::Array:
      return "array";
    case lex::JsonKind::Object:
      return "object";
  }
  return "value";
}

lex::RdfDiagnostic line_error(uint64_t line, std::string detail) {
  return codec_parse_error_named(kHexTuplesName, lex::str_cat("line ", line, ": ", detail));
}

[[nodiscard]] std::expected<CodecTerm, lex::RdfDiagnostic> blank_node(std::string_view label) {
  if (!lex::is_blank_node_label(label)) {
    return std::unexpected(codec_parse_error_named(
        kHexTuplesName, lex::str_cat("invalid blank-node identifier ", label)));
  }
  return CodecBlank{std::string(label)};
}

// The six fields of one line, or the line's structural error.
[[nodiscard]] std::expected<std::array<std::string, 6>, lex::RdfDiagnostic> read_fields(
    std::string_view text, uint64_t line) {
  auto value = lex::json_parse_str(text, kLineLimits);
  if (!value) {
    return std::unexpected(line_error(line, "invalid JSON array: " + value.error().to_string()));
  }
  lex::JsonArray* elements = value->if_array();
  if (elements == nullptr)
    return std::unexpected(line_error(line, "invalid JSON array: expected an array"));
  for (const lex::JsonValue& e : *elements) {
    if (e.kind() == lex::JsonKind::String) continue;
    return std::unexpected(line_error(
        line, lex::str_cat("invalid JSON array: expected a string, found ", json_kind_name(e))));
  }
  if (elements->size() != 6) {
    return std::unexpected(
        line_error(line, lex::str_cat("expected 6 fields, found ", elements->size())));
  }
  std::array<std::string, 6> fields;
  for (size_t i = 0; i < 6; ++i) fields[i] = std::move((*elements)[i].as_string());
  return fields;
}

// The column (1-based, in characters) of the opening quote of field `field` in a line already
// read as an array of strings; 0 when it is not found.
uint32_t field_column(std::string_view text, size_t field) {
  if (text.size() >= kLineCharacterLimit) return 0;  // no column fits: the line alone says where
  size_t at = 0;
  size_t seen = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c != '"') {
      ++at;
      continue;
    }
    if (seen++ == field) return column_of(text, at);
    // Past the string: a backslash escapes the character after it.
    for (++at; at < text.size() && text[at] != '"'; ++at) {
      if (text[at] == '\\') ++at;
    }
    ++at;
  }
  return 0;
}

// One line (`text`, number `line`) as a statement. A term that fails its check is refused at
// the field it came from.
[[nodiscard]] std::expected<CodecStatement, lex::RdfDiagnostic> read_statement(
    std::array<std::string, 6>& f, std::string_view text, uint64_t line,
    const iri::BaseStack& bases) {
  auto& [subject_text, predicate_text, value, datatype, language, graph_text] = f;
  auto at_field = [&](lex::RdfDiagnostic d, size_t field) {
    return std::unexpected(located(std::move(d), line, field_column(text, field)));
  };
  CodecStatement st;
  auto subject = hextuples_node(subject_text, bases);
  if (!subject) return at_field(std::move(subject.error()), 0);
  st.subject = std::move(*subject);
  auto predicate = hextuples_iri_check(predicate_text, bases);
  if (!predicate) return at_field(std::move(predicate.error()), 1);
  st.predicate = std::move(*predicate);

  if (datatype == "localId") {
    std::string_view label = value;
    if (label.size() > 1 && label.starts_with("_:")) label.remove_prefix(2);
    auto blank = blank_node(label);
    if (!blank) return at_field(std::move(blank.error()), 2);
    st.object = std::move(*blank);
  } else if (datatype == "globalId") {
    auto iri = hextuples_iri_check(value, bases);
    if (!iri) return at_field(std::move(iri.error()), 2);
    st.object = CodecIri{std::move(*iri)};
  } else if (datatype.empty() || datatype == kXsdStringIri) {
    st.object = CodecLiteral{std::move(value), std::nullopt, std::nullopt};
  } else if (datatype == kRdfLangStringIri && !language.empty()) {
    auto tag = iri::language_tag_parse(language, iri::LanguageTagMode::Lenient);
    if (!tag) {
      return std::unexpected(codec_plain_error(
          iri::language_tag_error_label(tag.error()),
          lex::str_cat(kHexTuplesName, ": line ", line, ": invalid language tag ", language, ": ",
                       iri::language_tag_error_message(tag.error()))));
    }
    st.object = CodecLiteral{std::move(value), std::nullopt, std::move(language)};
  } else {
    auto iri = hextuples_iri_check(datatype, bases);
    if (!iri) return at_field(std::move(iri.error()), 3);
    st.object = CodecLiteral{std::move(value), std::move(*iri), std::nullopt};
  }

  if (!graph_text.empty()) {
    auto graph = hextuples_node(graph_text, bases);
    if (!graph) return at_field(std::move(graph.error()), 5);
    st.graph = std::move(*graph);
  }
  return st;
}

}  // namespace

[[nodiscard]] std::expected<CodecTerm, lex::RdfDiagnostic> hextuples_node(
    std::string_view text, const iri::BaseStack& bases) {
  if (text.starts_with("_:")) return blank_node(text.substr(2));
  auto iri = KORVAN_TRY(hextuples_iri_check(text, bases));
  return CodecIri{std::move(iri)};
}

[[nodiscard]] std::expected<std::string, lex::RdfDiagnostic> hextuples_iri_check(
    std::string_view text, const iri::BaseStack& bases) {
  auto resolved = iri::iri_resolve_against_innermost_base(bases, text);
  if (!resolved) {
    return std::unexpected(codec_plain_error(
        resolved.error().code(), lex::str_cat(kHexTuplesName, ": ", resolved.error().message())));
  }
  // The resolved IRI is what the dataset holds: a relative reference kept as written would be
  // refused later by every consumer that requires absolute IRIs.
  return resolved->text();
}

[[nodiscard]] DatasetResult hextuples_parse(std::string_view text, CodecOptions& options) {
  const iri::BaseStack bases = options.bases;
  std::vector<CodecStatement> statements;
  uint64_t line = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view content;
    if (end == std::string_view::npos) {
      content = text.substr(start);
      start = text.size();
    } else {
      content = text.substr(start, end - start);
      start = end + 1;
      if (content.ends_with('\r')) content.remove_suffix(1);
    }
    if (__builtin_add_overflow(line, 1, &line)) {
      return std::unexpected(
          codec_plain_error("native-codec-limit", "source line number exceeds u64::MAX"));
    }
    if (is_blank_line(content)) continue;
    auto fields = KORVAN_TRY(read_fields(content, line));
    auto statement = KORVAN_TRY(read_statement(fields, content, line, bases));
    statements.push_back(std::move(statement));
  }
  return codec_statements_into_dataset(statements);
}

[[nodiscard]] std::expected<std::string, lex::RdfDiagnostic> hextuples_node_text(
    const ParsedStatements& set, uint64_t index) {
  const auto term = KORVAN_TRY(codec_term_at(kHexTuplesName, set.terms, index));
  const StatementTerm& t = *term;
  if (t.kind != StatementTermKind::Iri && t.kind != StatementTermKind::Bnode) {
    return std::unexpected(codec_serialize_error(
        kHexTuplesName, lex::str_cat("a subject / graph node must be an IRI or blank node, got ",
                                     statement_term_kind_name(t.kind))));
  }
  const auto value = KORVAN_TRY(codec_term_value(kHexTuplesName, t));
  if (t.kind == StatementTermKind::Bnode) return lex::str_cat("_:", value);
  return std::string(value);
}

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> hextuples_write_row(
    const ParsedStatements& set, const StatementRow& row, lex::BufferedSink& sink,
    std::string& line) {
  const auto subject = KORVAN_TRY(hextuples_node_text(set, row.subject));

  const auto predicate_term = KORVAN_TRY(codec_term_at(kHexTuplesName, set.terms, row.predicate));
  if (predicate_term->kind != StatementTermKind::Iri) {
    return std::unexpected(codec_serialize_error(
        kHexTuplesName, lex::str_cat("a predicate must be an IRI, got ",
                                     statement_term_kind_name(predicate_term->kind))));
  }
  const auto predicate = KORVAN_TRY(codec_term_value(kHexTuplesName, *predicate_term));

  const auto object_term = KORVAN_TRY(codec_term_at(kHexTuplesName, set.terms, row.object));
  const StatementTerm& o = *object_term;
  std::string blank_value;
  std::string_view value, datatype, language;
  switch (o.kind) {
    case StatementTermKind::Iri: {
      value = KORVAN_TRY(codec_term_value(kHexTuplesName, o));
      datatype = "globalId";
      break;
    }
    case StatementTermKind::Bnode: {
      const auto v = KORVAN_TRY(codec_term_value(kHexTuplesName, o));
      blank_value = lex::str_cat("_:", v);
      value = blank_value;
      datatype = "localId";
      break;
    }
    case StatementTermKind::Literal: {
      value = KORVAN_TRY(codec_term_value(kHexTuplesName, o));
      if (o.language) {
        datatype = kRdfLangStringIri;
        language = *o.language;  // a base direction has no field
      } else if (o.datatype) {
        const auto dt = KORVAN_TRY(codec_term_at(kHexTuplesName, set.terms, *o.datatype));
        datatype = KORVAN_TRY(codec_term_value(kHexTuplesName, *dt));
      } else {
        datatype = kXsdStringIri;
      }
      break;
    }
    case StatementTermKind::Triple:
      return std::unexpected(codec_error_named(
          kHexTuplesName, "native-codec-serialize", "native-codec-serialize.named",
          "cannot serialize an RDF-1.2 triple term (no triple-term surface)"));
  }

  std::string graph;
  if (row.has_graph != 0) {
    graph = KORVAN_TRY(hextuples_node_text(set, row.graph));
  }

  const std::string_view fields[6] = {subject, predicate, value, datatype, language, graph};
  size_t total = 20;
  for (std::string_view f : fields) total += f.size();
  line.clear();
  line.reserve(total);
  line.push_back('[');
  for (size_t i = 0; i < 6; ++i) {
    if (i > 0) line.push_back(',');
    line.push_back('"');
    lex::json_write_escaped_string(fields[i], line);
    line.push_back('"');
  }
  line += "]\n";
  sink.write(line);
  return {};
}

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> hextuples_serialize(
    const ParsedStatements& set, lex::BufferedSink& sink) {
  std::string line;
  for (const StatementRow& row : set.rows) {
    if (sink.pending_error()) return {};
    if (auto done = hextuples_write_row(set, row, sink, line); !done) return done;
  }
  for (const TripleRow& row : set.triple_rows) {
    const bool defines_triple_term = row.key < set.terms.size() &&
                                     set.terms[row.key].kind == StatementTermKind::Triple &&
                                     set.terms[row.key].triple_key == row.key;
    if (!defines_triple_term) {
      return std::unexpected(codec_error_named(
          kHexTuplesName, "native-codec-serialize", "native-codec-serialize.named",
          "cannot serialize an RDF-1.2 reifier binding (no triple-term surface)"));
    }
  }
  for (const StatementRow& row : set.annotation_rows) {
    if (sink.pending_error()) return {};
    if (auto done = hextuples_write_row(set, row, sink, line); !done) return done;
  }
  return {};
}

}  // namespace korvan::rdf

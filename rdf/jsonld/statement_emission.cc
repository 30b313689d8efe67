#include "rdf/jsonld/statement_emission.h"

#include <utility>

#include "base/internal_failure.h"
#include "base/try.h"
#include "iri/parsed_iri.h"
#include "lex/escape/label_escape.h"
#include "lex/escape/quote.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf/jsonld/context/context_records.h"

namespace korvan::rdf {
namespace {

constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const std::string kRdfType = std::string(kRdf) + "type";
const std::string kRdfReifiesText = std::string(kRdf) + "reifies";
const std::string kRdfFirst = std::string(kRdf) + "first";
const std::string kRdfRest = std::string(kRdf) + "rest";
const std::string kRdfNil = std::string(kRdf) + "nil";

CodecStatement statement(CodecTerm subject, std::string predicate, CodecTerm object,
                         const std::optional<CodecTerm>& graph) {
  CodecStatement st;
  st.subject = std::move(subject);
  st.predicate = std::move(predicate);
  st.object = std::move(object);
  if (graph) st.graph = codec_term_clone(*graph);
  return st;
}

CodecTerm codec_triple(CodecTerm subject, std::string predicate, CodecTerm object) {
  auto t = std::make_unique<CodecTriple>();
  t->subject = std::move(subject);
  t->predicate = std::move(predicate);
  t->object = std::move(object);
  return CodecTerm(std::move(t));
}

[[nodiscard]] JsonLdResult<void> emit_annotations(JsonLdEmissionState& state,
                                                  const CodecTerm& subject,
                                                  const std::string& predicate,
                                                  const CodecTerm& object,
                                                  const std::vector<CarrierNode>& annotations,
                                                  const std::optional<CodecTerm>& graph);

// The types and property values of a node, with `subject` as the subject.
[[nodiscard]] JsonLdResult<void> emit_members(JsonLdEmissionState& state, const CodecTerm& subject,
                                              const CarrierNode& node,
                                              const std::optional<CodecTerm>& graph) {
  for (const std::string& type : node.types) {
    CodecTerm object = KORVAN_TRY(iri_term_from_text(type));
    state.statements.push_back(
        statement(codec_term_clone(subject), kRdfType, std::move(object), graph));
  }
  for (const auto& [property, values] : node.properties) {
    KORVAN_TRY(iri_term_from_text(property));
    for (const CarrierTerm& value : values) {
      CodecTerm object = KORVAN_TRY(carrier_term_to_codec_term(state, value.body, graph));
      if (!value.annotations.empty()) {
        CodecTerm kept = codec_term_clone(object);
        state.statements.push_back(
            statement(codec_term_clone(subject), property, std::move(object), graph));
        KORVAN_TRY(emit_annotations(state, subject, property, kept, value.annotations, graph));
      } else {
        state.statements.push_back(
            statement(codec_term_clone(subject), property, std::move(object), graph));
      }
    }
  }
  return {};
}

[[nodiscard]] JsonLdResult<void> emit_annotations(JsonLdEmissionState& state,
                                                  const CodecTerm& subject,
                                                  const std::string& predicate,
                                                  const CodecTerm& object,
                                                  const std::vector<CarrierNode>& annotations,
                                                  const std::optional<CodecTerm>& graph) {
  for (const CarrierNode& node : annotations) {
    CodecTerm reifier = KORVAN_TRY(node_id_term(node.id));
    state.statements.push_back(statement(
        codec_term_clone(reifier), kRdfReifiesText,
        codec_triple(codec_term_clone(subject), predicate, codec_term_clone(object)), graph));
    KORVAN_TRY(emit_members(state, reifier, node, graph));
  }
  return {};
}

[[nodiscard]] JsonLdResult<CodecTerm> emit_list(JsonLdEmissionState& state,
                                                const std::vector<CarrierTerm>& items,
                                                const std::optional<CodecTerm>& graph) {
  if (items.empty()) return iri_term_from_text(kRdfNil);
  std::vector<std::string> labels;
  labels.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    for (;;) {
      std::string candidate = "jsonld_list_" + std::to_string(state.counter++);
      if (state.used_labels.insert(candidate).second) {
        labels.push_back(std::move(candidate));
        break;
      }
    }
  }
  std::vector<CodecTerm> converted;
  converted.reserve(items.size());
  for (const CarrierTerm& item : items) {
    converted.push_back(KORVAN_TRY(carrier_term_to_codec_term(state, item.body, graph)));
  }
  for (size_t i = 0; i < items.size(); ++i) {
    state.statements.push_back(
        statement(CodecBlank{labels[i]}, kRdfFirst, codec_term_clone(converted[i]), graph));
    CodecTerm rest =
        i + 1 < items.size() ? CodecTerm(CodecBlank{labels[i + 1]}) : CodecTerm(CodecIri{kRdfNil});
    state.statements.push_back(statement(CodecBlank{labels[i]}, kRdfRest, std::move(rest), graph));
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].annotations.empty()) continue;
    KORVAN_TRY(emit_annotations(state, CodecBlank{labels[i]}, kRdfFirst, converted[i],
                                items[i].annotations, graph));
  }
  return CodecTerm(CodecBlank{labels[0]});
}

}  // namespace

CodecTerm codec_term_clone(const CodecTerm& term) {
  CodecTerm out;
  std::vector<std::pair<const CodecTerm*, CodecTerm*>> work{{&term, &out}};
  while (!work.empty()) {
    auto [src, dst] = work.back();
    work.pop_back();
    if (const auto* box = std::get_if<std::unique_ptr<CodecTriple>>(src)) {
      if (!*box) base::throw_internal_failure("a codec triple term holds its parts");
      auto t = std::make_unique<CodecTriple>();
      t->location = (*box)->location;
      t->predicate = (*box)->predicate;
      CodecTriple* raw = t.get();
      *dst = std::move(t);
      work.push_back({&(*box)->subject, &raw->subject});
      work.push_back({&(*box)->object, &raw->object});
    } else if (const auto* iri = std::get_if<CodecIri>(src)) {
      *dst = *iri;
    } else if (const auto* blank = std::get_if<CodecBlank>(src)) {
      *dst = *blank;
    } else {
      *dst = std::get<CodecLiteral>(*src);
    }
  }
  return out;
}

[[nodiscard]] JsonLdResult<CodecTerm> iri_term_from_text(std::string_view text) {
  auto parsed = iri::iri_parse_components(text);
  std::string detail;
  if (parsed && parsed->scheme) return CodecTerm(CodecIri{std::string(text)});
  if (parsed) {
    detail = "relative IRI reference in term position (no scheme)";
  } else {
    detail = parsed.error().message();
  }
  return decode_failure("invalid IRI " + lex::quote_text(text) + " in term position: " + detail);
}

[[nodiscard]] JsonLdResult<CodecTerm> node_id_term(std::string_view id) {
  if (id.size() < 2 || !id.starts_with("_:")) return iri_term_from_text(id);
  if (id.size() == 2) return decode_failure("blank-node identifier cannot be empty");
  const lex::DecodedLabel decoded =
      lex::decode_escaped_label(id.substr(2), lex::LabelKind::BlankNodeLabel);
  return CodecTerm(
      CodecBlank{std::string(lex::escape_label_if_unsafe(decoded.label.view(), decoded.scope,
                                                         lex::LabelKind::BlankNodeLabel)
                                 .view())});
}

[[nodiscard]] JsonLdResult<CodecTerm> carrier_term_to_codec_term(
    JsonLdEmissionState& state, const CarrierTermBody& body,
    const std::optional<CodecTerm>& graph) {
  switch (body.kind()) {
    case CarrierTermBody::Kind::Id:
      return node_id_term(body.if_id()->id);
    case CarrierTermBody::Kind::Literal: {
      const LiteralBody& lit = *body.if_literal();
      CodecLiteral out;
      out.lexical_form = lit.value;
      if (!lit.language) {
        if (lit.direction) return decode_failure("directional literal requires a language tag");
        if (lit.datatype) {
          KORVAN_TRY(iri_term_from_text(*lit.datatype));
          out.datatype = lit.datatype;
        }
        return CodecTerm(std::move(out));
      }
      KORVAN_TRY(check_language_tag(*lit.language, "language tag"));
      if (lit.direction) {
        if (*lit.direction == "ltr") {
          out.direction = 0;
        } else if (*lit.direction == "rtl") {
          out.direction = 1;
        } else {
          return decode_failure("invalid direction " + backticked(*lit.direction));
        }
      }
      out.language = lit.language;
      return CodecTerm(std::move(out));
    }
    case CarrierTermBody::Kind::Triple: {
      const CarrierTriple* t = body.if_triple();
      if (t == nullptr) base::throw_internal_failure("a triple term holds its parts");
      CodecTerm subject = KORVAN_TRY(carrier_term_to_codec_term(state, t->subject, graph));
      if (std::holds_alternative<CodecLiteral>(subject)) {
        return decode_failure("RDF triple-term subject cannot be a literal");
      }
      KORVAN_TRY(iri_term_from_text(t->predicate));
      CodecTerm object = KORVAN_TRY(carrier_term_to_codec_term(state, t->object, graph));
      return codec_triple(std::move(subject), t->predicate, std::move(object));
    }
    case CarrierTermBody::Kind::List:
      return emit_list(state, body.if_list()->items, graph);
  }
  base::throw_internal_failure("a carrier term has one of four kinds");
}

[[nodiscard]] JsonLdResult<void> emit_node_statements(JsonLdEmissionState& state,
                                                      const CarrierNode& node,
                                                      const std::optional<CodecTerm>& graph) {
  CodecTerm subject = KORVAN_TRY(node_id_term(node.id));
  return emit_members(state, subject, node, graph);
}

[[nodiscard]] std::expected<std::shared_ptr<const rdf_core::RdfDataset>, std::string>
jsonld_statements_into_dataset(const std::vector<CodecStatement>& statements) {
  rdf_core::RdfDatasetBuilder builder;
  std::vector<CodecQuadRow> rows;
  rows.reserve(statements.size());
  for (const CodecStatement& st : statements) {
    CodecQuadRow row;
    row.subject = codec_term_intern(builder, st.subject);
    row.predicate = builder.intern_iri(st.predicate);
    row.reifies = st.predicate == rdf_core::kRdfReifies ? 1 : 0;
    if (const auto* box = std::get_if<std::unique_ptr<CodecTriple>>(&st.object)) {
      row.triple_subject = codec_term_intern(builder, (*box)->subject);
      row.object = builder.intern_iri((*box)->predicate);
      row.triple_object = codec_term_intern(builder, (*box)->object);
    } else {
      row.object = codec_term_intern(builder, st.object);
    }
    if (st.graph) row.graph = codec_term_intern(builder, *st.graph);
    rows.push_back(row);
  }
  codec_quads_into_dataset(builder, std::move(rows));
  auto built = rdf_core::dataset_builder_build(std::move(builder));
  if (!built) return std::unexpected(built.error().to_string());
  return std::move(*built);
}

}  // namespace korvan::rdf

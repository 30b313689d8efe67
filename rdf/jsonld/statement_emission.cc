#include "rdf/jsonld/statement_emission.h"

#include <utility>

#include "base/internal_failure.h"
#include "base/try.h"
#include "iri/parsed_iri.h"
#include "lex/escape/label_escape.h"
#include "lex/escape/quote.h"
#include "rdf/jsonld/context/context_records.h"

namespace korvan::rdf {
namespace {

using rdf_core::TermId;

constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const std::string kRdfType = std::string(kRdf) + "type";
const std::string kRdfFirst = std::string(kRdf) + "first";
const std::string kRdfRest = std::string(kRdf) + "rest";
const std::string kRdfNil = std::string(kRdf) + "nil";

// An object term: an ordinary term, or the three parts of a triple term (an rdf:reifies row
// carries them apart so the fold can bind the reifier).
struct Object {
  TermId id = 0;
  TermId triple_subject = 0;
  TermId triple_predicate = 0;
  TermId triple_object = 0;
};

void push_row(JsonLdEmissionState& state, TermId subject, TermId predicate, TermId object,
              TermId graph) {
  CodecQuadRow row;
  row.subject = subject;
  row.predicate = predicate;
  row.object = object;
  row.graph = graph;
  state.rows.push_back(row);
}

// The IRI `text` interned, checked the first time its term is met.
[[nodiscard]] JsonLdResult<TermId> checked_iri(JsonLdEmissionState& state, std::string_view text) {
  const TermId id = state.builder.intern_iri(text);
  if (id < state.checked_iris.size() && state.checked_iris[id]) return id;
  auto parsed = iri::iri_parse_components(text);
  if (!parsed || !parsed->scheme) {
    const std::string detail =
        parsed ? "relative IRI reference in term position (no scheme)" : parsed.error().message();
    return decode_failure("invalid IRI " + lex::quote_text(text) + " in term position: " + detail);
  }
  if (id >= state.checked_iris.size()) state.checked_iris.resize(id + 1 + id / 2, false);
  state.checked_iris[id] = true;
  return id;
}

[[nodiscard]] JsonLdResult<void> emit_annotations(JsonLdEmissionState& state, TermId subject,
                                                  TermId predicate, TermId object,
                                                  const std::vector<CarrierNode>& annotations,
                                                  TermId graph);

// The types and property values of a node, with `subject` as the subject.
[[nodiscard]] JsonLdResult<void> emit_members(JsonLdEmissionState& state, TermId subject,
                                              const CarrierNode& node, TermId graph) {
  if (!node.types.empty()) {
    const TermId type = KORVAN_TRY(checked_iri(state, kRdfType));
    // A type is an IRI or a blank node: the writer writes blank-node classes as types too.
    for (const std::string& t : node.types) {
      push_row(state, subject, type, KORVAN_TRY(node_id_term(state, t)), graph);
    }
  }
  for (const auto& [property, values] : node.properties) {
    const TermId predicate = KORVAN_TRY(checked_iri(state, property));
    for (const CarrierTerm& value : values) {
      const TermId object = KORVAN_TRY(carrier_term_to_codec_term(state, value.body, graph));
      push_row(state, subject, predicate, object, graph);
      if (!value.annotations.empty()) {
        KORVAN_TRY(emit_annotations(state, subject, predicate, object, value.annotations, graph));
      }
    }
  }
  return {};
}

[[nodiscard]] JsonLdResult<void> emit_annotations(JsonLdEmissionState& state, TermId subject,
                                                  TermId predicate, TermId object,
                                                  const std::vector<CarrierNode>& annotations,
                                                  TermId graph) {
  const TermId reifies = KORVAN_TRY(checked_iri(state, rdf_core::kRdfReifies));
  for (const CarrierNode& node : annotations) {
    const TermId reifier = KORVAN_TRY(node_id_term(state, node.id));
    CodecQuadRow row;
    row.subject = reifier;
    row.predicate = reifies;
    row.triple_subject = subject;
    row.object = predicate;
    row.triple_object = object;
    row.graph = graph;
    row.reifies = 1;
    state.rows.push_back(row);
    KORVAN_TRY(emit_members(state, reifier, node, graph));
  }
  return {};
}

[[nodiscard]] JsonLdResult<TermId> emit_list(JsonLdEmissionState& state,
                                             const std::vector<CarrierTerm>& items, TermId graph) {
  if (items.empty()) return checked_iri(state, kRdfNil);
  std::vector<TermId> nodes;
  nodes.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    for (;;) {
      std::string candidate = "jsonld_list_" + std::to_string(state.counter++);
      if (state.used_labels.insert(candidate).second) {
        nodes.push_back(state.builder.intern_blank(candidate, 0));
        break;
      }
    }
  }
  std::vector<TermId> converted;
  converted.reserve(items.size());
  for (const CarrierTerm& item : items) {
    converted.push_back(KORVAN_TRY(carrier_term_to_codec_term(state, item.body, graph)));
  }
  const TermId first = KORVAN_TRY(checked_iri(state, kRdfFirst));
  const TermId rest = KORVAN_TRY(checked_iri(state, kRdfRest));
  const TermId nil = KORVAN_TRY(checked_iri(state, kRdfNil));
  for (size_t i = 0; i < items.size(); ++i) {
    push_row(state, nodes[i], first, converted[i], graph);
    push_row(state, nodes[i], rest, i + 1 < items.size() ? nodes[i + 1] : nil, graph);
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].annotations.empty()) continue;
    KORVAN_TRY(emit_annotations(state, nodes[i], first, converted[i], items[i].annotations, graph));
  }
  return nodes[0];
}

}  // namespace

[[nodiscard]] JsonLdResult<TermId> node_id_term(JsonLdEmissionState& state, std::string_view id) {
  if (id.size() < 2 || !id.starts_with("_:")) return checked_iri(state, id);
  if (id.size() == 2) return decode_failure("blank-node identifier cannot be empty");
  const lex::DecodedLabel decoded =
      lex::decode_escaped_label(id.substr(2), lex::LabelKind::BlankNodeLabel);
  return state.builder.intern_blank(lex::escape_label_if_unsafe(decoded.label.view(), decoded.scope,
                                                                lex::LabelKind::BlankNodeLabel)
                                        .view(),
                                    0);
}

[[nodiscard]] JsonLdResult<TermId> carrier_term_to_codec_term(JsonLdEmissionState& state,
                                                              const CarrierTermBody& body,
                                                              TermId graph) {
  switch (body.kind()) {
    case CarrierTermBody::Kind::Id:
      return node_id_term(state, body.if_id()->id);
    case CarrierTermBody::Kind::Literal: {
      const LiteralBody& lit = *body.if_literal();
      if (!lit.language) {
        if (lit.direction) return decode_failure("directional literal requires a language tag");
        std::optional<std::string_view> datatype;
        if (lit.datatype) {
          KORVAN_TRY(checked_iri(state, *lit.datatype));
          datatype = *lit.datatype;
        }
        return state.builder.intern_literal(lit.value, datatype, std::nullopt, std::nullopt);
      }
      if (!state.checked_languages.contains(*lit.language)) {
        KORVAN_TRY(check_language_tag(*lit.language, "language tag"));
        state.checked_languages.insert(*lit.language);
      }
      std::optional<rdf_core::BaseDirection> direction;
      if (lit.direction) {
        if (*lit.direction == "ltr") {
          direction = rdf_core::BaseDirection::Ltr;
        } else if (*lit.direction == "rtl") {
          direction = rdf_core::BaseDirection::Rtl;
        } else {
          return decode_failure("invalid direction " + backticked(*lit.direction));
        }
      }
      return state.builder.intern_literal(lit.value, std::nullopt, std::string_view(*lit.language),
                                          direction);
    }
    case CarrierTermBody::Kind::Triple: {
      const CarrierTriple* t = body.if_triple();
      if (t == nullptr) base::throw_internal_failure("a triple term holds its parts");
      if (t->subject.kind() == CarrierTermBody::Kind::Literal) {
        return decode_failure("RDF triple-term subject cannot be a literal");
      }
      const TermId s = KORVAN_TRY(carrier_term_to_codec_term(state, t->subject, graph));
      const TermId p = KORVAN_TRY(checked_iri(state, t->predicate));
      const TermId o = KORVAN_TRY(carrier_term_to_codec_term(state, t->object, graph));
      return state.builder.intern_triple(s, p, o);
    }
    case CarrierTermBody::Kind::List:
      return emit_list(state, body.if_list()->items, graph);
  }
  base::throw_internal_failure("a carrier term has one of four kinds");
}

[[nodiscard]] JsonLdResult<void> emit_node_statements(JsonLdEmissionState& state,
                                                      const CarrierNode& node, TermId graph) {
  const TermId subject = KORVAN_TRY(node_id_term(state, node.id));
  return emit_members(state, subject, node, graph);
}

[[nodiscard]] std::expected<std::shared_ptr<const rdf_core::RdfDataset>, std::string>
jsonld_emission_into_dataset(JsonLdEmissionState state) {
  codec_quads_into_dataset(state.builder, std::move(state.rows));
  auto built = rdf_core::dataset_builder_build(std::move(state.builder));
  if (!built) return std::unexpected(built.error().to_string());
  return std::move(*built);
}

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

#include "rdf/jsonld/jsonld_reader.h"

#include <algorithm>
#include <vector>

#include "base/try.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/jsonld/context/context_compile.h"
#include "rdf/jsonld/expand/expansion.h"
#include "rdf/jsonld/statement_emission.h"

namespace korvan::rdf {
namespace {

// Types in byte order, each once; values in their fixed order.
void normalize_merged(CarrierNode& node) {
  std::sort(node.types.begin(), node.types.end());
  node.types.erase(std::unique(node.types.begin(), node.types.end()), node.types.end());
  carrier_node_normalize(node);
}

// Adds the labels (without "_:") of a node's id and of every identifier below it.
void collect_used_labels(const CarrierNode& node, hash::FlatHashSet<std::string>& used) {
  auto add = [&used](const std::string& id) {
    if (id.size() >= 2 && id.starts_with("_:")) used.insert(id.substr(2));
  };
  add(node.id);
  CarrierVisitor visitor;
  carrier_visitor_push_node_object(visitor, node);
  for (CarrierVisit step = carrier_visitor_next(visitor); !step.at_end();
       step = carrier_visitor_next(visitor)) {
    if (step.node != nullptr) {
      add(step.node->id);
    } else if (const IdBody* id = step.body->if_id()) {
      add(id->id);
    }
  }
}

lex::RdfDiagnostic jsonld_document_base_error(const std::string& base, const iri::IriError& error) {
  return jsonld_diagnostic_new(
      error.code(), "invalid JSON-LD document base " + backticked(base) + ": " + error.message());
}

}  // namespace

void collect_blank_labels(const lex::JsonValue& document, hash::FlatHashSet<std::string>& labels) {
  std::vector<const lex::JsonValue*> stack{&document};
  while (!stack.empty()) {
    const lex::JsonValue* v = stack.back();
    stack.pop_back();
    if (const std::string* s = v->if_string()) {
      if (s->size() >= 2 && s->starts_with("_:")) labels.insert(*s);
    } else if (const lex::JsonArray* a = v->if_array()) {
      for (const lex::JsonValue& e : *a) stack.push_back(&e);
    } else if (const lex::JsonObject* o = v->if_object()) {
      for (const lex::JsonMember& m : *o) stack.push_back(&m.value);
    }
  }
}

[[nodiscard]] JsonLdDatasetResult jsonld_to_dataset(const lex::JsonValue& document,
                                                    const SharedJsonLdContext& initial) {
  JsonLdExpansionState state;
  collect_blank_labels(document, state.document_labels);
  if (const lex::JsonArray* entries = document.if_array()) {
    for (const lex::JsonValue& entry : *entries) {
      KORVAN_TRY(expand_graph_entry(state, entry, std::nullopt, initial));
    }
  } else if (document.if_object()) {
    KORVAN_TRY(expand_graph_entry(state, document, std::nullopt, initial));
  } else {
    return decode_failure("JSON-LD document must be an object or array of objects");
  }

  for (auto& [name, nodes] : state.graphs) {
    for (auto& [id, node] : nodes) normalize_merged(node);
  }
  std::vector<CarrierNode> default_nodes;
  if (auto it = state.graphs.find(std::nullopt); it != state.graphs.end()) {
    default_nodes = carrier_nodes_into_vec(std::move(it->second));
    state.graphs.erase(it);
  }
  std::vector<std::pair<std::string, std::vector<CarrierNode>>> named;
  named.reserve(state.graphs.size());
  for (auto& [name, nodes] : state.graphs) {
    named.emplace_back(*name, carrier_nodes_into_vec(std::move(nodes)));
  }
  state.graphs.clear();

  JsonLdEmissionState emission;
  for (const auto& [name, nodes] : named) {
    if (name.size() >= 2 && name.starts_with("_:")) emission.used_labels.insert(name.substr(2));
  }
  for (const CarrierNode& node : default_nodes) collect_used_labels(node, emission.used_labels);
  for (const auto& [name, nodes] : named) {
    for (const CarrierNode& node : nodes) collect_used_labels(node, emission.used_labels);
  }
  state.document_labels = {};

  for (const CarrierNode& node : default_nodes) {
    KORVAN_TRY(emit_node_statements(emission, node, 0));
  }
  for (const auto& [name, nodes] : named) {
    const rdf_core::TermId graph = KORVAN_TRY(node_id_term(emission, name));
    for (const CarrierNode& node : nodes) KORVAN_TRY(emit_node_statements(emission, node, graph));
  }
  default_nodes.clear();
  named.clear();
  auto dataset = jsonld_emission_into_dataset(std::move(emission));
  if (!dataset) {
    return std::unexpected(
        jsonld_diagnostic_new(kJsonLdParse, "freeze JSON-LD-star quads: " + dataset.error()));
  }
  return std::move(*dataset);
}

[[nodiscard]] JsonLdDatasetResult parse_jsonld(std::string_view text, iri::BaseStack& bases) {
  std::optional<std::string> document_iri;
  if (!bases.empty()) document_iri = bases.back().iri.text();
  std::optional<std::string_view> document_view;
  if (document_iri) document_view = *document_iri;
  SharedJsonLdContext initial =
      KORVAN_TRY(compile_jsonld_context_default_limits(lex::JsonValue::object(), document_view));
  lex::JsonValue document = KORVAN_TRY(jsonld_json_input(
      text,
      JsonInputLimits{kJsonLdDocumentMaxBytes, kJsonLdDocumentMaxDepth, kJsonLdDocumentMaxValues},
      "JSON-LD document"));

  std::optional<std::string> base = initial->active().base_iri;
  std::vector<const lex::JsonValue*> top;
  if (const lex::JsonArray* a = document.if_array()) {
    for (const lex::JsonValue& e : *a) top.push_back(&e);
  } else {
    top.push_back(&document);
  }
  for (const lex::JsonValue* value : top) {
    const lex::JsonObject* o = value->if_object();
    const lex::JsonValue* local = o ? lex::json_object_get(*o, "@context") : nullptr;
    if (local == nullptr) continue;
    std::optional<std::string_view> initial_base;
    if (initial->active().base_iri) initial_base = *initial->active().base_iri;
    SharedJsonLdContext applied =
        KORVAN_TRY(jsonld_compile_context_over(initial, *local, initial_base, false));
    base = applied->active().base_iri;
  }

  std::shared_ptr<const rdf_core::RdfDataset> dataset =
      KORVAN_TRY(jsonld_to_dataset(document, initial));

  if (!base) {
    bases.clear();
  } else if (bases.empty() || bases.back().iri.text() != *base) {
    iri::BaseStack updated = bases;
    auto set = iri::iri_scope_set_base(updated, *base, iri::BaseSource::enclosing_scope());
    if (!set) return std::unexpected(jsonld_document_base_error(*base, set.error()));
    bases = std::move(updated);
  }
  return dataset;
}

[[nodiscard]] JsonLdDatasetResult jsonld_parse_text_with_base(
    std::string_view text, std::optional<std::string_view> base) {
  CodecOptions options = KORVAN_TRY(parse_options_from_base(base));
  return parse_jsonld(text, options.bases);
}

}  // namespace korvan::rdf

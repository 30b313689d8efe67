#include "rdf/jsonld/writer/jsonld_writer.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "base/internal_failure.h"
#include "base/try.h"
#include "rdf/jsonld/carrier/carrier_output.h"
#include "rdf/jsonld/writer/writer_terms.h"

namespace korvan::rdf {
namespace {

const std::string kRdfTypeIri = std::string(kRdfNamespace) + "type";
const std::string kRdfReifies = std::string(kRdfReifiesIri);

// (subject, predicate, object, graph key): a statement, ordered component by component.
using StatementKey = std::tuple<uint64_t, uint64_t, uint64_t, GraphKey>;

StatementKey key_of(const StatementRow& r) {
  return {r.subject, r.predicate, r.object, graph_key(r.has_graph, r.graph)};
}
StatementKey key_of(const TripleRow& r) {
  return {r.subject, r.predicate, r.object, graph_key(r.has_graph, r.graph)};
}

bool is_triple(const WriterTerms& terms, uint64_t index) {
  return terms.term(index).kind == StatementTermKind::Triple;
}

// The text by which reifiers (and annotation pairs) of one statement are ordered.
std::string node_key_text(const WriterTerms& terms, uint64_t index, const char* what) {
  const StatementTerm& t = terms.term(index);
  if (t.kind != StatementTermKind::Iri && t.kind != StatementTermKind::Bnode) {
    base::throw_internal_failure(what);
  }
  return t.kind == StatementTermKind::Bnode ? "_:" + t.value.value_or("") : t.value.value_or("");
}

std::string object_key_text(const WriterTerms& terms, uint64_t index) {
  const StatementTerm& t = terms.term(index);
  switch (t.kind) {
    case StatementTermKind::Iri:
    case StatementTermKind::Bnode:
      return node_key_text(terms, index, "an annotation object is a term");
    case StatementTermKind::Literal: {
      std::string key = "lit:" + t.value.value_or("");
      if (t.language) key += "@" + *t.language;
      if (t.direction) key += "^" + *t.direction;
      key += "^^";
      if (t.datatype) {
        key += terms.term(*t.datatype).value.value_or("");
      } else if (t.direction) {
        key += kRdfDirLangStringIri;
      } else if (t.language) {
        key += kRdfLangStringIri;
      } else {
        key += std::string(kXsdNamespace) + "string";
      }
      return key;
    }
    case StatementTermKind::Triple: {
      auto found = t.triple_key ? terms.components.find(*t.triple_key) : terms.components.end();
      if (found == terms.components.end()) return "triple:none";
      const auto& [s, p, o] = found->second;
      return "triple:" + std::to_string(s) + ":" + std::to_string(p) + ":" + std::to_string(o);
    }
  }
  return {};
}

// Stable sort of `items` by a text key computed once per item.
template <class T, class KeyFn>
void sort_by_key_text(std::vector<T>& items, KeyFn key) {
  if (items.size() < 2) return;
  std::vector<std::pair<std::string, size_t>> keyed;
  keyed.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) keyed.emplace_back(key(items[i]), i);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const auto& [k, i] : keyed) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

[[nodiscard]] JsonLdResult<void> check_input_limits(const ParsedStatements& set) {
  const uint64_t rows =
      set.terms.size() + set.rows.size() + set.triple_rows.size() + set.annotation_rows.size();
  if (rows > kJsonLdWriterMaxInputRows) {
    return decode_failure("JSON-LD carrier requires " + std::to_string(rows) + " rows; limit is " +
                          std::to_string(kJsonLdWriterMaxInputRows));
  }
  uint64_t text = 0;
  for (const StatementTerm& t : set.terms) {
    for (const std::optional<std::string>* s : {&t.value, &t.language, &t.direction}) {
      if (*s && __builtin_add_overflow(text, (*s)->size(), &text)) {
        return decode_failure("JSON-LD carrier retained-text byte count overflow");
      }
    }
  }
  if (text > kJsonLdWriterMaxText) {
    return decode_failure("JSON-LD carrier retains " + std::to_string(text) +
                          " text bytes; limit is " + std::to_string(kJsonLdWriterMaxText));
  }
  return {};
}

struct WriterIndexes {
  std::map<StatementKey, std::vector<uint64_t>> reifiers;
  std::vector<StatementKey> asserted;  // sorted, distinct
  std::set<std::pair<uint64_t, GraphKey>> reifier_nodes;

  bool is_asserted(const StatementKey& k) const {
    return std::binary_search(asserted.begin(), asserted.end(), k);
  }
};

void build_indexes(WriterTerms& terms, WriterIndexes& idx) {
  const ParsedStatements& set = terms.set;
  for (const TripleRow& row : set.triple_rows) {
    if (is_triple(terms, row.key)) continue;
    idx.reifiers[key_of(row)].push_back(row.key);
  }
  for (auto& [key, list] : idx.reifiers) {
    sort_by_key_text(list, [&](uint64_t r) {
      return node_key_text(terms, r, "reifier must be IRI or blank node");
    });
  }
  for (const StatementRow& row : set.annotation_rows) {
    terms.annotations[{row.subject, graph_key(row.has_graph, row.graph)}].emplace_back(
        row.predicate, row.object);
  }
  for (auto& [key, pairs] : terms.annotations) {
    sort_by_key_text(pairs, [&](const std::pair<uint64_t, uint64_t>& pair) {
      std::string k = node_key_text(terms, pair.first, "annotation predicate must be IRI");
      // The predicate and object texts compare one after the other; a NUL keeps them apart.
      k.push_back('\0');
      k += object_key_text(terms, pair.second);
      return k;
    });
  }
  idx.asserted.reserve(set.rows.size());
  for (const StatementRow& row : set.rows) idx.asserted.push_back(key_of(row));
  std::sort(idx.asserted.begin(), idx.asserted.end());
  idx.asserted.erase(std::unique(idx.asserted.begin(), idx.asserted.end()), idx.asserted.end());
}

// A reifier binding that the tree shows as a node of its own with rdf:reifies: its statement is
// not asserted, or is an rdf:type statement, which becomes a type and can carry no annotation.
bool needs_reifier_node(const WriterTerms& terms, const WriterIndexes& idx, const TripleRow& row) {
  if (!idx.is_asserted(key_of(row))) return true;
  const StatementTerm& p = terms.term(row.predicate);
  return p.value && *p.value == kRdfTypeIri;
}

[[nodiscard]] JsonLdResult<void> check_estimate(const WriterTerms& terms, WriterIndexes& idx) {
  const ParsedStatements& set = terms.set;
  EstimateState e;
  for (const StatementRow& row : set.rows) {
    KORVAN_TRY(estimate_add_row(e));
    KORVAN_TRY(jsonld_estimate_term(e, terms, row.subject));
    KORVAN_TRY(jsonld_estimate_term(e, terms, row.predicate));
    KORVAN_TRY(jsonld_estimate_term(e, terms, row.object));
    if (row.has_graph) KORVAN_TRY(jsonld_estimate_term(e, terms, row.graph));
  }
  for (const TripleRow& row : set.triple_rows) {
    if (is_triple(terms, row.key)) continue;
    const GraphKey g = graph_key(row.has_graph, row.graph);
    idx.reifier_nodes.insert({row.key, g});
    KORVAN_TRY(estimate_add_row(e));
    KORVAN_TRY(jsonld_estimate_term(e, terms, row.key));
    KORVAN_TRY(jsonld_estimate_term(e, terms, row.subject));
    KORVAN_TRY(jsonld_estimate_term(e, terms, row.predicate));
    KORVAN_TRY(jsonld_estimate_term(e, terms, row.object));
    if (row.has_graph) KORVAN_TRY(jsonld_estimate_term(e, terms, row.graph));
    KORVAN_TRY(jsonld_estimate_pairs(e, terms, row.key, g));
    if (needs_reifier_node(terms, idx, row)) KORVAN_TRY(estimate_add_row(e));
  }
  if (!set.annotation_rows.empty()) {
    for (const auto& [key, pairs] : terms.annotations) {
      if (idx.reifier_nodes.count(key) != 0) continue;
      KORVAN_TRY(estimate_add_row(e));
      KORVAN_TRY(jsonld_estimate_term(e, terms, key.first));
      if (key.second != 0) KORVAN_TRY(jsonld_estimate_term(e, terms, key.second - 1));
      KORVAN_TRY(jsonld_estimate_pairs(e, terms, key.first, key.second));
    }
  }
  const uint64_t rows = e.total.rows;
  uint64_t working = 0;
  if (rows >= (uint64_t{1} << 56) ||
      __builtin_mul_overflow(rows, kJsonLdWriterBytesPerRow, &working) ||
      __builtin_add_overflow(working, e.total.text, &working) ||
      __builtin_mul_overflow(working, kJsonLdWriterWorkingSetFactor, &working)) {
    return decode_failure("JSON-LD carrier working-byte estimate overflow");
  }
  if (rows > kJsonLdWriterMaxCarrierRows || working > kJsonLdWriterMaxWorkingBytes) {
    return decode_failure("JSON-LD materialized carrier requires " + std::to_string(rows) +
                          " rows and " + std::to_string(working) + " working bytes; limits are " +
                          std::to_string(kJsonLdWriterMaxCarrierRows) + " rows and " +
                          std::to_string(kJsonLdWriterMaxWorkingBytes) + " bytes");
  }
  return {};
}

using SubjectGroups =
    std::map<GraphKey, std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>>>;

// The node objects of one graph's subjects.
[[nodiscard]] JsonLdResult<std::vector<CarrierNode>> graph_node_objects(
    const WriterTerms& terms, const WriterIndexes& idx, GraphKey graph,
    const std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>>& subjects) {
  std::vector<CarrierNode> out;
  out.reserve(subjects.size());
  for (const auto& [subject, pairs] : subjects) {
    CarrierNode node;
    node.id = KORVAN_TRY(jsonld_node_id(terms, subject));
    for (const auto& [p, o] : pairs) {
      const StatementTerm& predicate = terms.term(p);
      if (!predicate.value) {
        return std::unexpected(jsonld_diagnostic_new(kJsonLdParse, "predicate missing IRI value"));
      }
      if (*predicate.value == kRdfTypeIri) {
        node.types.push_back(KORVAN_TRY(jsonld_node_id(terms, o)));
        continue;
      }
      CarrierTerm value(KORVAN_TRY(jsonld_value_body(terms, o)));
      auto reifiers = idx.reifiers.find({subject, p, o, graph});
      if (reifiers != idx.reifiers.end()) {
        for (uint64_t r : reifiers->second) {
          value.annotations.push_back(KORVAN_TRY(jsonld_annotated_node(terms, r, graph)));
        }
      }
      node.properties[*predicate.value].push_back(std::move(value));
    }
    carrier_node_normalize(node);
    out.push_back(std::move(node));
  }
  return out;
}

}  // namespace

[[nodiscard]] JsonLdResult<CarrierTree> jsonld_writer_main(const ParsedStatements& set) {
  KORVAN_TRY(check_input_limits(set));
  WriterTerms terms(set);
  WriterIndexes idx;
  build_indexes(terms, idx);
  KORVAN_TRY(check_estimate(terms, idx));

  // Stage 4: grouping, the extra nodes of unasserted reifiers and stand-alone annotations.
  std::map<uint64_t, std::vector<StatementKey>> reified_by;
  for (const TripleRow& row : set.triple_rows) {
    if (!is_triple(terms, row.key)) reified_by[row.key].push_back(key_of(row));
  }
  SubjectGroups groups;
  for (const StatementRow& row : set.rows) {
    groups[graph_key(row.has_graph, row.graph)][row.subject].emplace_back(row.predicate,
                                                                          row.object);
  }
  std::map<GraphKey, std::vector<CarrierNode>> extra;
  for (const TripleRow& row : set.triple_rows) {
    if (is_triple(terms, row.key) || !needs_reifier_node(terms, idx, row)) continue;
    const GraphKey g = graph_key(row.has_graph, row.graph);
    CarrierNode node = KORVAN_TRY(jsonld_annotated_node(terms, row.key, g));
    node.properties[kRdfReifies].push_back(CarrierTerm(
        KORVAN_TRY(jsonld_triple_value(terms, row.subject, row.predicate, row.object))));
    extra[g].push_back(std::move(node));
  }
  if (!set.annotation_rows.empty()) {
    for (const auto& [key, pairs] : terms.annotations) {
      auto bound = reified_by.find(key.first);
      const bool reifies_here =
          bound != reified_by.end() &&
          std::any_of(bound->second.begin(), bound->second.end(),
                      [&](const StatementKey& k) { return std::get<3>(k) == key.second; });
      if (reifies_here) continue;
      extra[key.second].push_back(KORVAN_TRY(jsonld_annotated_node(terms, key.first, key.second)));
    }
  }

  // Assembly: graph by graph, nodes merged by id and ordered by their texts.
  std::set<GraphKey> graph_keys;
  for (const auto& [g, subjects] : groups) graph_keys.insert(g);
  for (const auto& [g, nodes] : extra) graph_keys.insert(g);
  CarrierTree tree;
  std::map<std::string, CarrierGraph, std::less<>> named;
  for (GraphKey g : graph_keys) {
    std::vector<CarrierNode> nodes;
    if (auto it = groups.find(g); it != groups.end()) {
      nodes = KORVAN_TRY(graph_node_objects(terms, idx, g, it->second));
      groups.erase(it);
    }
    if (auto it = extra.find(g); it != extra.end()) {
      for (CarrierNode& n : it->second) nodes.push_back(std::move(n));
      extra.erase(it);
    }
    std::map<std::string, CarrierNode, std::less<>> merged;
    for (CarrierNode& incoming : nodes) {
      auto [it, inserted] = merged.try_emplace(incoming.id);
      CarrierNode& into = it->second;
      if (inserted) into.id = incoming.id;
      for (std::string& t : incoming.types) into.types.push_back(std::move(t));
      for (auto& [predicate, values] : incoming.properties) {
        CarrierValues& list = into.properties[predicate];
        for (CarrierTerm& v : values) list.push_back(std::move(v));
      }
    }
    nodes.clear();
    for (auto& [id, node] : merged) {
      std::sort(node.types.begin(), node.types.end());
      node.types.erase(std::unique(node.types.begin(), node.types.end()), node.types.end());
      carrier_node_normalize(node);
    }
    if (g == 0) {
      tree.default_nodes = carrier_nodes_into_vec(std::move(merged));
      continue;
    }
    CarrierGraph graph;
    graph.name = KORVAN_TRY(jsonld_node_id(terms, g - 1));
    graph.nodes = carrier_nodes_into_vec(std::move(merged));
    std::string name = graph.name;
    named.insert_or_assign(std::move(name), std::move(graph));
  }
  tree.graphs.reserve(named.size());
  for (auto& [name, graph] : named) tree.graphs.push_back(std::move(graph));
  return tree;
}

lex::RdfDiagnostic jsonld_base_output_unsupported(std::string_view format) {
  return jsonld_diagnostic_new(
      kJsonLdUnsupported,
      "unsupported: " + std::string(format) +
          " output against a base IRI is written compacted, and this build has no JSON-LD "
          "compaction; write without a base");
}

[[nodiscard]] JsonLdResult<void> jsonld_write_dataset(const ParsedStatements& set,
                                                      lex::BufferedSink& sink) {
  CarrierTree tree = KORVAN_TRY(jsonld_writer_main(set));
  if (set.base) return std::unexpected(jsonld_base_output_unsupported("JSON-LD"));
  return write_carrier_without_context(tree, sink);
}

}  // namespace korvan::rdf

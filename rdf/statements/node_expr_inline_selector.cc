#include "rdf/statements/node_expr_inline_selector.h"

#include <algorithm>
#include <set>

#include "base/try.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/quad_term_labels.h"
#include "rdf/codec/parse_driver.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/statements/parsed_fold.h"

namespace korvan::rdf {
namespace {

using rdf_core::NodeExprResolution;
using rdf_core::OwnedQuadRecord;
using rdf_core::OwnedReifierRecord;
using rdf_core::QuadTerm;
using rdf_core::RdfDataset;

using DatasetOrMessages =
    std::expected<std::shared_ptr<const RdfDataset>, std::vector<std::string>>;

std::unexpected<std::vector<std::string>> messages_of(const lex::RdfDiagnostic& d) {
  return std::unexpected(std::vector<std::string>{d.to_string()});
}

// Parses Turtle text under the caller's base with the prefixes in force from the start.
[[nodiscard]] DatasetOrMessages parse_inline_turtle(std::string_view text,
                                                    NodeExprPrefixes prefixes,
                                                    std::optional<std::string_view> base) {
  auto options = parse_options_from_base(base);
  if (!options) return messages_of(options.error());
  if (auto bad = utf8_check(text)) return messages_of(*bad);
  std::vector<std::pair<std::string, std::string>> declared;
  auto set = text_parse_document(RdfSyntax::Turtle, text, options->bases, true, declared, prefixes);
  if (!set) return messages_of(set.error());
  auto dataset = fold_parsed_statements(*set);
  if (!dataset) return messages_of(dataset.error());
  return std::move(*dataset);
}

// Every row of a dataset as owned records.
struct ExportedRows {
  std::vector<OwnedQuadRecord> quads;
  std::vector<OwnedReifierRecord> reifiers;
  std::vector<OwnedQuadRecord> annotations;
};

ExportedRows export_rows(const RdfDataset& ds) {
  ExportedRows out;
  auto quads = ds.quads();
  out.quads.reserve(quads.size());
  for (size_t i = 0; i < quads.size(); ++i) {
    out.quads.push_back(
        rdf_core::rdf_dataset_quad_to_owned(ds, static_cast<rdf_core::QuadHandle>(i), quads[i]));
  }
  for (const rdf_core::ReifierRow& r : ds.reifiers()) {
    out.reifiers.push_back(
        rdf_core::rdf_dataset_reifier_to_owned(ds, r.reifier, r.triple, r.graph));
  }
  for (const rdf_core::AnnotationRow& a : ds.annotations()) {
    out.annotations.push_back(
        rdf_core::rdf_dataset_annotation_to_owned(ds, a.reifier, a.predicate, a.object, a.graph));
  }
  return out;
}

// The blank-node labels of every subject, object, graph, reifier and reified triple.
std::vector<std::string> blank_labels(const ExportedRows& rows) {
  std::vector<std::string> labels;
  auto graph = [&](const std::optional<QuadTerm>& g) {
    if (g) rdf_core::quad_term_blank_labels(*g, labels);
  };
  for (const auto* list : {&rows.quads, &rows.annotations}) {
    for (const OwnedQuadRecord& q : *list) {
      rdf_core::quad_term_blank_labels(q.subject, labels);
      rdf_core::quad_term_blank_labels(q.object, labels);
      graph(q.graph_name);
    }
  }
  for (const OwnedReifierRecord& r : rows.reifiers) {
    rdf_core::quad_term_blank_labels(r.reifier, labels);
    rdf_core::quad_term_blank_labels(r.triple.subject, labels);
    rdf_core::quad_term_blank_labels(r.triple.object, labels);
    graph(r.graph_name);
  }
  return labels;
}

// "expr" followed by the fewest "_" that no label begins with: one more than the longest run of
// "_" that follows "expr" at the start of some label, none when no label begins with "expr".
std::string fresh_prefix(const std::vector<std::string>& labels) {
  constexpr std::string_view kStem = "expr";
  std::optional<size_t> longest_run;
  for (const std::string& label : labels) {
    if (!label.starts_with(kStem)) continue;
    size_t run = 0;
    while (kStem.size() + run < label.size() && label[kStem.size() + run] == '_') ++run;
    longest_run = std::max(longest_run.value_or(0), run);
  }
  std::string prefix(kStem);
  if (longest_run) prefix.append(*longest_run + 1, '_');
  return prefix;
}

// The labels of the blank nodes that start some edge and end none, once each, in first-seen
// order. Edges run from subject to object and from reifier to reified triple; a triple term is
// never a blank node, so reifier edges end nowhere.
std::vector<std::string> find_roots(const ExportedRows& rows) {
  std::vector<const QuadTerm*> starts;
  std::set<std::string_view> ends;
  auto statement_edge = [&](const OwnedQuadRecord& q) {
    starts.push_back(&q.subject);
    if (q.object.is_blank()) ends.insert(q.object.as_blank().label);
  };
  for (const OwnedQuadRecord& q : rows.quads) statement_edge(q);
  for (const OwnedReifierRecord& r : rows.reifiers) starts.push_back(&r.reifier);
  for (const OwnedQuadRecord& a : rows.annotations) statement_edge(a);
  std::vector<std::string> roots;
  std::set<std::string_view> seen;
  for (const QuadTerm* t : starts) {
    if (!t->is_blank()) continue;
    const std::string& label = t->as_blank().label;
    if (ends.contains(label) || !seen.insert(label).second) continue;
    roots.push_back(label);
  }
  return roots;
}

std::optional<QuadTerm> prefixed_graph(const std::optional<QuadTerm>& g, std::string_view p) {
  if (!g) return std::nullopt;
  return rdf_core::quad_term_prefix_blank_labels(*g, p);
}

void add_annotation(rdf_core::RdfDatasetBuilder& b, const OwnedQuadRecord& a) {
  rdf_core::TermId s = rdf_core::dataset_builder_intern_owned_term(b, a.subject, 0);
  rdf_core::TermId p = b.intern_iri(a.predicate);
  rdf_core::TermId o = rdf_core::dataset_builder_intern_owned_term(b, a.object, 0);
  rdf_core::TermId g =
      a.graph_name ? rdf_core::dataset_builder_intern_owned_term(b, *a.graph_name, 0) : 0;
  b.insert_annotation(s, p, o, g);
}

}  // namespace

[[nodiscard]] std::expected<NodeExprResolution, NodeExprSelectorError> node_expr_inline_resolve(
    const NodeExprInline& selector, const std::shared_ptr<const RdfDataset>& shapes,
    NodeExprPrefixes prefixes, std::optional<std::string_view> base) {
  DatasetOrMessages parsed = parse_inline_turtle(selector.turtle, prefixes, base);
  if (!parsed) return std::unexpected(NodeExprInlineError{std::move(parsed.error())});
  ExportedRows inline_rows = export_rows(**parsed);
  parsed->reset();

  std::vector<std::string> roots = find_roots(inline_rows);
  if (roots.size() != 1) return std::unexpected(NodeExprInlineRootsError{roots.size()});

  ExportedRows shape_rows = export_rows(*shapes);
  const std::string prefix = fresh_prefix(blank_labels(shape_rows));

  rdf_core::RdfDatasetBuilder b;
  for (const OwnedQuadRecord& q : shape_rows.quads) {
    rdf_core::dataset_builder_add_owned_quad(b, q, 0);
  }
  for (const OwnedReifierRecord& r : shape_rows.reifiers) {
    rdf_core::dataset_builder_add_owned_reifier(b, r, 0);
  }
  for (const OwnedQuadRecord& a : shape_rows.annotations) add_annotation(b, a);
  for (rdf_core::TermId g : shapes->named_graphs()) {
    QuadTerm name = rdf_core::rdf_dataset_export_quad_term(*shapes, g);
    b.declare_named_graph(rdf_core::dataset_builder_intern_owned_term(b, name, 0));
  }
  auto relabel = [&](const QuadTerm& t) {
    return rdf_core::quad_term_prefix_blank_labels(t, prefix);
  };
  for (const OwnedQuadRecord& q : inline_rows.quads) {
    OwnedQuadRecord copy{relabel(q.subject), q.predicate, relabel(q.object),
                         prefixed_graph(q.graph_name, prefix), std::nullopt};
    rdf_core::dataset_builder_add_owned_quad(b, copy, 0);
  }
  for (const OwnedReifierRecord& r : inline_rows.reifiers) {
    OwnedReifierRecord copy{rdf_core::QuadTermTriple{relabel(r.triple.subject), r.triple.predicate,
                                                     relabel(r.triple.object), std::nullopt},
                            std::nullopt, relabel(r.reifier), prefixed_graph(r.graph_name, prefix)};
    rdf_core::dataset_builder_add_owned_reifier(b, copy, 0);
  }
  for (const OwnedQuadRecord& a : inline_rows.annotations) {
    add_annotation(b, OwnedQuadRecord{relabel(a.subject), a.predicate, relabel(a.object),
                                      prefixed_graph(a.graph_name, prefix), std::nullopt});
  }

  auto built = rdf_core::dataset_builder_build(std::move(b));
  if (!built) return std::unexpected(NodeExprInlineError{{built.error().to_string()}});
  return NodeExprResolution{rdf_core::ShapesTerm::blank(prefix + roots[0]), std::move(*built)};
}

[[nodiscard]] std::expected<NodeExprResolution, NodeExprSelectorError> node_expr_selector_resolve(
    const NodeExprSelector& selector, const std::shared_ptr<const RdfDataset>& shapes,
    NodeExprPrefixes prefixes, std::optional<std::string_view> base) {
  if (const auto* node = std::get_if<rdf_core::ShapesTerm>(&selector)) {
    return rdf_core::node_expr_selector_resolve(*node, shapes);
  }
  if (const auto* walk = std::get_if<rdf_core::NodeExprWalk>(&selector)) {
    return KORVAN_TRY(rdf_core::node_expr_selector_resolve(*walk, shapes));
  }
  return node_expr_inline_resolve(std::get<NodeExprInline>(selector), shapes, prefixes, base);
}

}  // namespace korvan::rdf

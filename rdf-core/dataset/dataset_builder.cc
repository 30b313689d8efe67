#include "rdf-core/dataset/dataset_builder.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>

#include "base/for_each_block.h"
#include "base/internal_failure.h"
#include "base/try.h"
#include "iri/base_scope.h"
#include "iri/literal_shape.h"
#include "iri/parsed_iri.h"
#include "lex/escape/label_escape.h"
#include "rdf-core/dataset/dataset_validation.h"
#include "rdf-core/dataset/reifier_statements.h"
#include "rdf-core/terms/term_fold.h"
#include "rdf-core/terms/term_import.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core {
namespace {

// Below this many rows a table is sorted on the calling thread.
constexpr size_t kParallelSortThreshold = size_t{1} << 16;

template <typename Rows, typename Less>
void sort_rows(Rows& rows, Less less) {
  if (rows.size() < kParallelSortThreshold) {
    std::sort(rows.begin(), rows.end(), less);
  } else {
    tbb::parallel_sort(rows.begin(), rows.end(), less);
  }
}

// Rows per block of the parallel passes over a whole table.
constexpr size_t kBlockRows = size_t{1} << 16;

// Calls `fn(begin, end)` for every block of `kBlockRows` of `n` items.
template <typename Fn>
void for_each_block(size_t n, Fn&& fn) {
  base::for_each_block(n, kBlockRows,
                           [&](size_t begin, size_t end, size_t) { fn(begin, end); });
}

// Whether every row is less than the next.
bool strictly_ascending(std::span<const QuadRow> rows) {
  std::atomic<bool> ascending{true};
  for_each_block(rows.size(), [&](size_t begin, size_t end) {
    // Each block also compares its last row with the next block's first.
    const size_t last = std::min(end + 1, rows.size());
    for (size_t i = begin + 1; i < last; ++i) {
      if (!(rows[i - 1] < rows[i])) {
        ascending.store(false, std::memory_order_relaxed);
        return;
      }
    }
  });
  return ascending.load();
}

// Adds to `graphs` the graph of every run of quads in one named graph (so a graph may be added
// more than once); answers whether some quad is in a named graph.
bool quad_graphs(std::span<const QuadRow> quads, std::vector<TermId>& graphs) {
  const size_t blocks = (quads.size() + kBlockRows - 1) / kBlockRows;
  std::vector<std::vector<TermId>> found(blocks);
  for_each_block(quads.size(), [&](size_t begin, size_t end) {
    std::vector<TermId>& mine = found[begin / kBlockRows];
    for (size_t i = begin; i < end; ++i) {
      const TermId g = quads[i].g;
      if (g != kNoTerm && (mine.empty() || mine.back() != g)) mine.push_back(g);
    }
  });
  bool any = false;
  for (const std::vector<TermId>& mine : found) {
    any = any || !mine.empty();
    graphs.insert(graphs.end(), mine.begin(), mine.end());
  }
  return any;
}

// Whether some row of a term table is a triple term.
bool holds_triple_term(std::span<const InternedTerm> rows) {
  std::atomic<bool> found{false};
  for_each_block(rows.size(), [&](size_t begin, size_t end) {
    if (found.load(std::memory_order_relaxed)) return;
    for (size_t i = begin; i < end; ++i) {
      if (rows[i].is_triple()) {
        found.store(true, std::memory_order_relaxed);
        return;
      }
    }
  });
  return found.load();
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper-case digits do not qualify
}

// The digest that `digits` names when it is exactly 64 lower-case hexadecimal digits.
std::optional<ContentId> decode_content_digits(std::string_view digits) {
  if (digits.size() != 64) return std::nullopt;
  ContentId id;
  for (size_t i = 0; i < id.size(); ++i) {
    const int high = hex_digit(digits[2 * i]);
    const int low = hex_digit(digits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    id[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return id;
}

}  // namespace

TermId RdfDatasetBuilder::intern_term(const TermView& term) {
  switch (term.kind) {
    case TermKind::Iri:
      return intern_iri(term.text);
    case TermKind::Blank:
      return intern_blank(term.text, term.scope);
    case TermKind::Literal:
    case TermKind::Triple:
      break;
  }
  return terms_.intern(term).id;
}

TermId RdfDatasetBuilder::intern_iri(std::string_view text) {
  const TermTable::Interned interned = terms_.intern_iri(text);
  if (!interned.inserted) return interned.id;
  if (!uninternable_iri_) {
    if (std::optional<iri::IriError> error = iri::iri_absolute_error(text)) {
      uninternable_iri_ = UninternableIri{std::string(text), std::move(*error)};
    }
  }
  if (content_scheme_ && text.starts_with(*content_scheme_)) {
    if (std::optional<ContentId> id = decode_content_digits(text.substr(content_scheme_->size()))) {
      content_ids_.emplace_back(interned.id, *id);
    }
  }
  return interned.id;
}

TermId RdfDatasetBuilder::intern_blank(std::string_view label, BlankScope scope) {
  if (scope != 0) used_scopes_.insert(scope);
  return terms_.intern_blank(label, scope).id;
}

TermId RdfDatasetBuilder::intern_literal(std::string_view lexical_form,
                                         std::optional<std::string_view> datatype,
                                         std::optional<std::string_view> language,
                                         std::optional<BaseDirection> direction) {
  const std::string_view effective =
      effective_literal_datatype(datatype, language.has_value(), direction);
  if (!pending_literal_shape_) {
    std::optional<iri::BaseDirection> shape_direction;
    if (direction) {
      shape_direction =
          *direction == BaseDirection::Ltr ? iri::BaseDirection::kLtr : iri::BaseDirection::kRtl;
    }
    if (auto finding = iri::literal_check_shape(effective, language, shape_direction)) {
      pending_literal_shape_ =
          dataset_error_diagnostic(finding->code, std::string(finding->message));
    }
  }
  const TermId datatype_id = intern_iri(effective);
  if (composite_labels_ != nullptr) {
    for (const CompositeLabel& blank : composite_labels_->blank_labels(lexical_form, effective)) {
      intern_blank(blank.label, blank.scope);
    }
  }
  return terms_.intern_literal(lexical_form, datatype_id, language, direction).id;
}

TermId RdfDatasetBuilder::intern_triple(TermId s, TermId p, TermId o) {
  return terms_.intern_triple(s, p, o).id;
}

void RdfDatasetBuilder::adopt_terms(TermTable terms) {
  if (!terms_.empty()) {
    base::throw_internal_failure("a builder adopts a term table only while it holds no terms");
  }
  terms.reindex();
  for (const InternedTerm& row : terms.rows()) {
    if (row.is_blank() && row.blank_scope() != 0) used_scopes_.insert(row.blank_scope());
  }
  terms_ = std::move(terms);
}

uint32_t RdfDatasetBuilder::insert_quad(TermId s, TermId p, TermId o, TermId g) {
  return quads_.insert({s, p, o, g}).row;
}

uint32_t RdfDatasetBuilder::push_reifier_in_graph(TermId reifier, TermId triple, TermId g) {
  if (rdf_reifies_ == kNoTerm) rdf_reifies_ = intern_iri(kRdfReifies);
  return reifiers_.insert({reifier, triple, g}).row;
}

uint32_t RdfDatasetBuilder::insert_annotation(TermId reifier, TermId predicate, TermId object,
                                              TermId g) {
  return annotations_.insert({reifier, predicate, object, g}).row;
}

void RdfDatasetBuilder::set_quad_location(uint32_t quad_row, lex::RdfLocation location) {
  if (quad_row >= quads_.size() || location.empty()) return;
  locations_.push_back({quad_row, std::move(location)});
}

void RdfDatasetBuilder::reserve(size_t terms, size_t arena_bytes, size_t quads) {
  terms_.reserve(terms, arena_bytes);
  quads_.reserve(quads);
}

BlankScope RdfDatasetBuilder::take_merge_scope() {
  constexpr BlankScope kLast = std::numeric_limits<BlankScope>::max();
  BlankScope scope = next_merge_scope_;
  while (used_scopes_.contains(scope)) {
    if (scope == kLast) base::throw_internal_failure("merge scope counter exceeded u32::MAX");
    ++scope;
  }
  used_scopes_.insert(scope);
  if (scope == kLast) base::throw_internal_failure("merge scope counter exceeded u32::MAX");
  next_merge_scope_ = scope + 1;
  return scope;
}

void RdfDatasetBuilder::merge_dataset(const RdfDataset& dataset) {
  const BlankScope scope = take_merge_scope();
  const std::span<const QuadRow> quads = dataset.quads();
  if (quads_.size() + quads.size() > std::numeric_limits<uint32_t>::max()) {
    base::throw_internal_failure("dataset merge exceeds maximum quad capacity of u32::MAX");
  }
  quads_.reserve(quads.size());
  // Every row goes out as an owned record and comes back under the merge scope, exactly as
  // records exported by one dataset are added to any builder.
  for (size_t i = 0; i < quads.size(); ++i) {
    dataset_builder_add_owned_quad(
        *this, rdf_dataset_quad_to_owned(dataset, static_cast<QuadHandle>(i), quads[i]), scope);
  }
  for (const ReifierRow& r : dataset.reifiers()) {
    dataset_builder_add_owned_reifier(
        *this, rdf_dataset_reifier_to_owned(dataset, r.reifier, r.triple, r.graph), scope);
  }
  for (const AnnotationRow& a : dataset.annotations()) {
    const OwnedQuadRecord record =
        rdf_dataset_annotation_to_owned(dataset, a.reifier, a.predicate, a.object, a.graph);
    const TermId reifier = dataset_builder_intern_owned_term(*this, record.subject, scope);
    const TermId predicate = intern_iri(record.predicate);
    const TermId object = dataset_builder_intern_owned_term(*this, record.object, scope);
    const TermId g = record.graph_name
                         ? dataset_builder_intern_owned_term(*this, *record.graph_name, scope)
                         : kNoTerm;
    insert_annotation(reifier, predicate, object, g);
  }
  for (TermId g : dataset.named_graphs()) {
    declare_named_graph(
        dataset_builder_intern_owned_term(*this, rdf_dataset_export_quad_term(dataset, g), scope));
  }
}

TermId dataset_builder_intern_owned_term(RdfDatasetBuilder& builder, const QuadTerm& term,
                                         BlankScope scope) {
  // A part is a whole term, or the predicate IRI text of a triple term.
  struct Part {
    const QuadTerm* term;
    std::string_view predicate;
  };
  using Enter = FoldEnter<Part, TermId>;
  static constexpr FoldSentences kInterned = {
      "a triple term's subject is interned", "a triple term's predicate is interned",
      "a triple term's object is interned", "the term's own id is the last one interned"};
  return term_fold_total<Part, TermId>(
      Part{&term, {}},
      [&](const Part& part) -> Enter {
        if (part.term == nullptr) return Enter::leaf(builder.intern_iri(part.predicate));
        const QuadTerm& t = *part.term;
        switch (t.kind()) {
          case TermKind::Iri:
            return Enter::leaf(builder.intern_iri(t.as_iri().text));
          case TermKind::Blank: {
            if (scope != 0) return Enter::leaf(builder.intern_blank(t.as_blank().label, scope));
            const lex::DecodedLabel decoded =
                lex::decode_escaped_label(t.as_blank().label, lex::LabelKind::AnyText);
            return Enter::leaf(builder.intern_blank(decoded.label.view(), decoded.scope));
          }
          case TermKind::Literal: {
            const QuadTermLiteral& l = t.as_literal();
            const CompositeLiteralLabels* labels = builder.composite_labels();
            if (labels != nullptr && scope != 0 && l.datatype && !l.language) {
              // Labels inside the lexical form name blank nodes of the same scope.
              std::optional<std::string> scoped = labels->map_blank_labels(
                  l.lexical_form, *l.datatype, [scope](std::string_view label) {
                    return std::optional<std::string>(
                        "_:" + std::string(lex::escape_label_if_unsafe(
                                               label, scope, lex::LabelKind::BlankNodeLabel)
                                               .view()));
                  });
              if (scoped) {
                return Enter::leaf(
                    builder.intern_literal(*scoped, l.datatype, l.language, l.direction));
              }
            }
            return Enter::leaf(
                builder.intern_literal(l.lexical_form, l.datatype, l.language, l.direction));
          }
          case TermKind::Triple:
            break;
        }
        const QuadTermTriple& triple = t.as_triple();
        return Enter::descend(Part{&triple.subject, {}}, Part{nullptr, triple.predicate},
                              Part{&triple.object, {}});
      },
      [&](const Part&, TermId s, TermId p, TermId o) -> std::expected<TermId, NeverStops> {
        return builder.intern_triple(s, p, o);
      },
      kInterned);
}

TermId dataset_builder_import_term(RdfDatasetBuilder& builder, const RdfTerm& term) {
  using Enter = FoldEnter<const RdfTerm*, TermId>;
  return term_fold_total<const RdfTerm*, TermId>(
      &term,
      [&](const RdfTerm* t) -> Enter {
        switch (t->kind()) {
          case TermKind::Iri:
            return Enter::leaf(builder.intern_iri(t->as_iri().text));
          case TermKind::Blank:
            return Enter::leaf(builder.intern_blank(t->as_blank().label, t->as_blank().scope));
          case TermKind::Literal: {
            const RdfLiteral& l = t->as_literal();
            return Enter::leaf(
                builder.intern_literal(l.lexical_form, l.datatype, l.language, l.direction));
          }
          case TermKind::Triple:
            break;
        }
        const RdfTriple& triple = t->as_triple();
        return Enter::descend(&triple.subject(), &triple.predicate(), &triple.object());
      },
      [&](const RdfTerm*, TermId s, TermId p, TermId o) -> std::expected<TermId, NeverStops> {
        return builder.intern_triple(s, p, o);
      });
}

uint32_t dataset_builder_add_owned_quad(RdfDatasetBuilder& builder, const OwnedQuadRecord& record,
                                        BlankScope scope) {
  const TermId s = dataset_builder_intern_owned_term(builder, record.subject, scope);
  const TermId p = builder.intern_iri(record.predicate);
  const TermId o = dataset_builder_intern_owned_term(builder, record.object, scope);
  const TermId g = record.graph_name
                       ? dataset_builder_intern_owned_term(builder, *record.graph_name, scope)
                       : kNoTerm;
  const uint32_t row = builder.insert_quad(s, p, o, g);
  if (record.location) builder.set_quad_location(row, *record.location);
  return row;
}

uint32_t dataset_builder_add_owned_reifier(RdfDatasetBuilder& builder,
                                           const OwnedReifierRecord& record, BlankScope scope) {
  const TermId s = dataset_builder_intern_owned_term(builder, record.triple.subject, scope);
  const TermId p = builder.intern_iri(record.triple.predicate);
  const TermId o = dataset_builder_intern_owned_term(builder, record.triple.object, scope);
  const TermId triple = builder.intern_triple(s, p, o);
  const TermId reifier = dataset_builder_intern_owned_term(builder, record.reifier, scope);
  const TermId g = record.graph_name
                       ? dataset_builder_intern_owned_term(builder, *record.graph_name, scope)
                       : kNoTerm;
  return builder.push_reifier_in_graph(reifier, triple, g);
}

void dataset_copy_into_builder(const RdfDataset& source, RdfDatasetBuilder& builder) {
  TermImportMemo memo(builder);
  auto copy = [&](TermId id) { return dataset_import_term(source, memo, id); };
  for (const QuadRow& q : source.quads()) {
    const TermId s = copy(q.s);
    const TermId p = copy(q.p);
    const TermId o = copy(q.o);
    const TermId g = q.g != 0 ? copy(q.g) : kNoTerm;
    builder.insert_quad(s, p, o, g);
  }
  if (!source.reifiers().empty()) {
    rdf_dataset_reifies_id(source);  // a source with reifier rows must hold rdf:reifies
    for (const ReifierRow& r : source.reifiers()) {
      const TermId reifier = copy(r.reifier);
      const TermId triple = copy(r.triple);
      const TermId g = r.graph != 0 ? copy(r.graph) : kNoTerm;
      builder.push_reifier_in_graph(reifier, triple, g);
    }
  }
  for (const AnnotationRow& a : source.annotations()) {
    const TermId reifier = copy(a.reifier);
    const TermId predicate = copy(a.predicate);
    const TermId object = copy(a.object);
    const TermId g = a.graph != 0 ? copy(a.graph) : kNoTerm;
    builder.insert_annotation(reifier, predicate, object, g);
  }
  for (TermId g : source.named_graphs()) builder.declare_named_graph(copy(g));
}

std::shared_ptr<const RdfDataset> dataset_builder_freeze(RdfDatasetBuilder builder) {
  return RdfDatasetBuilder::freeze_with(std::move(builder), {}, false, {});
}

std::shared_ptr<const RdfDataset> dataset_builder_freeze_sorted(RdfDatasetBuilder builder,
                                                                LargeArray<QuadRow> quads) {
  if (!builder.quads_.empty() || !builder.locations_.empty()) {
    base::throw_internal_failure("a builder frozen with sorted quads holds no quads of its own");
  }
  return RdfDatasetBuilder::freeze_with(std::move(builder), std::move(quads), true, {});
}

std::shared_ptr<const RdfDataset> dataset_builder_freeze_sorted(RdfDatasetBuilder builder,
                                                                TermTable terms,
                                                                LargeArray<QuadRow> quads,
                                                                const SortedFreezeFacts& facts) {
  if (!builder.quads_.empty() || !builder.locations_.empty() || !builder.terms_.empty()) {
    base::throw_internal_failure(
        "a builder frozen with sorted quads and a given term table holds no quads or terms of its "
        "own");
  }
  terms.reindex();
  builder.terms_ = std::move(terms);
  return RdfDatasetBuilder::freeze_with(std::move(builder), std::move(quads), true, facts);
}

std::shared_ptr<const RdfDataset> RdfDatasetBuilder::freeze_with(RdfDatasetBuilder builder,
                                                                 LargeArray<QuadRow> sorted,
                                                                 bool given,
                                                                 const SortedFreezeFacts& facts) {
  std::shared_ptr<RdfDataset> d(new RdfDataset());

  // 1. The derivation predicate is looked up, never interned.
  if (builder.derivation_predicate_) {
    d->derivation_predicate_ = rdf_dataset_find_iri(builder.terms_, *builder.derivation_predicate_);
  }

  // 2. Quads in SPOG order; locations follow their quads.
  if (given) {
    if (!facts.quads_ascending && !strictly_ascending(sorted)) {
      base::throw_internal_failure("quads handed over sorted are distinct and in SPOG order");
    }
    d->quads_ = std::move(sorted);
  } else {
    LargeArray<QuadRow> quads = std::move(builder.quads_).take_rows();
    if (builder.locations_.empty()) {
      sort_rows(quads, std::less<QuadRow>());
    } else {
      LargeArray<uint32_t> order(quads.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
      sort_rows(order, [&](uint32_t a, uint32_t b) { return quads[a] < quads[b]; });
      std::vector<uint32_t> new_position(quads.size());
      LargeArray<QuadRow> by_order(quads.size());
      for (size_t i = 0; i < order.size(); ++i) {
        new_position[order[i]] = static_cast<uint32_t>(i);
        by_order[i] = quads[order[i]];
      }
      quads = std::move(by_order);
      std::vector<QuadLocation> locations;
      locations.reserve(builder.locations_.size());
      for (QuadLocation& entry : builder.locations_) {
        if (entry.quad >= new_position.size() || entry.location.empty()) continue;
        locations.push_back({new_position[entry.quad], std::move(entry.location)});
      }
      std::stable_sort(
          locations.begin(), locations.end(),
          [](const QuadLocation& a, const QuadLocation& b) { return a.quad < b.quad; });
      d->locations_ = std::move(locations);
    }
    d->quads_ = std::move(quads);
  }

  // 3. The statement layer, column by column.
  d->reifiers_ = std::move(builder.reifiers_).take_rows();
  sort_rows(d->reifiers_, std::less<ReifierRow>());
  d->annotations_ = std::move(builder.annotations_).take_rows();
  sort_rows(d->annotations_, std::less<AnnotationRow>());

  // 4. Named graphs: declared ones and every graph a row uses.
  std::vector<TermId> graphs = std::move(builder.declared_graphs_);
  // Graphs the caller vouches for are among the declared ones already.
  bool rows_in_named_graphs =
      facts.quads_in_named_graphs ? *facts.quads_in_named_graphs : quad_graphs(d->quads_, graphs);
  auto add_graph = [&](TermId g) {
    if (g == kNoTerm) return;
    rows_in_named_graphs = true;
    if (graphs.empty() || graphs.back() != g) graphs.push_back(g);  // runs of one graph
  };
  for (const ReifierRow& r : d->reifiers_) add_graph(r.graph);
  for (const AnnotationRow& a : d->annotations_) add_graph(a.graph);
  std::sort(graphs.begin(), graphs.end());
  graphs.erase(std::unique(graphs.begin(), graphs.end()), graphs.end());
  d->named_graphs_ = std::move(graphs);

  // 5. Capabilities.
  RdfStoreCapabilities& caps = d->caps_;
  caps.named_graphs = rows_in_named_graphs;
  caps.quoted_triples =
      facts.holds_triple_term ? *facts.holds_triple_term : holds_triple_term(builder.terms_.rows());
  caps.reifiers = !d->reifiers_.empty();
  caps.annotations = !d->annotations_.empty();
  caps.source_locations = !d->locations_.empty();

  // 6. The term table moves unchanged; everything is shrunk to its exact size.
  d->terms_ = std::move(builder.terms_);
  d->terms_.shrink_to_fit();
  d->quads_.shrink_to_fit();
  d->reifiers_.shrink_to_fit();
  d->annotations_.shrink_to_fit();
  d->locations_.shrink_to_fit();
  d->named_graphs_.shrink_to_fit();
  d->content_ids_ = std::move(builder.content_ids_);
  d->content_ids_.shrink_to_fit();
  d->content_scheme_ = std::move(builder.content_scheme_);
  return d;
}

[[nodiscard]] std::expected<std::shared_ptr<const RdfDataset>, lex::RdfDiagnostic>
dataset_builder_build(RdfDatasetBuilder builder) {
  RdfDatasetBuilder valid = KORVAN_TRY(dataset_builder_validate(std::move(builder)));
  return dataset_builder_freeze(std::move(valid));
}

}  // namespace korvan::rdf_core

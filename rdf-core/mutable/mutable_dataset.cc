#include "rdf-core/mutable/mutable_dataset.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "base/internal_failure.h"
#include "base/worker_pool.h"
#include "iri/base_scope.h"
#include "iri/literal_shape.h"
#include "iri/parsed_iri.h"
#include "lex/walk.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/dataset/dataset_validation.h"
#include "rdf-core/dataset/empty_dataset.h"
#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/dataset/reifier_statements.h"
#include "rdf-core/mutable/internal/scratch_array.h"
#include "rdf-core/terms/term_fold.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core {
namespace {

struct Missing {};

std::shared_ptr<const RdfDataset> empty_dataset() {
  static const std::shared_ptr<const RdfDataset> empty = *frozen_dataset_new_empty();
  return empty;
}

std::string_view effective_datatype(const RdfLiteral& l) {
  return effective_literal_datatype(l.datatype, l.language.has_value(), l.direction);
}

MutableDatasetError refused(std::string_view code, std::string message) {
  return MutableDatasetError{dataset_error_diagnostic(code, std::move(message))};
}

std::string_view article(TermKind kind) { return term_kind_article_name(kind); }

constexpr std::string_view kNestedTripleReason =
    "RDF 1.2 nests a triple term only in the OBJECT of another triple term";
constexpr std::string_view kAssertedTripleReason =
    "an asserted statement cannot have a quoted triple as its subject";

// The subject position of a quad or of a triple term: an IRI or a blank node.
std::optional<MutableDatasetError> check_subject(TermKind kind, std::string_view where,
                                                 std::string_view triple_reason) {
  if (kind == TermKind::Literal) {
    return refused("rdf-ir-literal-subject", std::string(where) + " must not be a literal");
  }
  if (kind == TermKind::Triple) {
    return refused("rdf-ir-triple-subject", std::string(where) + " must be an IRI or blank node; " +
                                                std::string(triple_reason));
  }
  return std::nullopt;
}

std::optional<MutableDatasetError> check_predicate(TermKind kind, std::string_view where) {
  if (kind == TermKind::Iri) return std::nullopt;
  return refused(
      "rdf-ir-predicate-not-iri",
      std::string(where) + " must be an IRI, but resolves to " + std::string(article(kind)));
}

// The position checks of one quad, which hold whether or not its terms are known.
std::optional<MutableDatasetError> check_quad_positions(TermKind s, TermKind p,
                                                        std::optional<TermKind> g) {
  if (auto bad = check_subject(s, "quad subject", kAssertedTripleReason)) return bad;
  if (auto bad = check_predicate(p, "quad predicate")) return bad;
  if (g && *g != TermKind::Iri && *g != TermKind::Blank) {
    return refused(
        "rdf-ir-graph-name-invalid",
        "quad graph must be an IRI or blank node, but resolves to " + std::string(article(*g)));
  }
  return std::nullopt;
}

// The parts of a literal that its shape check reads.
struct LiteralShape {
  std::string_view datatype;
  std::optional<std::string_view> language;
  std::optional<BaseDirection> direction;
};

// Everything a new term must satisfy to be stored: absolute IRIs (the term itself, literal
// datatypes, inside triple terms), well-shaped literals, triple terms with an IRI or blank-node
// subject and an IRI predicate, nesting at most the validator's limit. Adds to `nodes` an upper
// bound of the table rows the term can add. `Nodes` reads the term's nodes (kind, literal
// shape, triple parts) and answers the IRI check of an IRI node and of a literal's datatype,
// skipping IRIs the state already holds (they were checked when they were added).
template <typename Nodes>
std::optional<MutableDatasetError> check_new_term(Nodes& nodes_of, typename Nodes::Node root,
                                                  uint64_t& nodes) {
  using Node = typename Nodes::Node;
  struct Entry {
    Node node;
    uint32_t depth;  // triple terms enclosing this node
  };
  lex::WalkStack<Entry, 16> stack;
  stack.push({root, 0});
  while (std::optional<Entry> e = stack.pop()) {
    const Node n = e->node;
    ++nodes;
    switch (nodes_of.kind(n)) {
      case TermKind::Iri:
        if (auto bad = nodes_of.iri_error(n, e->depth == 0)) return MutableDatasetError{*bad};
        break;
      case TermKind::Blank:
        break;
      case TermKind::Literal: {
        if (auto bad = nodes_of.datatype_error(n)) return MutableDatasetError{*bad};
        const LiteralShape l = nodes_of.literal_shape(n);
        std::optional<iri::BaseDirection> direction;
        if (l.direction) {
          direction = *l.direction == BaseDirection::Ltr ? iri::BaseDirection::kLtr
                                                         : iri::BaseDirection::kRtl;
        }
        if (auto finding = iri::literal_check_shape(l.datatype, l.language, direction)) {
          return refused(finding->code, std::string(finding->message));
        }
        ++nodes;  // the datatype IRI
        break;
      }
      case TermKind::Triple: {
        if (e->depth + 1 > kTripleNestingLimit) {
          return refused("rdf-ir-triple-nesting-limit",
                         "triple-term nesting depth exceeds the limit of " +
                             std::to_string(kTripleNestingLimit));
        }
        const std::array<Node, 3> parts = nodes_of.triple_parts(n);
        if (auto bad = check_subject(nodes_of.kind(parts[0]), "triple term subject",
                                     kNestedTripleReason)) {
          return bad;
        }
        if (auto bad = check_predicate(nodes_of.kind(parts[1]), "triple term predicate")) {
          return bad;
        }
        stack.push({parts[2], e->depth + 1});
        stack.push({parts[1], e->depth + 1});
        stack.push({parts[0], e->depth + 1});
        break;
      }
    }
  }
  return std::nullopt;
}

// The nodes of an owned term. `KnownIri(text)` says whether the state holds an IRI; the root of
// a check is a term the state does not hold, so a root IRI is never looked up again.
template <typename KnownIri>
struct OwnedNodes {
  using Node = const RdfTerm*;
  KnownIri known_iri;

  static TermKind kind(Node n) { return n->kind(); }
  std::optional<iri::IriError> iri_error(Node n, bool root) {
    const std::string_view text = n->as_iri().text;
    if (!root && known_iri(text)) return std::nullopt;
    return iri::iri_absolute_error(text);
  }
  std::optional<iri::IriError> datatype_error(Node n) {
    const std::string_view datatype = effective_datatype(n->as_literal());
    if (known_iri(datatype)) return std::nullopt;
    return iri::iri_absolute_error(datatype);
  }
  static LiteralShape literal_shape(Node n) {
    const RdfLiteral& l = n->as_literal();
    LiteralShape shape{effective_datatype(l), std::nullopt, l.direction};
    if (l.language) shape.language = *l.language;
    return shape;
  }
  static std::array<Node, 3> triple_parts(Node n) {
    const RdfTriple& t = n->as_triple();
    return {&t.subject(), &t.predicate(), &t.object()};
  }
};

template <typename KnownIri>
OwnedNodes<KnownIri> owned_nodes(KnownIri known_iri) {
  return OwnedNodes<KnownIri>{std::move(known_iri)};
}

// Folds a term of either table (inner ids of the one id space) into an owned term.
template <typename ViewOf>
RdfTerm export_term(uint32_t id, ViewOf&& view_of) {
  using Enter = FoldEnter<uint32_t, RdfTerm>;
  return term_fold_total<uint32_t, RdfTerm>(
      id,
      [&](uint32_t part) -> Enter {
        const TermView v = view_of(part);
        switch (v.kind) {
          case TermKind::Iri:
            return Enter::leaf(RdfTerm::iri(std::string(v.text)));
          case TermKind::Blank:
            return Enter::leaf(RdfTerm::blank(std::string(v.text), v.scope));
          case TermKind::Literal: {
            const TermView dt = view_of(v.datatype);
            if (dt.kind != TermKind::Iri) {
              base::throw_internal_failure("literal datatype must resolve to an IRI, got " +
                                           term_view_debug(dt));
            }
            std::optional<std::string> language;
            if (v.language) language = std::string(*v.language);
            return Enter::leaf(RdfTerm::literal(std::string(v.text), std::string(dt.text),
                                                std::move(language), v.direction));
          }
          case TermKind::Triple:
            break;
        }
        return Enter::descend(v.s, v.p, v.o);
      },
      [](uint32_t, RdfTerm s, RdfTerm p, RdfTerm o) -> std::expected<RdfTerm, NeverStops> {
        return RdfTerm::triple(std::move(s), std::move(p), std::move(o));
      });
}

}  // namespace

// ---- Errors ----

std::string_view MutableDatasetError::code() const {
  if (const auto* e = std::get_if<iri::IriError>(&error)) return e->code();
  return std::get<lex::RdfDiagnostic>(error).code;
}

std::string MutableDatasetError::message() const {
  if (const auto* e = std::get_if<iri::IriError>(&error)) return e->message();
  return std::get<lex::RdfDiagnostic>(error).message;
}

lex::RdfDiagnostic MutableDatasetError::to_diagnostic() const {
  if (const auto* e = std::get_if<iri::IriError>(&error)) return iri::iri_error_to_diagnostic(*e);
  return std::get<lex::RdfDiagnostic>(error);
}

// ---- Construction ----

MutableDatasetState::MutableDatasetState() : MutableDatasetState(empty_dataset()) {}

MutableDatasetState::MutableDatasetState(std::shared_ptr<const RdfDataset> base)
    : base_(std::move(base)), core_(std::make_unique<Core>()) {
  if (base_->term_count() >= kU32Max) {
    base::throw_internal_failure("term table cannot exceed u32::MAX entries");
  }
  base_terms_ = static_cast<uint32_t>(base_->term_count());
  base_reifies_ = rdf_dataset_reifies_id(*base_);
}

MutableDatasetState::MutableDatasetState(MutableDatasetState&&) noexcept = default;
MutableDatasetState& MutableDatasetState::operator=(MutableDatasetState&&) noexcept = default;
MutableDatasetState::~MutableDatasetState() = default;

// ---- Terms ----

uint32_t MutableDatasetState::place(const TermView& view, uint64_t hash, bool in_base,
                                    bool intern) {
  if (in_base) {
    if (TermId id = base_->terms().find_hashed(view, hash)) return id;
  }
  const TermId d =
      intern ? delta_terms_.intern_hashed(view, hash).id : delta_terms_.find_hashed(view, hash);
  return d == kNoTerm ? 0 : base_terms_ + d;
}

uint32_t MutableDatasetState::datatype_id(std::string_view text, bool intern) {
  // Literals mostly share a few datatypes: the last one found is kept.
  if (last_datatype_id_ != 0 && text == last_datatype_) return last_datatype_id_;
  const TermView view = TermView::iri(text);
  const uint32_t id = place(view, term_view_hash(view), true, intern);
  if (id != 0 && intern) {  // edits hold the state exclusively; lookups only read the memo
    last_datatype_.assign(text);
    last_datatype_id_ = id;
  }
  return id;
}

uint32_t MutableDatasetState::resolve(const RdfTerm& term, bool intern) {
  const uint32_t b = base_terms_;
  // The id of a term that is not a triple term, 0 when neither side holds it.
  auto leaf_id = [&](const RdfTerm& t) -> uint32_t {
    std::string lowered;
    std::optional<TermView> view = leaf_view(t, intern, lowered);
    if (!view) return 0;
    const bool in_base = view->kind != TermKind::Literal || view->datatype <= b;
    return place(*view, term_view_hash(*view), in_base, intern);
  };
  // Most terms are leaves: no fold, no work stack.
  if (!term.is_triple()) return leaf_id(term);
  using Enter = FoldEnter<const RdfTerm*, uint32_t, Missing>;
  auto found = term_fold<const RdfTerm*, uint32_t, Missing>(
      &term,
      [&](const RdfTerm* t) -> Enter {
        if (!t->is_triple()) {
          const uint32_t id = leaf_id(*t);
          return id == 0 ? Enter::stop(Missing{}) : Enter::leaf(id);
        }
        const RdfTriple& triple = t->as_triple();
        return Enter::descend(&triple.subject(), &triple.predicate(), &triple.object());
      },
      [&](const RdfTerm*, uint32_t s, uint32_t p, uint32_t o) -> std::expected<uint32_t, Missing> {
        const TermView view = TermView::triple(s, p, o);
        if (uint32_t id = place(view, term_view_hash(view), s <= b && p <= b && o <= b, intern)) {
          return id;
        }
        return std::unexpected(Missing{});
      });
  return found ? *found : 0;
}

std::optional<TermView> MutableDatasetState::leaf_view(const RdfTerm& t, bool intern,
                                                       std::string& lowered) {
  switch (t.kind()) {
    case TermKind::Iri:
      return TermView::iri(t.as_iri().text);
    case TermKind::Blank:
      return TermView::blank(t.as_blank().label, t.as_blank().scope);
    case TermKind::Literal:
    case TermKind::Triple:
      break;
  }
  const RdfLiteral& l = t.as_literal();
  const uint32_t datatype = datatype_id(effective_datatype(l), intern);
  if (datatype == 0) return std::nullopt;
  std::optional<std::string_view> language;
  if (l.language) language = ascii_lower_language(*l.language, lowered);
  return TermView::literal(l.lexical_form, datatype, language, l.direction);
}

bool MutableDatasetState::known_iri(std::string_view text) const {
  if (last_datatype_id_ != 0 && text == last_datatype_) return true;
  const TermView view = TermView::iri(text);
  const uint64_t hash = term_view_hash(view);
  return base_->terms().find_hashed(view, hash) != kNoTerm ||
         delta_terms_.find_hashed(view, hash) != kNoTerm;
}

uint32_t MutableDatasetState::find_id(const RdfTerm& term) const {
  return const_cast<MutableDatasetState*>(this)->resolve(term, false);
}

std::optional<DeltaTermRef> MutableDatasetState::lookup_term(const RdfTerm& term) const {
  const uint32_t id = find_id(term);
  if (id == 0) return std::nullopt;
  return ref_of(id);
}

std::optional<MutableDatasetError> MutableDatasetState::check_new_owned(const RdfTerm& term,
                                                                        uint64_t& nodes) const {
  auto nodes_of = owned_nodes([this](std::string_view text) { return known_iri(text); });
  return check_new_term(nodes_of, &term, nodes);
}

std::expected<DeltaTermRef, MutableDatasetError> MutableDatasetState::intern_term(
    const RdfTerm& term) {
  if (uint32_t id = find_id(term)) return ref_of(id);
  uint64_t nodes = 0;
  if (auto bad = check_new_owned(term, nodes)) return std::unexpected(std::move(*bad));
  if (uint64_t{base_terms_} + delta_terms_.size() + nodes >= kU32Max) {
    base::throw_internal_failure("delta term table exceeds u32::MAX");
  }
  const uint32_t id = resolve(term, true);
  changed();
  return ref_of(id);
}

uint32_t MutableDatasetState::id_of(DeltaTermRef ref) const {
  if (ref.tag == DeltaTermRef::kBase) return ref.id <= base_terms_ ? ref.id : 0;
  if (ref.tag == DeltaTermRef::kDelta && ref.id < delta_terms_.size()) {
    return base_terms_ + ref.id + 1;
  }
  return 0;
}

DeltaRowKey MutableDatasetState::key_of(const QuadRow& row) const {
  DeltaRowKey key{ref_of(row.s), ref_of(row.p), ref_of(row.o), {DeltaTermRef::kDefaultGraph, 0}};
  if (row.g != 0) key.g = ref_of(row.g);
  return key;
}

RdfTerm MutableDatasetState::term_of(DeltaTermRef ref) const {
  const uint32_t id = id_of(ref);
  if (id == 0) {
    base::throw_internal_failure(
        "index out of bounds: the delta term list has " + std::to_string(delta_terms_.size()) +
        " entries but the reference names entry " + std::to_string(ref.id));
  }
  return export_term(id, [this](uint32_t part) { return term_view(part); });
}

OwnedQuad MutableDatasetState::row_to_owned_quad(const DeltaRowKey& key) const {
  OwnedQuad quad{term_of(key.s), term_of(key.p), term_of(key.o), std::nullopt};
  if (key.g.tag != DeltaTermRef::kDefaultGraph) quad.graph = term_of(key.g);
  return quad;
}

std::vector<DeltaRowKey> MutableDatasetState::rows_in_insertion_order() const {
  std::vector<DeltaRowKey> keys;
  keys.reserve(inserted_live_);
  for (const QuadRow& row : inserted_) {
    if (row.s != 0) keys.push_back(key_of(row));
  }
  return keys;
}

// ---- Rows ----

std::optional<QuadRow> MutableDatasetState::find_row(const OwnedQuad& quad) const {
  QuadRow row;
  if ((row.s = find_id(quad.subject)) == 0 || (row.p = find_id(quad.predicate)) == 0 ||
      (row.o = find_id(quad.object)) == 0) {
    return std::nullopt;
  }
  if (quad.graph && (row.g = find_id(*quad.graph)) == 0) return std::nullopt;
  return row;
}

std::optional<DeltaRowKey> MutableDatasetState::resolve_quad(const OwnedQuad& quad) const {
  std::optional<QuadRow> row = find_row(quad);
  if (!row) return std::nullopt;
  return key_of(*row);
}

uint32_t MutableDatasetState::base_multiplicity_packed(const QuadRow& row) const {
  const RdfDataset& base = *base_;
  uint32_t count = rdf_dataset_contains_quad(base, row) ? 1 : 0;
  if (base_reifies_ != kNoTerm && row.p == base_reifies_ &&
      std::binary_search(base.reifiers().begin(), base.reifiers().end(),
                         ReifierRow{row.s, row.o, row.g})) {
    ++count;
  }
  if (std::binary_search(base.annotations().begin(), base.annotations().end(),
                         AnnotationRow{row.s, row.p, row.o, row.g})) {
    ++count;
  }
  return count;
}

uint32_t MutableDatasetState::base_multiplicity(const DeltaRowKey& key) const {
  for (const DeltaTermRef& r : {key.s, key.p, key.o}) {
    if (r.tag != DeltaTermRef::kBase) return 0;
  }
  if (key.g.tag == DeltaTermRef::kDelta) return 0;
  QuadRow row{key.s.id, key.p.id, key.o.id,
              key.g.tag == DeltaTermRef::kDefaultGraph ? kNoTerm : key.g.id};
  for (uint32_t id : {row.s, row.p, row.o, row.g}) {
    if (id > base_terms_) return 0;
  }
  if (row.s == 0 || row.p == 0 || row.o == 0) return 0;
  return base_multiplicity_packed(row);
}

std::expected<bool, MutableDatasetError> MutableDatasetState::insert_quad(const OwnedQuad& quad) {
  // 1. Positions, which hold whether or not the terms are known.
  std::optional<TermKind> graph_kind;
  if (quad.graph) graph_kind = quad.graph->kind();
  if (auto bad = check_quad_positions(quad.subject.kind(), quad.predicate.kind(), graph_kind)) {
    return std::unexpected(std::move(*bad));
  }
  // 2. Known terms keep their ids; new ones are checked, all of them before any is added, so a
  // refused quad leaves no term behind.
  const RdfTerm* terms[4] = {&quad.subject, &quad.predicate, &quad.object,
                             quad.graph ? &*quad.graph : nullptr};
  uint32_t ids[4] = {0, 0, 0, 0};
  uint64_t nodes = 0;
  bool any_new = false;
  for (int i = 0; i < 4; ++i) {
    if (terms[i] == nullptr) continue;
    ids[i] = find_id(*terms[i]);
    if (ids[i] != 0) continue;
    any_new = true;
    if (auto bad = check_new_owned(*terms[i], nodes)) return std::unexpected(std::move(*bad));
  }
  if (any_new) {
    if (uint64_t{base_terms_} + delta_terms_.size() + nodes >= kU32Max) {
      base::throw_internal_failure("delta term table exceeds u32::MAX");
    }
    for (int i = 0; i < 4; ++i) {
      if (terms[i] != nullptr && ids[i] == 0) ids[i] = resolve(*terms[i], true);
    }
  }
  return insert_row(QuadRow{ids[0], ids[1], ids[2], ids[3]});
}

bool MutableDatasetState::insert_row(const QuadRow& row) {
  if (!add_row(row)) return false;
  changed();
  return true;
}

bool MutableDatasetState::add_row(const QuadRow& row) {
  return add_row_hashed(row, internal::quad_row_hash(row));
}

void MutableDatasetState::rebuild_row_index() const {
  std::lock_guard<std::mutex> lock(core_->row_index_mutex);
  if (!core_->row_index_released.load(std::memory_order_relaxed)) return;
  // Built aside and moved in, so that running out of memory leaves the index released (and the
  // next use tries again) rather than half built.
  internal::QuadPositionIndex index;
  index.rebuild(inserted_, [](const QuadRow& r) { return r.s == 0; });
  inserted_index_ = std::move(index);
  core_->row_index_released.store(false, std::memory_order_release);
}

bool MutableDatasetState::add_row_hashed(const QuadRow& row, uint64_t hash) {
  ensure_row_index();
  const bool all_base =
      row.s <= base_terms_ && row.p <= base_terms_ && row.o <= base_terms_ && row.g <= base_terms_;
  if (all_base) {
    // 3. A suppressed base row becomes effective again.
    if (!suppressed_.empty() && suppressed_.erase(row) != 0) return true;
    if (base_multiplicity_packed(row) != 0) return false;
  }
  // 4. A new inserted row, unless it is one already. The row is appended first and taken back
  // when the index holds it, so one probe both finds and places it.
  if (inserted_.size() >= internal::QuadPositionIndex::kAbsent) {
    if (is_inserted(row)) return false;
    base::throw_internal_failure("interner table exceeds u32::MAX entries");
  }
  inserted_.push_back(row);
  uint32_t found;
  try {
    found = inserted_index_.find_or_insert(inserted_, static_cast<uint32_t>(inserted_.size() - 1),
                                           hash);
  } catch (...) {
    inserted_.pop_back();
    throw;
  }
  if (found != internal::QuadPositionIndex::kAbsent) {
    inserted_.pop_back();
    return false;
  }
  ++inserted_live_;
  ++next_sequence_;
  return true;
}

namespace {

[[noreturn]] void batch_position_out_of_range(uint32_t position, size_t terms) {
  base::throw_internal_failure("index out of bounds: a batch row names term " +
                               std::to_string(position) + " of " + std::to_string(terms));
}

}  // namespace

namespace {

// The distinct in-range positions of a batch's rows in order of first use.
std::vector<uint32_t> first_uses(std::span<const QuadRow> rows, size_t term_count) {
  std::vector<uint8_t> queued(term_count + 1, 0);
  std::vector<uint32_t> order;
  for (const QuadRow& r : rows) {
    for (uint32_t position : {r.s, r.p, r.o, r.g}) {
      if (position == 0 || position > term_count || queued[position]) continue;
      queued[position] = 1;
      order.push_back(position);
    }
  }
  return order;
}

// The lookups of a batch are pipelined: a term is hashed and its home index group prefetched
// kProbeAhead terms before its probe, the rows of its candidate slots two thirds of the way
// there and the start of their texts one third of the way.
constexpr size_t kProbeAhead = 16;
constexpr size_t kRowsAhead = 10;
constexpr size_t kTextsAhead = 5;
// An owned term's own text is prefetched this many terms before it is hashed.
constexpr size_t kInputAhead = 8;

void prefetch_text(std::string_view text) {
  if (text.empty()) return;
  __builtin_prefetch(text.data());
  __builtin_prefetch(text.data() + text.size() - 1);
}

void prefetch_owned_text(const RdfTerm& t) {
  switch (t.kind()) {
    case TermKind::Iri:
      prefetch_text(t.as_iri().text);
      break;
    case TermKind::Blank:
      prefetch_text(t.as_blank().label);
      break;
    case TermKind::Literal:
      // The datatype text is a string of its own, read when the literal's datatype is named.
      prefetch_text(t.as_literal().lexical_form);
      prefetch_text(t.as_literal().datatype);
      break;
    case TermKind::Triple:
      break;
  }
}

void prefetch_step(const TermTable& table, uint64_t hash, size_t ahead) {
  if (ahead == kRowsAhead) {
    table.prefetch_candidate_rows(hash);
  } else {
    table.prefetch_candidate_texts(hash);
  }
}

// The read-only phases of a batch run over stretches of kStretch terms: on the calling thread
// alone for a batch of one stretch, else as tasks of the shared pool. Stretch k is always terms
// [k * kStretch, (k + 1) * kStretch), so per-stretch results are the same for any thread count.
constexpr size_t kStretch = 4096;
// Batches of fewer rows are placed one row after another.
constexpr size_t kParallelRows = 8192;

size_t stretch_count(size_t n) { return (n + kStretch - 1) / kStretch; }

// Whether the pool may run tasks beside the calling thread. On one thread the batch steps that
// exist to be shared out (placing by stretches, which takes extra passes) give way to the steps
// one after another, whose outcome is the same.
using base::several_threads;

template <typename Body>
void for_stretches(size_t n, Body&& body) {
  const size_t count = stretch_count(n);
  if (count <= 1) {
    if (n != 0) body(size_t{0}, n);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 1), [&](const auto& r) {
    for (size_t k = r.begin(); k != r.end(); ++k) {
      body(k * kStretch, std::min(n, (k + 1) * kStretch));
    }
  });
}

// What the lookups of one stretch of a big batch found among the terms neither side holds: the
// rows their checks count, how many leaves are new and their text bytes.
struct BatchSums {
  uint64_t nodes = 0;
  uint64_t fresh_leaves = 0;
  uint64_t fresh_bytes = 0;
};
// The rows-to-add entry of a term its check refused.
constexpr uint32_t kRefused = ~uint32_t{0};

// The row checks of a big batch whose terms were looked up and checked on the pool: each row's
// positions from the terms' `kinds` (by position, 0 unused), then each term its check refused
// (`new_nodes` kRefused), at its first use. The first refusal in row order is the one the
// inserts one by one would meet first, since a term is refused or accepted alike at each of its
// uses; `recheck(position)` checks a refused term again for its error.
template <typename Recheck>
std::optional<MutableDatasetError> check_batch_rows(std::span<const QuadRow> rows,
                                                    std::span<const uint8_t> kinds,
                                                    std::span<const uint32_t> new_nodes,
                                                    Recheck&& recheck) {
  const size_t term_count = kinds.size() - 1;
  // Most batches pass: a pass on the pool tells whether some row fails, and only then are the
  // rows walked in order for the first failure.
  if (rows.size() >= kParallelRows && several_threads()) {
    std::atomic<bool> failing{false};
    for_stretches(rows.size(), [&](size_t first, size_t last) {
      bool fails = false;
      for (size_t i = first; i < last && !fails; ++i) {
        const QuadRow& r = rows[i];
        // Position 0 is the default graph, whose entry is never refused.
        if (r.s == 0 || r.p == 0 || r.o == 0 ||
            std::max({r.s, r.p, r.o, r.g}) > term_count || new_nodes[r.s] == kRefused ||
            new_nodes[r.p] == kRefused || new_nodes[r.o] == kRefused ||
            new_nodes[r.g] == kRefused) {
          fails = true;
          break;
        }
        std::optional<TermKind> graph_kind;
        if (r.g != 0) graph_kind = static_cast<TermKind>(kinds[r.g]);
        fails = check_quad_positions(static_cast<TermKind>(kinds[r.s]),
                                     static_cast<TermKind>(kinds[r.p]), graph_kind)
                    .has_value();
      }
      if (fails) failing.store(true, std::memory_order_relaxed);
    });
    if (!failing.load()) return std::nullopt;
  }
  std::vector<uint8_t> seen(kinds.size(), 0);
  auto kind_of = [&](uint32_t position) {
    if (position == 0 || position > term_count) {
      batch_position_out_of_range(position, term_count);
    }
    return static_cast<TermKind>(kinds[position]);
  };
  for (const QuadRow& r : rows) {
    std::optional<TermKind> graph_kind;
    if (r.g != 0) graph_kind = kind_of(r.g);
    if (auto bad = check_quad_positions(kind_of(r.s), kind_of(r.p), graph_kind)) return bad;
    kind_of(r.o);
    for (uint32_t position : {r.s, r.p, r.o, r.g}) {
      if (position == 0 || seen[position]) continue;
      seen[position] = 1;
      if (new_nodes[position] != kRefused) continue;
      if (auto bad = recheck(position)) return bad;
      base::throw_internal_failure("broken invariant: a batch term's check changed its outcome");
    }
  }
  return std::nullopt;
}

// The arena bytes the stored form of a leaf term takes.
uint64_t leaf_text_bytes(const RdfTerm& t) {
  switch (t.kind()) {
    case TermKind::Iri:
      return t.as_iri().text.size();
    case TermKind::Blank:
      return t.as_blank().label.size();
    case TermKind::Literal:
      return t.as_literal().lexical_form.size() +
             (t.as_literal().language ? t.as_literal().language->size() : 0);
    case TermKind::Triple:
      break;
  }
  return 0;
}

}  // namespace

std::expected<uint64_t, MutableDatasetError> MutableDatasetState::insert_batch(
    std::span<const RdfTerm> terms, std::span<const QuadRow> rows) {
  const uint32_t b = base_terms_;
  const TermTable& base = base_->terms();
  // 0. Every distinct term is looked up once, in order of first use. Lookups change nothing,
  // so they are made before the checks, on several threads for a big batch, each over its own
  // stretch of terms pipelined: a term's stored view is hashed and its index memory prefetched
  // some terms before it is probed, so the memory waits overlap. Each result lands in the
  // term's own slots, so what a term finds does not depend on how the stretches were cut.
  //
  // A term the state does not hold is checked right after its lookup, while its texts are still
  // in cache: the checks only read the state, which nothing changes before step 2, so their
  // outcome is the one they have after all the lookups. The walk over the rows in step 1 then
  // meets these outcomes in row order.
  using Sums = BatchSums;
  const std::vector<uint32_t> order = first_uses(rows, terms.size());
  // Per position: 0 for a term the state holds, else the rows the new term can add or kRefused.
  std::vector<uint32_t> new_nodes(terms.size() + 1, 0);
  std::vector<Sums> stretch_sums(stretch_count(order.size()));
  std::vector<uint32_t> ids(terms.size() + 1, 0);
  // The hash of a leaf term's stored view, kept from its lookup for its interning.
  std::vector<uint64_t> hashes(terms.size() + 1);
  std::vector<uint8_t> hashed(terms.size() + 1, 0);
  // The kind of each term used, read by the row checks without touching the term again.
  std::vector<uint8_t> kinds(terms.size() + 1, 0);
  // The datatype id of a hashed literal, which its interning reuses.
  std::vector<uint32_t> datatypes(terms.size() + 1, 0);
  auto look_up = [&](size_t first, size_t last) {
    struct Staged {
      std::optional<TermView> view;  // none: a triple term, or a datatype neither side holds
      uint64_t hash = 0;
      bool in_base = false;
      std::string lowered;
    };
    Staged ring[kProbeAhead];
    Sums sums;
    auto stage = [&](size_t i) {
      Staged& st = ring[i % kProbeAhead];
      st.view.reset();
      st.lowered.clear();
      const RdfTerm& t = terms[order[i] - 1];
      if (t.is_triple()) return;
      st.view = leaf_view(t, false, st.lowered);
      if (!st.view) return;
      st.hash = term_view_hash(*st.view);
      st.in_base = st.view->kind != TermKind::Literal || st.view->datatype <= b;
      if (st.in_base) base.prefetch_hashed(st.hash);
      delta_terms_.prefetch_hashed(st.hash);
    };
    auto step = [&](size_t i, size_t ahead) {
      if (i >= last) return;
      const Staged& st = ring[i % kProbeAhead];
      if (!st.view) return;
      if (st.in_base) prefetch_step(base, st.hash, ahead);
      prefetch_step(delta_terms_, st.hash, ahead);
    };
    for (size_t i = first; i < std::min(last, first + kProbeAhead + kInputAhead); ++i) {
      prefetch_owned_text(terms[order[i] - 1]);
    }
    for (size_t i = first; i < std::min(last, first + kProbeAhead); ++i) stage(i);
    for (size_t i = first; i < last; ++i) {
      if (i + kProbeAhead + kInputAhead < last) {
        prefetch_owned_text(terms[order[i + kProbeAhead + kInputAhead] - 1]);
      }
      step(i + kRowsAhead, kRowsAhead);
      step(i + kTextsAhead, kTextsAhead);
      const uint32_t position = order[i];
      Staged& st = ring[i % kProbeAhead];
      const RdfTerm& t = terms[position - 1];
      kinds[position] = static_cast<uint8_t>(t.kind());
      if (t.is_triple()) {
        ids[position] = find_id(t);
      } else if (st.view) {
        ids[position] = place(*st.view, st.hash, st.in_base, false);
        // A view with a lowered language borrows the ring; its term is interned the slow way.
        if (st.lowered.empty()) {
          hashes[position] = st.hash;
          hashed[position] = 1;
          if (st.view->kind == TermKind::Literal) datatypes[position] = st.view->datatype;
        }
      }
      if (ids[position] == 0) {
        uint64_t nodes = 0;
        if (check_new_owned(t, nodes)) {
          new_nodes[position] = kRefused;
        } else {
          new_nodes[position] = static_cast<uint32_t>(std::min<uint64_t>(nodes, kRefused - 1));
          sums.nodes += nodes;
          if (!t.is_triple()) {
            ++sums.fresh_leaves;
            sums.fresh_bytes += leaf_text_bytes(t);
          }
        }
      }
      if (i + kProbeAhead < last) stage(i + kProbeAhead);
    }
    stretch_sums[first / kStretch] = sums;
  };
  for_stretches(order.size(), look_up);

  // 1. Every row is checked before anything changes.
  if (auto bad = check_batch_rows(rows, kinds, new_nodes, [&](uint32_t position) {
        uint64_t nodes = 0;
        return check_new_owned(terms[position - 1], nodes);
      })) {
    return std::unexpected(std::move(*bad));
  }
  Sums total;
  for (const Sums& s : stretch_sums) {
    total.nodes += s.nodes;
    total.fresh_leaves += s.fresh_leaves;
    total.fresh_bytes += s.fresh_bytes;
  }
  const uint64_t nodes = total.nodes;
  if (uint64_t{base_terms_} + delta_terms_.size() + nodes >= kU32Max) {
    base::throw_internal_failure("delta term table exceeds u32::MAX");
  }
  // 2. New terms in order of first use, then the rows. A new leaf goes straight to the delta
  // with the hash of its lookup (the base, which never changes, did not hold it), its index
  // memory prefetched some terms ahead. The table makes room for the new leaves at once, so
  // it grows (and re-places its index) at most once for the batch.
  std::vector<uint32_t> fresh;
  fresh.reserve(total.fresh_leaves);
  bool all_hashed = true;
  for (uint32_t position : order) {
    if (ids[position] != 0) continue;
    fresh.push_back(position);
    all_hashed = all_hashed && hashed[position];
  }
  // Leaves only, each with its hash and absent from the delta (its lookup said so, and nothing
  // was interned since): the table takes them as one batch, its index placed in parallel.
  if (all_hashed && !fresh.empty() && several_threads()) {
    internal::ScratchArray<TermView> views(fresh.size(), false);
    std::vector<uint64_t> fresh_hashes(fresh.size());
    std::vector<TermId> fresh_ids(fresh.size());
    for_stretches(fresh.size(), [&](size_t first, size_t last) {
      for (size_t i = first; i < last; ++i) {
        // A hashed literal's language holds no capital: its stored view is the term's own.
        const RdfTerm& t = terms[fresh[i] - 1];
        switch (t.kind()) {
          case TermKind::Iri:
            views[i] = TermView::iri(t.as_iri().text);
            break;
          case TermKind::Blank:
            views[i] = TermView::blank(t.as_blank().label, t.as_blank().scope);
            break;
          case TermKind::Triple:
            base::throw_internal_failure("broken invariant: a triple term was hashed as a leaf");
          case TermKind::Literal: {
            const RdfLiteral& l = t.as_literal();
            std::optional<std::string_view> language;
            if (l.language) language = *l.language;
            views[i] =
                TermView::literal(l.lexical_form, datatypes[fresh[i]], language, l.direction);
            break;
          }
        }
        fresh_hashes[i] = hashes[fresh[i]];
      }
    });
    delta_terms_.intern_absent_batch(views.span(), fresh_hashes, fresh_ids);
    for (size_t i = 0; i < fresh.size(); ++i) ids[fresh[i]] = b + fresh_ids[i];
    fresh.clear();
  } else {
    delta_terms_.reserve(total.fresh_leaves, total.fresh_bytes);
  }
  // The texts the interning copies (and a literal's datatype text it compares) are fetched
  // ahead too: the lookups read them long before.
  for (size_t i = 0; i < std::min(fresh.size(), kInputAhead); ++i) {
    prefetch_owned_text(terms[fresh[i] - 1]);
  }
  for (size_t i = 0; i < fresh.size(); ++i) {
    if (i + kProbeAhead < fresh.size() && hashed[fresh[i + kProbeAhead]]) {
      delta_terms_.prefetch_hashed(hashes[fresh[i + kProbeAhead]]);
    }
    if (i + kInputAhead < fresh.size()) prefetch_owned_text(terms[fresh[i + kInputAhead] - 1]);
    const uint32_t position = fresh[i];
    const RdfTerm& t = terms[position - 1];
    if (hashed[position]) {
      std::string lowered;
      const TermView view = *leaf_view(t, true, lowered);
      ids[position] = b + delta_terms_.intern_hashed(view, hashes[position]).id;
    } else {
      ids[position] = resolve(t, true);
    }
  }
  const uint64_t added = add_batch_rows(rows, ids.data());
  if (added != 0 || nodes != 0) changed();
  return added;
}

// The terms of a batch given as a reader's table, each looked up, checked and interned once:
// the state id, the hash of the stored view and the check of every table term are memoized
// by table id, so inner terms shared by many terms (datatypes, triple parts) cost one lookup.
class MutableDatasetState::TableBatch {
 public:
  using Node = TermId;

  TableBatch(MutableDatasetState& state, const TermTable& terms, BlankScope scope)
      : state_(state),
        terms_(terms),
        scope_(scope),
        rows_(terms.rows()),
        id_(terms.size() + 1, 0),
        flags_(terms.size() + 1, 0),
        hash_(terms.size() + 1) {}

  const uint32_t* ids() const { return id_.data(); }

  TermKind kind(TermId t) const {
    const InternedTerm& r = row_of(t);
    if (r.is_iri()) return TermKind::Iri;
    if (r.is_literal()) return TermKind::Literal;
    return r.kind();
  }

  // The state id of table term t, 0 when neither side holds it. Inner terms are looked up
  // first, over an explicit stack; a table whose inner ids loop is an internal error.
  uint32_t lookup(TermId t) {
    if (flags_[t] & kLooked) return id_[t];
    stack_.clear();
    stack_.push_back(t);
    flags_[t] |= kVisiting;
    while (!stack_.empty()) {
      const TermId x = stack_.back();
      if (push_first_part(x, kLooked)) continue;
      stack_.pop_back();
      flags_[x] = static_cast<uint8_t>((flags_[x] & ~kVisiting) | kLooked);
      find(x);
    }
    return id_[t];
  }

  // Prepares the lookup of table term t some terms ahead of it: hashes its stored view and
  // prefetches the index memory its probes read. Triple terms are left to their lookup.
  void stage(TermId t) {
    if (flags_[t] & (kLooked | kHashed)) return;
    const InternedTerm& row = row_of(t);
    if (row.is_triple()) return;
    if (row.is_literal() && (!terms_.contains(row.w[3]) || lookup(row.w[3]) == 0)) return;
    const TermView view = state_view(t);
    hash_[t] = term_view_hash(view);
    flags_[t] |= kHashed;
    if (in_base(view)) {
      flags_[t] |= kInBase;
      state_.base_->terms().prefetch_hashed(hash_[t]);
    }
    state_.delta_terms_.prefetch_hashed(hash_[t]);
  }

  // The later prefetch steps of a staged term.
  void prefetch(TermId t, size_t ahead) const {
    if (!(flags_[t] & kHashed) || (flags_[t] & kLooked)) return;
    if (flags_[t] & kInBase) prefetch_step(state_.base_->terms(), hash_[t], ahead);
    prefetch_step(state_.delta_terms_, hash_[t], ahead);
  }

  // Prefetches the delta index memory that interning t reads, when its hash is known.
  void prefetch_intern(TermId t) const {
    if (flags_[t] & kHashed) state_.delta_terms_.prefetch_hashed(hash_[t]);
  }

  // Adds table term t (looked up before, held by neither side) and its new inner terms to the
  // delta, inner terms first in the order the owned form folds them.
  uint32_t intern(TermId t) {
    if (id_[t] != 0) return id_[t];
    stack_.clear();
    stack_.push_back(t);
    while (!stack_.empty()) {
      const TermId x = stack_.back();
      if (push_first_part(x, 0)) continue;
      stack_.pop_back();
      if (id_[x] != 0) continue;
      const TermView view = state_view(x);
      const uint64_t h = (flags_[x] & kHashed) ? hash_[x] : term_view_hash(view);
      id_[x] = state_.place(view, h, false, true);
    }
    return id_[t];
  }

  // The whole insert of a big batch whose terms are all leaves (IRIs, blank nodes, literals),
  // its lookups and checks on the pool as in the owned form; none when a row names a triple
  // term, whose parts are looked up and interned through the work stack one term at a time.
  // `order` is the batch's terms in order of first use. Ids, errors and the rows added are
  // those of the steps one term at a time.
  std::optional<std::expected<uint64_t, MutableDatasetError>> insert_leaves_on_pool(
      std::span<const uint32_t> order, std::span<const QuadRow> rows) {
    // Every literal's datatype is looked up, and checked when neither side holds it, before
    // the pool starts: the steps there then only read what several terms share.
    TermId last_datatype = kNoTerm;
    for (const uint32_t t : order) {
      const InternedTerm& row = row_of(t);
      if (row.is_triple()) return std::nullopt;
      if (!row.is_literal() || row.w[3] == last_datatype) continue;
      last_datatype = datatype_of(row);
      if (lookup(last_datatype) == 0) checked_iri(last_datatype);
    }
    // 0. Lookups pipelined over stretches of the terms, each term checked right after its
    // lookup when neither side holds it.
    const size_t table_size = rows_.size();
    std::vector<uint8_t> kinds(table_size + 1, 0);
    std::vector<uint32_t> new_nodes(table_size + 1, 0);
    std::vector<BatchSums> stretch_sums(stretch_count(order.size()));
    for_stretches(order.size(), [&](size_t first, size_t last) {
      BatchSums sums;
      for (size_t i = first; i < std::min(last, first + kProbeAhead); ++i) stage(order[i]);
      for (size_t i = first; i < last; ++i) {
        if (i + kProbeAhead < last) stage(order[i + kProbeAhead]);
        if (i + kRowsAhead < last) prefetch(order[i + kRowsAhead], kRowsAhead);
        if (i + kTextsAhead < last) prefetch(order[i + kTextsAhead], kTextsAhead);
        const uint32_t t = order[i];
        kinds[t] = static_cast<uint8_t>(kind(t));
        if (lookup_leaf(t) != 0) continue;
        uint64_t nodes = 0;
        if (check_new_term(*this, t, nodes)) {
          new_nodes[t] = kRefused;
          continue;
        }
        new_nodes[t] = static_cast<uint32_t>(std::min<uint64_t>(nodes, kRefused - 1));
        sums.nodes += nodes;
      }
      stretch_sums[first / kStretch] = sums;
    });
    // 1. The rows in order.
    if (auto bad = check_batch_rows(rows, kinds, new_nodes, [&](uint32_t position) {
          uint64_t nodes = 0;
          return check_new_term(*this, position, nodes);
        })) {
      return std::unexpected(std::move(*bad));
    }
    uint64_t nodes = 0;
    for (const BatchSums& sums : stretch_sums) nodes += sums.nodes;
    MutableDatasetState& state = state_;
    const uint32_t b = state.base_terms_;
    if (uint64_t{b} + state.delta_terms_.size() + nodes >= kU32Max) {
      base::throw_internal_failure("delta term table exceeds u32::MAX");
    }
    // 2. The new terms in the order the steps one at a time intern them (a new datatype just
    // before its first literal), numbered as they will be, then handed to the delta at once.
    std::vector<TermId> fresh;
    uint32_t next = b + static_cast<uint32_t>(state.delta_terms_.size());
    for (const uint32_t t : order) {
      if (id_[t] != 0) continue;
      const InternedTerm& row = row_of(t);
      if (row.is_literal() && id_[row.w[3]] == 0) {
        fresh.push_back(row.w[3]);
        id_[row.w[3]] = ++next;
      }
      fresh.push_back(t);
      id_[t] = ++next;
    }
    if (!fresh.empty()) {
      internal::ScratchArray<TermView> views(fresh.size(), false);
      internal::ScratchArray<uint64_t> hashes(fresh.size(), false);
      for_stretches(fresh.size(), [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
          const TermId x = fresh[i];
          views[i] = state_view(x);
          // A literal hashed at its lookup had its datatype's id then; a new datatype's
          // literal was not hashed.
          hashes[i] = (flags_[x] & kHashed) ? hash_[x] : term_view_hash(views[i]);
        }
      });
      std::vector<TermId> delta_ids(fresh.size());
      state.delta_terms_.intern_absent_batch(views.span(), hashes.span(), delta_ids);
      for (size_t i = 0; i < fresh.size(); ++i) {
        if (b + delta_ids[i] != id_[fresh[i]]) {
          base::throw_internal_failure("broken invariant: a batch's new terms take the next ids");
        }
      }
    }
    const uint64_t added = state.add_batch_rows(rows, id_.data());
    if (added != 0 || nodes != 0) state.changed();
    return added;
  }

  // The checks of check_new_term on table nodes.
  std::optional<iri::IriError> iri_error(TermId n, bool root) {
    if (!root && lookup(n) != 0) return std::nullopt;
    return checked_iri(n);
  }
  std::optional<iri::IriError> datatype_error(TermId n) {
    const TermId datatype = row_of(n).w[3];
    if (lookup(datatype) != 0) return std::nullopt;
    return checked_iri(datatype);
  }
  LiteralShape literal_shape(TermId n) const {
    const TermView v = terms_.get(n);
    return {terms_.get(v.datatype).text, v.language, v.direction};
  }
  std::array<TermId, 3> triple_parts(TermId n) const {
    const TermView v = terms_.get(n);
    return {v.s, v.p, v.o};
  }

 private:
  static constexpr uint8_t kLooked = 1, kVisiting = 2, kChecked = 4, kHashed = 8, kInBase = 16;

  // Pushes the first inner term of x not yet done (looked up with `flag` kLooked, interned
  // with 0): true when one was pushed.
  bool push_first_part(TermId x, uint8_t flag) {
    const InternedTerm& row = row_of(x);
    TermId parts[3] = {kNoTerm, kNoTerm, kNoTerm};
    switch (row.w[0]) {
      case InternedTerm::kTagLiteral:
      case InternedTerm::kTagLangLiteral:
        parts[0] = datatype_of(row);
        break;
      case InternedTerm::kTagTriple:
        parts[0] = row.w[1];
        parts[1] = row.w[2];
        parts[2] = row.w[3];
        break;
      default:
        return false;
    }
    for (TermId part : parts) {
      if (part == kNoTerm && row.w[0] != InternedTerm::kTagTriple) break;
      row_of(part);  // an id of 0 or past the table fails here
      const bool done = flag != 0 ? (flags_[part] & flag) != 0 : id_[part] != 0;
      if (done) continue;
      if (flag != 0) {
        if (flags_[part] & kVisiting) {
          base::throw_internal_failure("broken invariant: the term " + std::to_string(part) +
                                       " of a batch table contains itself");
        }
        flags_[part] |= kVisiting;
      }
      stack_.push_back(part);
      return true;
    }
    return false;
  }

  // The datatype of a literal row, which must be an IRI of the table.
  TermId datatype_of(const InternedTerm& row) const {
    const TermView datatype = terms_.get(row.w[3]);
    if (datatype.kind != TermKind::Iri) {
      base::throw_internal_failure("literal datatype must resolve to an IRI, got " +
                                   term_view_debug(datatype));
    }
    return row.w[3];
  }

  // `lookup` of a term that is not a triple term, without the work stack, for the steps on the
  // pool: a literal's datatype must be looked up already. Writes only t's own entries.
  uint32_t lookup_leaf(TermId t) {
    if (flags_[t] & kLooked) return id_[t];
    flags_[t] |= kLooked;
    find(t);
    return id_[t];
  }

  // The state id of x, whose inner terms are looked up, into id_[x] (0 when a part or x itself
  // is held by neither side); the hash of its stored view is kept for its interning.
  void find(TermId x) {
    if (!parts_held(x)) return;
    const TermView view = state_view(x);
    if (!(flags_[x] & kHashed)) {
      hash_[x] = term_view_hash(view);
      flags_[x] |= kHashed;
    }
    id_[x] = state_.place(view, hash_[x], in_base(view), false);
  }

  bool parts_held(TermId x) const {
    const InternedTerm& row = row_of(x);
    switch (row.w[0]) {
      case InternedTerm::kTagLiteral:
      case InternedTerm::kTagLangLiteral:
        return id_[row.w[3]] != 0;
      case InternedTerm::kTagTriple:
        return id_[row.w[1]] != 0 && id_[row.w[2]] != 0 && id_[row.w[3]] != 0;
      default:
        return true;
    }
  }

  // The stored view of x in the state's id space (its inner terms resolved).
  TermView state_view(TermId x) const {
    TermView v = terms_.get(x);
    switch (v.kind) {
      case TermKind::Blank:
        v.scope = scope_;
        break;
      case TermKind::Literal:
        v.datatype = id_[v.datatype];
        break;
      case TermKind::Triple:
        v.s = id_[v.s];
        v.p = id_[v.p];
        v.o = id_[v.o];
        break;
      case TermKind::Iri:
        break;
    }
    return v;
  }

  bool in_base(const TermView& v) const {
    const uint32_t b = state_.base_terms_;
    switch (v.kind) {
      case TermKind::Literal:
        return v.datatype <= b;
      case TermKind::Triple:
        return v.s <= b && v.p <= b && v.o <= b;
      default:
        return true;
    }
  }

  std::optional<iri::IriError> checked_iri(TermId n) {
    if (flags_[n] & kChecked) return std::nullopt;
    auto bad = iri::iri_absolute_error(terms_.get(n).text);
    if (!bad) flags_[n] |= kChecked;
    return bad;
  }

  // The row of t; an id of 0 or past the table fails as the table's own read does.
  const InternedTerm& row_of(TermId t) const {
    if (t == kNoTerm || t > rows_.size()) return terms_.row(t);
    return rows_[t - 1];
  }

  MutableDatasetState& state_;
  const TermTable& terms_;
  const BlankScope scope_;
  const std::span<const InternedTerm> rows_;
  std::vector<uint32_t> id_;
  std::vector<uint8_t> flags_;
  std::vector<uint64_t> hash_;
  std::vector<TermId> stack_;
};

std::expected<uint64_t, MutableDatasetError> MutableDatasetState::insert_batch(
    const TermTable& terms, std::span<const QuadRow> rows, BlankScope scope) {
  // The steps of the owned form, on table ids: checks of every row first, then new terms in
  // order of first use, then the rows.
  TableBatch batch(*this, terms, scope);
  const std::vector<uint32_t> order = first_uses(rows, terms.size());
  if (rows.size() >= kParallelRows && several_threads()) {
    if (auto done = batch.insert_leaves_on_pool(order, rows)) return std::move(*done);
  }
  // Lookups first, pipelined as in the owned form.
  for (size_t i = 0; i < std::min(order.size(), kProbeAhead); ++i) batch.stage(order[i]);
  for (size_t i = 0; i < order.size(); ++i) {
    if (i + kProbeAhead < order.size()) batch.stage(order[i + kProbeAhead]);
    if (i + kRowsAhead < order.size()) batch.prefetch(order[i + kRowsAhead], kRowsAhead);
    if (i + kTextsAhead < order.size()) batch.prefetch(order[i + kTextsAhead], kTextsAhead);
    batch.lookup(order[i]);
  }
  std::vector<uint8_t> seen(terms.size() + 1, 0);
  uint64_t nodes = 0;
  auto kind = [&](uint32_t position) {
    if (position == 0 || position > terms.size()) {
      batch_position_out_of_range(position, terms.size());
    }
    return batch.kind(position);
  };
  for (const QuadRow& r : rows) {
    std::optional<TermKind> graph_kind;
    if (r.g != 0) graph_kind = kind(r.g);
    if (auto bad = check_quad_positions(kind(r.s), kind(r.p), graph_kind)) {
      return std::unexpected(std::move(*bad));
    }
    kind(r.o);
    for (uint32_t position : {r.s, r.p, r.o, r.g}) {
      if (position == 0 || seen[position]) continue;
      seen[position] = 1;
      if (batch.lookup(position) != 0) continue;
      if (auto bad = check_new_term(batch, position, nodes)) {
        return std::unexpected(std::move(*bad));
      }
    }
  }
  if (uint64_t{base_terms_} + delta_terms_.size() + nodes >= kU32Max) {
    base::throw_internal_failure("delta term table exceeds u32::MAX");
  }
  for (size_t i = 0; i < order.size(); ++i) {
    if (i + kProbeAhead < order.size()) batch.prefetch_intern(order[i + kProbeAhead]);
    batch.intern(order[i]);
  }
  const uint64_t added = add_batch_rows(rows, batch.ids());
  if (added != 0 || nodes != 0) changed();
  return added;
}

uint64_t MutableDatasetState::add_batch_rows(std::span<const QuadRow> rows, const uint32_t* ids) {
  ensure_row_index();
  const size_t n = rows.size();
  if (n < kParallelRows || inserted_.size() + n >= internal::QuadPositionIndex::kAbsent ||
      !several_threads()) {
    return add_rows_in_turn(rows, ids);
  }
  // A big batch. Room for every row first, so that nothing after it allocates and a failure
  // leaves the state as it was. The rows' keys are written where the rows the batch adds will
  // lie, with their hashes and whether the base may hold them (all their terms base terms), on
  // the pool; then the base rows in batch order (a suppressed one becomes effective again, one
  // the base holds adds nothing); then the rest placed in the index at once. The rows added go
  // to the end of the insertion order in batch order, as one by one, the keys of the others
  // squeezed out.
  const auto hashes = std::make_unique_for_overwrite<uint64_t[]>(n);
  // Per row: 1 to place in the index; 2 and 3 for a row of base terms the base holds or lacks;
  // 0 once the row is settled without the index.
  const auto want = std::make_unique_for_overwrite<uint8_t[]>(n);
  const size_t first = inserted_.size();
  if (const size_t needed = first + n; needed > inserted_.capacity()) {
    inserted_.reserve(std::max(needed, inserted_.capacity() + inserted_.capacity() / 4));
  }
  inserted_index_.reserve_live(inserted_, n);
  QuadRow* const keys = inserted_.append_uninitialized(n);
  const uint32_t b = base_terms_;
  for_stretches(n, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const QuadRow& r = rows[i];
      const QuadRow key{ids[r.s], ids[r.p], ids[r.o], ids[r.g]};
      keys[i] = key;
      hashes[i] = internal::quad_row_hash(key);
      const bool base_terms = key.s <= b && key.p <= b && key.o <= b && key.g <= b;
      want[i] = !base_terms ? 1 : base_multiplicity_packed(key) != 0 ? 2 : 3;
    }
  });
  uint64_t added = 0;
  for (size_t i = 0; i < n; ++i) {
    if (want[i] == 1) continue;
    if (!suppressed_.empty() && suppressed_.erase(keys[i]) != 0) {
      ++added;
      want[i] = 0;
    } else {
      want[i] = want[i] == 2 ? 0 : 1;
    }
  }
  size_t fresh = 0;
  try {
    fresh = inserted_index_.insert_batch({inserted_.data(), first}, {keys, n}, {hashes.get(), n},
                                         {want.get(), n});
  } catch (...) {
    inserted_.truncate(first);
    throw;
  }
  // The keys placed keep their places; the others are squeezed out, in order.
  size_t kept = 0;
  while (kept < n && want[kept]) ++kept;
  for (size_t i = kept; i < n; ++i) {
    if (want[i]) keys[kept++] = keys[i];
  }
  if (kept != fresh) {
    base::throw_internal_failure("broken invariant: the index places the keys the batch adds");
  }
  inserted_.truncate(first + kept);
  inserted_live_ += fresh;
  next_sequence_ += fresh;
  return added + fresh;
}

uint64_t MutableDatasetState::add_rows_in_turn(std::span<const QuadRow> rows, const uint32_t* ids) {
  if (const size_t needed = inserted_.size() + rows.size(); needed > inserted_.capacity()) {
    inserted_.reserve(std::max(needed, inserted_.capacity() + inserted_.capacity() / 4));
  }
  // The index grows at most once for the whole batch, and rows are probed a window behind the
  // hashing of later rows, whose index memory is prefetched meanwhile.
  // Removed rows (subject 0) are exactly the ones the index leaves out.
  inserted_index_.reserve(inserted_, rows.size(), [](const QuadRow& r) { return r.s == 0; });
  constexpr size_t kAhead = 32;
  QuadRow keys[kAhead];
  uint64_t hashes[kAhead];
  auto stage = [&](size_t i) {
    const QuadRow& r = rows[i];
    QuadRow& key = keys[i % kAhead];
    key = QuadRow{ids[r.s], ids[r.p], ids[r.o], ids[r.g]};
    hashes[i % kAhead] = internal::quad_row_hash(key);
    inserted_index_.prefetch(hashes[i % kAhead]);
  };
  const size_t n = rows.size();
  for (size_t i = 0; i < std::min(n, kAhead); ++i) stage(i);
  uint64_t added = 0;
  for (size_t i = 0; i < n; ++i) {
    const QuadRow key = keys[i % kAhead];
    const uint64_t h = hashes[i % kAhead];
    if (i + kAhead < n) stage(i + kAhead);
    added += add_row_hashed(key, h) ? 1 : 0;
  }
  return added;
}

bool MutableDatasetState::remove_quad(const OwnedQuad& quad) {
  std::optional<QuadRow> row = find_row(quad);
  if (!row) return false;
  ensure_row_index();
  const uint32_t position = inserted_index_.find(inserted_, *row);
  if (position != internal::QuadPositionIndex::kAbsent) {
    inserted_index_.erase(inserted_, position);
    inserted_[position].s = 0;  // stays in place, out of every set
    --inserted_live_;
    // Keep the slot array mostly live: drop removed rows once they outnumber the live ones.
    const size_t dead = inserted_.size() - inserted_live_;
    if (dead > 1024 && dead > inserted_live_) {
      inserted_.erase_if([](const QuadRow& r) { return r.s == 0; });
      inserted_index_.rebuild(inserted_, [](const QuadRow&) { return false; });
    }
    changed();
    return true;
  }
  if (!is_base_id(row->s) || !is_base_id(row->p) || !is_base_id(row->o) || !is_base_id(row->g) ||
      base_multiplicity_packed(*row) == 0) {
    return false;
  }
  if (!suppressed_.insert(*row).second) return false;
  changed();
  return true;
}

bool MutableDatasetState::contains_quad(const OwnedQuad& quad) const {
  std::optional<QuadRow> row = find_row(quad);
  if (!row) return false;
  if (is_suppressed(*row)) return false;
  if (is_inserted(*row)) return true;
  if (!is_base_id(row->s) || !is_base_id(row->p) || !is_base_id(row->o) || !is_base_id(row->g)) {
    return false;
  }
  return base_multiplicity_packed(*row) != 0;
}

// ---- Snapshot reuse ----

void MutableDatasetState::changed() {
  if (!core_->maybe_cached.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(core_->cache_mutex);
  core_->cache.reset();
  core_->maybe_cached.store(false, std::memory_order_relaxed);
}

std::optional<MutableDatasetState::CachedSnapshot> MutableDatasetState::cached_snapshot() const {
  std::lock_guard lock(core_->cache_mutex);
  return core_->cache;
}

void MutableDatasetState::remember_snapshot(CachedSnapshot cached) const {
  std::lock_guard lock(core_->cache_mutex);
  core_->cache = std::move(cached);
  core_->maybe_cached.store(true, std::memory_order_relaxed);
}

}  // namespace korvan::rdf_core

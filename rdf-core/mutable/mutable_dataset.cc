// The edit API of the mutable dataset: terms looked up and interned, single quads inserted and
// removed, the lookups of shared access and the snapshot cache. The batch inserts live beside
// it (mutable_dataset_batch.cc, mutable_dataset_table_batch.cc, mutable_dataset_batch_rows.cc,
// mutable_dataset_adopt.cc).
#include "rdf-core/mutable/mutable_dataset.h"

#include <algorithm>
#include <expected>
#include <memory>
#include <string>

#include "base/internal_failure.h"
#include "rdf-core/dataset/empty_dataset.h"
#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/dataset/reifier_statements.h"
#include "rdf-core/mutable/internal/insert_checks.h"
#include "rdf-core/terms/term_fold.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core {
namespace {

using internal::check_quad_positions;
using internal::effective_datatype;

struct Missing {};

std::shared_ptr<const RdfDataset> empty_dataset() {
  static const std::shared_ptr<const RdfDataset> empty = *frozen_dataset_new_empty();
  return empty;
}

// Whether a leaf's stored view can be held by the base: a literal whose datatype only the delta
// holds cannot.
bool leaf_in_base(const TermView& view, uint32_t base_terms) {
  return view.kind != TermKind::Literal || view.datatype <= base_terms;
}

// The id of an owned term from the ids of its leaves (`leaf_id(term)`) and of triple terms whose
// parts have ids (`triple_id(s, p, o)`), each 0 for a term neither side holds; 0 when the term
// or one of its parts is held by neither side.
template <typename LeafId, typename TripleId>
uint32_t term_id(const RdfTerm& term, LeafId&& leaf_id, TripleId&& triple_id) {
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
        if (const uint32_t id = triple_id(s, p, o)) return id;
        return std::unexpected(Missing{});
      });
  return found ? *found : 0;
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
//
// Every lookup has a const form that only reads the state, so that lookups under shared access
// (and the lookups a big batch runs on the pool) can never add a term; the interning forms
// beside them are the only ones that write.

uint32_t MutableDatasetState::find_view(const TermView& view, uint64_t hash, bool in_base) const {
  if (in_base) {
    if (TermId id = base_->terms().find_hashed(view, hash)) return id;
  }
  const TermId d = delta_terms_.find_hashed(view, hash);
  return d == kNoTerm ? 0 : base_terms_ + d;
}

uint32_t MutableDatasetState::intern_view(const TermView& view, uint64_t hash, bool in_base) {
  if (in_base) {
    if (TermId id = base_->terms().find_hashed(view, hash)) return id;
  }
  return base_terms_ + delta_terms_.intern_hashed(view, hash).id;
}

uint32_t MutableDatasetState::find_datatype(std::string_view text) const {
  if (last_datatype_id_ != 0 && text == last_datatype_) return last_datatype_id_;
  const TermView view = TermView::iri(text);
  return find_view(view, term_view_hash(view), true);
}

uint32_t MutableDatasetState::intern_datatype(std::string_view text) {
  // Literals mostly share a few datatypes: the last one interned is kept (edits hold the state
  // exclusively; lookups only read it).
  if (last_datatype_id_ != 0 && text == last_datatype_) return last_datatype_id_;
  const TermView view = TermView::iri(text);
  const uint32_t id = intern_view(view, term_view_hash(view), true);
  last_datatype_.assign(text);
  last_datatype_id_ = id;
  return id;
}

namespace {

// The stored view of a leaf term, a literal's datatype given by id.
TermView leaf_view_with(const RdfTerm& t, uint32_t datatype, std::string& lowered) {
  switch (t.kind()) {
    case TermKind::Iri:
      return TermView::iri(t.as_iri().text);
    case TermKind::Blank:
      return TermView::blank(t.as_blank().label, t.as_blank().scope);
    case TermKind::Literal:
      break;
    case TermKind::Triple:
      base::throw_internal_failure("broken invariant: a triple term was viewed as a leaf");
  }
  const RdfLiteral& l = t.as_literal();
  std::optional<std::string_view> language;
  if (l.language) language = ascii_lower_language(*l.language, lowered);
  return TermView::literal(l.lexical_form, datatype, language, l.direction);
}

}  // namespace

std::optional<TermView> MutableDatasetState::find_leaf_view(const RdfTerm& t,
                                                            std::string& lowered) const {
  uint32_t datatype = 0;
  if (t.is_literal()) {
    datatype = find_datatype(effective_datatype(t.as_literal()));
    if (datatype == 0) return std::nullopt;
  }
  return leaf_view_with(t, datatype, lowered);
}

TermView MutableDatasetState::intern_leaf_view(const RdfTerm& t, std::string& lowered) {
  const uint32_t datatype =
      t.is_literal() ? intern_datatype(effective_datatype(t.as_literal())) : 0;
  return leaf_view_with(t, datatype, lowered);
}

uint32_t MutableDatasetState::find_id(const RdfTerm& term) const {
  const uint32_t b = base_terms_;
  return term_id(
      term,
      [&](const RdfTerm& t) -> uint32_t {
        std::string lowered;
        const std::optional<TermView> view = find_leaf_view(t, lowered);
        return view ? find_view(*view, term_view_hash(*view), leaf_in_base(*view, b)) : 0;
      },
      [&](uint32_t s, uint32_t p, uint32_t o) {
        const TermView view = TermView::triple(s, p, o);
        return find_view(view, term_view_hash(view), s <= b && p <= b && o <= b);
      });
}

uint32_t MutableDatasetState::intern_id(const RdfTerm& term) {
  const uint32_t b = base_terms_;
  return term_id(
      term,
      [&](const RdfTerm& t) {
        std::string lowered;
        const TermView view = intern_leaf_view(t, lowered);
        return intern_view(view, term_view_hash(view), leaf_in_base(view, b));
      },
      [&](uint32_t s, uint32_t p, uint32_t o) {
        const TermView view = TermView::triple(s, p, o);
        return intern_view(view, term_view_hash(view), s <= b && p <= b && o <= b);
      });
}

bool MutableDatasetState::known_iri(std::string_view text) const {
  if (last_datatype_id_ != 0 && text == last_datatype_) return true;
  const TermView view = TermView::iri(text);
  const uint64_t hash = term_view_hash(view);
  return base_->terms().find_hashed(view, hash) != kNoTerm ||
         delta_terms_.find_hashed(view, hash) != kNoTerm;
}

std::optional<DeltaTermRef> MutableDatasetState::lookup_term(const RdfTerm& term) const {
  const uint32_t id = find_id(term);
  if (id == 0) return std::nullopt;
  return ref_of(id);
}

std::optional<MutableDatasetError> MutableDatasetState::check_new_owned(const RdfTerm& term,
                                                                        uint64_t& nodes) const {
  auto nodes_of = internal::owned_nodes([this](std::string_view text) { return known_iri(text); });
  return internal::check_new_term(nodes_of, &term, nodes);
}

[[nodiscard]] std::expected<DeltaTermRef, MutableDatasetError> MutableDatasetState::intern_term(
    const RdfTerm& term) {
  if (uint32_t id = find_id(term)) return ref_of(id);
  uint64_t nodes = 0;
  if (auto bad = check_new_owned(term, nodes)) return std::unexpected(std::move(*bad));
  if (uint64_t{base_terms_} + delta_terms_.size() + nodes >= kU32Max) {
    base::throw_internal_failure("delta term table exceeds u32::MAX");
  }
  const uint32_t id = intern_id(term);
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

[[nodiscard]] std::expected<bool, MutableDatasetError> MutableDatasetState::insert_quad(
    const OwnedQuad& quad) {
  // Positions, which hold whether or not the terms are known.
  std::optional<TermKind> graph_kind;
  if (quad.graph) graph_kind = quad.graph->kind();
  if (auto bad = check_quad_positions(quad.subject.kind(), quad.predicate.kind(), graph_kind)) {
    return std::unexpected(std::move(*bad));
  }
  // Terms: known ones keep their ids; new ones are checked, all of them before any is added,
  // so a refused quad leaves no term behind.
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
      if (terms[i] != nullptr && ids[i] == 0) ids[i] = intern_id(*terms[i]);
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
    // A suppressed base row becomes effective again.
    if (!suppressed_.empty() && suppressed_.erase(row) != 0) return true;
    if (base_multiplicity_packed(row) != 0) return false;
  }
  // Otherwise a new inserted row, unless it is one already. The row is appended first and taken
  // back when the index holds it, so one probe both finds and places it.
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

#include "rdf-core/mutable_dataset.h"

#include <algorithm>
#include <functional>
#include <string>

#include "hash/internal_failure.h"
#include "iri/base_scope.h"
#include "iri/literal_shape.h"
#include "lex/walk.h"
#include "rdf-core/dataset_builder.h"
#include "rdf-core/dataset_validation.h"
#include "rdf-core/empty_dataset.h"
#include "rdf-core/quad_scan.h"
#include "rdf-core/reifier_statements.h"
#include "rdf-core/term_fold.h"
#include "rdf-core/term_lookup.h"

namespace korvan::rdf_core {
namespace {

struct Missing {};

std::shared_ptr<const RdfDataset> empty_dataset() {
  static const std::shared_ptr<const RdfDataset> empty = *frozen_dataset_new_empty();
  return empty;
}

std::optional<iri::IriError> absolute_iri_error(std::string_view text) {
  static const iri::BaseStack kNoBases;
  if (text.empty()) return iri::IriError::relative_no_base(text);
  auto resolved = iri::iri_resolve_against_innermost_base(kNoBases, text);
  if (!resolved) return std::move(resolved.error());
  return std::nullopt;
}

std::string_view effective_datatype(const RdfLiteral& l) {
  return effective_literal_datatype(l.datatype, l.language.has_value(), l.direction);
}

MutableDatasetError refused(std::string_view code, std::string message) {
  return MutableDatasetError{dataset_error_diagnostic(code, std::move(message))};
}

std::string_view article(const RdfTerm& t) { return term_kind_article_name(t.kind()); }

constexpr std::string_view kNestedTripleReason =
    "RDF 1.2 nests a triple term only in the OBJECT of another triple term";
constexpr std::string_view kAssertedTripleReason =
    "an asserted statement cannot have a quoted triple as its subject";

// The subject position of a quad or of a triple term: an IRI or a blank node.
std::optional<MutableDatasetError> check_subject(const RdfTerm& t, std::string_view where,
                                                 std::string_view triple_reason) {
  if (t.is_literal()) {
    return refused("rdf-ir-literal-subject", std::string(where) + " must not be a literal");
  }
  if (t.is_triple()) {
    return refused("rdf-ir-triple-subject", std::string(where) + " must be an IRI or blank node; " +
                                                std::string(triple_reason));
  }
  return std::nullopt;
}

std::optional<MutableDatasetError> check_predicate(const RdfTerm& t, std::string_view where) {
  if (t.is_iri()) return std::nullopt;
  return refused(
      "rdf-ir-predicate-not-iri",
      std::string(where) + " must be an IRI, but resolves to " + std::string(article(t)));
}

// Everything a new term must satisfy to be stored: absolute IRIs (the term itself, literal
// datatypes, inside triple terms), well-shaped literals, triple terms with an IRI or blank-node
// subject and an IRI predicate, nesting at most the validator's limit. Adds to `nodes` an upper
// bound of the table rows the term can add. An IRI the state already holds (`known_iri`) was
// checked when it was added and is not parsed again.
template <typename KnownIri>
std::optional<MutableDatasetError> check_new_term(const RdfTerm& term, uint64_t& nodes,
                                                  KnownIri&& known_iri) {
  struct Entry {
    const RdfTerm* term;
    uint32_t depth;  // triple terms enclosing this node
  };
  lex::WalkStack<Entry, 16> stack;
  stack.push({&term, 0});
  while (std::optional<Entry> e = stack.pop()) {
    const RdfTerm& t = *e->term;
    ++nodes;
    switch (t.kind()) {
      case TermKind::Iri:
        if (known_iri(t.as_iri().text)) break;
        if (auto bad = absolute_iri_error(t.as_iri().text)) return MutableDatasetError{*bad};
        break;
      case TermKind::Blank:
        break;
      case TermKind::Literal: {
        const RdfLiteral& l = t.as_literal();
        const std::string_view datatype = effective_datatype(l);
        if (!known_iri(datatype)) {
          if (auto bad = absolute_iri_error(datatype)) return MutableDatasetError{*bad};
        }
        std::optional<iri::BaseDirection> direction;
        if (l.direction) {
          direction = *l.direction == BaseDirection::Ltr ? iri::BaseDirection::kLtr
                                                         : iri::BaseDirection::kRtl;
        }
        std::optional<std::string_view> language;
        if (l.language) language = *l.language;
        if (auto finding = iri::literal_check_shape(datatype, language, direction)) {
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
        const RdfTriple& triple = t.as_triple();
        if (auto bad =
                check_subject(triple.subject(), "triple term subject", kNestedTripleReason)) {
          return bad;
        }
        if (auto bad = check_predicate(triple.predicate(), "triple term predicate")) return bad;
        stack.push({&triple.object(), e->depth + 1});
        stack.push({&triple.predicate(), e->depth + 1});
        stack.push({&triple.subject(), e->depth + 1});
        break;
      }
    }
  }
  return std::nullopt;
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
              hash::throw_internal_failure("literal datatype must resolve to an IRI, got " +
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
    hash::throw_internal_failure("term table cannot exceed u32::MAX entries");
  }
  base_terms_ = static_cast<uint32_t>(base_->term_count());
  base_reifies_ = rdf_dataset_reifies_id(*base_);
}

MutableDatasetState::MutableDatasetState(MutableDatasetState&&) noexcept = default;
MutableDatasetState& MutableDatasetState::operator=(MutableDatasetState&&) noexcept = default;
MutableDatasetState::~MutableDatasetState() = default;

// ---- Terms ----

uint32_t MutableDatasetState::resolve(const RdfTerm& term, bool intern) {
  const TermTable& base = base_->terms();
  const uint32_t b = base_terms_;
  auto delta_id = [&](const TermView& view) -> uint32_t {
    const TermId d = intern ? delta_terms_.intern(view).id : delta_terms_.find(view);
    return d == kNoTerm ? 0 : b + d;
  };
  auto named = [&](const TermView& view) -> uint32_t {
    if (TermId id = base.find(view)) return id;
    return delta_id(view);
  };
  // The id of a term that is not a triple term, 0 when neither side holds it.
  auto leaf_id = [&](const RdfTerm& t) -> uint32_t {
    switch (t.kind()) {
      case TermKind::Iri:
        return named(TermView::iri(t.as_iri().text));
      case TermKind::Blank:
        return named(TermView::blank(t.as_blank().label, t.as_blank().scope));
      case TermKind::Literal:
      case TermKind::Triple:
        break;
    }
    const RdfLiteral& l = t.as_literal();
    // Literals of a batch mostly share a few datatypes: the last one found is kept.
    const std::string_view datatype_text = effective_datatype(l);
    uint32_t datatype = 0;
    if (last_datatype_id_ != 0 && datatype_text == last_datatype_) {
      datatype = last_datatype_id_;
    } else {
      datatype = named(TermView::iri(datatype_text));
      if (datatype == 0) return 0;
      if (intern) {  // edits hold the state exclusively; lookups only read the memo
        last_datatype_.assign(datatype_text);
        last_datatype_id_ = datatype;
      }
    }
    std::optional<std::string_view> language;
    if (l.language) language = *l.language;
    const TermView view = TermView::literal(l.lexical_form, datatype, language, l.direction);
    if (datatype <= b) {
      if (TermId id = base.find(view)) return id;
    }
    return delta_id(view);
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
        if (s <= b && p <= b && o <= b) {
          if (TermId id = base.find(view)) return id;
        }
        if (uint32_t id = delta_id(view)) return id;
        return std::unexpected(Missing{});
      });
  return found ? *found : 0;
}

std::function<bool(std::string_view)> MutableDatasetState::known_iri() const {
  return [this](std::string_view text) {
    if (last_datatype_id_ != 0 && text == last_datatype_) return true;
    const TermView view = TermView::iri(text);
    return base_->terms().find(view) != kNoTerm || delta_terms_.find(view) != kNoTerm;
  };
}

uint32_t MutableDatasetState::find_id(const RdfTerm& term) const {
  return const_cast<MutableDatasetState*>(this)->resolve(term, false);
}

std::optional<DeltaTermRef> MutableDatasetState::lookup_term(const RdfTerm& term) const {
  const uint32_t id = find_id(term);
  if (id == 0) return std::nullopt;
  return ref_of(id);
}

std::expected<DeltaTermRef, MutableDatasetError> MutableDatasetState::intern_term(
    const RdfTerm& term) {
  if (uint32_t id = find_id(term)) return ref_of(id);
  uint64_t nodes = 0;
  if (auto bad = check_new_term(term, nodes, known_iri())) return std::unexpected(std::move(*bad));
  if (uint64_t{base_terms_} + delta_terms_.size() + nodes >= kU32Max) {
    hash::throw_internal_failure("delta term table exceeds u32::MAX");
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
    hash::throw_internal_failure(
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
  if (auto bad = check_subject(quad.subject, "quad subject", kAssertedTripleReason)) {
    return std::unexpected(std::move(*bad));
  }
  if (auto bad = check_predicate(quad.predicate, "quad predicate")) {
    return std::unexpected(std::move(*bad));
  }
  if (quad.graph && !quad.graph->is_iri() && !quad.graph->is_blank()) {
    return std::unexpected(refused("rdf-ir-graph-name-invalid",
                                   "quad graph must be an IRI or blank node, but resolves to " +
                                       std::string(article(*quad.graph))));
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
    if (auto bad = check_new_term(*terms[i], nodes, known_iri()))
      return std::unexpected(std::move(*bad));
  }
  if (any_new) {
    if (uint64_t{base_terms_} + delta_terms_.size() + nodes >= kU32Max) {
      hash::throw_internal_failure("delta term table exceeds u32::MAX");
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
  const bool all_base =
      row.s <= base_terms_ && row.p <= base_terms_ && row.o <= base_terms_ && row.g <= base_terms_;
  if (all_base) {
    // 3. A suppressed base row becomes effective again.
    if (!suppressed_.empty() && suppressed_.erase(row) != 0) return true;
    if (base_multiplicity_packed(row) != 0) return false;
  }
  // 4. A new inserted row, unless it is one already.
  if (is_inserted(row)) return false;
  if (inserted_.size() >= internal::QuadPositionIndex::kAbsent) {
    hash::throw_internal_failure("interner table exceeds u32::MAX entries");
  }
  inserted_.push_back(row);
  try {
    inserted_index_.insert(inserted_, static_cast<uint32_t>(inserted_.size() - 1));
  } catch (...) {
    inserted_.pop_back();
    throw;
  }
  ++inserted_live_;
  ++next_sequence_;
  return true;
}

std::expected<uint64_t, MutableDatasetError> MutableDatasetState::insert_batch(
    std::span<const RdfTerm> terms, std::span<const QuadRow> rows) {
  // 1. Every row is checked before anything changes: its positions, then each term the state
  // does not hold yet, once. The first refusal in row order is the one the inserts one by one
  // would meet first, since a term is refused or accepted alike at each of its uses.
  std::vector<uint32_t> ids(terms.size() + 1, 0);
  enum : uint8_t { kUnseen, kKnown, kNew };
  std::vector<uint8_t> status(terms.size() + 1, kUnseen);
  uint64_t nodes = 0;
  auto term = [&](uint32_t position) -> const RdfTerm& {
    if (position == 0 || position > terms.size()) {
      hash::throw_internal_failure("index out of bounds: a batch row names term " +
                                   std::to_string(position) + " of " +
                                   std::to_string(terms.size()));
    }
    return terms[position - 1];
  };
  for (const QuadRow& r : rows) {
    if (auto bad = check_subject(term(r.s), "quad subject", kAssertedTripleReason)) {
      return std::unexpected(std::move(*bad));
    }
    if (auto bad = check_predicate(term(r.p), "quad predicate")) {
      return std::unexpected(std::move(*bad));
    }
    term(r.o);
    if (r.g != 0 && !term(r.g).is_iri() && !term(r.g).is_blank()) {
      return std::unexpected(refused("rdf-ir-graph-name-invalid",
                                     "quad graph must be an IRI or blank node, but resolves to " +
                                         std::string(article(term(r.g)))));
    }
    for (uint32_t position : {r.s, r.p, r.o, r.g}) {
      if (position == 0 || status[position] != kUnseen) continue;
      ids[position] = find_id(terms[position - 1]);
      if (ids[position] != 0) {
        status[position] = kKnown;
        continue;
      }
      if (auto bad = check_new_term(terms[position - 1], nodes, known_iri())) {
        return std::unexpected(std::move(*bad));
      }
      status[position] = kNew;
    }
  }
  if (uint64_t{base_terms_} + delta_terms_.size() + nodes >= kU32Max) {
    hash::throw_internal_failure("delta term table exceeds u32::MAX");
  }
  // 2. New terms in order of first use, then the rows.
  for (const QuadRow& r : rows) {
    for (uint32_t position : {r.s, r.p, r.o, r.g}) {
      if (position != 0 && ids[position] == 0) {
        ids[position] = resolve(terms[position - 1], true);
      }
    }
  }
  if (const size_t needed = inserted_.size() + rows.size(); needed > inserted_.capacity()) {
    inserted_.reserve(std::max(needed, inserted_.capacity() + inserted_.capacity() / 2));
  }
  uint64_t added = 0;
  for (const QuadRow& r : rows) {
    added += add_row(QuadRow{ids[r.s], ids[r.p], ids[r.o], r.g == 0 ? 0 : ids[r.g]}) ? 1 : 0;
  }
  if (added != 0 || nodes != 0) changed();
  return added;
}

std::expected<uint64_t, MutableDatasetError> MutableDatasetState::insert_batch(
    const TermTable& terms, std::span<const QuadRow> rows, BlankScope scope) {
  std::vector<RdfTerm> owned;
  owned.reserve(terms.size());
  for (size_t id = 1; id <= terms.size(); ++id) {
    owned.push_back(export_term(static_cast<uint32_t>(id), [&](uint32_t part) {
      TermView view = terms.get(part);
      if (view.kind == TermKind::Blank) view.scope = scope;
      return view;
    }));
  }
  return insert_batch(std::span<const RdfTerm>(owned), rows);
}

bool MutableDatasetState::remove_quad(const OwnedQuad& quad) {
  std::optional<QuadRow> row = find_row(quad);
  if (!row) return false;
  const uint32_t position = inserted_index_.find(inserted_, *row);
  if (position != internal::QuadPositionIndex::kAbsent) {
    inserted_index_.erase(inserted_, position);
    inserted_[position].s = 0;  // stays in place, out of every set
    --inserted_live_;
    // Keep the slot array mostly live: drop removed rows once they outnumber the live ones.
    const size_t dead = inserted_.size() - inserted_live_;
    if (dead > 1024 && dead > inserted_live_) {
      std::erase_if(inserted_, [](const QuadRow& r) { return r.s == 0; });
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

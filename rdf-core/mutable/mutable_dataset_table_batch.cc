// The batch insert of a reader's table: the steps of the owned form on table ids, each table
// term looked up, checked and interned once, with the lookups and checks of a big batch of
// leaves on the pool.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/internal_failure.h"
#include "iri/iri_error.h"
#include "rdf-core/mutable/internal/batch_steps.h"
#include "rdf-core/mutable/internal/insert_checks.h"
#include "rdf-core/mutable/internal/scratch_array.h"
#include "rdf-core/mutable/mutable_dataset.h"

namespace korvan::rdf_core {

using internal::batch_position_out_of_range;
using internal::BatchSums;
using internal::check_batch_rows;
using internal::check_new_term;
using internal::check_quad_positions;
using internal::first_uses;
using internal::for_stretches;
using internal::kParallelRows;
using internal::kProbeAhead;
using internal::kRefused;
using internal::kRowsAhead;
using internal::kStretch;
using internal::kTextsAhead;
using internal::LiteralShape;
using internal::prefetch_step;
using internal::several_threads;
using internal::stretch_count;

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
      id_[x] = state_.intern_view(view, h, false);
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
    id_[x] = state_.find_view(view, hash_[x], in_base(view));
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

[[nodiscard]] std::expected<uint64_t, MutableDatasetError> MutableDatasetState::insert_batch(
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

}  // namespace korvan::rdf_core

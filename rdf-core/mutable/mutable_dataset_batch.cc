// The batch insert of owned terms: every distinct term looked up once (pipelined, on the pool
// for a big batch), every row checked before anything changes, then the new terms and the rows.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/internal_failure.h"
#include "rdf-core/mutable/internal/batch_steps.h"
#include "rdf-core/mutable/internal/insert_checks.h"
#include "rdf-core/mutable/internal/scratch_array.h"
#include "rdf-core/mutable/mutable_dataset.h"

namespace korvan::rdf_core {
namespace {

using internal::BatchSums;
using internal::check_batch_rows;
using internal::first_uses;
using internal::for_stretches;
using internal::kInputAhead;
using internal::kProbeAhead;
using internal::kRefused;
using internal::kRowsAhead;
using internal::kStretch;
using internal::kTextsAhead;
using internal::prefetch_owned_text;
using internal::prefetch_step;
using internal::several_threads;
using internal::stretch_count;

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

[[nodiscard]] std::expected<uint64_t, MutableDatasetError> MutableDatasetState::insert_batch(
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
      st.view = find_leaf_view(t, st.lowered);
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
        ids[position] = find_view(*st.view, st.hash, st.in_base);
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
      const TermView view = intern_leaf_view(t, lowered);
      ids[position] = b + delta_terms_.intern_hashed(view, hashes[position]).id;
    } else {
      ids[position] = intern_id(t);
    }
  }
  const uint64_t added = add_batch_rows(rows, ids.data());
  if (added != 0 || nodes != 0) changed();
  return added;
}

}  // namespace korvan::rdf_core

#include "rdf-core/mutable/eval_view_terms.h"


#include "iri/language_tag.h"
#include "base/internal_failure.h"
#include "base/try.h"
#include "lex/walk.h"
#include "rdf-core/terms/term_fold.h"
#include "rdf-core/terms/term_lookup.h"
#include "rdf-core/terms/term_ntriples.h"
#include "rdf-core/terms/term_ops.h"
#include "rdf-core/mutable/view_retention.h"

namespace korvan::rdf_core {
namespace {

constexpr std::string_view kRowSlotInRange = "row slot index is in range";
constexpr std::string_view kDeltaIdInRange = "delta term id is in the view's reference table";

}  // namespace

GovernorStop eval_governor_poll(EvalContext& ctx, uint8_t kind) {
  GovernorState* g = ctx.governor;
  if (g == nullptr) return GovernorStop::none();
  if (!g->has_limit(kDimFuel)) {
    if (!g->metering && g->stopped()) {
      if (GovernorStop held = g->first_stop(); !held.is_none()) return held;
    }
    if (g->probe && g->ask_probe(kind) != kProbeContinue) return g->first_stop();
    return GovernorStop::none();
  }
  GovernorStop stop = governor_charge(*g, kDimFuel, 1);
  if (!stop.is_none()) return stop;
  if (ctx.worker < ctx.worker_counters.size() && kind < kEvalCounterKinds) {
    ctx.worker_counters[ctx.worker][kind].fetch_add(1, std::memory_order_relaxed);
  }
  return GovernorStop::none();
}

// ---- Export and interning ----

ViewExportStep delta_view_export_term_step(const DeltaView& view, LocalSlot ref) {
  const DeltaViewTerm t = delta_view_term_by_ref(view, ref);
  switch (t.kind) {
    case TermKind::Iri:
      return RdfTerm::iri(std::string(t.text));
    case TermKind::Blank:
      return RdfTerm::blank(std::string(t.text), t.scope);
    case TermKind::Literal: {
      const DeltaViewTerm dt = delta_view_term_by_ref(view, t.datatype);
      if (dt.kind != TermKind::Iri) return ViewTermMissing{};
      std::optional<std::string> language;
      if (t.language) language.emplace(*t.language);
      return RdfTerm::literal(std::string(t.text), std::string(dt.text), std::move(language),
                              t.direction);
    }
    case TermKind::Triple:
      return ViewTripleRefs{t.s, t.p, t.o};
  }
  return ViewTermMissing{};
}

std::optional<RdfTerm> eval_view_export_term(const DeltaView& view, LocalSlot ref) {
  using Enter = FoldEnter<LocalSlot, RdfTerm, ViewTermMissing>;
  auto result = term_fold<LocalSlot, RdfTerm, ViewTermMissing>(
      ref,
      [&view](LocalSlot part) -> Enter {
        ViewExportStep step = delta_view_export_term_step(view, part);
        if (RdfTerm* term = std::get_if<RdfTerm>(&step)) return Enter::leaf(std::move(*term));
        if (const ViewTripleRefs* t = std::get_if<ViewTripleRefs>(&step)) {
          return Enter::descend(t->s, t->p, t->o);
        }
        return Enter::stop(ViewTermMissing{});
      },
      [](LocalSlot, RdfTerm s, RdfTerm p, RdfTerm o) -> std::expected<RdfTerm, ViewTermMissing> {
        return RdfTerm::triple(std::move(s), std::move(p), std::move(o));
      });
  if (!result) return std::nullopt;
  return std::move(*result);
}

std::optional<RdfTerm> eval_term_export(const EvalContext& ctx, EvalTermRef ref) {
  switch (ref.source) {
    case EvalTermRef::kBase:
    case EvalTermRef::kDelta:
      return eval_view_export_term(*ctx.view, {ref.source, ref.id});
    case EvalTermRef::kScratch:
      return rdf_term_clone(ctx.scratch->get(ref.id));
    default:
      return std::nullopt;
  }
}

EvalTermRef eval_view_intern_term(ScratchTable& scratch, const DeltaView& view, RdfTerm term) {
  const bool minted = term.kind() == TermKind::Blank && term.as_blank().scope == kMintedBlankScope;
  if (!minted) {
    if (TermId id = rdf_dataset_find_term(view.base->terms(), term)) {
      return {EvalTermRef::kBase, id};
    }
    if (TermId id = rdf_dataset_find_term(view.delta->terms(), term)) {
      if (id - 1 >= view.term_refs->size()) base::throw_internal_failure(kDeltaIdInRange);
      const LocalSlot ref = (*view.term_refs)[id - 1];
      return {ref.origin, ref.id};
    }
  }
  // Terms come from queries and data: the scratch table chains them by their placement hash.
  hash::FixedHasher hasher = hash::placement_hasher();
  rdf_term_hash(term, hasher);
  const uint64_t hash = hasher.finish();
  if (auto position = scratch.find(term, hash)) return {EvalTermRef::kScratch, *position};
  return {EvalTermRef::kScratch, scratch.append(std::move(term), hash)};
}

EvalTermRef eval_view_intern_checked(EvalContext& ctx, RdfTerm term) {
  if (!term_check_well_formed(term)) return EvalTermRef::unbound();
  return eval_view_intern_term(*ctx.scratch, *ctx.view, std::move(term));
}

bool unfold_bind_slot(EvalRow& row, bool present, size_t index, std::optional<RdfTerm> term,
                      EvalContext& ctx) {
  if (!present || !term) return true;
  if (!term_check_well_formed(*term)) return true;
  const EvalTermRef r = eval_view_intern_term(*ctx.scratch, *ctx.view, std::move(*term));
  if (index >= row.size()) base::throw_internal_failure(kRowSlotInRange);
  EvalTermRef& slot = row[index];
  if (slot.is_unbound()) {
    slot = r;
    return true;
  }
  if (slot.id != r.id) return false;
  const bool slot_scratch = slot.source == EvalTermRef::kScratch;
  const bool r_scratch = r.source == EvalTermRef::kScratch;
  if (slot_scratch || r_scratch) return slot_scratch && r_scratch;
  return slot.source == r.source;
}

// ---- DESCRIBE ----

[[nodiscard]] std::expected<TermId, DescribeError> describe_import_view_term(
    const DeltaView& view, RdfDatasetBuilder& builder, DescribeImportMemo& memo, LocalSlot ref) {
  const std::pair<uint8_t, uint32_t> key{static_cast<uint8_t>(ref.origin), ref.id};
  if (auto it = memo.find(key); it != memo.end()) return it->second;
  auto text_of = [](const RdfTerm& t) { return term_to_ntriples_string(t); };
  using Enter = FoldEnter<LocalSlot, RdfTerm, DescribeError>;
  const RdfTerm folded = KORVAN_TRY(term_fold<LocalSlot, RdfTerm, DescribeError>(
      ref,
      [&](LocalSlot part) -> Enter {
        ViewExportStep step = delta_view_export_term_step(view, part);
        if (RdfTerm* term = std::get_if<RdfTerm>(&step)) return Enter::leaf(std::move(*term));
        if (const ViewTripleRefs* t = std::get_if<ViewTripleRefs>(&step)) {
          return Enter::descend(t->s, t->p, t->o);
        }
        // The datatype does not read as an IRI: name what it is.
        const LocalSlot datatype = delta_view_term_by_ref(view, part).datatype;
        std::optional<RdfTerm> dt = eval_view_export_term(view, datatype);
        return Enter::stop(DescribeError{
            std::string(kDescribeInvalidTerm),
            "literal datatype must resolve to an IRI, got " + (dt ? text_of(*dt) : "?")});
      },
      [&](LocalSlot, RdfTerm s, RdfTerm p, RdfTerm o) -> std::expected<RdfTerm, DescribeError> {
        if (!p.is_iri()) {
          return std::unexpected(
              DescribeError{std::string(kDescribeInvalidTerm),
                            "triple predicate must resolve to an IRI, got " + text_of(p)});
        }
        return RdfTerm::triple(std::move(s), std::move(p), std::move(o));
      }));
  const TermId id = dataset_builder_import_term(builder, folded);
  memo.emplace(key, id);
  return id;
}

// ---- Rows ----

void small_vec_extend_ids(EvalRow& row, EvalTermRef slot, size_t count) {
  if (count == 0) return;
  row.small_vec_reserve(count, true);
  EvalTermRef clone = slot;
  if (clone.is_unbound()) clone.id = 0;
  for (size_t i = 0; i + 1 < count; ++i) row.push_back(clone);
  row.push_back(slot);
}

}  // namespace korvan::rdf_core

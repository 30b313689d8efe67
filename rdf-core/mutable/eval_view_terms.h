// Terms of a query evaluation over the layered view of a mutable dataset.
//
// An evaluation over a `DeltaView` addresses terms from three sources by one pair (source, id):
// source 0 a base `TermId`, source 1 a delta id of a term the base lacks (the view's own
// references), and source 2 a position, counted from 0, in the evaluation's `ScratchTable` of
// terms it made itself (function results, minted blank nodes, UNFOLD values). This file turns
// such references into owned terms and back, binds UNFOLD values into rows, copies terms of the
// view into a DESCRIBE output, grows rows by copies of a slot, and polls the evaluation's
// governor between units of work.
//
//   ScratchTable scratch;
//   EvalTermRef r = eval_view_intern_term(scratch, view, RdfTerm::iri("http://e.org/new"));
//   // r.source == 2 unless the view already holds the IRI
//   std::optional<RdfTerm> t = eval_view_export_term(view, {0, base_id});
//
// The scratch table lives for one evaluation run and only grows; the governor is shared by the
// workers of one governed call, and a stop it latches persists for the rest of the call.
#ifndef KORVAN_RDF_CORE_MUTABLE_EVAL_VIEW_TERMS_H_
#define KORVAN_RDF_CORE_MUTABLE_EVAL_VIEW_TERMS_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "hash/flat_hash_map.h"
#include "lex/small_vector.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/mutable/delta_view.h"
#include "rdf-core/query/governor.h"
#include "rdf-core/query/scratch_table.h"
#include "rdf-core/terms/rdf_term.h"

namespace korvan::rdf_core {

// A term of an evaluation: (0, base TermId), (1, delta id), (2, scratch position); a row slot
// whose source is all-ones is unbound.
struct EvalTermRef {
  static constexpr uint32_t kBase = 0;
  static constexpr uint32_t kDelta = 1;
  static constexpr uint32_t kScratch = 2;
  static constexpr uint32_t kUnbound = 0xFFFFFFFFu;

  uint32_t source = kUnbound;
  uint32_t id = 0;

  static constexpr EvalTermRef unbound() { return {kUnbound, 0}; }
  constexpr bool is_unbound() const { return source == kUnbound; }
  friend constexpr bool operator==(const EvalTermRef&, const EvalTermRef&) = default;
};
static_assert(sizeof(EvalTermRef) == 8, "a row slot is two 32-bit words");

// A solution row: up to 4 slots inline.
using EvalRow = lex::SmallVector<EvalTermRef, 4>;

// The scope of blank nodes minted by an evaluation; such nodes never name a stored term.
inline constexpr BlankScope kMintedBlankScope = kQueryBlankScope;

// ---- Governor ----

// The evaluation over a view answers to the query's one governor (`GovernorState`,
// rdf-core/query/governor.h): limits, interrupt probe and first stop are shared with the engine.

inline constexpr size_t kEvalCounterKinds = 17;
using WorkerCounters = std::array<std::atomic<uint64_t>, kEvalCounterKinds>;

// The evaluation state this file reads: the view, the scratch table, the governor and the
// per-worker counters. The query engine owns the context; these are the parts terms need.
struct EvalContext {
  const DeltaView* view = nullptr;
  ScratchTable* scratch = nullptr;
  GovernorState* governor = nullptr;
  std::span<WorkerCounters> worker_counters;
  size_t worker = 0;
};

// ---- Export and interning ----

// One step of a view export: a leaf term, the three references of a triple term, or missing (a
// literal whose datatype does not read as an IRI).
struct ViewTripleRefs {
  LocalSlot s, p, o;
};
struct ViewTermMissing {};
using ViewExportStep = std::variant<RdfTerm, ViewTripleRefs, ViewTermMissing>;
ViewExportStep delta_view_export_term_step(const DeltaView& view, LocalSlot ref);

// The owned term of a view reference (source 0 or 1), or none when it names no exportable term.
std::optional<RdfTerm> eval_view_export_term(const DeltaView& view, LocalSlot ref);

// The owned term of any evaluation reference, scratch positions included; none for an unbound
// slot or a term that does not export.
std::optional<RdfTerm> eval_term_export(const EvalContext& ctx, EvalTermRef ref);

// The reference of a term: the view's when it holds the term (minted blank nodes excepted),
// else its scratch position, storing it when new. A full scratch table is an internal error.
EvalTermRef eval_view_intern_term(ScratchTable& scratch, const DeltaView& view, RdfTerm term);

// `eval_view_intern_term` for a term that passes `term_check_well_formed`; unbound otherwise.
EvalTermRef eval_view_intern_checked(EvalContext& ctx, RdfTerm term);

// Binds an UNFOLD value into slot `index` of `row`; answers whether the row is kept.
bool unfold_bind_slot(EvalRow& row, bool present, size_t index, std::optional<RdfTerm> term,
                      EvalContext& ctx);

// ---- DESCRIBE ----

struct DescribeError {
  std::string code;  // "rdf-describe-invalid-term"
  std::string message;
  friend bool operator==(const DescribeError&, const DescribeError&) = default;
};
inline constexpr std::string_view kDescribeInvalidTerm = "rdf-describe-invalid-term";

using DescribeImportMemo = std::map<std::pair<uint8_t, uint32_t>, TermId>;

// The output builder's id of a view term (source 0 or 1), memoised per reference.
[[nodiscard]] std::expected<TermId, DescribeError> describe_import_view_term(
    const DeltaView& view, RdfDatasetBuilder& builder, DescribeImportMemo& memo, LocalSlot ref);

// ---- Governor poll and row growth ----

// One poll between units of work; `kind` names the per-worker counter to bump (0 to 16).
GovernorStop eval_governor_poll(EvalContext& ctx, uint8_t kind);

// Appends `count` copies of `slot`; every copy but the last has an unbound slot's id written
// as 0. Reserves rounded to a power of two.
void small_vec_extend_ids(EvalRow& row, EvalTermRef slot, size_t count);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_MUTABLE_EVAL_VIEW_TERMS_H_

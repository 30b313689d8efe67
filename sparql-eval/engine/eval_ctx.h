// The state of one query run (`EvalCtx`): the frozen dataset it reads, the run's fixed NOW
// value and seeded random stream, blank-node minting, the scratch term table and per-run
// caches, the shared run-wide services (governor, row window, first-stop cell) and the scope of
// the node being evaluated.
//
//   EvalCtx ctx = eval_ctx_new(engine, snapshot);          // reads the clock and the seed once
//   EvalCtx worker = eval_ctx_worker_copy(ctx);            // one per parallel chunk
//   Slot b = mint_fresh_blank(ctx);                        // "bnode1", query-local scope
//
// A context is used by one thread at a time. Data-parallel operators give each worker its own
// copy, which shares only what is safe to share: the dataset, the governor (atomic counters),
// the row window and the first-stop cell.
#ifndef KORVAN_SPARQL_EVAL_ENGINE_EVAL_CTX_H_
#define KORVAN_SPARQL_EVAL_ENGINE_EVAL_CTX_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hash/flat_hash_map.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/query/governor.h"
#include "rdf-core/query/scratch_table.h"
#include "sparql-eval/error/eval_error.h"
#include "sparql-eval/expr/regex_cache.h"
#include "sparql-eval/solution/solutions.h"
#include "xsd/value.h"

namespace korvan::sparql_eval {

using rdf_core::GovernorState;
using rdf_core::RdfDataset;
using rdf_core::RdfTerm;
using rdf_core::TermId;

// The engine state of one call (`NativeSparqlEngine`): the caller's standpoint predicates and
// the three evaluation switches every context of the call copies.
struct NativeSparqlEngine {
  std::optional<std::pair<std::string, std::string>> standpoint_predicates;
  std::optional<std::array<std::string, 3>> loss_vocabulary;
  bool memoize_correlated = true;
  bool greedy_pattern_order = false;
  bool sequential = false;

  NativeSparqlEngine& with_standpoint_predicates(std::string according_to, std::string sharpens) {
    standpoint_predicates.emplace(std::move(according_to), std::move(sharpens));
    return *this;
  }
};

// A call's engine with every field at its default (`engine_default`).
inline NativeSparqlEngine engine_default() { return NativeSparqlEngine{}; }

// A frozen dataset with no terms and no statements (`empty_dataset`): the term store of an
// answer without rows.
std::shared_ptr<const RdfDataset> empty_dataset();

// The per-node row caps a LIMIT/OFFSET node publishes for the nodes below it, keyed by node
// identity.
struct RowWindow {
  hash::FlatHashMap<const void*, uint64_t> caps;
};

// The run's own stop latch, beside the governor's: a set-once cell shared by every context of
// the run (worker copies included), filled by evaluations that end a run early from inside an
// expression. Operators that evaluate rows look at it after their rows.
struct RunStopLatch {
  std::mutex mutex;
  GovernorStop stop;
};

// The graph that pattern matching reads.
struct ActiveGraph {
  bool default_graph = true;  // false: the named graph `graph`
  TermId graph = 0;
};

// A recorded `rdf:first`/`rdf:rest` cell of a list a list function built.
struct MintedListCell {
  RdfTerm subject;
  RdfTerm predicate;
  RdfTerm object;
};

// Settings `eval_ctx_configure` applies.
struct EvalCtxSettings {
  std::optional<std::string> bnode_mint_prefix;
  uint32_t user_function_depth = 0;
};

struct EvalCtx {
  // Run inputs.
  std::shared_ptr<const RdfDataset> dataset;
  xsd::XsdValue now;
  uint64_t rand_state = 0;
  // The run-wide identity of the row being evaluated by an expression operator.
  uint64_t solution_ordinal = 0;
  uint64_t bnode_counter = 0;
  std::shared_ptr<const std::string> bnode_mint_prefix;
  std::optional<std::string> base_iri;
  std::optional<std::pair<std::string, std::string>> standpoint_predicates;
  std::optional<std::array<std::string, 3>> loss_vocabulary;
  // Slots of "false" and "true"; unbound until first interned.
  std::array<Slot, 2> boolean_slots{Slot::unbound(), Slot::unbound()};

  // Scratch table and per-run caches. A worker copy starts with an empty table of its own and
  // reads the terms its parent held when the copy was made through `scratch_parent`: ids below
  // `scratch_base` name those, the worker's own terms follow them. The parent does not change
  // its table while its workers run.
  rdf_core::ScratchTable scratch;
  const EvalCtx* scratch_parent = nullptr;
  uint32_t scratch_base = 0;
  hash::FlatHashMap<std::pair<uint64_t, std::string>, Slot> bnode_label_memo;
  RegexCache regex_cache;
  // The XSD value cache of dataset terms: id -> position in `literal_values`, which holds the
  // outcome of reading the term (a value or none); the map stays small to grow.
  hash::FlatHashMap<TermId, size_t> literal_value_cache;
  std::vector<std::optional<xsd::XsdValue>> literal_values;
  // The XSD datatype of each datatype id read so far (none: not an XSD datatype), so literals
  // of one datatype read its IRI once.
  hash::FlatHashMap<TermId, std::optional<xsd::XsdDatatypeCode>> datatype_codes;
  // The dataset id of each XSD datatype IRI, by datatype code: 0 while not looked up yet,
  // `kAbsentDatatype` (scratch_terms.h) when the dataset does not hold it.
  std::array<TermId, 31> xsd_datatype_ids{};
  std::vector<MintedListCell> minted_list_cells;

  uint32_t user_function_depth = 0;

  // Run-wide shared state.
  std::shared_ptr<GovernorState> governor;
  std::shared_ptr<RowWindow> row_window;
  // Hands out run-wide solution identities: every expression operator reserves one range per
  // evaluation, so rows of different operators never share an identity.
  std::shared_ptr<std::atomic<uint64_t>> solution_identities;
  std::shared_ptr<RunStopLatch> run_stop = std::make_shared<RunStopLatch>();

  // Evaluation scope.
  ActiveGraph active_graph;
  std::optional<std::vector<TermId>> default_graph_list;  // ascending; absent: the own default
  std::optional<std::vector<TermId>> named_graph_filter;  // ascending; absent: every named graph
  const void* current_node = nullptr;

  // Switches.
  bool memoize_correlated = true;
  bool greedy_pattern_order = false;
  bool sequential = false;
  bool validation_run = false;

  const RdfDataset& data() const { return *dataset; }
  // The number of scratch ids in use, the parent's included.
  uint64_t scratch_count() const { return uint64_t{scratch_base} + scratch.size(); }
};

// The scratch term of id `id` (a parent's term for a worker's id below its base).
const RdfTerm& scratch_term(const EvalCtx& ctx, uint32_t id);

// The run's instant: whole seconds since 1970 (0 before it), as an xsd:dateTime in UTC.
xsd::XsdValue run_now_from_seconds(int64_t seconds);

// Builds the context of one run: reads the clock and draws the seed once, then copies the
// engine's switches and settings. No entropy is the internal failure
// "OS entropy source is available".
EvalCtx eval_ctx_new(const NativeSparqlEngine& engine, std::shared_ptr<const RdfDataset> dataset);

// A context with the given NOW value and seed and every other field at its initial value.
EvalCtx eval_ctx_assemble(std::shared_ptr<const RdfDataset> dataset, xsd::XsdValue now,
                          uint64_t seed);

// Applies the run's settings; an illegal blank-node mint prefix is refused with code
// "native-sparql-bnode-mint-prefix".
[[nodiscard]] std::expected<void, EvalError> eval_ctx_configure(EvalCtx& ctx,
                                                                const EvalCtxSettings& settings);

// The copy a data-parallel operator hands to one worker.
EvalCtx eval_ctx_worker_copy(const EvalCtx& ctx);

// One SplitMix64 step of the run's random stream.
uint64_t rand_next_u64(EvalCtx& ctx);

// The stop the run's latch holds, or none (`run_stop_get`).
GovernorStop run_stop_get(const EvalCtx& ctx);

// Offers a stop to the run's latch (`first_stop_offer`): only the first stop offered is kept.
void first_stop_offer(EvalCtx& ctx, const GovernorStop& stop);

// Reserves `count` run-wide solution identities; answers the first.
uint64_t reserve_solution_identities(EvalCtx& ctx, uint64_t count);

// BNODE(): a fresh blank node (mint prefix) + "bnode" + the counter, in the query-local scope,
// so it never names a stored node of the same label.
Slot mint_fresh_blank(EvalCtx& ctx);

// BNODE(label): one node per label within one solution (by its run-wide identity).
Slot mint_labelled_blank(EvalCtx& ctx, std::string_view label);

// The cells of `minted_list_cells` reachable from the terms of `rows`, each once, in discovery
// order.
std::vector<MintedListCell> minted_cells_reachable(
    const std::vector<MintedListCell>& cells,
    const std::vector<std::vector<std::optional<RdfTerm>>>& rows);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_ENGINE_EVAL_CTX_H_

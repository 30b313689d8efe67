#include "sparql-eval/engine/eval_ctx.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "lex/escape/quote.h"
#include "lex/text/grammar_terminals.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "sparql-eval/scratch/scratch_terms.h"

namespace korvan::sparql_eval {
namespace {

constexpr int64_t kMaxSeconds = 9223372036854775807LL;

int64_t clock_seconds() {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
  return ts.tv_sec > kMaxSeconds ? kMaxSeconds : static_cast<int64_t>(ts.tv_sec);
}

uint64_t run_seed() {
  unsigned char bytes[8];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      base::throw_internal_failure("OS entropy source is available");
    }
    filled += static_cast<size_t>(n);
  }
  uint64_t seed;
  std::memcpy(&seed, bytes, sizeof seed);
  return seed;
}

}  // namespace

xsd::XsdValue run_now_from_seconds(int64_t seconds) {
  const int64_t s = seconds < 0 ? 0 : seconds;
  const int64_t days = s / 86400;
  const int64_t rem = s % 86400;
  // Civil date from days, in 400-year eras of 146097 days.
  const int64_t z = days + 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  xsd::XsdDateTime dt;
  dt.year = year;
  dt.month = static_cast<uint8_t>(month);
  dt.day = static_cast<uint8_t>(day);
  dt.hour = static_cast<uint8_t>(rem / 3600);
  dt.minute = static_cast<uint8_t>((rem % 3600) / 60);
  dt.seconds = xsd::XsdDecimal{rem % 60, 0};
  dt.timezone = 0;
  return dt;
}

EvalCtx eval_ctx_assemble(std::shared_ptr<const RdfDataset> dataset, xsd::XsdValue now,
                          uint64_t seed) {
  EvalCtx ctx;
  ctx.dataset = std::move(dataset);
  ctx.now = std::move(now);
  ctx.rand_state = seed;
  ctx.solution_identities = std::make_shared<std::atomic<uint64_t>>(0);
  return ctx;
}

EvalCtx eval_ctx_new(const NativeSparqlEngine& engine, std::shared_ptr<const RdfDataset> dataset) {
  xsd::XsdValue now = run_now_from_seconds(clock_seconds());
  const uint64_t seed = run_seed();
  EvalCtx ctx = eval_ctx_assemble(std::move(dataset), std::move(now), seed);
  ctx.memoize_correlated = engine.memoize_correlated;
  ctx.greedy_pattern_order = engine.greedy_pattern_order;
  ctx.sequential = engine.sequential;
  ctx.standpoint_predicates = engine.standpoint_predicates;
  ctx.loss_vocabulary = engine.loss_vocabulary;
  return ctx;
}

[[nodiscard]] std::expected<void, EvalError> eval_ctx_configure(EvalCtx& ctx,
                                                                const EvalCtxSettings& settings) {
  ctx.user_function_depth = settings.user_function_depth;
  if (!settings.bnode_mint_prefix) return {};
  const std::string& prefix = *settings.bnode_mint_prefix;
  if (!lex::is_blank_label_prefix(prefix)) {
    EvalError config = EvalError::config("blank-node mint prefix " + lex::quote_text(prefix) +
                                         " is not a legal BLANK_NODE_LABEL prefix");
    return std::unexpected(EvalError::dataset(
        stage_diagnostic("native-sparql-bnode-mint-prefix", eval_error_message(config))));
  }
  ctx.bnode_mint_prefix = std::make_shared<const std::string>(prefix);
  return {};
}

EvalCtx eval_ctx_worker_copy(const EvalCtx& ctx) {
  EvalCtx copy;
  copy.dataset = ctx.dataset;
  copy.now = ctx.now;
  copy.rand_state = ctx.rand_state;
  copy.solution_ordinal = ctx.solution_ordinal;
  copy.bnode_counter = ctx.bnode_counter;
  copy.bnode_mint_prefix = ctx.bnode_mint_prefix;
  copy.base_iri = ctx.base_iri;
  copy.standpoint_predicates = ctx.standpoint_predicates;
  copy.loss_vocabulary = ctx.loss_vocabulary;
  copy.scratch_parent = &ctx;
  copy.scratch_base =
      base::to_u32_or_fail(ctx.scratch_count(), "a scratch table holds at most 2^32 terms");
  copy.xsd_datatype_ids = ctx.xsd_datatype_ids;
  copy.user_function_depth = ctx.user_function_depth;
  copy.governor = ctx.governor;
  copy.row_window = ctx.row_window;
  copy.solution_identities = ctx.solution_identities;
  copy.run_stop = ctx.run_stop;
  copy.active_graph = ctx.active_graph;
  copy.default_graph_list = ctx.default_graph_list;
  copy.named_graph_filter = ctx.named_graph_filter;
  copy.current_node = ctx.current_node;
  copy.memoize_correlated = ctx.memoize_correlated;
  copy.greedy_pattern_order = ctx.greedy_pattern_order;
  copy.sequential = ctx.sequential;
  copy.validation_run = ctx.validation_run;
  return copy;
}

const RdfTerm& scratch_term(const EvalCtx& ctx, uint32_t id) {
  const EvalCtx* c = &ctx;
  while (id < c->scratch_base) c = c->scratch_parent;
  return c->scratch.get(id - c->scratch_base);
}

uint64_t rand_next_u64(EvalCtx& ctx) {
  ctx.rand_state += 0x9E3779B97F4A7C15ULL;
  uint64_t z = ctx.rand_state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

GovernorStop run_stop_get(const EvalCtx& ctx) {
  if (!ctx.run_stop) return GovernorStop::none();
  std::lock_guard<std::mutex> lock(ctx.run_stop->mutex);
  return ctx.run_stop->stop;
}

void first_stop_offer(EvalCtx& ctx, const GovernorStop& stop) {
  if (!ctx.run_stop || stop.is_none()) return;
  std::lock_guard<std::mutex> lock(ctx.run_stop->mutex);
  if (ctx.run_stop->stop.is_none()) ctx.run_stop->stop = stop;
}

uint64_t reserve_solution_identities(EvalCtx& ctx, uint64_t count) {
  if (!ctx.solution_identities)
    ctx.solution_identities = std::make_shared<std::atomic<uint64_t>>(0);
  return ctx.solution_identities->fetch_add(count, std::memory_order_relaxed);
}

Slot mint_fresh_blank(EvalCtx& ctx) {
  ++ctx.bnode_counter;
  std::string label = ctx.bnode_mint_prefix ? *ctx.bnode_mint_prefix : std::string();
  label += "bnode";
  label += std::to_string(ctx.bnode_counter);
  return scratch_intern_term(ctx, RdfTerm::blank(std::move(label), rdf_core::kQueryBlankScope));
}

Slot mint_labelled_blank(EvalCtx& ctx, std::string_view label) {
  auto key = std::make_pair(ctx.solution_ordinal, std::string(label));
  if (auto it = ctx.bnode_label_memo.find(key); it != ctx.bnode_label_memo.end()) {
    return it->second;
  }
  const Slot slot = mint_fresh_blank(ctx);
  ctx.bnode_label_memo.insert_or_assign(std::move(key), slot);
  return slot;
}

std::vector<MintedListCell> minted_cells_reachable(
    const std::vector<MintedListCell>& cells,
    const std::vector<std::vector<std::optional<RdfTerm>>>& rows) {
  std::vector<MintedListCell> out;
  if (cells.empty()) return out;
  std::vector<RdfTerm> work;
  for (const auto& row : rows) {
    for (const auto& term : row) {
      if (term) work.push_back(*term);
    }
  }
  std::vector<RdfTerm> visited;
  while (!work.empty()) {
    RdfTerm t = std::move(work.back());
    work.pop_back();
    bool seen = false;
    for (const RdfTerm& v : visited) {
      if (v == t) {
        seen = true;
        break;
      }
    }
    if (seen) continue;
    for (const MintedListCell& cell : cells) {
      if (cell.subject == t) {
        out.push_back({cell.subject, cell.predicate, cell.object});
        work.push_back(cell.object);
      }
    }
    visited.push_back(std::move(t));
  }
  return out;
}

std::shared_ptr<const RdfDataset> empty_dataset() {
  auto built = rdf_core::dataset_builder_build(rdf_core::RdfDatasetBuilder());
  if (!built) base::throw_internal_failure("an empty dataset is positionally valid");
  return std::move(*built);
}

}  // namespace korvan::sparql_eval

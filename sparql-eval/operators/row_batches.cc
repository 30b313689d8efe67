// FILTER and BIND: one expression evaluated per input row, as a governed row batch.
//
// Rows go to the worker pool only when the expression may run on worker copies (it calls nothing
// whose value differs between evaluations, such as BNODE or RAND), at least 1025 rows are to be
// examined and the context does not stay sequential. Chunks are merged in order, so the output
// is the same either way. A BIND chunk hands back the terms its worker made as owned terms,
// interned into the calling context in output order.
//
// Metering gives the same answer in every strategy. An expression that may not run on worker
// copies is evaluated in order with a governor poll per row (one unit of fuel, or the interrupt
// probe). Otherwise the rows are counted: a fuel limit caps the rows examined at the fuel left,
// each row examined is logged with the rows it kept, and after the batch the log is replayed
// against the governor in input order, charging one unit per row, so that a fuel trip cuts the
// output exactly where the sequential loop would have stopped. An interrupt probe hears the
// counted steps every 4093 rows (every row without a fuel limit).
#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "base/try.h"
#include "sparql-eval/engine/parallel.h"
#include "sparql-eval/expr/expr_program.h"
#include "sparql-eval/expr/vm.h"
#include "sparql-eval/operators/eval_node.h"
#include "sparql-eval/scratch/scratch_terms.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;
using rdf_core::GovernorStop;

// Whether an expression calls a function whose value may differ from one evaluation to the next
// (BNODE, RAND, UUID, STRUUID, the list functions that mint lists, functions named by IRI).
bool has_volatile_call(const alg::Expression& root) {
  std::vector<const alg::Expression*> work{&root};
  while (!work.empty()) {
    const alg::Expression* e = work.back();
    work.pop_back();
    if (const auto* call = e->get_if<alg::Expression::FunctionCall>()) {
      switch (call->function.kind) {
        case alg::BuiltinFunctionKind::BNode:
        case alg::BuiltinFunctionKind::Rand:
        case alg::BuiltinFunctionKind::Uuid:
        case alg::BuiltinFunctionKind::StrUuid:
        case alg::BuiltinFunctionKind::Custom:
          return true;
        case alg::BuiltinFunctionKind::Korvan: {
          const alg::KorvanFunctionKind k = call->function.korvan_call().fn_kind;
          if (k == alg::KorvanFunctionKind::ListSlice || k == alg::KorvanFunctionKind::ListConcat) {
            return true;
          }
          break;
        }
        default:
          break;
      }
    }
    expr_push_children(*e, work);
  }
  return false;
}

// ---- Governed row batches ----

// One row examined, with the rows it kept; logged only while counting under a fuel limit.
struct ChargeLogEntry {
  uint64_t examined = 1;
  uint64_t kept = 0;
};

// How a batch meets the governor (`GovernorTicker`): mode 0 off, 1 poll every row, 2 counting.
struct GovernorTicker {
  std::vector<ChargeLogEntry> log;
  uint64_t interval = 0;
  uint64_t unit_cost = 0;
  uint64_t pending = 0;
  uint64_t kept = 0;
  uint64_t row_cap = ~uint64_t{0};
  bool fuel_limited = false;
  bool stopped = false;
  bool truncated = false;
  uint8_t mode = 0;
  uint8_t poll_kind = 4;
};

constexpr uint64_t kTickerProbeInterval = 4093;

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  uint64_t out;
  return __builtin_mul_overflow(a, b, &out) ? ~uint64_t{0} : out;
}

// The ticker of one batch of `rows` input rows (ticker construction).
GovernorTicker governor_ticker_new(const EvalCtx& ctx, bool eligible, size_t rows) {
  GovernorTicker t;
  const GovernorState* g = ctx.governor.get();
  if (g == nullptr) return t;
  const bool fuel = g->has_limit(rdf_core::kDimFuel);
  const bool probe = static_cast<bool>(g->probe);
  if (!fuel && !probe) return t;
  if (!eligible) {
    t.mode = 1;
    return t;
  }
  t.mode = 2;
  if (probe && fuel) {
    t.interval = kTickerProbeInterval;
    t.unit_cost = 1;
  } else if (probe) {
    t.interval = 1;
    t.unit_cost = 1;
    t.row_cap = rows;
  }
  if (fuel) {
    t.fuel_limited = true;
    if (g->stopped() && !g->metering) {
      t.row_cap = 0;
    } else {
      const uint64_t limit = g->limits[rdf_core::kDimFuel];
      const uint64_t consumed = g->consumed(rdf_core::kDimFuel);
      const uint64_t left = consumed > limit ? 0 : limit - consumed;
      t.row_cap = std::min<uint64_t>(rows, left);
      t.truncated = t.row_cap < rows;
    }
  }
  return t;
}

// One tick before a row (`governor_tick`): the stop that drops the row, if any.
GovernorStop governor_tick(GovernorTicker& t, EvalCtx& ctx) {
  GovernorState* g = ctx.governor.get();
  if (t.mode == 0 || g == nullptr) return GovernorStop::none();
  if (GovernorStop held = g->first_stop(); !held.is_none()) {
    t.stopped = true;
    return held;
  }
  if (t.mode == 1) {
    GovernorStop stop;
    if (g->has_limit(rdf_core::kDimFuel)) {
      stop = rdf_core::governor_charge(*g, rdf_core::kDimFuel, 1);
    } else if (g->probe && g->ask_probe(t.poll_kind) != rdf_core::kProbeContinue) {
      stop = g->first_stop();
    }
    if (!stop.is_none()) t.stopped = true;
    return stop;
  }
  if (t.interval != 0 && ++t.pending >= t.interval) {
    const uint64_t steps = saturating_mul(t.pending, t.unit_cost);
    t.pending = 0;
    if (g->probe && g->ask_probe(t.poll_kind, steps) != rdf_core::kProbeContinue) {
      t.stopped = true;
      return g->first_stop();
    }
  }
  if (t.fuel_limited) t.log.push_back({});
  return GovernorStop::none();
}

// Counts a row the per-row step kept.
void ticker_count_kept(GovernorTicker& t) {
  if (t.mode != 2) return;
  if (t.fuel_limited && !t.log.empty()) {
    ++t.log.back().kept;
  } else {
    ++t.kept;
  }
}

// Settles a counting batch against the governor (fuel replay): answers how many of the output
// rows stand, or nothing when they all do.
std::optional<uint64_t> fuel_replay(std::span<const GovernorTicker> tickers,
                                    const GovernorTicker& op, EvalCtx& ctx) {
  GovernorState* g = ctx.governor.get();
  if (op.mode != 2 || g == nullptr) return std::nullopt;
  uint64_t unreported = 0;
  bool seen_stop = false;
  std::vector<ChargeLogEntry> merged;
  uint64_t kept_total = 0;
  for (const GovernorTicker& t : tickers) {
    const uint64_t steps = saturating_mul(t.pending, t.unit_cost);
    unreported = unreported > ~uint64_t{0} - steps ? ~uint64_t{0} : unreported + steps;
    if (seen_stop) continue;
    if (op.fuel_limited) {
      merged.insert(merged.end(), t.log.begin(), t.log.end());
    } else {
      kept_total += t.kept;
    }
    if (t.stopped) seen_stop = true;
  }
  if (unreported > 0 && g->probe) g->add_pending(unreported);
  if (op.fuel_limited) {
    if (op.truncated && !seen_stop) merged.push_back({});
    uint64_t standing = 0;
    for (const ChargeLogEntry& e : merged) {
      const uint64_t reading = g->add_consumed(rdf_core::kDimFuel, e.examined);
      if (reading > g->limits[rdf_core::kDimFuel]) {
        (void)rdf_core::governor_merge_stop(
            *g, GovernorStop{GovernorStop::kExhausted, rdf_core::kDimFuel,
                             g->limits[rdf_core::kDimFuel], reading});
        break;
      }
      standing += e.kept;
    }
    return standing;
  }
  if (seen_stop) return kept_total;
  return std::nullopt;
}

std::shared_ptr<const ExprProgram> compile_program(const alg::Expression& e) {
  auto program = std::make_shared<ExprProgram>();
  expr_compile(*program, e);
  return program;
}

// A row whose worker-made terms travel as owned copies, to be interned by the caller.
using PortableCell = std::variant<Slot, rdf_core::RdfTerm>;
using PortableRow = std::variant<Row, std::vector<PortableCell>>;

PortableRow row_make_portable(Row row, const EvalCtx& worker) {
  bool owned = false;
  for (const Slot& s : row) {
    if (s.kind == Slot::kScratch && s.id >= worker.scratch_base) {
      owned = true;
      break;
    }
  }
  if (!owned) return row;
  std::vector<PortableCell> cells;
  cells.reserve(row.size());
  for (const Slot& s : row) {
    if (s.kind == Slot::kScratch && s.id >= worker.scratch_base) {
      cells.emplace_back(rdf_core::rdf_term_clone(scratch_term(worker, s.id)));
    } else {
      cells.emplace_back(s);
    }
  }
  return cells;
}

Row row_import(PortableRow portable, EvalCtx& ctx) {
  if (Row* row = std::get_if<Row>(&portable)) return std::move(*row);
  Row out;
  for (PortableCell& cell : std::get<std::vector<PortableCell>>(portable)) {
    if (Slot* s = std::get_if<Slot>(&cell)) {
      out.push_back(*s);
      continue;
    }
    rdf_core::RdfTerm& term = std::get<rdf_core::RdfTerm>(cell);
    out.push_back(rdf_core::term_check_well_formed(term) ? scratch_intern_term(ctx, std::move(term))
                                                         : Slot::unbound());
  }
  return out;
}

// The result of a node when the run's stop latch holds a stop after its rows were evaluated:
// no rows, the stop recorded. (A governor stop alone leaves the rows examined before it.)
std::optional<Solutions> stop_result(const GraphPattern& node, const EvalCtx& ctx,
                                     const SchemaRef& schema) {
  const GovernorStop stop = run_stop_get(ctx);
  if (stop.is_none()) return std::nullopt;
  return solutions_empty_with_certainty(alg::graph_pattern_kind_name(node.kind()), stop, schema);
}

// Runs a governed row batch over `count` input rows. `seq_step` evaluates row i on a context
// that is the caller's own; `chunk_step` on a worker copy, handing back what `import` turns into
// a row of the calling context. Each step answers the row to output, or none to drop it.
template <typename ChunkOut, typename SeqStep, typename ChunkStep, typename Import>
[[nodiscard]] std::expected<std::vector<Row>, EvalError> run_row_batch(size_t count, EvalCtx& ctx,
                                                                       VmState& vm, bool eligible,
                                                                       SeqStep seq_step,
                                                                       ChunkStep chunk_step,
                                                                       Import import) {
  GovernorTicker op = governor_ticker_new(ctx, eligible, count);
  std::vector<Row> out;
  if (!eligible) {
    // In order on the calling context, polling the governor per row; each row is its own
    // solution (BNODE labels are per solution).
    const uint64_t base = reserve_solution_identities(ctx, count);
    for (size_t i = 0; i < count; ++i) {
      if (!governor_tick(op, ctx).is_none()) break;
      ctx.solution_ordinal = base + i;
      std::optional<Row> row = KORVAN_TRY(seq_step(ctx, vm, i));
      if (row) out.push_back(std::move(*row));
    }
    return out;
  }
  const size_t n =
      op.mode == 2 ? static_cast<size_t>(std::min<uint64_t>(count, op.row_cap)) : count;
  std::vector<GovernorTicker> tickers;
  if (!run_in_parallel(ctx, n)) {
    GovernorTicker t = op;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      if (!governor_tick(t, ctx).is_none()) continue;
      std::optional<Row> row = KORVAN_TRY(seq_step(ctx, vm, i));
      if (!row) continue;
      out.push_back(std::move(*row));
      ticker_count_kept(t);
    }
    tickers.push_back(std::move(t));
  } else {
    const size_t chunks = parallel_chunk_count(n);
    std::vector<std::vector<ChunkOut>> outputs(chunks);
    std::vector<std::optional<EvalError>> failures(chunks);
    tickers.resize(chunks);
    for_each_chunk(n, [&](size_t begin, size_t end, size_t chunk) {
      EvalCtx worker = eval_ctx_worker_copy(ctx);
      VmState wvm = vm_state_worker_copy(vm);
      GovernorTicker t = op;
      outputs[chunk].reserve(end - begin);
      for (size_t i = begin; i < end; ++i) {
        if (!governor_tick(t, worker).is_none()) continue;
        std::expected<std::optional<ChunkOut>, EvalError> row = chunk_step(worker, wvm, i);
        if (!row) {
          failures[chunk] = std::move(row.error());
          break;
        }
        if (!*row) continue;
        outputs[chunk].push_back(std::move(**row));
        ticker_count_kept(t);
      }
      tickers[chunk] = std::move(t);
    });
    for (size_t c = 0; c < chunks; ++c) {
      if (failures[c]) return std::unexpected(std::move(*failures[c]));
    }
    size_t total = 0;
    for (const auto& o : outputs) total += o.size();
    out.reserve(total);
    for (auto& o : outputs) {
      for (ChunkOut& row : o) out.push_back(import(std::move(row), ctx));
    }
  }
  if (std::optional<uint64_t> standing = fuel_replay(tickers, op, ctx)) {
    if (*standing < out.size()) out.resize(static_cast<size_t>(*standing));
  }
  return out;
}

}  // namespace

[[nodiscard]] std::expected<Solutions, EvalError> filter_operator(
    const GraphPattern& node, const GraphPattern::Filter& filter, EvalCtx& ctx) {
  CertaintyFrame frame = certainty_frame_new(node);
  Solutions child_result = KORVAN_TRY(eval_node_governed(*filter.inner, ctx));
  std::optional<Solutions> child = frame.apply(0, std::move(child_result));
  if (!child) return frame.withheld();
  if (child->rows.empty()) return frame.finish(child->schema, {});
  std::shared_ptr<const ExprProgram> program = compile_program(filter.expr);
  VmState vm = vm_state_new(program, filter.expr, *child->schema, ctx);
  std::vector<Row>& rows = child->rows;
  // Keeps row i when the condition's effective boolean value is true.
  auto step = [&](EvalCtx& c, VmState& m,
                  size_t i) -> std::expected<std::optional<Row>, EvalError> {
    const Slot v = KORVAN_TRY(vm_run_program(m, rows[i], c));
    if (v.is_bound() && slot_effective_boolean(c, v) == 1) {
      return std::optional<Row>(std::move(rows[i]));
    }
    return std::optional<Row>();
  };
  std::vector<Row> kept =
      KORVAN_TRY(run_row_batch<Row>(rows.size(), ctx, vm, !has_volatile_call(filter.expr), step,
                                    step, [](Row&& row, EvalCtx&) { return std::move(row); }));
  if (std::optional<Solutions> stopped = stop_result(node, ctx, child->schema))
    return std::move(*stopped);
  return frame.finish(child->schema, std::move(kept));
}

[[nodiscard]] std::expected<Solutions, EvalError> extend_operator(
    const GraphPattern& node, const GraphPattern::Extend& extend, EvalCtx& ctx) {
  CertaintyFrame frame = certainty_frame_new(node);
  Solutions child_result = KORVAN_TRY(eval_node_governed(*extend.inner, ctx));
  std::optional<Solutions> child = frame.apply(0, std::move(child_result));
  const SharedText variable = rdf_core::make_shared_text(extend.variable.view());
  if (!child) {
    auto schema = std::make_shared<SolutionSchema>(frame.formula() ? *frame.schema()
                                                                   : *schema_derive(*extend.inner));
    rdf_core::schema_var_intern(*schema, variable);
    Solutions out = frame.withheld();
    out.schema = std::move(schema);
    return out;
  }
  auto out_schema = std::make_shared<SolutionSchema>(*child->schema);
  const uint32_t target = rdf_core::schema_var_intern(*out_schema, variable);
  const size_t width = out_schema->names.size();
  std::vector<Row>& rows = child->rows;
  if (rows.empty()) return frame.finish(out_schema, {});
  std::shared_ptr<const ExprProgram> program = compile_program(extend.expression);
  VmState vm = vm_state_new(program, extend.expression, *out_schema, ctx);
  auto widen = [width](Row& row) {
    while (row.size() < width) row.push_back(Slot::unbound());
    while (row.size() > width) row.pop_back();
  };
  // Row i widened to the output and extended by the expression's value.
  auto extended = [&](EvalCtx& c, VmState& m, size_t i) -> std::expected<Row, EvalError> {
    Row row = std::move(rows[i]);
    widen(row);
    row[target] = KORVAN_TRY(vm_run_program(m, row, c));
    return row;
  };
  auto seq_step = [&](EvalCtx& c, VmState& m,
                      size_t i) -> std::expected<std::optional<Row>, EvalError> {
    return std::optional<Row>(KORVAN_TRY(extended(c, m, i)));
  };
  auto chunk_step = [&](EvalCtx& worker, VmState& m,
                        size_t i) -> std::expected<std::optional<PortableRow>, EvalError> {
    return std::optional<PortableRow>(
        row_make_portable(KORVAN_TRY(extended(worker, m, i)), worker));
  };
  std::vector<Row> output = KORVAN_TRY(
      run_row_batch<PortableRow>(rows.size(), ctx, vm, !has_volatile_call(extend.expression),
                                 seq_step, chunk_step, row_import));
  if (std::optional<Solutions> stopped = stop_result(node, ctx, out_schema))
    return std::move(*stopped);
  return frame.finish(out_schema, std::move(output));
}

}  // namespace korvan::sparql_eval

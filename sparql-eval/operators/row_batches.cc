// FILTER and BIND: one expression evaluated per input row, on the calling thread or in
// parallel chunks on worker copies of the context.
//
// The rows go to the worker pool only when the expression may run on worker copies (it calls
// nothing whose value differs between evaluations, such as BNODE or RAND), there are more than
// 1024 of them, the context does not stay sequential, and no governor limit or interrupt is in
// force (a governed run evaluates its rows in order, asking the governor at every row). Chunks
// are merged in order, so the output is the same either way. A BIND chunk hands back the terms
// its worker made as owned terms, interned into the calling context in output order.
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

bool governed(const EvalCtx& ctx) {
  const GovernorState* g = ctx.governor.get();
  if (g == nullptr) return false;
  if (g->probe) return true;
  for (uint8_t d : {rdf_core::kDimFuel, rdf_core::kDimAnswerRows, rdf_core::kDimIntermediateCells,
                    rdf_core::kDimScratchBytes, rdf_core::kDimRemoteRequests}) {
    if (g->has_limit(d)) return true;
  }
  return false;
}

// One governor step before a row of a governed run: one unit of fuel, or a probe poll without
// a fuel limit. Answers the stop, if any.
GovernorStop governor_row_tick(EvalCtx& ctx) {
  GovernorState& g = *ctx.governor;
  if (GovernorStop held = g.first_stop(); !held.is_none()) return held;
  if (g.has_limit(rdf_core::kDimFuel)) return rdf_core::governor_charge(g, rdf_core::kDimFuel, 1);
  if (g.probe && g.ask_probe(4) != rdf_core::kProbeContinue) return g.first_stop();
  return GovernorStop::none();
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

// The result of a node whose run stopped while its rows were evaluated.
std::optional<Solutions> stop_result(const GraphPattern& node, const EvalCtx& ctx,
                                     const SchemaRef& schema) {
  if (!ctx.governor) return std::nullopt;
  const GovernorStop stop = ctx.governor->first_stop();
  if (stop.is_none()) return std::nullopt;
  return solutions_empty_with_certainty(alg::graph_pattern_kind_name(node.kind()), stop, schema);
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
  std::vector<Row> kept;
  const bool is_governed = governed(ctx);
  const bool eligible = !has_volatile_call(filter.expr);
  if (!is_governed && eligible && run_in_parallel(ctx, rows.size())) {
    const size_t chunks = parallel_chunk_count(rows.size());
    std::vector<std::vector<Row>> outputs(chunks);
    std::vector<std::optional<EvalError>> failures(chunks);
    for_each_chunk(rows.size(), [&](size_t begin, size_t end, size_t chunk) {
      EvalCtx worker = eval_ctx_worker_copy(ctx);
      VmState wvm = vm_state_worker_copy(vm);
      for (size_t i = begin; i < end; ++i) {
        std::expected<Slot, EvalError> v = vm_run_program(wvm, rows[i], worker);
        if (!v) {
          failures[chunk] = std::move(v.error());
          return;
        }
        if (v->is_bound() && slot_effective_boolean(worker, *v) == 1) {
          outputs[chunk].push_back(std::move(rows[i]));
        }
      }
    });
    for (size_t c = 0; c < chunks; ++c) {
      if (failures[c]) return std::unexpected(std::move(*failures[c]));
    }
    size_t total = 0;
    for (const auto& o : outputs) total += o.size();
    kept.reserve(total);
    for (auto& o : outputs) {
      for (Row& row : o) kept.push_back(std::move(row));
    }
  } else {
    const uint64_t base = reserve_solution_identities(ctx, rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      if (is_governed && !governor_row_tick(ctx).is_none()) break;
      ctx.solution_ordinal = base + i;
      const Slot v = KORVAN_TRY(vm_run_program(vm, rows[i], ctx));
      if (v.is_bound() && slot_effective_boolean(ctx, v) == 1) kept.push_back(std::move(rows[i]));
    }
  }
  if (std::optional<Solutions> stopped = stop_result(node, ctx, child->schema)) return std::move(*stopped);
  return frame.finish(child->schema, std::move(kept));
}

[[nodiscard]] std::expected<Solutions, EvalError> extend_operator(
    const GraphPattern& node, const GraphPattern::Extend& extend, EvalCtx& ctx) {
  CertaintyFrame frame = certainty_frame_new(node);
  Solutions child_result = KORVAN_TRY(eval_node_governed(*extend.inner, ctx));
  std::optional<Solutions> child = frame.apply(0, std::move(child_result));
  const SharedText variable = rdf_core::make_shared_text(extend.variable.view());
  if (!child) {
    auto schema = std::make_shared<SolutionSchema>(
        frame.formula() ? *frame.schema() : *schema_derive(*extend.inner));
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
  std::vector<Row> output;
  const bool is_governed = governed(ctx);
  const bool eligible = !has_volatile_call(extend.expression);
  if (!is_governed && eligible && run_in_parallel(ctx, rows.size())) {
    const size_t chunks = parallel_chunk_count(rows.size());
    std::vector<std::vector<PortableRow>> outputs(chunks);
    std::vector<std::optional<EvalError>> failures(chunks);
    for_each_chunk(rows.size(), [&](size_t begin, size_t end, size_t chunk) {
      EvalCtx worker = eval_ctx_worker_copy(ctx);
      VmState wvm = vm_state_worker_copy(vm);
      outputs[chunk].reserve(end - begin);
      for (size_t i = begin; i < end; ++i) {
        Row row = rows[i];
        widen(row);
        std::expected<Slot, EvalError> v = vm_run_program(wvm, row, worker);
        if (!v) {
          failures[chunk] = std::move(v.error());
          return;
        }
        row[target] = *v;
        outputs[chunk].push_back(row_make_portable(std::move(row), worker));
      }
    });
    for (size_t c = 0; c < chunks; ++c) {
      if (failures[c]) return std::unexpected(std::move(*failures[c]));
    }
    output.reserve(rows.size());
    for (auto& o : outputs) {
      for (PortableRow& row : o) output.push_back(row_import(std::move(row), ctx));
    }
  } else {
    output.reserve(rows.size());
    const uint64_t base = reserve_solution_identities(ctx, rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      if (is_governed && !governor_row_tick(ctx).is_none()) break;
      Row& row = rows[i];
      widen(row);
      ctx.solution_ordinal = base + i;
      row[target] = KORVAN_TRY(vm_run_program(vm, row, ctx));
      output.push_back(std::move(row));
    }
  }
  if (std::optional<Solutions> stopped = stop_result(node, ctx, out_schema)) return std::move(*stopped);
  return frame.finish(out_schema, std::move(output));
}

}  // namespace korvan::sparql_eval

#include "sparql-eval/operators/eval_node.h"

#include <limits>
#include <utility>
#include <vector>

#include "base/internal_failure.h"
#include "base/try.h"
#include "lex/stack_guard.h"
#include "sparql-eval/bgp/bgp_eval.h"
#include "sparql-eval/expr/expr_program.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;
using rdf_core::GovernorStop;

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  uint64_t out;
  return __builtin_mul_overflow(a, b, &out) ? kMax : out;
}

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > kMax - b ? kMax : a + b; }

constexpr CertaintyToken kKeep{0, 0, 0};
constexpr CertaintyToken kSide{1, 0, 0};
constexpr CertaintyToken kInvert{1, 0, 1};
constexpr CertaintyToken kLose{1, 0, 2};
constexpr CertaintyToken kWindowed{0, 1, 0};

void add_exists_tokens(const alg::Expression& e, lex::SmallVector<CertaintyToken, 4>& tokens) {
  for (size_t i = 0, n = expr_exists_patterns(e).size(); i < n; ++i) tokens.push_back(kLose);
}

// Appends the variables of a term pattern (nested triple terms expanded in place: subject,
// predicate, object, depth first) to a schema.
void add_term_variables(const alg::TermPattern& term, SolutionSchema& schema) {
  struct Item {
    const alg::TermPattern* term;
    const alg::NamedNodePattern* predicate;
  };
  std::vector<Item> work{{&term, nullptr}};
  while (!work.empty()) {
    Item item = work.back();
    work.pop_back();
    if (item.predicate != nullptr) {
      if (item.predicate->is_variable()) {
        rdf_core::schema_var_intern(schema, rdf_core::make_shared_text(item.predicate->text().view()));
      }
      continue;
    }
    if (item.term->kind() == alg::TermPatternKind::Variable) {
      rdf_core::schema_var_intern(
          schema, rdf_core::make_shared_text(item.term->as<alg::Variable>().name.view()));
    } else if (item.term->kind() == alg::TermPatternKind::Triple) {
      const alg::TriplePattern& tp = *item.term->as<alg::TermPattern::Triple>();
      work.push_back({&tp.object, nullptr});
      work.push_back({nullptr, &tp.predicate});
      work.push_back({&tp.subject, nullptr});
    }
  }
}

void add_name(SolutionSchema& schema, const alg::SharedStr& name) {
  rdf_core::schema_var_intern(schema, rdf_core::make_shared_text(name.view()));
}

// Builds the row window of a LIMIT/OFFSET node: the caps its chain of Project, Extend, Graph
// and Slice nodes offers down to the first node of another kind.
std::shared_ptr<RowWindow> build_row_window(const GraphPattern& slice_node) {
  const auto& slice = slice_node.as<GraphPattern::Slice>();
  if (!slice.length) return nullptr;
  return row_window_from(*slice.inner, saturating_add(slice.start, *slice.length));
}

// Charges what a node produced (`node_finish_governed`): its cells as a reading of the
// intermediate-cells dimension and one unit of fuel per row; a stop turns an exact result into a
// partial one.
Solutions node_finish_governed(Solutions solutions, EvalCtx& ctx) {
  GovernorState* g = ctx.governor.get();
  if (g == nullptr) return solutions;
  GovernorStop stop;
  if (!g->metering) {
    stop = g->first_stop();
  } else {
    const uint64_t rows = solutions.rows.size();
    if (g->has_limit(rdf_core::kDimIntermediateCells)) {
      const uint64_t cells = saturating_mul(rows, solutions.schema->names.size());
      stop = rdf_core::governor_observe_peak(*g, rdf_core::kDimIntermediateCells, cells);
    }
    if (stop.is_none() && g->has_limit(rdf_core::kDimFuel)) {
      for (uint64_t i = 0; i < rows && stop.is_none(); ++i) {
        stop = rdf_core::governor_charge(*g, rdf_core::kDimFuel, 1);
      }
    }
  }
  if (stop.is_none() || solutions.certainty) return solutions;
  CertaintyFormula formula;
  formula.stop = stop;
  return solutions_with_certainty(std::move(solutions.schema), std::move(solutions.rows),
                                  std::move(formula));
}

bool governs_anything(const GovernorState& g) {
  if (g.probe) return true;
  for (uint8_t d : {rdf_core::kDimFuel, rdf_core::kDimAnswerRows, rdf_core::kDimIntermediateCells,
                    rdf_core::kDimScratchBytes, rdf_core::kDimRemoteRequests}) {
    if (g.has_limit(d)) return true;
  }
  return false;
}

// A node not evaluated because the run stopped: no rows, the node's schema, the stop.
Solutions stopped_result(const GraphPattern& node, GovernorStop stop) {
  CertaintyFormula formula;
  formula.stop = stop;
  return solutions_with_certainty(schema_derive(node), {}, std::move(formula));
}

[[nodiscard]] std::expected<Solutions, EvalError> unsupported_node(GraphPatternKind kind) {
  return std::unexpected(EvalError::unsupported(std::string(plan_node_descriptive_name(kind)) +
                                                " is not answered yet"));
}

[[nodiscard]] std::expected<Solutions, EvalError> plan_dispatch(const GraphPattern& node,
                                                                EvalCtx& ctx) {
  switch (node.kind()) {
    case GraphPatternKind::Bgp:
      return bgp_evaluate(node.as<GraphPattern::Bgp>().patterns, ctx, node_row_cap(ctx, node));
    case GraphPatternKind::Join:
      return join_operator(node, node.as<GraphPattern::Join>(), ctx);
    case GraphPatternKind::Filter:
      return filter_operator(node, node.as<GraphPattern::Filter>(), ctx);
    case GraphPatternKind::Extend:
      return extend_operator(node, node.as<GraphPattern::Extend>(), ctx);
    case GraphPatternKind::Values:
      return values_operator(node, node.as<GraphPattern::Values>(), ctx);
    case GraphPatternKind::Project:
      return project_operator(node, node.as<GraphPattern::Project>(), ctx);
    case GraphPatternKind::Distinct:
      return distinct_operator(node, *node.as<GraphPattern::Distinct>().inner, ctx);
    case GraphPatternKind::Reduced:
      return distinct_operator(node, *node.as<GraphPattern::Reduced>().inner, ctx);
    case GraphPatternKind::Slice:
      return slice_operator(node, node.as<GraphPattern::Slice>(), ctx);
    default:
      return unsupported_node(node.kind());
  }
}

}  // namespace

std::string_view plan_node_descriptive_name(GraphPatternKind kind) {
  static constexpr std::string_view kNames[alg::kGraphPatternKindCount] = {
      "basic graph pattern", "property path", "group graph pattern", "OPTIONAL", "LATERAL",
      "FILTER", "UNION", "GRAPH", "BIND", "MINUS", "SERVICE", "VALUES", "ORDER BY", "SELECT",
      "DISTINCT", "REDUCED", "LIMIT/OFFSET", "GROUP BY", "property function", "UNFOLD"};
  return kNames[static_cast<size_t>(kind)];
}

CertaintyFrame certainty_frame_new(const GraphPattern& node) {
  lex::SmallVector<CertaintyToken, 4> tokens;
  switch (node.kind()) {
    case GraphPatternKind::Join:
    case GraphPatternKind::Lateral:
      tokens = {kKeep, kSide};
      break;
    case GraphPatternKind::LeftJoin: {
      tokens = {kKeep, kSide};
      const auto& lj = node.as<GraphPattern::LeftJoin>();
      if (lj.expression) add_exists_tokens(*lj.expression, tokens);
      break;
    }
    case GraphPatternKind::Filter:
      tokens = {kKeep};
      add_exists_tokens(node.as<GraphPattern::Filter>().expr, tokens);
      break;
    case GraphPatternKind::Union: {
      const size_t arms = node.as<GraphPattern::Union>().arms.size();
      for (size_t i = 0; i < arms; ++i) tokens.push_back(i + 1 == arms ? kKeep : kSide);
      break;
    }
    case GraphPatternKind::Graph:
    case GraphPatternKind::Service:
    case GraphPatternKind::Project:
    case GraphPatternKind::Distinct:
    case GraphPatternKind::Reduced:
      tokens = {kKeep};
      break;
    case GraphPatternKind::Extend:
      tokens = {kKeep};
      add_exists_tokens(node.as<GraphPattern::Extend>().expression, tokens);
      break;
    case GraphPatternKind::Minus:
      tokens = {kKeep, kInvert};
      break;
    case GraphPatternKind::OrderBy:
      tokens = {kSide};
      for (const alg::OrderExpression& key : node.as<GraphPattern::OrderBy>().expression) {
        add_exists_tokens(key.expression, tokens);
      }
      break;
    case GraphPatternKind::Slice: {
      const auto& s = node.as<GraphPattern::Slice>();
      tokens = {s.length || s.start != 0 ? kWindowed : kKeep};
      break;
    }
    case GraphPatternKind::Group:
      tokens = {kLose};
      for (const alg::GroupAggregate& agg : node.as<GraphPattern::Group>().aggregates) {
        for (const alg::Expression& arg : agg.aggregate.args) add_exists_tokens(arg, tokens);
      }
      break;
    case GraphPatternKind::Unfold:
      tokens = {kKeep};
      add_exists_tokens(node.as<GraphPattern::Unfold>().expression, tokens);
      break;
    default:
      break;
  }
  return CertaintyFrame(alg::graph_pattern_kind_name(node.kind()), std::move(tokens));
}

SchemaRef schema_derive(const GraphPattern& root) {
  struct Item {
    enum Kind : uint8_t { Enter, AddVars, Binary, Nary } kind;
    const GraphPattern* node;
    size_t count = 0;
  };
  std::vector<Item> work{{Item::Enter, &root}};
  std::vector<std::shared_ptr<SolutionSchema>> derived;
  auto fresh = [&] { return std::make_shared<SolutionSchema>(); };
  while (!work.empty()) {
    Item item = work.back();
    work.pop_back();
    const GraphPattern& n = *item.node;
    if (item.kind == Item::AddVars) {
      SolutionSchema& top = *derived.back();
      switch (n.kind()) {
        case GraphPatternKind::Graph: {
          const alg::NamedNodePattern& name = n.as<GraphPattern::Graph>().name;
          if (name.is_variable()) add_name(top, name.text());
          break;
        }
        case GraphPatternKind::Extend:
          add_name(top, n.as<GraphPattern::Extend>().variable);
          break;
        case GraphPatternKind::Unfold: {
          const auto& u = n.as<GraphPattern::Unfold>();
          add_name(top, u.element);
          if (u.companion) add_name(top, *u.companion);
          break;
        }
        default:
          break;
      }
      continue;
    }
    if (item.kind == Item::Binary) {
      std::shared_ptr<SolutionSchema> right = std::move(derived.back());
      derived.pop_back();
      for (const SharedText& name : right->names) rdf_core::schema_var_intern(*derived.back(), name);
      continue;
    }
    if (item.kind == Item::Nary) {
      auto out = fresh();
      const size_t first = derived.size() - item.count;
      for (size_t i = first; i < derived.size(); ++i) {
        for (const SharedText& name : derived[i]->names) rdf_core::schema_var_intern(*out, name);
      }
      derived.resize(first);
      derived.push_back(std::move(out));
      continue;
    }
    switch (n.kind()) {
      case GraphPatternKind::Bgp: {
        auto s = fresh();
        for (const alg::TriplePattern& tp : n.as<GraphPattern::Bgp>().patterns) {
          add_term_variables(tp.subject, *s);
          if (tp.predicate.is_variable()) add_name(*s, tp.predicate.text());
          add_term_variables(tp.object, *s);
        }
        derived.push_back(std::move(s));
        break;
      }
      case GraphPatternKind::Path: {
        auto s = fresh();
        add_term_variables(n.as<GraphPattern::Path>().subject, *s);
        add_term_variables(n.as<GraphPattern::Path>().object, *s);
        derived.push_back(std::move(s));
        break;
      }
      case GraphPatternKind::Values: {
        auto s = fresh();
        for (const alg::SharedStr& v : n.as<GraphPattern::Values>().variables) add_name(*s, v);
        derived.push_back(std::move(s));
        break;
      }
      case GraphPatternKind::Project: {
        auto s = fresh();
        for (const alg::SharedStr& v : n.as<GraphPattern::Project>().variables) add_name(*s, v);
        derived.push_back(std::move(s));
        break;
      }
      case GraphPatternKind::Group: {
        auto s = fresh();
        const auto& g = n.as<GraphPattern::Group>();
        for (const alg::SharedStr& v : g.variables) add_name(*s, v);
        for (const alg::GroupAggregate& a : g.aggregates) add_name(*s, a.variable);
        derived.push_back(std::move(s));
        break;
      }
      case GraphPatternKind::PropertyFunction: {
        auto s = fresh();
        const auto& call = n.as<GraphPattern::PropertyFunction>();
        for (const alg::TermPattern& t : call.subject_args) add_term_variables(t, *s);
        for (const alg::TermPattern& t : call.object_args) add_term_variables(t, *s);
        derived.push_back(std::move(s));
        break;
      }
      case GraphPatternKind::Join: {
        const auto& b = n.as<GraphPattern::Join>();
        work.push_back({Item::Binary, &n});
        work.push_back({Item::Enter, &*b.right});
        work.push_back({Item::Enter, &*b.left});
        break;
      }
      case GraphPatternKind::Lateral: {
        const auto& b = n.as<GraphPattern::Lateral>();
        work.push_back({Item::Binary, &n});
        work.push_back({Item::Enter, &*b.right});
        work.push_back({Item::Enter, &*b.left});
        break;
      }
      case GraphPatternKind::LeftJoin: {
        const auto& lj = n.as<GraphPattern::LeftJoin>();
        work.push_back({Item::Binary, &n});
        work.push_back({Item::Enter, &*lj.right});
        work.push_back({Item::Enter, &*lj.left});
        break;
      }
      case GraphPatternKind::Union: {
        const auto& arms = n.as<GraphPattern::Union>().arms;
        work.push_back({Item::Nary, &n, arms.size()});
        for (size_t i = arms.size(); i-- > 0;) work.push_back({Item::Enter, &arms[i]});
        break;
      }
      case GraphPatternKind::Graph:
        work.push_back({Item::AddVars, &n});
        work.push_back({Item::Enter, &*n.as<GraphPattern::Graph>().inner});
        break;
      case GraphPatternKind::Extend:
        work.push_back({Item::AddVars, &n});
        work.push_back({Item::Enter, &*n.as<GraphPattern::Extend>().inner});
        break;
      case GraphPatternKind::Unfold:
        work.push_back({Item::AddVars, &n});
        work.push_back({Item::Enter, &*n.as<GraphPattern::Unfold>().inner});
        break;
      case GraphPatternKind::Filter:
        work.push_back({Item::Enter, &*n.as<GraphPattern::Filter>().inner});
        break;
      case GraphPatternKind::Service:
        work.push_back({Item::Enter, &*n.as<GraphPattern::Service>().inner});
        break;
      case GraphPatternKind::OrderBy:
        work.push_back({Item::Enter, &*n.as<GraphPattern::OrderBy>().inner});
        break;
      case GraphPatternKind::Distinct:
        work.push_back({Item::Enter, &*n.as<GraphPattern::Distinct>().inner});
        break;
      case GraphPatternKind::Reduced:
        work.push_back({Item::Enter, &*n.as<GraphPattern::Reduced>().inner});
        break;
      case GraphPatternKind::Slice:
        work.push_back({Item::Enter, &*n.as<GraphPattern::Slice>().inner});
        break;
      case GraphPatternKind::Minus:
        work.push_back({Item::Enter, &*n.as<GraphPattern::Minus>().left});
        break;
    }
  }
  if (derived.size() != 1) base::throw_internal_failure("the schema walk ends with the root's schema");
  return std::move(derived.back());
}

std::shared_ptr<RowWindow> row_window_from(const GraphPattern& root, uint64_t window) {
  if (window == kMax) return nullptr;
  auto table = std::make_shared<RowWindow>();
  const GraphPattern* node = &root;
  uint64_t cap = window;
  while (true) {
    table->caps.insert_or_assign(node, cap);
    switch (node->kind()) {
      case GraphPatternKind::Project:
        node = &*node->as<GraphPattern::Project>().inner;
        continue;
      case GraphPatternKind::Extend:
        node = &*node->as<GraphPattern::Extend>().inner;
        continue;
      case GraphPatternKind::Graph:
        node = &*node->as<GraphPattern::Graph>().inner;
        continue;
      case GraphPatternKind::Slice: {
        const auto& inner = node->as<GraphPattern::Slice>();
        const uint64_t held = inner.length ? std::min(*inner.length, cap) : cap;
        if (held == kMax || inner.start > kMax - held) return table;
        cap = inner.start + held;
        node = &*inner.inner;
        continue;
      }
      default:
        return table;
    }
  }
}

std::optional<uint64_t> node_row_cap(const EvalCtx& ctx, const GraphPattern& node) {
  if (!ctx.row_window) return std::nullopt;
  auto it = ctx.row_window->caps.find(static_cast<const void*>(&node));
  if (it == ctx.row_window->caps.end()) return std::nullopt;
  return it->second;
}

[[nodiscard]] std::expected<Solutions, EvalError> eval_node_governed(const GraphPattern& node,
                                                                     EvalCtx& ctx) {
  if (lex::stack_is_nearly_exhausted()) {
    return std::unexpected(EvalError::stack_exhausted(plan_node_descriptive_name(node.kind())));
  }
  bool installed = false;
  if (!ctx.row_window && node.kind() == GraphPatternKind::Slice) {
    ctx.row_window = build_row_window(node);
    installed = ctx.row_window != nullptr;
  }
  struct WindowRelease {
    EvalCtx& ctx;
    bool installed;
    ~WindowRelease() {
      if (installed) ctx.row_window.reset();
    }
  } release{ctx, installed};

  GovernorState* g = ctx.governor.get();
  if (g == nullptr || !governs_anything(*g)) return plan_dispatch(node, ctx);
  if (GovernorStop held = g->first_stop(); !held.is_none()) return stopped_result(node, held);
  if (g->probe && g->ask_probe(0) != rdf_core::kProbeContinue) {
    return stopped_result(node, g->first_stop());
  }
  if (g->has_limit(rdf_core::kDimFuel)) {
    GovernorStop stop = rdf_core::governor_charge(*g, rdf_core::kDimFuel, 1);
    if (!stop.is_none()) return stopped_result(node, stop);
  }
  const void* saved = ctx.current_node;
  ctx.current_node = &node;
  std::expected<Solutions, EvalError> result = plan_dispatch(node, ctx);
  ctx.current_node = saved;
  if (!result) return result;
  Solutions finished = node_finish_governed(std::move(*result), ctx);
  if (!finished.certainty) {
    GovernorStop stop = g->first_stop();
    if (stop.is_none() && g->probe && g->ask_probe(0) != rdf_core::kProbeContinue) {
      stop = g->first_stop();
    }
    if (!stop.is_none()) {
      CertaintyFormula formula;
      formula.stop = stop;
      return solutions_with_certainty(std::move(finished.schema), std::move(finished.rows),
                                      std::move(formula));
    }
  }
  return finished;
}

}  // namespace korvan::sparql_eval

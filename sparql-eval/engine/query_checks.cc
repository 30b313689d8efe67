#include "sparql-eval/engine/query_checks.h"

#include <string>
#include <vector>

#include "lex/stack_guard.h"
#include "sparql-eval/expr/expr_program.h"
#include "sparql-eval/functions/builtin_call.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;
using alg::Expression;
using alg::GraphPattern;
using alg::GraphPatternKind;

constexpr std::string_view kTripleTermInPattern =
    "an RDF 1.2 triple term or reifying triple (`<<( s p o )>>` / `<<s p o>>`) in a triple "
    "pattern";
constexpr std::string_view kTripleTermInValues =
    "an RDF 1.2 ground triple term (`<<( ... )>>`) in a VALUES data block";

EvalError basic_refusal(std::string_view construct) {
  return EvalError::unsupported(
      "VERSION \"1.2-basic\" admits no RDF 1.2 triple-term construct (SPARQL 1.2 Query "
      "specification \xC2\xA7"
      "4.3.1 Version Labels); found " +
      std::string(construct));
}

bool is_triple_term(const alg::TermPattern& t) { return t.kind() == alg::TermPatternKind::Triple; }

std::string_view triple_function_name(alg::BuiltinFunctionKind kind) {
  switch (kind) {
    case alg::BuiltinFunctionKind::Triple:
      return "TRIPLE()";
    case alg::BuiltinFunctionKind::Subject:
      return "SUBJECT()";
    case alg::BuiltinFunctionKind::Predicate:
      return "PREDICATE()";
    case alg::BuiltinFunctionKind::Object:
      return "OBJECT()";
    case alg::BuiltinFunctionKind::IsTriple:
      return "isTRIPLE()";
    default:
      return {};
  }
}

// One item of a walk over patterns and expressions.
struct Item {
  const GraphPattern* pattern = nullptr;
  const Expression* expression = nullptr;
  const alg::PropertyPath* path = nullptr;
  size_t depth = 0;
};

// Appends the children of a pattern, in written order, to be taken last first. Expressions,
// nested patterns and paths are children; terms are not walked.
void push_pattern_children(const GraphPattern& p, size_t depth, std::vector<Item>& work) {
  std::vector<Item> children;
  auto pat = [&](const GraphPattern& c) { children.push_back({&c, nullptr, nullptr, depth}); };
  auto expr = [&](const Expression& c) { children.push_back({nullptr, &c, nullptr, depth}); };
  switch (p.kind()) {
    case GraphPatternKind::Bgp:
    case GraphPatternKind::Values:
    case GraphPatternKind::PropertyFunction:
      break;
    case GraphPatternKind::Path:
      children.push_back({nullptr, nullptr, &p.as<GraphPattern::Path>().path, depth});
      break;
    case GraphPatternKind::Join:
      pat(*p.as<GraphPattern::Join>().left);
      pat(*p.as<GraphPattern::Join>().right);
      break;
    case GraphPatternKind::LeftJoin: {
      const auto& lj = p.as<GraphPattern::LeftJoin>();
      pat(*lj.left);
      pat(*lj.right);
      if (lj.expression) expr(*lj.expression);
      break;
    }
    case GraphPatternKind::Lateral:
      pat(*p.as<GraphPattern::Lateral>().left);
      pat(*p.as<GraphPattern::Lateral>().right);
      break;
    case GraphPatternKind::Filter:
      expr(p.as<GraphPattern::Filter>().expr);
      pat(*p.as<GraphPattern::Filter>().inner);
      break;
    case GraphPatternKind::Union:
      for (const GraphPattern& arm : p.as<GraphPattern::Union>().arms) pat(arm);
      break;
    case GraphPatternKind::Graph:
      pat(*p.as<GraphPattern::Graph>().inner);
      break;
    case GraphPatternKind::Extend:
      pat(*p.as<GraphPattern::Extend>().inner);
      expr(p.as<GraphPattern::Extend>().expression);
      break;
    case GraphPatternKind::Minus:
      pat(*p.as<GraphPattern::Minus>().left);
      pat(*p.as<GraphPattern::Minus>().right);
      break;
    case GraphPatternKind::Service:
      pat(*p.as<GraphPattern::Service>().inner);
      break;
    case GraphPatternKind::OrderBy:
      pat(*p.as<GraphPattern::OrderBy>().inner);
      for (const alg::OrderExpression& key : p.as<GraphPattern::OrderBy>().expression) {
        expr(key.expression);
      }
      break;
    case GraphPatternKind::Project:
      pat(*p.as<GraphPattern::Project>().inner);
      break;
    case GraphPatternKind::Distinct:
      pat(*p.as<GraphPattern::Distinct>().inner);
      break;
    case GraphPatternKind::Reduced:
      pat(*p.as<GraphPattern::Reduced>().inner);
      break;
    case GraphPatternKind::Slice:
      pat(*p.as<GraphPattern::Slice>().inner);
      break;
    case GraphPatternKind::Group: {
      const auto& g = p.as<GraphPattern::Group>();
      pat(*g.inner);
      for (const alg::GroupAggregate& a : g.aggregates) {
        for (const Expression& arg : a.aggregate.args) expr(arg);
        for (const alg::OrderExpression& key : a.aggregate.order_by) expr(key.expression);
      }
      break;
    }
    case GraphPatternKind::Unfold:
      pat(*p.as<GraphPattern::Unfold>().inner);
      expr(p.as<GraphPattern::Unfold>().expression);
      break;
  }
  for (size_t i = children.size(); i-- > 0;) work.push_back(children[i]);
}

void push_expression_children(const Expression& e, size_t depth, std::vector<Item>& work) {
  if (const auto* ex = e.get_if<Expression::Exists>()) {
    work.push_back({&*ex->pattern, nullptr, nullptr, depth});
    return;
  }
  std::vector<const Expression*> operands;
  expr_push_children(e, operands);
  for (const Expression* op : operands) work.push_back({nullptr, op, nullptr, depth});
}

void push_path_children(const alg::PropertyPath& path, size_t depth, std::vector<Item>& work) {
  auto sub = [&](const alg::PropertyPath& c) { work.push_back({nullptr, nullptr, &c, depth}); };
  switch (path.kind()) {
    case alg::PropertyPathKind::Reverse:
      return sub(*path.as<alg::PropertyPath::Reverse>().inner);
    case alg::PropertyPathKind::ZeroOrMore:
      return sub(*path.as<alg::PropertyPath::ZeroOrMore>().inner);
    case alg::PropertyPathKind::OneOrMore:
      return sub(*path.as<alg::PropertyPath::OneOrMore>().inner);
    case alg::PropertyPathKind::ZeroOrOne:
      return sub(*path.as<alg::PropertyPath::ZeroOrOne>().inner);
    case alg::PropertyPathKind::Range:
      return sub(*path.as<alg::PropertyPath::Range>().inner);
    case alg::PropertyPathKind::Sequence:
      for (const alg::PropertyPath& p : path.as<alg::PropertyPath::Sequence>().paths) sub(p);
      return;
    case alg::PropertyPathKind::Alternative:
      for (const alg::PropertyPath& p : path.as<alg::PropertyPath::Alternative>().paths) sub(p);
      return;
    default:
      return;
  }
}

[[nodiscard]] std::expected<void, EvalError> basic_check_pattern_node(const GraphPattern& p) {
  switch (p.kind()) {
    case GraphPatternKind::Bgp:
      for (const alg::TriplePattern& tp : p.as<GraphPattern::Bgp>().patterns) {
        if (is_triple_term(tp.subject) || is_triple_term(tp.object)) {
          return std::unexpected(basic_refusal(kTripleTermInPattern));
        }
      }
      return {};
    case GraphPatternKind::Path: {
      const auto& path = p.as<GraphPattern::Path>();
      if (is_triple_term(path.subject) || is_triple_term(path.object)) {
        return std::unexpected(basic_refusal(kTripleTermInPattern));
      }
      return {};
    }
    case GraphPatternKind::PropertyFunction: {
      const auto& call = p.as<GraphPattern::PropertyFunction>();
      for (const auto* args : {&call.subject_args, &call.object_args}) {
        for (const alg::TermPattern& t : *args) {
          if (is_triple_term(t)) return std::unexpected(basic_refusal(kTripleTermInPattern));
        }
      }
      return {};
    }
    case GraphPatternKind::Values:
      for (const auto& row : p.as<GraphPattern::Values>().bindings) {
        for (const auto& cell : row) {
          if (cell && cell->kind() == alg::GroundTermKind::Triple) {
            return std::unexpected(basic_refusal(kTripleTermInValues));
          }
        }
      }
      return {};
    default:
      return {};
  }
}

[[nodiscard]] std::expected<void, EvalError> not_yet(std::string what) {
  return std::unexpected(EvalError::unsupported(std::move(what) + " is not answered yet"));
}

std::string_view pattern_construct_name(GraphPatternKind kind) {
  switch (kind) {
    case GraphPatternKind::Path:
      return "a property path";
    case GraphPatternKind::LeftJoin:
      return "OPTIONAL";
    case GraphPatternKind::Lateral:
      return "LATERAL";
    case GraphPatternKind::Union:
      return "UNION";
    case GraphPatternKind::Graph:
      return "GRAPH";
    case GraphPatternKind::Minus:
      return "MINUS";
    case GraphPatternKind::Service:
      return "SERVICE";
    case GraphPatternKind::OrderBy:
      return "ORDER BY";
    case GraphPatternKind::Group:
      return "GROUP BY or an aggregate";
    case GraphPatternKind::PropertyFunction:
      return "a property function";
    case GraphPatternKind::Unfold:
      return "UNFOLD";
    default:
      return {};
  }
}

bool is_string_test(alg::BuiltinFunctionKind kind, size_t& positions) {
  switch (kind) {
    case alg::BuiltinFunctionKind::LangMatches:
    case alg::BuiltinFunctionKind::Contains:
    case alg::BuiltinFunctionKind::StrStarts:
    case alg::BuiltinFunctionKind::StrEnds:
      positions = 2;
      return true;
    case alg::BuiltinFunctionKind::Regex:
      positions = 3;
      return true;
    default:
      return false;
  }
}

}  // namespace

[[nodiscard]] std::expected<void, EvalError> check_query_version(const alg::Query& query) {
  switch (query.version.kind) {
    case alg::VersionDecl::Kind::Absent:
    case alg::VersionDecl::Kind::V1_2:
      return {};
    case alg::VersionDecl::Kind::Other:
      return std::unexpected(EvalError::unsupported(
          "VERSION \"" + query.version.other +
          "\" is not a recognized SPARQL version (recognized: \"1.2\", \"1.2-basic\")"));
    case alg::VersionDecl::Kind::V1_2Basic:
      break;
  }
  if (query.form == alg::QueryForm::Construct) {
    for (const alg::QuadPattern& q : query.construct_template) {
      if (is_triple_term(q.triple.subject) || is_triple_term(q.triple.object)) {
        return std::unexpected(basic_refusal(kTripleTermInPattern));
      }
    }
  }
  return basic_profile_check(query.pattern);
}

[[nodiscard]] std::expected<void, EvalError> basic_profile_check(const GraphPattern& pattern) {
  std::vector<Item> work{{&pattern, nullptr, nullptr, 0}};
  while (!work.empty()) {
    const Item item = work.back();
    work.pop_back();
    if (item.pattern != nullptr) {
      if (auto ok = basic_check_pattern_node(*item.pattern); !ok) return ok;
      push_pattern_children(*item.pattern, 0, work);
    } else if (item.expression != nullptr) {
      if (const auto* call = item.expression->get_if<Expression::FunctionCall>()) {
        const std::string_view name = triple_function_name(call->function.kind);
        if (!name.empty()) {
          return std::unexpected(basic_refusal("the RDF 1.2 triple-term function " +
                                               std::string(name) +
                                               " (SPARQL 1.2 Query specification \xC2\xA7"
                                               "17.4.6)"));
        }
      }
      push_expression_children(*item.expression, 0, work);
    }
  }
  return {};
}

[[nodiscard]] std::expected<void, EvalError> query_algebra_walk_guarded(
    const GraphPattern& pattern) {
  return query_algebra_walk_guarded_with(pattern, lex::stack_bytes_remaining());
}

[[nodiscard]] std::expected<void, EvalError> query_algebra_walk_guarded_with(
    const GraphPattern& pattern, std::optional<size_t> remaining) {
  // An unreadable stack limit must not count the whole address space as stack.
  const size_t stack = remaining.value_or(kAssumedStackWhenUnknown);
  const size_t available = stack >= lex::kStackReserveBytes ? stack - lex::kStackReserveBytes : 0;
  std::vector<Item> work{{&pattern, nullptr, nullptr, 1}};
  size_t deepest = 0;
  while (!work.empty()) {
    const Item item = work.back();
    work.pop_back();
    if (item.depth > deepest) {
      deepest = item.depth;
      if (item.depth >= (size_t{1} << 55) || item.depth * kBytesPerNestingLevel > available) {
        return std::unexpected(EvalError::stack_exhausted("query algebra"));
      }
    }
    if (item.pattern != nullptr) {
      push_pattern_children(*item.pattern, item.depth + 1, work);
    } else if (item.expression != nullptr) {
      push_expression_children(*item.expression, item.depth + 1, work);
    } else {
      push_path_children(*item.path, item.depth + 1, work);
    }
  }
  return {};
}

[[nodiscard]] std::expected<void, EvalError> check_supported(const alg::Query& query) {
  if (query.form == alg::QueryForm::Construct) return not_yet("CONSTRUCT");
  if (query.form == alg::QueryForm::Describe) return not_yet("DESCRIBE");
  std::vector<Item> work{{&query.pattern, nullptr, nullptr, 0}};
  while (!work.empty()) {
    const Item item = work.back();
    work.pop_back();
    if (item.pattern != nullptr) {
      const std::string_view name = pattern_construct_name(item.pattern->kind());
      if (!name.empty()) return not_yet(std::string(name));
      push_pattern_children(*item.pattern, 0, work);
      continue;
    }
    if (item.expression == nullptr) continue;
    const Expression& e = *item.expression;
    if (e.kind() == alg::ExpressionKind::Exists) return not_yet("EXISTS");
    const auto* call = e.get_if<Expression::FunctionCall>();
    if (call == nullptr) {
      push_expression_children(e, 0, work);
      continue;
    }
    const alg::BuiltinFunctionKind kind = call->function.kind;
    size_t positions = 0;
    if (is_string_test(kind, positions)) {
      // STR and LANG of one argument fuse into a string test's own positions.
      for (size_t i = call->args.size(); i-- > 0;) {
        const Expression& arg = call->args[i];
        const auto* inner = arg.get_if<Expression::FunctionCall>();
        const bool fused = i < positions && inner != nullptr && inner->args.size() == 1 &&
                           (inner->function.kind == alg::BuiltinFunctionKind::Str ||
                            inner->function.kind == alg::BuiltinFunctionKind::Lang);
        work.push_back({nullptr, fused ? &inner->args[0] : &arg, nullptr, 0});
      }
      continue;
    }
    if (kind == alg::BuiltinFunctionKind::Triple) {
      push_expression_children(e, 0, work);
      continue;
    }
    if (kind == alg::BuiltinFunctionKind::Custom) {
      return not_yet("a call by IRI (<" + call->function.custom_iri().str() + ">)");
    }
    if (kind == alg::BuiltinFunctionKind::Korvan) {
      return not_yet("the extension function <" + call->function.korvan_call().iri + ">");
    }
    if (kind == alg::BuiltinFunctionKind::Cdt) {
      return not_yet("the composite-datatype function <" + call->function.cdt_call().iri + ">");
    }
    return not_yet("the built-in function " + builtin_display_name(kind));
  }
  return {};
}

}  // namespace korvan::sparql_eval

// Calls in expressions: built-ins by name, IF, COALESCE, sameTerm, BOUND, calls by IRI (CDT,
// extension and custom functions), their argument lists and arity checks, and EXISTS.
#include "base/try.h"
#include "lex/walk.h"
#include "sparql-algebra/owned/owned_copy.h"
#include "sparql-algebra/parser/internal/parser.h"

namespace korvan::sparql_algebra::internal {

namespace {

// The built-in named by an upper-cased word: its keyword ignoring case, the SHA-3 names also
// with an underscore for the hyphen ("SHA3_256").
std::optional<BuiltinFunctionKind> builtin_name_lookup(std::string upper) {
  if (upper.starts_with("SHA3_")) upper[4] = '-';
  for (int i = 0; i < kBuiltinFunctionCount; ++i) {
    const auto kind = static_cast<BuiltinFunctionKind>(i);
    std::optional<std::string_view> keyword = builtin_keyword(kind);
    if (keyword && keyword->size() == upper.size() && ascii_upper(*keyword) == upper) return kind;
  }
  return std::nullopt;
}

bool is_aggregate_name(std::string_view upper) {
  static constexpr std::string_view kNames[] = {"COUNT",  "SUM",          "AVG",  "MIN", "MAX",
                                                "SAMPLE", "GROUP_CONCAT", "FOLD", "AGG"};
  for (std::string_view name : kNames) {
    if (name == upper) return true;
  }
  return false;
}

// The accepted argument counts of a CDT function, as the arity error words them; nothing when
// any count is accepted.
std::optional<std::string> cdt_arity_refusal(CdtFunctionKind fn, size_t n) {
  using C = CdtFunctionKind;
  switch (fn) {
    case C::ListConstructor:
    case C::Concat:
      return std::nullopt;
    case C::Head:
    case C::Tail:
    case C::Reverse:
    case C::Size:
    case C::Keys:
      if (n == 1) return std::nullopt;
      return "exactly 1 argument";
    case C::Contains:
    case C::Get:
    case C::ContainsKey:
    case C::Remove:
      if (n == 2) return std::nullopt;
      return "exactly 2 arguments";
    case C::Subseq:
    case C::Put:
      if (n == 2 || n == 3) return std::nullopt;
      return "2 to 3 arguments";
    case C::MapConstructor:
      if (n % 2 == 0) return std::nullopt;
      return "an even number of arguments (key/value pairs)";
    case C::Merge:
      if (n >= 2) return std::nullopt;
      return "at least 2 arguments";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::string_view, SharedStr>> binding_conflict(
    const GraphPattern& pattern, const hash::FlatHashSet<std::string>& names) {
  // Each pending pattern carries the set it is checked against; a sub-SELECT narrows the set to
  // the variables it projects.
  std::vector<hash::FlatHashSet<std::string>> sets;
  lex::WalkStack<std::pair<const GraphPattern*, size_t>, 16> stack;
  stack.push({&pattern, SIZE_MAX});
  auto contains = [&](size_t set, const SharedStr& name) {
    return (set == SIZE_MAX ? names : sets[set]).contains(name.view());
  };
  while (auto next = stack.pop()) {
    const auto [p, set] = *next;
    switch (p->kind()) {
      case GraphPatternKind::Extend: {
        const auto& extend = p->as<GraphPattern::Extend>();
        if (contains(set, extend.variable)) return std::pair{"BIND target", extend.variable};
        stack.push({&*extend.inner, set});
        break;
      }
      case GraphPatternKind::Values:
        for (const SharedStr& name : p->as<GraphPattern::Values>().variables) {
          if (contains(set, name)) return std::pair{"VALUES variable", name};
        }
        break;
      case GraphPatternKind::Unfold: {
        const auto& unfold = p->as<GraphPattern::Unfold>();
        if (contains(set, unfold.element)) return std::pair{"UNFOLD target", unfold.element};
        if (unfold.companion && contains(set, *unfold.companion)) {
          return std::pair{"UNFOLD target", *unfold.companion};
        }
        stack.push({&*unfold.inner, set});
        break;
      }
      case GraphPatternKind::Group: {
        const auto& group = p->as<GraphPattern::Group>();
        // The (expression AS ?v) keys are the Extends directly above the group's input.
        for (const GraphPattern* key = &*group.inner; key->kind() == GraphPatternKind::Extend;
             key = &*key->as<GraphPattern::Extend>().inner) {
          const SharedStr& target = key->as<GraphPattern::Extend>().variable;
          if (contains(set, target)) return std::pair{"BIND target", target};
        }
        for (const GroupAggregate& entry : group.aggregates) {
          if (contains(set, entry.variable)) return std::pair{"BIND target", entry.variable};
        }
        break;
      }
      case GraphPatternKind::Project: {
        const auto& project = p->as<GraphPattern::Project>();
        hash::FlatHashSet<std::string> narrowed;
        for (const SharedStr& name : project.variables) {
          if (contains(set, name)) narrowed.insert(name.str());
        }
        if (narrowed.empty()) break;
        sets.push_back(std::move(narrowed));
        stack.push({&*project.inner, sets.size() - 1});
        break;
      }
      case GraphPatternKind::Join: {
        const auto& j = p->as<GraphPattern::Join>();
        stack.push({&*j.right, set});
        stack.push({&*j.left, set});
        break;
      }
      case GraphPatternKind::Lateral: {
        const auto& j = p->as<GraphPattern::Lateral>();
        stack.push({&*j.right, set});
        stack.push({&*j.left, set});
        break;
      }
      case GraphPatternKind::LeftJoin: {
        const auto& j = p->as<GraphPattern::LeftJoin>();
        stack.push({&*j.right, set});
        stack.push({&*j.left, set});
        break;
      }
      case GraphPatternKind::Minus:
        stack.push({&*p->as<GraphPattern::Minus>().left, set});
        break;
      case GraphPatternKind::Union: {
        const auto& arms = p->as<GraphPattern::Union>().arms;
        for (size_t i = arms.size(); i-- > 0;) stack.push({&arms[i], set});
        break;
      }
      case GraphPatternKind::Filter:
        stack.push({&*p->as<GraphPattern::Filter>().inner, set});
        break;
      case GraphPatternKind::Graph:
        stack.push({&*p->as<GraphPattern::Graph>().inner, set});
        break;
      case GraphPatternKind::Service:
        stack.push({&*p->as<GraphPattern::Service>().inner, set});
        break;
      case GraphPatternKind::OrderBy:
        stack.push({&*p->as<GraphPattern::OrderBy>().inner, set});
        break;
      case GraphPatternKind::Distinct:
        stack.push({&*p->as<GraphPattern::Distinct>().inner, set});
        break;
      case GraphPatternKind::Reduced:
        stack.push({&*p->as<GraphPattern::Reduced>().inner, set});
        break;
      case GraphPatternKind::Slice:
        stack.push({&*p->as<GraphPattern::Slice>().inner, set});
        break;
      case GraphPatternKind::Bgp:
      case GraphPatternKind::Path:
      case GraphPatternKind::PropertyFunction:
        break;
    }
  }
  return std::nullopt;
}

[[nodiscard]] Result<Step> Parser::word_dispatch() {
  const SparqlToken& word = *peek();
  const std::string upper = ascii_upper(word.text.view());
  const uint64_t start = word.start;
  if (is_aggregate_name(upper)) {
    advance();
    return aggregate_begin(upper);
  }
  PendingCall call;
  call.start = start;
  if (upper == "IF") {
    call.kind = PendingCall::Kind::If;
  } else if (upper == "COALESCE") {
    call.kind = PendingCall::Kind::Coalesce;
  } else if (upper == "SAMETERM") {
    call.kind = PendingCall::Kind::SameTerm;
  } else if (upper == "BOUND") {
    advance();
    KORVAN_TRY(expect_token(SparqlTokenKind::LParen));
    SharedStr name = KORVAN_TRY(read_variable_token());
    KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
    return Step::after(Expression::Bound{std::move(name)});
  } else if (upper == "EXISTS") {
    advance();
    return exists_begin(false);
  } else if (upper == "NOT") {
    advance();
    KORVAN_TRY(expect_keyword("EXISTS"));
    return exists_begin(true);
  } else if (std::optional<BuiltinFunctionKind> builtin = builtin_name_lookup(upper)) {
    call.kind = PendingCall::Kind::Builtin;
    call.function = BuiltinFunction::builtin(*builtin);
  } else {
    return std::unexpected(SparqlParseError{SparqlParseErrorKind::Unsupported,
                                            "function or keyword " + std::string(word.text.view()),
                                            {},
                                            0,
                                            0});
  }
  advance();
  return call_arguments_begin(std::move(call));
}

[[nodiscard]] Result<Step> Parser::iri_call_or_constant() {
  SharedStr iri = KORVAN_TRY(read_iri_token());
  if (!at(SparqlTokenKind::LParen)) return Step::after(NamedNode{std::move(iri)});
  PendingCall call;
  call.start = here();
  if (std::optional<CdtFunctionKind> cdt = cdt_function_from_iri(iri.view())) {
    call.kind = PendingCall::Kind::Cdt;
    call.function = BuiltinFunction::cdt(*cdt, iri.str());
    return call_arguments_begin(std::move(call));
  }
  call.kind = PendingCall::Kind::Iri;
  for (const std::string& ns : context_.extension_namespaces) {
    if (!iri.view().starts_with(ns)) continue;
    std::optional<KorvanFunctionKind> fn =
        korvan_function_from_local_name(iri.view().substr(ns.size()));
    if (!fn) return std::unexpected(syntax("unknown extension function <" + iri.str() + ">"));
    call.function = BuiltinFunction::korvan(*fn, iri.str());
    return call_arguments_begin(std::move(call));
  }
  call.function = BuiltinFunction::custom(std::move(iri));
  return call_arguments_begin(std::move(call));
}

[[nodiscard]] Result<Step> Parser::call_arguments_begin(PendingCall call) {
  KORVAN_TRY(expect_token(SparqlTokenKind::LParen));
  if (at(SparqlTokenKind::Star)) {
    advance();
    return std::unexpected(syntax("unexpected '*' in argument list"));
  }
  if (at(SparqlTokenKind::RParen)) {
    advance();
    return call_complete(std::move(call), {});
  }
  if (at_keyword("DISTINCT")) advance();
  frames_.push_back(frame::CallArguments{std::move(call), {}});
  return open_condition_expression(false, AggregatePolicy::Inherit);
}

[[nodiscard]] Result<Step> Parser::resume_call_arguments(frame::CallArguments frame,
                                                         Expression arg) {
  frame.args.push_back(std::move(arg));
  if (at(SparqlTokenKind::Comma)) {
    advance();
    frames_.push_back(std::move(frame));
    return open_condition_expression(false, AggregatePolicy::Inherit);
  }
  KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
  return call_complete(std::move(frame.call), std::move(frame.args));
}

[[nodiscard]] Result<Step> Parser::call_complete(PendingCall call, std::vector<Expression> args) {
  const size_t n = args.size();
  auto expects = [&](std::string_view name, size_t count) {
    return std::unexpected(syntax(std::string(name) + " expects " + std::to_string(count) +
                                  " arguments, got " + std::to_string(n)));
  };
  switch (call.kind) {
    case PendingCall::Kind::If:
      if (n != 3) return expects("IF", 3);
      return Step::after(Expression::If{make_box(std::move(args[0])), make_box(std::move(args[1])),
                                        make_box(std::move(args[2]))});
    case PendingCall::Kind::SameTerm:
      if (n != 2) return expects("sameTerm", 2);
      return Step::after(
          Expression::SameTerm{make_box(std::move(args[0])), make_box(std::move(args[1]))});
    case PendingCall::Kind::Coalesce:
      return Step::after(Expression::Coalesce{std::move(args)});
    case PendingCall::Kind::Builtin:
      if (call.function.kind == BuiltinFunctionKind::Adjust && n != 2) return expects("ADJUST", 2);
      break;
    case PendingCall::Kind::Cdt:
      if (std::optional<std::string> expected =
              cdt_arity_refusal(call.function.cdt_call().fn_kind, n)) {
        SparqlParseError e;
        e.kind = SparqlParseErrorKind::Arity;
        e.iri = call.function.cdt_call().iri;
        e.message = std::move(*expected);
        e.found = n;
        e.byte = call.start;
        return std::unexpected(std::move(e));
      }
      break;
    case PendingCall::Kind::Iri:
      break;
  }
  return Step::after(Expression::FunctionCall{std::move(call.function), std::move(args)});
}

[[nodiscard]] Result<Step> Parser::exists_begin(bool negated) {
  open_exists_scope();
  frames_.push_back(frame::ExistsGroup{here(), negated});
  return Step::open_group();
}

[[nodiscard]] Result<Step> Parser::exists_complete(frame::ExistsGroup frame, GroupValue group) {
  // The names the group itself put in scope end with it; the check looks at the names visible
  // around the EXISTS.
  close_variable_scope();
  if (group.binds_values) {
    std::vector<SharedStr> visible = visible_scope_names();
    if (in_projection_) {
      if (!inside_aggregate_) {
        visible.insert(visible.end(), expression_targets_.begin(), expression_targets_.end());
      }
      deferred_exists_.push_back(DeferredExists{
          copy_graph_pattern(group.pattern), std::move(visible), frame.start, inside_aggregate_});
    } else {
      hash::FlatHashSet<std::string> set;
      for (const SharedStr& name : visible) set.insert(name.str());
      if (auto conflict = binding_conflict(group.pattern, set)) {
        return std::unexpected(syntax_at(std::string(conflict->first) + " ?" +
                                             conflict->second.str() +
                                             " inside EXISTS is already in scope on the row being "
                                             "filtered",
                                         frame.start));
      }
    }
  }
  Expression exists = Expression::Exists{make_box(std::move(group.pattern))};
  if (frame.negated) exists = Expression::Not{make_box(std::move(exists))};
  return Step::after(std::move(exists));
}

}  // namespace korvan::sparql_algebra::internal

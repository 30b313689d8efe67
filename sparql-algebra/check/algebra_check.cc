#include "sparql-algebra/check/algebra_check.h"

#include <vector>

#include "base/try.h"
#include "hash/flat_hash_map.h"
#include "iri/language_tag.h"
#include "iri/parsed_iri.h"
#include "iri/resolve.h"
#include "lex/text/grammar_terminals.h"
#include "lex/text/utf8.h"
#include "sparql-algebra/check/observation.h"
#include "sparql-algebra/walk/children.h"

namespace korvan::sparql_algebra {

namespace {

constexpr std::string_view kRdfLangString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";
constexpr std::string_view kRdfDirLangString =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#dirLangString";

[[nodiscard]] AlgebraCheck refuse(std::string message) {
  return std::unexpected(algebra_refusal(std::move(message)));
}

bool is_hidden_number(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  for (char c : name.substr(prefix.size())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

[[nodiscard]] AlgebraCheck check_variable_name(std::string_view name) {
  if (is_algebra_variable_name(name)) return {};
  return refuse("invalid query variable name");
}

// Each name once among `seen`; a repeat is refused as a duplicate output.
[[nodiscard]] AlgebraCheck check_new_output(std::string_view name,
                                            hash::FlatHashSet<std::string>& seen,
                                            std::string_view refusal) {
  if (seen.insert(std::string(name)).second) return {};
  return refuse(std::string(refusal));
}

// The CDT call names one of the vocabulary's functions, the one of its kind, with an argument
// count that kind accepts.
[[nodiscard]] AlgebraCheck check_cdt_call(const CdtCall& call, size_t arguments) {
  const std::optional<CdtFunctionKind> named = cdt_function_from_iri(call.iri);
  bool fits = false;
  if (named && *named == call.fn_kind) {
    switch (call.fn_kind) {
      case CdtFunctionKind::ListConstructor:
      case CdtFunctionKind::Concat:
        fits = true;
        break;
      case CdtFunctionKind::Contains:
      case CdtFunctionKind::Get:
      case CdtFunctionKind::ContainsKey:
      case CdtFunctionKind::Remove:
        fits = arguments == 2;
        break;
      case CdtFunctionKind::Subseq:
      case CdtFunctionKind::Put:
        fits = arguments == 2 || arguments == 3;
        break;
      case CdtFunctionKind::MapConstructor:
        fits = arguments % 2 == 0;
        break;
      case CdtFunctionKind::Merge:
        fits = arguments >= 2;
        break;
      case CdtFunctionKind::Head:
      case CdtFunctionKind::Tail:
      case CdtFunctionKind::Reverse:
      case CdtFunctionKind::Size:
      case CdtFunctionKind::Keys:
        fits = arguments == 1;
        break;
    }
  }
  if (fits) return {};
  return refuse("invalid composite datatype function identity or arity");
}

[[nodiscard]] AlgebraCheck check_function_call(const Expression::FunctionCall& call,
                                               std::set<std::string>& custom_functions) {
  switch (call.function.kind) {
    case BuiltinFunctionKind::Adjust:
      if (call.args.size() != 2) return refuse("ADJUST requires two arguments");
      return {};
    case BuiltinFunctionKind::Korvan: {
      const KorvanCall& korvan = call.function.korvan_call();
      KORVAN_TRY(check_algebra_iri(korvan.iri));
      if (!std::string_view(korvan.iri).ends_with(korvan_function_local_name(korvan.fn_kind))) {
        return refuse("extension function IRI disagrees with its kind");
      }
      return {};
    }
    case BuiltinFunctionKind::Cdt:
      return check_cdt_call(call.function.cdt_call(), call.args.size());
    case BuiltinFunctionKind::Custom: {
      const SharedStr& iri = call.function.custom_iri();
      KORVAN_TRY(check_algebra_iri(iri.view()));
      custom_functions.insert(iri.str());
      return {};
    }
    default:
      return {};
  }
}

[[nodiscard]] AlgebraCheck check_pattern_node(const GraphPattern& pattern) {
  if (const auto* graph = pattern.get_if<GraphPattern::Graph>()) {
    return check_named_node_pattern(graph->name);
  }
  if (const auto* service = pattern.get_if<GraphPattern::Service>()) {
    return check_named_node_pattern(service->name);
  }
  if (const auto* extend = pattern.get_if<GraphPattern::Extend>()) {
    return check_variable_name(extend->variable.view());
  }
  if (const auto* values = pattern.get_if<GraphPattern::Values>()) {
    hash::FlatHashSet<std::string> seen;
    for (const SharedStr& name : values->variables) {
      KORVAN_TRY(check_variable_name(name.view()));
      KORVAN_TRY(check_new_output(name.view(), seen, "duplicate output variable in query algebra"));
    }
    for (const auto& row : values->bindings) {
      if (row.size() != values->variables.size()) {
        return refuse("VALUES row width differs from its variables");
      }
    }
    return {};
  }
  if (const auto* project = pattern.get_if<GraphPattern::Project>()) {
    for (const SharedStr& name : project->variables) KORVAN_TRY(check_variable_name(name.view()));
    return {};
  }
  if (const auto* group = pattern.get_if<GraphPattern::Group>()) {
    hash::FlatHashSet<std::string> outputs;
    for (const SharedStr& name : group->variables) {
      KORVAN_TRY(check_variable_name(name.view()));
      outputs.insert(name.str());
    }
    for (const GroupAggregate& aggregate : group->aggregates) {
      KORVAN_TRY(check_variable_name(aggregate.variable.view()));
      KORVAN_TRY(check_new_output(aggregate.variable.view(), outputs,
                                  "aggregate output collides with another group output"));
    }
    return {};
  }
  if (const auto* call = pattern.get_if<GraphPattern::PropertyFunction>()) {
    return check_algebra_iri(call->iri);
  }
  if (const auto* unfold = pattern.get_if<GraphPattern::Unfold>()) {
    KORVAN_TRY(check_variable_name(unfold->element.view()));
    if (unfold->companion) {
      KORVAN_TRY(check_variable_name(unfold->companion->view()));
      if (*unfold->companion == unfold->element) {
        return refuse("duplicate output variable in query algebra");
      }
    }
  }
  return {};
}

[[nodiscard]] AlgebraCheck check_expression_node(const Expression& expression,
                                                 std::set<std::string>& custom_functions) {
  if (const auto* iri = expression.get_if<NamedNode>()) return check_algebra_iri(iri->iri.view());
  if (const auto* literal = expression.get_if<AlgebraLiteral>()) {
    return check_algebra_literal(*literal);
  }
  if (const auto* variable = expression.get_if<Variable>()) {
    return check_variable_name(variable->name.view());
  }
  if (const auto* bound = expression.get_if<Expression::Bound>()) {
    return check_variable_name(bound->name.view());
  }
  if (const auto* call = expression.get_if<Expression::FunctionCall>()) {
    return check_function_call(*call, custom_functions);
  }
  return {};
}

[[nodiscard]] AlgebraCheck check_path_node(const PropertyPath& path) {
  if (const auto* iri = path.get_if<NamedNode>()) return check_algebra_iri(iri->iri.view());
  if (const auto* negated = path.get_if<PropertyPath::NegatedPropertySet>()) {
    for (const NegatedPathElement& element : negated->elements) {
      KORVAN_TRY(check_algebra_iri(element.predicate.view()));
    }
    return {};
  }
  if (const auto* range = path.get_if<PropertyPath::Range>()) {
    if (range->max && range->min > *range->max) {
      return refuse("path range lower bound exceeds upper bound");
    }
    return {};
  }
  if (const auto* wildcard = path.get_if<PropertyPath::Wildcard>()) {
    if (wildcard->namespace_iri) return check_algebra_iri(wildcard->namespace_iri->view());
  }
  return {};
}

[[nodiscard]] AlgebraCheck check_term_node(const TermPattern& term) {
  if (const auto* iri = term.get_if<NamedNode>()) return check_algebra_iri(iri->iri.view());
  if (const auto* literal = term.get_if<AlgebraLiteral>()) return check_algebra_literal(*literal);
  if (const auto* variable = term.get_if<Variable>()) {
    return check_variable_name(variable->name.view());
  }
  return {};
}

[[nodiscard]] AlgebraCheck check_ground_node(const GroundTerm& term) {
  if (const auto* iri = term.get_if<NamedNode>()) return check_algebra_iri(iri->iri.view());
  if (const auto* literal = term.get_if<AlgebraLiteral>()) return check_algebra_literal(*literal);
  if (const auto* triple = term.get_if<GroundTerm::Triple>()) {
    const GroundTriple& t = **triple;
    if (!t.subject.is<NamedNode>() && !t.subject.is<BlankNode>()) {
      return refuse("a ground triple term requires an IRI or blank subject");
    }
    return check_algebra_iri(t.predicate.view());
  }
  return {};
}

[[nodiscard]] AlgebraCheck check_aggregate_node(const AggregateExpression& aggregate) {
  if (aggregate.function.kind == AggregateFunctionKind::Custom) {
    KORVAN_TRY(check_algebra_iri(aggregate.function.custom_iri.view()));
  }
  for (const ScalarVal& scalar : aggregate.scalarvals)
    KORVAN_TRY(check_algebra_literal(scalar.value));
  return {};
}

// The structural rule of one node of the main walk.
[[nodiscard]] AlgebraCheck check_structure(AlgebraNodeRef node,
                                           std::set<std::string>& custom_functions) {
  switch (node.kind) {
    case AlgebraNodeKind::Pattern:
      return check_pattern_node(node.as<GraphPattern>());
    case AlgebraNodeKind::Expression:
      return check_expression_node(node.as<Expression>(), custom_functions);
    case AlgebraNodeKind::PropertyPath:
      return check_path_node(node.as<PropertyPath>());
    case AlgebraNodeKind::TriplePattern:
      return check_named_node_pattern(node.as<TriplePattern>().predicate);
    case AlgebraNodeKind::TermPattern:
      return check_term_node(node.as<TermPattern>());
    case AlgebraNodeKind::GroundTerm:
      return check_ground_node(node.as<GroundTerm>());
    case AlgebraNodeKind::SortCondition:
      return {};
    case AlgebraNodeKind::Aggregate:
      return check_aggregate_node(node.as<AggregateExpression>());
  }
  return {};
}

// A template triple must not name a non-distinguished variable anywhere, triple terms included.
[[nodiscard]] AlgebraCheck check_template_triple(const TriplePattern& root) {
  std::vector<const TriplePattern*> stack{&root};
  while (!stack.empty()) {
    const TriplePattern* triple = stack.back();
    stack.pop_back();
    auto observed = [](std::string_view name) { return is_non_distinguished(name); };
    const TermPattern* terms[] = {&triple->subject, &triple->object};
    if (triple->predicate.is_variable() && observed(triple->predicate.text().view())) {
      return refuse(std::string(kObservedNonDistinguished));
    }
    for (const TermPattern* term : terms) {
      if (const auto* variable = term->get_if<Variable>();
          variable && observed(variable->name.view())) {
        return refuse(std::string(kObservedNonDistinguished));
      }
      if (const auto* nested = term->get_if<TermPattern::Triple>()) stack.push_back(&**nested);
    }
  }
  return {};
}

[[nodiscard]] AlgebraCheck check_base(const SharedStr& base) {
  auto parsed = iri::iri_parse(base.view());
  if (!parsed) return refuse(parsed.error().message());
  if (auto absolute = iri::iri_require_absolute_base(std::move(*parsed)); !absolute) {
    return refuse(absolute.error().message());
  }
  return {};
}

}  // namespace

bool is_sparql_varname(std::string_view name) {
  if (name.empty()) return false;
  bool first = true;
  for (size_t at = 0; at < name.size();) {
    const lex::Utf8Decoded d = lex::utf8_decode(name.substr(at));
    if (!d.valid) return false;
    const char32_t c = d.c;
    const bool start = lex::is_pn_chars_u(c) || (c >= U'0' && c <= U'9');
    const bool later =
        start || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
    if (first ? !start : !later) return false;
    first = false;
    at += d.length;
  }
  return true;
}

bool is_algebra_variable_name(std::string_view name) {
  return is_non_distinguished(name) || is_hidden_number(name, kHiddenAggregatePrefix) ||
         is_hidden_number(name, kHiddenGroupPrefix) || is_sparql_varname(name);
}

[[nodiscard]] AlgebraCheck check_algebra_iri(std::string_view iri) {
  auto positions = iri::iri_parse_components(iri);
  if (!positions) return refuse(positions.error().message());
  if (!positions->scheme) return refuse("relative IRI in query algebra");
  return {};
}

[[nodiscard]] AlgebraCheck check_named_node_pattern(const NamedNodePattern& pattern) {
  if (pattern.is_variable()) return check_variable_name(pattern.text().view());
  return check_algebra_iri(pattern.text().view());
}

[[nodiscard]] AlgebraCheck check_algebra_literal(const AlgebraLiteral& literal) {
  KORVAN_TRY(check_algebra_iri(literal.datatype.view()));
  const std::string_view datatype = literal.datatype.view();
  if (literal.language) {
    const std::string_view wanted = literal.direction ? kRdfDirLangString : kRdfLangString;
    if (datatype != wanted)
      return refuse("literal datatype disagrees with its language and direction");
    if (!iri::language_tag_parse(literal.language->view(), iri::LanguageTagMode::Lenient)) {
      return refuse("invalid language tag in query algebra");
    }
    return {};
  }
  if (literal.direction || datatype == kRdfLangString || datatype == kRdfDirLangString) {
    return refuse("a language-string datatype or direction requires a language tag");
  }
  return {};
}

[[nodiscard]] AlgebraCheck check_query_algebra(const Query& query,
                                               std::set<std::string>& custom_functions) {
  for (const SharedStr& iri : query.dataset.default_graphs)
    KORVAN_TRY(check_algebra_iri(iri.view()));
  for (const SharedStr& iri : query.dataset.named_graphs) KORVAN_TRY(check_algebra_iri(iri.view()));
  if (query.base_iri) KORVAN_TRY(check_base(*query.base_iri));

  // The root pattern lies beneath the template triples, so those are examined first.
  std::vector<AlgebraNodeRef> stack{AlgebraNodeRef(query.pattern)};
  if (query.form == QueryForm::Construct) {
    for (const QuadPattern& quad : query.construct_template) {
      KORVAN_TRY(check_template_triple(quad.triple));
      if (quad.graph) {
        if (quad.graph->is_variable() && is_non_distinguished(quad.graph->text().view())) {
          return refuse(std::string(kObservedNonDistinguished));
        }
        KORVAN_TRY(check_named_node_pattern(*quad.graph));
      }
      stack.push_back(AlgebraNodeRef(quad.triple));
    }
  } else if (query.form == QueryForm::Describe) {
    for (const NamedNodePattern& target : query.describe_targets) {
      if (target.is_variable() && is_non_distinguished(target.text().view())) {
        return refuse(std::string(kObservedNonDistinguished));
      }
      KORVAN_TRY(check_named_node_pattern(target));
    }
  }

  while (!stack.empty()) {
    const AlgebraNodeRef node = stack.back();
    stack.pop_back();
    KORVAN_TRY(check_node_observation(node));
    KORVAN_TRY(check_structure(node, custom_functions));
    append_algebra_children(node, stack);
  }
  return {};
}

}  // namespace korvan::sparql_algebra

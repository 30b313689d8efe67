// The query forms (SELECT hand-over, CONSTRUCT, ASK, DESCRIBE), dataset clauses and CONSTRUCT
// templates.
#include "base/try.h"
#include "sparql-algebra/parser/internal/parser.h"
#include "sparql-algebra/walk/pattern_variables.h"

namespace korvan::sparql_algebra::internal {

namespace {

SparqlParseError unsupported(std::string construct) {
  return SparqlParseError{SparqlParseErrorKind::Unsupported, std::move(construct), {}, 0, 0};
}

std::vector<QuadPattern> quads_of(std::vector<TriplePattern> triples,
                                  const std::optional<NamedNodePattern>& graph) {
  std::vector<QuadPattern> quads;
  quads.reserve(triples.size());
  for (TriplePattern& triple : triples) quads.push_back(QuadPattern{std::move(triple), graph});
  return quads;
}

}  // namespace

[[nodiscard]] Result<QueryDataset> Parser::read_dataset_clauses() {
  QueryDataset dataset;
  const uint64_t start = here();
  while (at_keyword("FROM")) {
    advance();
    if (at_keyword("NAMED")) {
      advance();
      dataset.named_graphs.push_back(KORVAN_TRY(read_iri_token()));
    } else {
      dataset.default_graphs.push_back(KORVAN_TRY(read_iri_token()));
    }
  }
  if (!dataset.empty()) dataset_span_ = std::pair{start, here()};
  return dataset;
}

[[nodiscard]] Result<GroupValue> Parser::read_where_group() {
  ParseValue value = KORVAN_TRY(run_machine(Step::open_group()));
  auto* group = std::get_if<GroupValue>(&value);
  if (group == nullptr) base::throw_internal_failure("a group run returns a group");
  return std::move(*group);
}

[[nodiscard]] Result<GraphPattern> Parser::read_group_in_scope() {
  open_variable_scope();
  GroupValue group = KORVAN_TRY(read_where_group());
  close_variable_scope();
  return std::move(group.pattern);
}

[[nodiscard]] Result<SolutionModifiers> Parser::read_solution_modifiers(AggregateList aggregates) {
  Step first = KORVAN_TRY(begin_solution_modifiers(std::move(aggregates)));
  ParseValue value = KORVAN_TRY(run_machine(std::move(first)));
  auto* modifiers = std::get_if<SolutionModifiers>(&value);
  if (modifiers == nullptr) base::throw_internal_failure("a modifier run returns modifiers");
  return std::move(*modifiers);
}

[[nodiscard]] Result<std::vector<TriplePattern>> Parser::read_template_triples() {
  if (at(SparqlTokenKind::RBrace)) return std::vector<TriplePattern>{};
  GraphPattern block = KORVAN_TRY(read_triples_block(/*template_flag=*/true));
  if (auto* bgp = block.get_if<GraphPattern::Bgp>()) return std::move(bgp->patterns);
  // A path or a property function made the block compound; say which.
  std::vector<const GraphPattern*> stack{&block};
  bool property_function = false;
  while (!stack.empty() && !property_function) {
    const GraphPattern* p = stack.back();
    stack.pop_back();
    if (p->kind() == GraphPatternKind::PropertyFunction) property_function = true;
    if (const auto* j = p->get_if<GraphPattern::Join>()) {
      stack.push_back(&*j->right);
      stack.push_back(&*j->left);
    }
    if (const auto* l = p->get_if<GraphPattern::Lateral>()) {
      stack.push_back(&*l->right);
      stack.push_back(&*l->left);
    }
  }
  return std::unexpected(syntax(property_function
                                    ? "property functions are not allowed in a CONSTRUCT template"
                                    : "property paths are not allowed in a CONSTRUCT template"));
}

[[nodiscard]] Result<void> Parser::refuse_short_form_graph() const {
  if (at_keyword("GRAPH") || at(SparqlTokenKind::LBrace)) {
    return std::unexpected(
        syntax("a GRAPH block is not allowed in the CONSTRUCT short form; write the long form "
               "`CONSTRUCT { GRAPH … { … } } WHERE { … }` instead"));
  }
  return {};
}

[[nodiscard]] Result<std::vector<QuadPattern>> Parser::read_construct_template_block() {
  KORVAN_TRY(expect_token(SparqlTokenKind::LBrace));
  std::vector<QuadPattern> quads;
  auto append = [&quads](std::vector<QuadPattern> more) {
    for (QuadPattern& quad : more) quads.push_back(std::move(quad));
  };
  for (;;) {
    if (at(SparqlTokenKind::RBrace)) {
      advance();
      return quads;
    }
    if (at(SparqlTokenKind::Dot)) {
      advance();
      continue;
    }
    if (at_keyword("GRAPH")) {
      advance();
      NamedNodePattern graph;
      if (at(SparqlTokenKind::Variable)) {
        graph = Variable{KORVAN_TRY(read_variable_token())};
      } else {
        graph = NamedNode{KORVAN_TRY(read_iri_token())};
      }
      KORVAN_TRY(expect_token(SparqlTokenKind::LBrace));
      std::vector<TriplePattern> triples = KORVAN_TRY(read_template_triples());
      KORVAN_TRY(expect_token(SparqlTokenKind::RBrace));
      append(quads_of(std::move(triples), graph));
      continue;
    }
    if (at(SparqlTokenKind::LBrace)) {
      advance();
      std::vector<TriplePattern> triples = KORVAN_TRY(read_template_triples());
      KORVAN_TRY(expect_token(SparqlTokenKind::RBrace));
      append(quads_of(std::move(triples), std::nullopt));
      continue;
    }
    const size_t before = cursor_;
    std::vector<TriplePattern> triples = KORVAN_TRY(read_template_triples());
    if (cursor_ == before) {
      return std::unexpected(syntax("expected a template statement, a GRAPH block, or `}`"));
    }
    append(quads_of(std::move(triples), std::nullopt));
  }
}

[[nodiscard]] Result<Query> Parser::parse_construct(std::optional<SharedStr> base) {
  advance();  // CONSTRUCT
  std::optional<NamedNodePattern> default_graph;
  if (at_keyword("GRAPH")) {
    advance();
    if (at(SparqlTokenKind::Variable)) {
      default_graph = Variable{KORVAN_TRY(read_variable_token())};
    } else {
      default_graph = NamedNode{KORVAN_TRY(read_iri_token())};
    }
  }
  Query query;
  query.form = QueryForm::Construct;
  query.base_iri = std::move(base);
  SolutionModifiers modifiers;
  if (at(SparqlTokenKind::LBrace)) {
    query.construct_template = KORVAN_TRY(read_construct_template_block());
    for (QuadPattern& quad : query.construct_template) {
      if (!quad.graph) quad.graph = default_graph;
    }
    query.dataset = KORVAN_TRY(read_dataset_clauses());
    if (at_keyword("WHERE")) advance();
    open_variable_scope();
    GroupValue group = KORVAN_TRY(read_where_group());
    InScopeVariables names;
    collect_in_scope_variables(group.pattern, names);
    for (const SharedStr& name : names.names()) scope_add_name(name);
    query.pattern = std::move(group.pattern);
    modifiers = KORVAN_TRY(read_solution_modifiers({}));
  } else {
    // The short form: the block is read twice, once as the template and once as the WHERE
    // pattern, so each reading owns its values and its fresh blank nodes.
    query.dataset = KORVAN_TRY(read_dataset_clauses());
    KORVAN_TRY(expect_keyword("WHERE"));
    const size_t block = cursor_;
    KORVAN_TRY(expect_token(SparqlTokenKind::LBrace));
    KORVAN_TRY(refuse_short_form_graph());
    std::vector<TriplePattern> template_triples = KORVAN_TRY(read_template_triples());
    KORVAN_TRY(refuse_short_form_graph());
    cursor_ = block;
    KORVAN_TRY(expect_token(SparqlTokenKind::LBrace));
    KORVAN_TRY(refuse_short_form_graph());
    std::vector<TriplePattern> where_triples = KORVAN_TRY(read_template_triples());
    KORVAN_TRY(refuse_short_form_graph());
    KORVAN_TRY(expect_token(SparqlTokenKind::RBrace));
    query.construct_template = quads_of(std::move(template_triples), default_graph);
    query.pattern = GraphPattern::Bgp{std::move(where_triples)};
    open_variable_scope();
    InScopeVariables names;
    collect_in_scope_variables(query.pattern, names);
    for (const SharedStr& name : names.names()) scope_add_name(name);
    modifiers = KORVAN_TRY(read_solution_modifiers({}));
  }
  if (!modifiers.group_variables.empty() || !modifiers.group_expressions.empty() ||
      !modifiers.having.empty() || !modifiers.aggregates.empty()) {
    return std::unexpected(unsupported("aggregation/HAVING in CONSTRUCT"));
  }
  KORVAN_TRY(join_trailing_values(query.pattern));
  if (!modifiers.order.empty()) {
    query.pattern =
        GraphPattern::OrderBy{make_box(std::move(query.pattern)), std::move(modifiers.order)};
  }
  if (modifiers.limit || modifiers.offset) {
    query.pattern = GraphPattern::Slice{make_box(std::move(query.pattern)),
                                        modifiers.offset.value_or(0), modifiers.limit};
  }
  close_variable_scope();
  query.version = version_;
  return query;
}

// A trailing VALUES block, allowed after every query form, joins the WHERE solutions before the
// solution modifiers (SELECT reads its own, after grouping).
[[nodiscard]] Result<void> Parser::join_trailing_values(GraphPattern& pattern) {
  if (!at_keyword("VALUES")) return {};
  GraphPattern values = KORVAN_TRY(read_values_block());
  pattern = join_patterns(std::move(pattern), std::move(values));
  return {};
}

[[nodiscard]] Result<Query> Parser::parse_query_form() {
  std::optional<SharedStr> base = current_base_iri();
  if (at_keyword("SELECT")) {
    Step first = KORVAN_TRY(begin_select_clause(std::move(base), /*sub_select=*/false));
    ParseValue value = KORVAN_TRY(run_machine(std::move(first)));
    auto* query = std::get_if<QueryValue>(&value);
    if (query == nullptr) base::throw_internal_failure("the SELECT production returns a query");
    return std::move(query->query);
  }
  if (at_keyword("CONSTRUCT")) return parse_construct(std::move(base));
  Query query;
  query.base_iri = std::move(base);
  if (at_keyword("ASK")) {
    advance();
    query.form = QueryForm::Ask;
    query.dataset = KORVAN_TRY(read_dataset_clauses());
    if (at_keyword("WHERE")) advance();
    query.pattern = KORVAN_TRY(read_group_in_scope());
    if (KORVAN_TRY(read_solution_modifiers({})).any()) {
      return std::unexpected(unsupported("solution modifiers on ASK"));
    }
    KORVAN_TRY(join_trailing_values(query.pattern));
  } else if (at_keyword("DESCRIBE")) {
    advance();
    query.form = QueryForm::Describe;
    if (at(SparqlTokenKind::Star)) {
      advance();
    } else {
      for (;;) {
        if (at(SparqlTokenKind::Iri) || at(SparqlTokenKind::PrefixedName)) {
          query.describe_targets.push_back(NamedNode{KORVAN_TRY(read_iri_token())});
        } else if (at(SparqlTokenKind::Variable)) {
          query.describe_targets.push_back(Variable{KORVAN_TRY(read_variable_token())});
        } else {
          break;
        }
      }
      if (query.describe_targets.empty()) {
        return std::unexpected(syntax("DESCRIBE needs a target"));
      }
    }
    query.dataset = KORVAN_TRY(read_dataset_clauses());
    if (at_keyword("WHERE") || at(SparqlTokenKind::LBrace)) {
      if (at_keyword("WHERE")) advance();
      query.pattern = KORVAN_TRY(read_group_in_scope());
    }
    if (KORVAN_TRY(read_solution_modifiers({})).any()) {
      return std::unexpected(unsupported("solution modifiers on DESCRIBE"));
    }
    KORVAN_TRY(join_trailing_values(query.pattern));
  } else {
    return std::unexpected(syntax("expected SELECT, CONSTRUCT, ASK or DESCRIBE"));
  }
  query.version = version_;
  return query;
}

}  // namespace korvan::sparql_algebra::internal

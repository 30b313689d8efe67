// The triples-block machine: nodes and predicate-object lists of a triples block, with
// collections, blank-node property lists, triple terms, reifying triples, reifiers and annotation
// blocks, read on an explicit work stack. Property-path verbs are translated here.
#include "base/try.h"
#include "lex/walk.h"
#include "sparql-algebra/owned/owned_copy.h"
#include "sparql-algebra/parser/internal/parser.h"

namespace korvan::sparql_algebra::internal {

namespace {

TermPattern iri_term(std::string_view iri) { return NamedNode{SharedStr(iri)}; }

TriplePattern make_triple(TermPattern subject, std::string_view predicate, TermPattern object) {
  return TriplePattern{std::move(subject), NamedNode{SharedStr(predicate)}, std::move(object)};
}

TermPattern require_node(std::optional<TermPattern> value, const char* invariant) {
  if (!value) base::throw_internal_failure(invariant);
  return std::move(*value);
}

}  // namespace

void Parser::add_reifies_triple(const TermPattern& reifier, const TriplePattern& triple,
                                std::vector<TriplePattern>& triples) {
  triples.push_back(TriplePattern{copy_term_pattern(reifier), NamedNode{SharedStr(kRdfReifies)},
                                  TermPattern::Triple(copy_triple_pattern(triple))});
}

bool Parser::starts_group_element() const {
  if (at(SparqlTokenKind::LBrace)) return true;
  static constexpr std::string_view kWords[] = {"MINUS", "GRAPH",  "FILTER",  "SERVICE", "OPTIONAL",
                                                "BIND",  "VALUES", "LATERAL", "UNFOLD"};
  for (std::string_view word : kWords) {
    if (at_keyword(word)) return true;
  }
  return false;
}

[[nodiscard]] Result<Parser::Continuation> Parser::read_object_list_continuation() {
  if (at(SparqlTokenKind::Comma)) {
    advance();
    return Continuation{Continuation::Kind::SameVerb, {}};
  }
  if (at(SparqlTokenKind::Semicolon)) {
    advance();
    if (at(SparqlTokenKind::Dot) || at(SparqlTokenKind::RBrace) || at(SparqlTokenKind::RBracket) ||
        at(SparqlTokenKind::AnnotationClose) || starts_group_element()) {
      return Continuation{Continuation::Kind::End, {}};
    }
    return Continuation{Continuation::Kind::NewVerb, KORVAN_TRY(read_verb())};
  }
  return Continuation{Continuation::Kind::End, {}};
}

[[nodiscard]] Result<TriplesStep> Parser::continue_object_list(Verb verb, TermPattern subject,
                                                               Collector& collector,
                                                               std::vector<WorkItem>& work) {
  Continuation next = KORVAN_TRY(read_object_list_continuation());
  switch (next.kind) {
    case Continuation::Kind::SameVerb:
      return read_property_function_objects(std::move(verb), Subject{std::move(subject), {}},
                                            collector, work);
    case Continuation::Kind::NewVerb:
      return read_property_function_objects(std::move(next.verb), Subject{std::move(subject), {}},
                                            collector, work);
    case Continuation::Kind::End:
      break;
  }
  return TriplesStep::of(std::nullopt);
}

[[nodiscard]] Result<TermPattern> Parser::read_property_function_arg() {
  if (at(SparqlTokenKind::LParen)) {
    return std::unexpected(syntax("nested collection in property-function argument list"));
  }
  if (at(SparqlTokenKind::LBracket)) {
    advance();
    if (at(SparqlTokenKind::RBracket)) return std::unexpected(syntax(std::string(kEmptyBrackets)));
    return std::unexpected(
        syntax("a populated blank-node property list is not allowed in a property-function "
               "argument list"));
  }
  return read_term();
}

[[nodiscard]] Result<std::vector<TermPattern>> Parser::read_property_function_args() {
  KORVAN_TRY(expect_token(SparqlTokenKind::LParen));
  std::vector<TermPattern> args;
  while (!at(SparqlTokenKind::RParen)) args.push_back(KORVAN_TRY(read_property_function_arg()));
  advance();
  return args;
}

[[nodiscard]] Result<TriplesStep> Parser::read_property_function_objects(
    Verb verb, Subject subject, Collector& collector, std::vector<WorkItem>& work) {
  while (verb.kind == Verb::Kind::PropertyFunction) {
    std::vector<TermPattern> objects;
    if (at(SparqlTokenKind::LParen)) {
      objects = KORVAN_TRY(read_property_function_args());
    } else {
      objects.push_back(KORVAN_TRY(read_property_function_arg()));
    }
    std::vector<TermPattern> subjects;
    if (subject.node) {
      subjects.push_back(copy_term_pattern(*subject.node));
    } else {
      for (const TermPattern& arg : subject.args) subjects.push_back(copy_term_pattern(arg));
    }
    collector.functions.push_back(PropertyFunctionRecord{
        collector.triples.size(), GraphPattern::PropertyFunction{
                                      verb.function_iri, std::move(subjects), std::move(objects)}});
    if (at(SparqlTokenKind::Tilde) || at(SparqlTokenKind::AnnotationOpen)) {
      return std::unexpected(
          syntax("RDF 1.2 annotation syntax cannot annotate a property-function call (no triple is "
                 "asserted)"));
    }
    Continuation next = KORVAN_TRY(read_object_list_continuation());
    if (next.kind == Continuation::Kind::End) return TriplesStep::of(std::nullopt);
    if (next.kind == Continuation::Kind::NewVerb) verb = std::move(next.verb);
  }
  if (!subject.node) {
    return std::unexpected(syntax(
        "a property-function argument list `( … )` cannot be the subject of an ordinary triple "
        "pattern"));
  }
  work.push_back(work::AwaitObject{std::move(verb), std::move(*subject.node)});
  return TriplesStep::goal(TriplesStep::Kind::Node);
}

[[nodiscard]] Result<TermPattern> Parser::read_reifier_id() {
  if (at(SparqlTokenKind::Iri) || at(SparqlTokenKind::PrefixedName)) {
    return TermPattern(NamedNode{KORVAN_TRY(read_iri_token())});
  }
  if (at(SparqlTokenKind::Variable))
    return TermPattern(Variable{KORVAN_TRY(read_variable_token())});
  if (at(SparqlTokenKind::BlankNodeLabel)) {
    const SparqlToken& token = *peek();
    advance();
    return blank_node_from_label(token.text.view(), token.start);
  }
  if (at(SparqlTokenKind::Anon)) {
    advance();
    return fresh_anonymous_blank_node();
  }
  if (at(SparqlTokenKind::LBracket)) {
    advance();
    if (at(SparqlTokenKind::RBracket)) return std::unexpected(syntax(std::string(kEmptyBrackets)));
    return std::unexpected(
        syntax("a blank-node property list is not a reifier id; `VarOrReifierId` admits a "
               "variable, an IRI, a labelled blank node or the anonymous `[]`"));
  }
  return fresh_anonymous_blank_node();
}

[[nodiscard]] Result<TriplesStep> Parser::read_reifiers_and_annotation(
    TriplePattern triple, Verb verb, TermPattern subject, Collector& collector,
    std::vector<WorkItem>& work) {
  std::optional<TermPattern> reifier;
  while (at(SparqlTokenKind::Tilde)) {
    advance();
    TermPattern id = KORVAN_TRY(read_reifier_id());
    add_reifies_triple(id, triple, collector.triples);
    reifier = std::move(id);
  }
  if (at(SparqlTokenKind::AnnotationOpen)) {
    advance();
    if (!reifier) {
      reifier = fresh_anonymous_blank_node();
      add_reifies_triple(*reifier, triple, collector.triples);
    }
    work.push_back(
        work::AwaitAnnotationClose{std::move(triple), std::move(verb), std::move(subject)});
    return TriplesStep::property_list(Subject{std::move(reifier), {}});
  }
  return continue_object_list(std::move(verb), std::move(subject), collector, work);
}

[[nodiscard]] Result<TriplesStep> Parser::open_reified_triple(std::vector<WorkItem>& work) {
  KORVAN_TRY(expect_token(SparqlTokenKind::TripleOpen));
  const bool is_triple_term = at(SparqlTokenKind::LParen);
  if (is_triple_term) advance();
  work.push_back(work::TripleNodeParts{std::nullopt, std::nullopt, is_triple_term});
  return TriplesStep::goal(TriplesStep::Kind::TripleNode);
}

[[nodiscard]] Result<std::optional<TermPattern>> Parser::run_triples_machine(TriplesStep goal,
                                                                             Collector& collector) {
  std::vector<WorkItem> work = std::move(triples_work_);
  work.clear();
  TriplesStep step = std::move(goal);
  std::optional<TermPattern> result;
  for (;;) {
    Result<TriplesStep> next;
    if (step.kind != TriplesStep::Kind::Value) {
      next = triples_goal(std::move(step), collector, work);
    } else if (work.empty()) {
      result = std::move(step.value);
      break;
    } else {
      WorkItem item = std::move(work.back());
      work.pop_back();
      next = triples_resume(std::move(item), std::move(step.value), collector, work);
    }
    if (!next) {
      work.clear();
      triples_work_ = std::move(work);
      return std::unexpected(std::move(next).error());
    }
    step = std::move(*next);
  }
  triples_work_ = std::move(work);
  return result;
}

[[nodiscard]] Result<TriplesStep> Parser::triples_goal(TriplesStep goal, Collector& collector,
                                                       std::vector<WorkItem>& work) {
  switch (goal.kind) {
    case TriplesStep::Kind::PropertyList: {
      Verb verb = KORVAN_TRY(read_verb());
      return read_property_function_objects(std::move(verb), std::move(goal.subject), collector,
                                            work);
    }
    case TriplesStep::Kind::Node:
      if (at(SparqlTokenKind::LBracket)) {
        advance();
        if (at(SparqlTokenKind::RBracket)) {
          return std::unexpected(syntax(std::string(kEmptyBrackets)));
        }
        TermPattern node = fresh_anonymous_blank_node();
        TermPattern subject = copy_term_pattern(node);
        work.push_back(work::AwaitBracketClose{std::move(node)});
        return TriplesStep::property_list(Subject{std::move(subject), {}});
      }
      if (at(SparqlTokenKind::LParen)) {
        advance();
        if (at(SparqlTokenKind::RParen)) {
          advance();
          return TriplesStep::of(iri_term(kRdfNil));
        }
        TermPattern head = fresh_anonymous_blank_node();
        TermPattern current = copy_term_pattern(head);
        work.push_back(work::CollectionTail{std::move(head), std::move(current)});
        return TriplesStep::goal(TriplesStep::Kind::Node);
      }
      if (at(SparqlTokenKind::TripleOpen)) return open_reified_triple(work);
      return TriplesStep::of(KORVAN_TRY(read_term()));
    case TriplesStep::Kind::TripleNode:
      if (at(SparqlTokenKind::TripleOpen)) return open_reified_triple(work);
      if (at(SparqlTokenKind::LParen)) {
        return std::unexpected(
            syntax("an RDF collection is not allowed inside a triple term or reifying triple"));
      }
      if (at(SparqlTokenKind::LBracket)) {
        advance();
        if (at(SparqlTokenKind::RBracket)) {
          return std::unexpected(syntax(std::string(kEmptyBrackets)));
        }
        return std::unexpected(
            syntax("a populated blank-node property list is not allowed inside a triple term or "
                   "reifying triple"));
      }
      return TriplesStep::of(KORVAN_TRY(read_term()));
    case TriplesStep::Kind::Value:
      break;
  }
  base::throw_internal_failure("a goal step holds a goal");
}

[[nodiscard]] Result<TriplesStep> Parser::triples_resume(WorkItem item,
                                                         std::optional<TermPattern> value,
                                                         Collector& collector,
                                                         std::vector<WorkItem>& work) {
  if (auto* await = std::get_if<work::AwaitObject>(&item)) {
    TermPattern object = require_node(std::move(value), "an object is a node");
    switch (await->verb.kind) {
      case Verb::Kind::Variable:
      case Verb::Kind::Predicate: {
        TriplePattern triple{copy_term_pattern(await->subject), await->verb.predicate(),
                             std::move(object)};
        collector.triples.push_back(copy_triple_pattern(triple));
        return read_reifiers_and_annotation(std::move(triple), std::move(await->verb),
                                            std::move(await->subject), collector, work);
      }
      case Verb::Kind::Path:
        translate_path(await->verb.path, await->subject, object, collector);
        return continue_object_list(std::move(await->verb), std::move(await->subject), collector,
                                    work);
      case Verb::Kind::PropertyFunction:
        break;
    }
    base::throw_internal_failure(
        "internal error: entered unreachable code: a property function's objects are argument "
        "vectors");
  }
  if (auto* close = std::get_if<work::AwaitAnnotationClose>(&item)) {
    KORVAN_TRY(expect_token(SparqlTokenKind::AnnotationClose));
    return read_reifiers_and_annotation(std::move(close->triple), std::move(close->verb),
                                        std::move(close->subject), collector, work);
  }
  if (auto* bracket = std::get_if<work::AwaitBracketClose>(&item)) {
    KORVAN_TRY(expect_token(SparqlTokenKind::RBracket));
    return TriplesStep::of(std::move(bracket->node));
  }
  if (auto* tail = std::get_if<work::CollectionTail>(&item)) {
    TermPattern element = require_node(std::move(value), "a collection element is a node");
    collector.triples.push_back(
        make_triple(copy_term_pattern(tail->current), kRdfFirst, std::move(element)));
    if (at(SparqlTokenKind::RParen)) {
      collector.triples.push_back(
          make_triple(std::move(tail->current), kRdfRest, iri_term(kRdfNil)));
      advance();
      return TriplesStep::of(std::move(tail->head));
    }
    TermPattern next = fresh_anonymous_blank_node();
    collector.triples.push_back(
        make_triple(std::move(tail->current), kRdfRest, copy_term_pattern(next)));
    tail->current = std::move(next);
    work.push_back(std::move(item));
    return TriplesStep::goal(TriplesStep::Kind::Node);
  }
  auto& parts = std::get<work::TripleNodeParts>(item);
  if (!parts.verb) {
    parts.subject = require_node(std::move(value), "a triple node's subject is a node");
    parts.verb = KORVAN_TRY(read_triple_term_verb());
    work.push_back(std::move(item));
    return TriplesStep::goal(TriplesStep::Kind::TripleNode);
  }
  TermPattern object = require_node(std::move(value), "a triple node's object is a node");
  TriplePattern triple{std::move(*parts.subject), std::move(*parts.verb), std::move(object)};
  if (parts.is_triple_term) {
    KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
    KORVAN_TRY(expect_token(SparqlTokenKind::TripleClose));
    return TriplesStep::of(TermPattern::Triple(std::move(triple)));
  }
  TermPattern reifier;
  if (at(SparqlTokenKind::Tilde)) {
    advance();
    reifier = KORVAN_TRY(read_reifier_id());
  } else {
    reifier = fresh_anonymous_blank_node();
  }
  KORVAN_TRY(expect_token(SparqlTokenKind::TripleClose));
  add_reifies_triple(reifier, triple, collector.triples);
  return TriplesStep::of(std::move(reifier));
}

// ---- Property-path verbs ------------------------------------------------------------------

void Parser::translate_path(const PropertyPath& path, const TermPattern& subject,
                            const TermPattern& object, Collector& collector) {
  auto keep_as_path = [&] {
    collector.patterns.push_back(GraphPattern::Path{
        copy_term_pattern(subject), copy_property_path(path), copy_term_pattern(object)});
  };
  if (collector.template_flag) return keep_as_path();

  // Certification: a path of IRI links under Reverse, Sequence and Alternative only is
  // translated; any other form keeps the whole path as a Path pattern.
  struct Link {
    const SharedStr* iri;
    bool inverted;
  };
  std::vector<Link> links;
  bool branching = false;
  {
    lex::WalkStack<std::pair<const PropertyPath*, bool>, 16> stack;
    stack.push({&path, false});
    while (auto next = stack.pop()) {
      const auto [p, inverted] = *next;
      switch (p->kind()) {
        case PropertyPathKind::NamedNode:
          if (!branching) links.push_back(Link{&p->as<NamedNode>().iri, inverted});
          break;
        case PropertyPathKind::Reverse:
          stack.push({&*p->as<PropertyPath::Reverse>().inner, !inverted});
          break;
        case PropertyPathKind::Sequence: {
          const auto& parts = p->as<PropertyPath::Sequence>().paths;
          // Pushed so that the first part to visit is popped first.
          if (inverted) {
            for (const PropertyPath& part : parts) stack.push({&part, inverted});
          } else {
            for (size_t i = parts.size(); i-- > 0;) stack.push({&parts[i], inverted});
          }
          break;
        }
        case PropertyPathKind::Alternative: {
          links.clear();
          branching = true;
          const auto& arms = p->as<PropertyPath::Alternative>().paths;
          for (size_t i = arms.size(); i-- > 0;) stack.push({&arms[i], inverted});
          break;
        }
        default:
          return keep_as_path();
      }
    }
  }

  if (!branching) {
    if (links.empty()) base::throw_internal_failure("a linear path has an IRI leaf");
    collector.triples.reserve(collector.triples.size() + links.size());
    TermPattern current = copy_term_pattern(subject);
    for (size_t i = 0; i < links.size(); ++i) {
      TermPattern next =
          i + 1 == links.size() ? copy_term_pattern(object) : fresh_anonymous_blank_node();
      TermPattern hop_end = copy_term_pattern(next);
      if (links[i].inverted) {
        collector.triples.push_back(
            TriplePattern{std::move(hop_end), NamedNode{*links[i].iri}, std::move(current)});
      } else {
        collector.triples.push_back(
            TriplePattern{std::move(current), NamedNode{*links[i].iri}, std::move(hop_end)});
      }
      current = std::move(next);
    }
    return;
  }

  // Translation of a branching path into Bgp, Join and Union patterns: an enter/exit walk whose
  // finished patterns collect on a result stack.
  struct Enter {
    const PropertyPath* path;
    bool inverted;
    TermPattern from;
    TermPattern to;
  };
  struct Exit {
    bool is_union;
    size_t count;
  };
  using Task = std::variant<Enter, Exit>;
  lex::WalkStack<Task, 16> tasks;
  std::vector<GraphPattern> results;
  tasks.push(Enter{&path, false, copy_term_pattern(subject), copy_term_pattern(object)});
  while (std::optional<Task> task = tasks.pop()) {
    if (auto* exit = std::get_if<Exit>(&*task)) {
      if (exit->count == 0 || results.size() < exit->count) {
        base::throw_internal_failure("a path chain has at least two elements");
      }
      const size_t first = results.size() - exit->count;
      GraphPattern folded = std::move(results[first]);
      for (size_t i = first + 1; i < results.size(); ++i) {
        folded = exit->is_union ? extend_union(std::move(folded), std::move(results[i]))
                                : join_patterns(std::move(folded), std::move(results[i]));
      }
      results.resize(first);
      results.push_back(std::move(folded));
      continue;
    }
    Enter& enter = std::get<Enter>(*task);
    switch (enter.path->kind()) {
      case PropertyPathKind::NamedNode: {
        const SharedStr& iri = enter.path->as<NamedNode>().iri;
        GraphPattern::Bgp bgp;
        if (enter.inverted) {
          bgp.patterns.push_back(
              TriplePattern{std::move(enter.to), NamedNode{iri}, std::move(enter.from)});
        } else {
          bgp.patterns.push_back(
              TriplePattern{std::move(enter.from), NamedNode{iri}, std::move(enter.to)});
        }
        results.push_back(std::move(bgp));
        break;
      }
      case PropertyPathKind::Reverse:
        tasks.push(Enter{&*enter.path->as<PropertyPath::Reverse>().inner, !enter.inverted,
                         std::move(enter.from), std::move(enter.to)});
        break;
      case PropertyPathKind::Sequence: {
        const auto& parts = enter.path->as<PropertyPath::Sequence>().paths;
        const size_t n = parts.size();
        tasks.push(Exit{false, n});
        // The inner nodes are drawn now, in hop order.
        std::vector<TermPattern> nodes;
        nodes.reserve(n + 1);
        nodes.push_back(std::move(enter.from));
        for (size_t k = 1; k < n; ++k) nodes.push_back(fresh_anonymous_blank_node());
        nodes.push_back(std::move(enter.to));
        for (size_t k = n; k-- > 0;) {
          const PropertyPath& part = parts[enter.inverted ? n - 1 - k : k];
          tasks.push(Enter{&part, enter.inverted, copy_term_pattern(nodes[k]),
                           copy_term_pattern(nodes[k + 1])});
        }
        break;
      }
      case PropertyPathKind::Alternative: {
        const auto& arms = enter.path->as<PropertyPath::Alternative>().paths;
        tasks.push(Exit{true, arms.size()});
        for (size_t i = arms.size(); i-- > 0;) {
          tasks.push(Enter{&arms[i], enter.inverted, copy_term_pattern(enter.from),
                           copy_term_pattern(enter.to)});
        }
        break;
      }
      default:
        base::throw_internal_failure(
            "internal error: entered unreachable code: the whole path was certified before "
            "translation");
    }
  }
  if (results.empty()) base::throw_internal_failure("the path has a predicate leaf");
  collector.patterns.push_back(std::move(results.back()));
}

}  // namespace korvan::sparql_algebra::internal

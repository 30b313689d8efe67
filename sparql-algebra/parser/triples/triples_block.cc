// A triples block: its statements read by the triples machine, then assembled into one pattern
// with property functions spliced in by LATERAL joins and translated paths joined on.
#include "base/try.h"
#include "lex/walk.h"
#include "sparql-algebra/parser/internal/parser.h"

namespace korvan::sparql_algebra::internal {

namespace {

// Blank nodes shared between translated paths and the rest of a block become hidden variables.
class SharedBlankRenamer {
 public:
  // Replaces every blank node under `term` by its hidden variable, entering labels as needed.
  void register_term(TermPattern& term) { walk(term, true); }
  // Replaces the blank nodes under `term` whose labels were entered.
  void lookup_term(TermPattern& term) { walk(term, false); }

 private:
  void walk(TermPattern& root, bool enter) {
    lex::WalkStack<TermPattern*, 16> stack;
    stack.push(&root);
    while (auto next = stack.pop()) {
      TermPattern& term = **next;
      if (auto* blank = term.get_if<BlankNode>()) {
        auto found = labels_.find(blank->label.view());
        if (found == labels_.end()) {
          if (!enter) continue;
          std::string name(kSharedBlankPrefix);
          name.append(blank->label.view());
          found = labels_.try_emplace(blank->label.str(), SharedStr(name)).first;
        }
        term = Variable{found->second};
      } else if (auto* triple = term.get_if<TermPattern::Triple>()) {
        stack.push(&(*triple)->object);
        stack.push(&(*triple)->subject);
      }
    }
  }

  hash::FlatHashMap<std::string, SharedStr> labels_;
};

bool is_translated_path(const GraphPattern& pattern) {
  const GraphPatternKind kind = pattern.kind();
  return kind == GraphPatternKind::Bgp || kind == GraphPatternKind::Join ||
         kind == GraphPatternKind::Union;
}

void rename_shared_blank_nodes(Collector& collector) {
  bool any = false;
  for (const GraphPattern& pattern : collector.patterns) any = any || is_translated_path(pattern);
  if (!any) return;
  SharedBlankRenamer renamer;
  // Pass 1: every subject and object of the translated paths.
  for (GraphPattern& root : collector.patterns) {
    if (!is_translated_path(root)) continue;
    lex::WalkStack<GraphPattern*, 16> stack;
    stack.push(&root);
    while (auto next = stack.pop()) {
      GraphPattern& pattern = **next;
      if (auto* bgp = pattern.get_if<GraphPattern::Bgp>()) {
        for (TriplePattern& triple : bgp->patterns) {
          renamer.register_term(triple.subject);
          renamer.register_term(triple.object);
        }
      } else if (auto* join = pattern.get_if<GraphPattern::Join>()) {
        stack.push(&*join->right);
        stack.push(&*join->left);
      } else if (auto* u = pattern.get_if<GraphPattern::Union>()) {
        for (size_t i = u->arms.size(); i-- > 0;) stack.push(&u->arms[i]);
      } else {
        base::throw_internal_failure("a translated path contains only BGP, Join and Union");
      }
    }
  }
  // Pass 2: the plain triples, property-function arguments and path patterns.
  for (TriplePattern& triple : collector.triples) {
    renamer.lookup_term(triple.subject);
    renamer.lookup_term(triple.object);
  }
  for (PropertyFunctionRecord& record : collector.functions) {
    for (TermPattern& arg : record.call.subject_args) renamer.lookup_term(arg);
    for (TermPattern& arg : record.call.object_args) renamer.lookup_term(arg);
  }
  for (GraphPattern& pattern : collector.patterns) {
    if (auto* path = pattern.get_if<GraphPattern::Path>()) {
      renamer.lookup_term(path->subject);
      renamer.lookup_term(path->object);
    }
  }
}

GraphPattern bgp_of(std::vector<TriplePattern>& triples, size_t from, size_t to) {
  GraphPattern::Bgp bgp;
  bgp.patterns.reserve(to - from);
  for (size_t i = from; i < to; ++i) bgp.patterns.push_back(std::move(triples[i]));
  return bgp;
}

}  // namespace

// Decides, without taking tokens, whether the `(` at the cursor opens the argument list of a
// property function: the matching `)` must be followed by a property-function IRI that no path
// operator follows.
bool Parser::property_function_subject_ahead() const {
  if (context_.property_fn_namespaces.empty() && context_.registered_relations.empty()) {
    return false;
  }
  size_t i = cursor_;
  int depth = 0;
  for (; i < tokens_.size(); ++i) {
    if (tokens_[i].kind == SparqlTokenKind::LParen) ++depth;
    if (tokens_[i].kind == SparqlTokenKind::RParen && --depth == 0) break;
  }
  if (i + 1 >= tokens_.size()) return false;
  const SparqlToken& predicate = tokens_[i + 1];
  std::string iri;
  if (predicate.kind == SparqlTokenKind::Word && predicate.text.view() == "a") {
    iri = kRdfType;
  } else if (predicate.kind == SparqlTokenKind::Iri) {
    auto resolved = iri::iri_resolve_against_innermost_base(bases_, predicate.text.view());
    if (!resolved) return false;
    iri = resolved->text();
  } else if (predicate.kind == SparqlTokenKind::PrefixedName) {
    std::optional<std::string> expanded =
        prefixed_name_iri(predicate.prefix, predicate.text.view());
    if (!expanded) return false;
    iri = std::move(*expanded);
  } else {
    return false;
  }
  if (i + 2 < tokens_.size()) {
    switch (tokens_[i + 2].kind) {
      case SparqlTokenKind::LBrace:
      case SparqlTokenKind::Slash:
      case SparqlTokenKind::Pipe:
      case SparqlTokenKind::Star:
      case SparqlTokenKind::Plus:
      case SparqlTokenKind::Question:
        return false;
      default:
        break;
    }
  }
  return is_property_function_iri(iri);
}

[[nodiscard]] Result<GraphPattern> Parser::read_triples_block(bool template_flag) {
  Collector collector;
  collector.template_flag = template_flag;
  auto node_goal = [&]() -> Result<TermPattern> {
    std::optional<TermPattern> node =
        KORVAN_TRY(run_triples_machine(TriplesStep::goal(TriplesStep::Kind::Node), collector));
    if (!node) base::throw_internal_failure("a node goal yields a node");
    return std::move(*node);
  };
  for (;;) {
    Subject subject;
    bool list_required = true;
    if (at(SparqlTokenKind::LBracket)) {
      subject.node = KORVAN_TRY(node_goal());
      list_required = false;
    } else if (at(SparqlTokenKind::LParen)) {
      if (property_function_subject_ahead()) {
        subject.args = KORVAN_TRY(read_property_function_args());
      } else {
        subject.node = KORVAN_TRY(node_goal());
        list_required = false;
      }
    } else if (at(SparqlTokenKind::TripleOpen)) {
      subject.node = KORVAN_TRY(node_goal());
      list_required = subject.node->kind() == TermPatternKind::Triple;
    } else {
      subject.node = KORVAN_TRY(read_term());
    }
    const bool list_absent =
        !list_required &&
        (at(SparqlTokenKind::Dot) || at(SparqlTokenKind::RBrace) || starts_group_element());
    if (!list_absent) {
      KORVAN_TRY(run_triples_machine(TriplesStep::property_list(std::move(subject)), collector));
    }
    if (!at(SparqlTokenKind::Dot)) break;
    advance();
    if (at(SparqlTokenKind::RBrace) || starts_group_element()) break;
  }

  rename_shared_blank_nodes(collector);

  GraphPattern result = GraphPattern::Bgp{};
  size_t cut = 0;
  for (PropertyFunctionRecord& record : collector.functions) {
    result = join_patterns(std::move(result), bgp_of(collector.triples, cut, record.splice));
    cut = record.splice;
    result = GraphPattern::Lateral{make_box(std::move(result)),
                                   make_box(GraphPattern(std::move(record.call)))};
  }
  result =
      join_patterns(std::move(result), bgp_of(collector.triples, cut, collector.triples.size()));
  for (GraphPattern& pattern : collector.patterns) {
    result = join_patterns(std::move(result), std::move(pattern));
  }
  return result;
}

}  // namespace korvan::sparql_algebra::internal

#include "datalog/clause.h"

#include <utility>

#include "base/internal_failure.h"
#include "lex/escape/quote.h"
#include "rdf-core/terms/entail_term_text.h"

namespace korvan::datalog {
namespace {

[[noreturn]] void fail_with_variable(std::string_view sentence, std::string_view name) {
  // Each sentence holds one "{}" for the variable's name.
  std::string message(sentence);
  const size_t at = message.find("{}");
  message.replace(at, 2, name);
  base::throw_internal_failure(message);
}

[[noreturn]] void fail_with_two(std::string_view sentence, std::string_view first,
                                std::string_view second) {
  std::string message(sentence);
  size_t at = message.find("{}");
  message.replace(at, 2, first);
  at = message.find("{}", at + first.size());
  message.replace(at, 2, second);
  base::throw_internal_failure(message);
}

void check_not_default_graph(const DatalogTerm& subject, const DatalogTerm& object) {
  if (subject.tag == TermTag::DefaultGraph || object.tag == TermTag::DefaultGraph) {
    base::throw_internal_failure(
        "the default graph is a graph name, so it is legal in the graph position only");
  }
}

void add_var(const DatalogTerm& term, VariableSet& set) {
  if (term.is_var()) set.insert(term.text);
}

DatalogTerm var(std::string_view name) { return DatalogTerm::var(std::string(name)); }

DatalogAtom triple(std::string_view s, std::string_view p, std::string_view o) {
  return datalog_atom_triple(var(s), std::string(p), var(o));
}

}  // namespace

std::optional<std::string> datalog_term_surface(const DatalogTerm& term) {
  switch (term.tag) {
    case TermTag::Var:
      return std::nullopt;
    case TermTag::Iri: {
      std::string surface;
      surface.reserve(term.text.size() + 2);
      surface.push_back('<');
      surface.append(term.text);
      surface.push_back('>');
      return surface;
    }
    case TermTag::Literal:
      return term.text;
    case TermTag::DefaultGraph:
      return std::string();
  }
  return std::nullopt;
}

std::string datalog_term_debug(const DatalogTerm& term) {
  std::string out;
  switch (term.tag) {
    case TermTag::Var:
      out = "Var(";
      break;
    case TermTag::Iri:
      out = "Iri(";
      break;
    case TermTag::Literal:
      out = "Literal(";
      break;
    case TermTag::DefaultGraph:
      return "DefaultGraph";
  }
  lex::append_quoted_text(out, term.text);
  out.push_back(')');
  return out;
}

HeadForm datalog_head_form(const DatalogRule& rule) {
  if (rule.head.empty()) return HeadForm::Inconsistency;
  if (!rule.existentials.empty()) return HeadForm::Existential;
  if (rule.head.size() > 1) return HeadForm::Disjunctive;
  if (rule.head.front().size() != 1) return HeadForm::Conjunctive;
  return HeadForm::Atomic;
}

std::string_view head_form_debug_name(HeadForm form) {
  switch (form) {
    case HeadForm::Atomic:
      return "Atomic";
    case HeadForm::Existential:
      return "Existential";
    case HeadForm::Disjunctive:
      return "Disjunctive";
    case HeadForm::Conjunctive:
      return "Conjunctive";
    case HeadForm::Inconsistency:
      return "Inconsistency";
  }
  return "Atomic";
}

DatalogAtom datalog_atom_triple(DatalogTerm subject, std::string predicate, DatalogTerm object) {
  check_not_default_graph(subject, object);
  return DatalogAtom{std::move(subject), DatalogTerm::iri(std::move(predicate)), std::move(object),
                     DatalogTerm::default_graph(), false};
}

DatalogAtom rdf_type_atom(DatalogTerm subject, DatalogTerm object) {
  return datalog_atom_triple(std::move(subject), std::string(kRdfType), std::move(object));
}

DatalogAtom datalog_atom_quad(std::string predicate, DatalogTerm subject, DatalogTerm object,
                              DatalogTerm graph) {
  check_not_default_graph(subject, object);
  return DatalogAtom{std::move(subject), DatalogTerm::literal(std::move(predicate)),
                     std::move(object), std::move(graph), false};
}

std::vector<DatalogAtom> datalog_head_disjunct(std::vector<DatalogAtom> atoms) {
  if (atoms.empty()) {
    base::throw_internal_failure(
        "a head disjunct may not be empty (an empty HEAD is the inconsistency clause)");
  }
  for (const DatalogAtom& atom : atoms) {
    if (atom.negated) base::throw_internal_failure("a rule head may not be negated");
  }
  return atoms;
}

DatalogRule datalog_rule_new(std::vector<std::vector<DatalogAtom>> head,
                             std::vector<std::string> existentials,
                             std::vector<DatalogAtom> body) {
  VariableSet head_vars;
  for (const auto& disjunct : head) {
    for (const DatalogAtom& atom : disjunct) datalog_atom_variables(atom, head_vars);
  }
  VariableSet body_vars;
  for (const DatalogAtom& atom : body) datalog_atom_variables(atom, body_vars);
  VariableSet seen;
  for (const std::string& name : existentials) {
    if (!seen.insert(name).second) {
      fail_with_variable("existential variable {} is quantified twice", name);
    }
    if (!head_vars.contains(name)) {
      fail_with_variable("existential variable {} does not occur in the head", name);
    }
    if (body_vars.contains(name)) {
      fail_with_variable(
          "existential variable {} also occurs in the body, so it is a universally quantified "
          "frontier variable",
          name);
    }
  }
  DatalogRule rule;
  rule.body = std::move(body);
  rule.existentials = std::move(existentials);
  rule.head = std::move(head);
  return rule;
}

DatalogRule datalog_rule_single_head(DatalogAtom head, std::vector<DatalogAtom> body) {
  if (head.negated) base::throw_internal_failure("a rule head may not be negated");
  std::vector<std::vector<DatalogAtom>> disjuncts(1);
  disjuncts.front().push_back(std::move(head));
  return datalog_rule_new(std::move(disjuncts), {}, std::move(body));
}

DatalogGuard datalog_guard_new(std::string name, std::vector<std::string> inputs,
                               std::vector<std::string> outputs, bool reads_model) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (outputs[j] == outputs[i]) {
        fail_with_variable("guard output {} is bound twice by one guard", outputs[i]);
      }
    }
    for (const std::string& input : inputs) {
      if (input == outputs[i]) {
        fail_with_variable("guard output {} is also one of the guard's inputs", outputs[i]);
      }
    }
  }
  return DatalogGuard{std::move(name), std::move(inputs), std::move(outputs), reads_model};
}

DatalogNegatedGroup datalog_negated_group_new(std::vector<DatalogAtom> atoms,
                                              std::vector<DatalogGuard> guards) {
  if (atoms.empty() && guards.empty()) {
    base::throw_internal_failure("a negated conjunction may not be empty");
  }
  for (const DatalogAtom& atom : atoms) {
    if (atom.negated) {
      base::throw_internal_failure(
          "a negated conjunction's atoms are positive; the group is negated as a whole");
    }
  }
  for (const DatalogGuard& guard : guards) {
    if (guard.reads_model) {
      base::throw_internal_failure(
          "a negated conjunction's guards are pure functions of their bindings");
    }
  }
  return DatalogNegatedGroup{std::move(atoms), std::move(guards)};
}

void datalog_rule_check_scoping(const DatalogRule& rule) {
  VariableSet bound;
  for (const DatalogAtom& atom : rule.body) {
    if (!atom.negated) datalog_atom_variables(atom, bound);
  }
  for (const DatalogGuard& guard : rule.guards) {
    for (const std::string& input : guard.inputs) {
      if (!bound.contains(input)) {
        fail_with_two("guard {} reads {}, which no positive body atom or earlier guard binds",
                      guard.name, input);
      }
    }
    for (const std::string& output : guard.outputs) {
      if (!bound.insert(output).second) {
        fail_with_two("guard {} binds {}, which the rule already binds", guard.name, output);
      }
    }
  }
  for (const DatalogNegatedGroup& group : rule.negated_groups) {
    VariableSet visible = bound;
    for (const DatalogAtom& atom : group.atoms) datalog_atom_variables(atom, visible);
    for (const DatalogGuard& guard : group.guards) {
      for (const std::string& input : guard.inputs) {
        if (!visible.contains(input)) {
          fail_with_two(
              "negated-conjunction guard {} reads {}, which neither the rule nor the group binds "
              "before it",
              guard.name, input);
        }
      }
      for (const std::string& output : guard.outputs) {
        if (!visible.insert(output).second) {
          fail_with_two("negated-conjunction guard {} binds {}, which is already bound",
                        guard.name, output);
        }
      }
    }
  }
}

VariableSet datalog_rule_frontier(const DatalogRule& rule) {
  VariableSet head_vars;
  for (const auto& disjunct : rule.head) {
    for (const DatalogAtom& atom : disjunct) datalog_atom_variables(atom, head_vars);
  }
  VariableSet body_vars;
  for (const DatalogAtom& atom : rule.body) datalog_atom_variables(atom, body_vars);
  VariableSet frontier;
  for (const std::string& name : head_vars) {
    if (body_vars.contains(name)) frontier.insert(frontier.end(), name);
  }
  return frontier;
}

void datalog_atom_variables(const DatalogAtom& atom, VariableSet& set) {
  add_var(atom.subject, set);
  add_var(atom.predicate, set);
  add_var(atom.object, set);
  add_var(atom.graph, set);
}

DatalogTerm catalogue_nonneg_integer_term(char digit) {
  return DatalogTerm::literal(rdf_core::entail_term_write_text(rdf_core::RdfTerm::literal(
      std::string(1, digit), std::string(kXsdNonNegativeInteger))));
}

std::vector<DatalogAtom> catalogue_body_class_declaration() {
  std::vector<DatalogAtom> body;
  body.push_back(rdf_type_atom(var("?c"), DatalogTerm::iri(std::string(kOwlClass))));
  return body;
}

std::vector<DatalogAtom> catalogue_body_type(std::string iri) {
  std::vector<DatalogAtom> body;
  body.push_back(rdf_type_atom(var("?p"), DatalogTerm::iri(std::move(iri))));
  return body;
}

DatalogRule catalogue_rule_filler_subsumption(std::string restriction_property) {
  std::vector<DatalogAtom> body;
  body.push_back(triple("?c1", restriction_property, "?y1"));
  body.push_back(triple("?c1", kOwlOnProperty, "?p"));
  body.push_back(triple("?c2", restriction_property, "?y2"));
  body.push_back(triple("?c2", kOwlOnProperty, "?p"));
  body.push_back(triple("?y1", kRdfsSubClassOf, "?y2"));
  return datalog_rule_single_head(triple("?c1", kRdfsSubClassOf, "?c2"), std::move(body));
}

DatalogRule catalogue_rule_property_subsumption(std::string restriction_property,
                                                bool reversed) {
  std::vector<DatalogAtom> body;
  body.push_back(triple("?c1", restriction_property, "?y"));
  body.push_back(triple("?c1", kOwlOnProperty, "?p1"));
  body.push_back(triple("?c2", restriction_property, "?y"));
  body.push_back(triple("?c2", kOwlOnProperty, "?p2"));
  body.push_back(triple("?p1", kRdfsSubPropertyOf, "?p2"));
  DatalogAtom head = reversed ? triple("?c2", kRdfsSubClassOf, "?c1")
                              : triple("?c1", kRdfsSubClassOf, "?c2");
  return datalog_rule_single_head(std::move(head), std::move(body));
}

}  // namespace korvan::datalog

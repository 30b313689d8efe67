#include "datalog/admission.h"

#include "lex/text/text_format.h"

namespace korvan::datalog {

std::string non_datalog_clause_debug(const NonDatalogClause& record) {
  return lex::str_cat("NonDatalogClause { clause: ", record.clause,
                      ", form: ", head_form_debug_name(record.form),
                      ", guarded: ", record.guarded ? "true" : "false", " }");
}

[[nodiscard]] std::expected<Parsed, NonDatalogClause> Parsed::create(
    std::vector<DatalogRule> rules) {
  for (size_t i = 0; i < rules.size(); ++i) {
    const HeadForm form = datalog_head_form(rules[i]);
    if (form != HeadForm::Atomic) return std::unexpected(NonDatalogClause{i, form, false});
  }
  return Parsed(std::make_shared<const std::vector<DatalogRule>>(std::move(rules)));
}

VariableSet datalog_bound_variables(const DatalogRule& rule) {
  VariableSet bound;
  for (const DatalogAtom& atom : rule.body) {
    if (!atom.negated) datalog_atom_variables(atom, bound);
  }
  for (const DatalogGuard& guard : rule.guards) {
    for (const std::string& output : guard.outputs) bound.insert(output);
  }
  return bound;
}

[[nodiscard]] std::expected<void, DatalogError> datalog_check_range_restriction(
    std::span<const DatalogRule> rules) {
  for (size_t i = 0; i < rules.size(); ++i) {
    const VariableSet bound = datalog_bound_variables(rules[i]);
    for (const auto& disjunct : rules[i].head) {
      for (const DatalogAtom& atom : disjunct) {
        for (const DatalogTerm* term : {&atom.subject, &atom.predicate, &atom.object, &atom.graph}) {
          if (term->is_var() && !bound.contains(term->text)) {
            return std::unexpected(DatalogError::not_range_restricted(term->text, i));
          }
        }
      }
    }
  }
  return {};
}

}  // namespace korvan::datalog

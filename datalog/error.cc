#include "datalog/error.h"

#include "lex/text/text_format.h"

namespace korvan::datalog {

std::string_view limit_kind_debug_name(LimitKind kind) {
  switch (kind) {
    case LimitKind::JoinSteps:
      return "JoinSteps";
    case LimitKind::StoredFacts:
      return "StoredFacts";
    case LimitKind::TermArenaBytes:
      return "TermArenaBytes";
    case LimitKind::TermGeneratingRounds:
      return "TermGeneratingRounds";
    case LimitKind::GeneratedTerms:
      return "GeneratedTerms";
  }
  return "JoinSteps";
}

std::string guard_position_display(const GuardPosition& position) {
  if (position.in_group) {
    return lex::str_cat("guard ", position.guard, " of negated conjunction ", position.group);
  }
  return lex::str_cat("body guard ", position.guard);
}

std::string_view head_form_display_name(HeadForm form) {
  switch (form) {
    case HeadForm::Atomic:
      return "atomic";
    case HeadForm::Existential:
      return "existential";
    case HeadForm::Disjunctive:
      return "disjunctive";
    case HeadForm::Conjunctive:
      return "conjunctive";
    case HeadForm::Inconsistency:
      return "empty (false)";
  }
  return "atomic";
}

namespace {

void append_joined(std::string& out, const std::vector<uint64_t>& values, std::string_view prefix,
                   std::string_view separator) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out.append(separator);
    lex::str_append(out, prefix, values[i]);
  }
}

struct Writer {
  std::string& out;

  void operator()(const DatalogError::NonDatalogClause& e) const {
    const bool a = e.form == HeadForm::Disjunctive || e.form == HeadForm::Conjunctive;
    lex::str_append(out, "clause ", e.clause, " has ", a ? "a" : "an", " ",
                    head_form_display_name(e.form),
                    " head: the semi-naive evaluator runs Datalog clauses (one head atom, no "
                    "existential) only");
  }
  void operator()(const DatalogError::PredicatesNotStratifiable& e) const {
    lex::str_append(out, "program is not stratifiable: the negated dependency ", e.from,
                    " -> not ", e.to, " lies inside the cycle ");
    for (size_t i = 0; i < e.cycle.size(); ++i) {
      if (i > 0) out.append(" -> ");
      out.append(e.cycle[i]);
    }
    lex::str_append(out, " -> ", e.from);
  }
  void operator()(const DatalogError::NotRangeRestricted& e) const {
    lex::str_append(out, "rule ", e.rule, " is not range-restricted: head variable ", e.variable,
                    " is not bound by any positive body atom");
  }
  void operator()(const DatalogError::LimitExceeded& e) const {
    const EvalUsage& u = e.usage;
    switch (e.kind) {
      case LimitKind::JoinSteps:
        lex::str_append(out, "evaluation exceeded the join-step limit: ", u.join_steps,
                        " join steps observed, ", u.join_step_limit, " permitted (",
                        (u.limit_sources & kJoinStepsFromCaller) ? "the caller's limit"
                                                                 : "the default for this target",
                        "); raise it with EvalOptions::with_max_join_steps");
        return;
      case LimitKind::StoredFacts:
        lex::str_append(out, "evaluation exceeded the stored-fact limit: ", u.stored_facts,
                        " facts observed, ", u.stored_fact_limit, " permitted (",
                        (u.limit_sources & kStoredFactsFromCaller) ? "the caller's limit"
                                                                   : "the default for this target",
                        "); raise it with EvalOptions::with_max_stored_facts");
        return;
      case LimitKind::TermArenaBytes:
        lex::str_append(out, "evaluation exceeded the fixed term arena bytes ceiling: ",
                        u.term_arena_bytes, " observed, 16777216 permitted");
        return;
      case LimitKind::TermGeneratingRounds:
        lex::str_append(out, "evaluation exceeded the fixed term-generating rounds ceiling: ",
                        u.term_generating_rounds, " observed, ", u.term_generating_round_limit,
                        " permitted");
        return;
      case LimitKind::GeneratedTerms:
        lex::str_append(out, "evaluation exceeded the fixed generated terms ceiling: ",
                        u.generated_terms, " observed, ", u.generated_term_limit, " permitted");
        return;
    }
  }
  void operator()(const DatalogError::TermGenerationLimit& e) const {
    const EvalUsage& u = e.usage;
    std::string rules;
    if (!e.rules.empty()) {
      rules = "; rule(s) ";
      append_joined(rules, e.rules, "", ", ");
      rules += " generated a term in the last round";
    }
    if (e.kind == LimitKind::TermGeneratingRounds) {
      lex::str_append(out, "evaluation exceeded the term-generating round limit: ",
                      u.term_generating_rounds,
                      " rounds committed a term the store did not hold, past the limit of ",
                      u.term_generating_round_limit, " (",
                      (u.limit_sources & kTermGeneratingRoundsFromCaller) ? "the caller's limit"
                                                                          : "the default",
                      ")", rules,
                      "; if the rule set terminates, raise it with "
                      "EvalOptions::with_max_term_generating_rounds");
      return;
    }
    lex::str_append(out, "evaluation exceeded the generated-term budget: ", u.generated_terms,
                    " terms were added to the store beyond its ", u.input_terms,
                    " input terms, past the budget of ", u.generated_term_limit, " (",
                    (u.limit_sources & kGeneratedTermsFromCaller)
                        ? "the caller's budget"
                        : "the default, max(65536, 4 per input term)",
                    ")", rules,
                    "; if the rule set terminates, raise it with "
                    "EvalOptions::with_max_generated_terms");
  }
  void operator()(const DatalogError::Stopped& e) const {
    lex::str_append(out, "evaluation was stopped by the caller's stop signal after ",
                    e.usage.join_steps, " join steps, holding ", e.usage.stored_facts,
                    " facts: no least model was computed");
  }
  void operator()(const DatalogError::GuardFailed& e) const {
    lex::str_append(out, "rule ", e.rule, "'s ", guard_position_display(e.position), " (", e.name,
                    ") could not be evaluated: ", e.message);
  }
  void operator()(const DatalogError::ModelReadingGuard& e) const {
    lex::str_append(out, "rule ", e.rule,
                    " carries a guard that reads the evaluation model, which the stratified "
                    "fixpoint cannot place; evaluate it under an ordered schedule");
  }
  void operator()(const DatalogError::RulesNotStratifiable& e) const {
    lex::str_append(out, "rule set is not stratifiable: rule ", e.rule,
                    " has a closed dependency on rule ", e.depends_on,
                    " (through a negation or a run-once rule) inside the cycle ");
    append_joined(out, e.cycle, "rule ", " -> ");
    lex::str_append(out, " -> rule ", e.rule);
  }
  void operator()(const DatalogError::MalformedSchedule& e) const {
    lex::str_append(out, "malformed schedule: ", e.message);
  }
  void operator()(const DatalogError::HookFailed& e) const {
    if (e.layer) {
      lex::str_append(out, "the layer hook of layer ", *e.layer, " failed: ", e.message);
    } else {
      lex::str_append(out, "the end-of-evaluation hook failed: ", e.message);
    }
  }
};

}  // namespace

void datalog_error_display(const DatalogError& error, std::string& out) {
  std::visit(Writer{out}, error.value());
}

std::string DatalogError::message() const {
  std::string out;
  datalog_error_display(*this, out);
  return out;
}

}  // namespace korvan::datalog

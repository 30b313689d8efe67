#include "datalog/error.h"

#include <gtest/gtest.h>

namespace korvan::datalog {
namespace {

EvalUsage usage() {
  EvalUsage u;
  u.join_steps = 11;
  u.stored_facts = 22;
  u.term_arena_bytes = 33;
  u.term_generating_rounds = 44;
  u.generated_terms = 55;
  u.input_terms = 66;
  u.join_step_limit = 10;
  u.stored_fact_limit = 20;
  u.term_generating_round_limit = 40;
  u.generated_term_limit = 50;
  return u;
}

EvalUsage from_caller() {
  EvalUsage u = usage();
  u.limit_sources = 0xF;
  return u;
}

TEST(DatalogError, Messages) {
  using E = DatalogError;
  const struct {
    DatalogError error;
    const char* message;
  } cases[] = {
      {E::NonDatalogClause{0, HeadForm::Inconsistency},
       "clause 0 has an empty (false) head: the semi-naive evaluator runs Datalog clauses (one "
       "head atom, no existential) only"},
      {E::NonDatalogClause{2, HeadForm::Disjunctive},
       "clause 2 has a disjunctive head: the semi-naive evaluator runs Datalog clauses (one head "
       "atom, no existential) only"},
      {E::NonDatalogClause{1, HeadForm::Existential},
       "clause 1 has an existential head: the semi-naive evaluator runs Datalog clauses (one "
       "head atom, no existential) only"},
      {E::PredicatesNotStratifiable{"<p>", "<q>", {"<p>", "<q>"}},
       "program is not stratifiable: the negated dependency <p> -> not <q> lies inside the cycle "
       "<p> -> <q> -> <p>"},
      {E::PredicatesNotStratifiable{"p", "p", {"p"}},
       "program is not stratifiable: the negated dependency p -> not p lies inside the cycle p -> "
       "p"},
      {E::not_range_restricted("?x", 0),
       "rule 0 is not range-restricted: head variable ?x is not bound by any positive body atom"},
      {E::LimitExceeded{usage(), LimitKind::JoinSteps},
       "evaluation exceeded the join-step limit: 11 join steps observed, 10 permitted (the "
       "default for this target); raise it with EvalOptions::with_max_join_steps"},
      {E::LimitExceeded{from_caller(), LimitKind::JoinSteps},
       "evaluation exceeded the join-step limit: 11 join steps observed, 10 permitted (the "
       "caller's limit); raise it with EvalOptions::with_max_join_steps"},
      {E::LimitExceeded{from_caller(), LimitKind::StoredFacts},
       "evaluation exceeded the stored-fact limit: 22 facts observed, 20 permitted (the caller's "
       "limit); raise it with EvalOptions::with_max_stored_facts"},
      {E::LimitExceeded{usage(), LimitKind::TermArenaBytes},
       "evaluation exceeded the fixed term arena bytes ceiling: 33 observed, 16777216 permitted"},
      {E::TermGenerationLimit{{}, usage(), LimitKind::GeneratedTerms},
       "evaluation exceeded the generated-term budget: 55 terms were added to the store beyond "
       "its 66 input terms, past the budget of 50 (the default, max(65536, 4 per input term)); "
       "if the rule set terminates, raise it with EvalOptions::with_max_generated_terms"},
      {E::TermGenerationLimit{{2, 7}, from_caller(), LimitKind::TermGeneratingRounds},
       "evaluation exceeded the term-generating round limit: 44 rounds committed a term the store "
       "did not hold, past the limit of 40 (the caller's limit); rule(s) 2, 7 generated a term in "
       "the last round; if the rule set terminates, raise it with "
       "EvalOptions::with_max_term_generating_rounds"},
      {E::TermGenerationLimit{{}, usage(), LimitKind::TermGeneratingRounds},
       "evaluation exceeded the term-generating round limit: 44 rounds committed a term the store "
       "did not hold, past the limit of 40 (the default); if the rule set terminates, raise it "
       "with EvalOptions::with_max_term_generating_rounds"},
      {E::Stopped{usage()},
       "evaluation was stopped by the caller's stop signal after 11 join steps, holding 22 facts: "
       "no least model was computed"},
      {E::GuardFailed{GuardPosition::group_guard(0, 1), "g", "boom", 3},
       "rule 3's guard 1 of negated conjunction 0 (g) could not be evaluated: boom"},
      {E::GuardFailed{GuardPosition::body(3), "g", "boom", 1},
       "rule 1's body guard 3 (g) could not be evaluated: boom"},
      {E::ModelReadingGuard{4},
       "rule 4 carries a guard that reads the evaluation model, which the stratified fixpoint "
       "cannot place; evaluate it under an ordered schedule"},
      {E::RulesNotStratifiable{{1, 2}, 1, 2},
       "rule set is not stratifiable: rule 1 has a closed dependency on rule 2 (through a "
       "negation or a run-once rule) inside the cycle rule 1 -> rule 2 -> rule 1"},
      {E::MalformedSchedule{"x"}, "malformed schedule: x"},
      {E::HookFailed{0, "bad"}, "the layer hook of layer 0 failed: bad"},
      {E::HookFailed{std::nullopt, "bad"}, "the end-of-evaluation hook failed: bad"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
  EXPECT_EQ(limit_kind_debug_name(LimitKind::TermArenaBytes), "TermArenaBytes");
  const EvalOptions options = EvalOptions{}.with_max_join_steps(5);
  EXPECT_EQ(options.max_join_steps, 5u);
  EXPECT_FALSE(options.max_stored_facts.has_value());
}

}  // namespace
}  // namespace korvan::datalog

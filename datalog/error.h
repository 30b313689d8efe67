// The refusals and abnormal ends of the Datalog engine, and the limit records they carry.
//
// Every refusal is one `DatalogError` value: a rule that is not plain Datalog, a program that
// cannot be stratified, an unsafe rule, a limit reached, a stop asked for, a guard or hook that
// failed. Its message is a complete sentence that names the rule, predicate or option involved:
//
//   DatalogError e = DatalogError::not_range_restricted("?x", 0);
//   e.message();   // "rule 0 is not range-restricted: head variable ?x is not bound by any
//                  //  positive body atom"
//
// Broken invariants of the engine are not `DatalogError`s: they end the call with an internal
// error.
#ifndef KORVAN_DATALOG_ERROR_H_
#define KORVAN_DATALOG_ERROR_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "datalog/clause.h"

namespace korvan::datalog {

// The evaluation limit that was reached.
enum class LimitKind : uint8_t {
  JoinSteps = 0,
  StoredFacts = 1,
  TermArenaBytes = 2,
  TermGeneratingRounds = 3,
  GeneratedTerms = 4,
};

std::string_view limit_kind_debug_name(LimitKind kind);

// Bits of `EvalUsage::limit_sources`: set when the limit came from the caller.
inline constexpr uint8_t kJoinStepsFromCaller = 1;
inline constexpr uint8_t kStoredFactsFromCaller = 2;
inline constexpr uint8_t kTermGeneratingRoundsFromCaller = 4;
inline constexpr uint8_t kGeneratedTermsFromCaller = 8;

// A snapshot of an evaluation's counters and limits.
struct EvalUsage {
  uint64_t join_steps = 0;
  uint64_t stored_facts = 0;
  uint64_t term_arena_bytes = 0;
  uint64_t term_generating_rounds = 0;
  uint64_t generated_terms = 0;
  uint64_t input_terms = 0;
  uint64_t join_step_limit = 0;
  uint64_t stored_fact_limit = 0;
  uint64_t term_generating_round_limit = 0;
  uint64_t generated_term_limit = 0;
  uint8_t limit_sources = 0;

  friend bool operator==(const EvalUsage&, const EvalUsage&) = default;
};

// The caller's evaluation limits; each is absent unless its setter was used.
struct EvalOptions {
  std::optional<uint64_t> max_stored_facts;
  std::optional<uint64_t> max_join_steps;
  std::optional<uint64_t> max_term_generating_rounds;
  std::optional<uint64_t> max_generated_terms;

  EvalOptions with_max_stored_facts(uint64_t value) const {
    EvalOptions o = *this;
    o.max_stored_facts = value;
    return o;
  }
  EvalOptions with_max_join_steps(uint64_t value) const {
    EvalOptions o = *this;
    o.max_join_steps = value;
    return o;
  }
  EvalOptions with_max_term_generating_rounds(uint64_t value) const {
    EvalOptions o = *this;
    o.max_term_generating_rounds = value;
    return o;
  }
  EvalOptions with_max_generated_terms(uint64_t value) const {
    EvalOptions o = *this;
    o.max_generated_terms = value;
    return o;
  }

  friend bool operator==(const EvalOptions&, const EvalOptions&) = default;
};

// Where a guard sits: a body guard of the rule, or guard `guard` of negated conjunction `group`.
struct GuardPosition {
  bool in_group = false;
  uint64_t group = 0;
  uint64_t guard = 0;

  static GuardPosition body(uint64_t index) { return {false, 0, index}; }
  static GuardPosition group_guard(uint64_t group, uint64_t index) { return {true, group, index}; }

  friend bool operator==(const GuardPosition&, const GuardPosition&) = default;
};

// "body guard {index}" or "guard {guard} of negated conjunction {group}".
std::string guard_position_display(const GuardPosition& position);

// The display name of a head form in messages ("existential", "empty (false)").
std::string_view head_form_display_name(HeadForm form);

// The kinds of `DatalogError`, in order.
enum class DatalogErrorKind : uint8_t {
  NonDatalogClause = 0,
  PredicatesNotStratifiable = 1,
  NotRangeRestricted = 2,
  LimitExceeded = 3,
  TermGenerationLimit = 4,
  Stopped = 5,
  GuardFailed = 6,
  ModelReadingGuard = 7,
  RulesNotStratifiable = 8,
  MalformedSchedule = 9,
  HookFailed = 10,
};

class DatalogError {
 public:
  struct NonDatalogClause {
    uint64_t clause = 0;
    HeadForm form = HeadForm::Atomic;
    friend bool operator==(const NonDatalogClause&, const NonDatalogClause&) = default;
  };
  struct PredicatesNotStratifiable {
    std::string from;
    std::string to;
    std::vector<std::string> cycle;
    friend bool operator==(const PredicatesNotStratifiable&,
                           const PredicatesNotStratifiable&) = default;
  };
  struct NotRangeRestricted {
    std::string variable;
    uint64_t rule = 0;
    friend bool operator==(const NotRangeRestricted&, const NotRangeRestricted&) = default;
  };
  struct LimitExceeded {
    EvalUsage usage;
    LimitKind kind = LimitKind::JoinSteps;
    friend bool operator==(const LimitExceeded&, const LimitExceeded&) = default;
  };
  struct TermGenerationLimit {
    std::vector<uint64_t> rules;
    EvalUsage usage;
    LimitKind kind = LimitKind::GeneratedTerms;
    friend bool operator==(const TermGenerationLimit&, const TermGenerationLimit&) = default;
  };
  struct Stopped {
    EvalUsage usage;
    friend bool operator==(const Stopped&, const Stopped&) = default;
  };
  struct GuardFailed {
    GuardPosition position;
    std::string name;
    std::string message;
    uint64_t rule = 0;
    friend bool operator==(const GuardFailed&, const GuardFailed&) = default;
  };
  struct ModelReadingGuard {
    uint64_t rule = 0;
    friend bool operator==(const ModelReadingGuard&, const ModelReadingGuard&) = default;
  };
  struct RulesNotStratifiable {
    std::vector<uint64_t> cycle;
    uint64_t rule = 0;
    uint64_t depends_on = 0;
    friend bool operator==(const RulesNotStratifiable&, const RulesNotStratifiable&) = default;
  };
  struct MalformedSchedule {
    std::string message;
    friend bool operator==(const MalformedSchedule&, const MalformedSchedule&) = default;
  };
  struct HookFailed {
    std::optional<uint64_t> layer;
    std::string message;
    friend bool operator==(const HookFailed&, const HookFailed&) = default;
  };

  using Value = std::variant<NonDatalogClause, PredicatesNotStratifiable, NotRangeRestricted,
                             LimitExceeded, TermGenerationLimit, Stopped, GuardFailed,
                             ModelReadingGuard, RulesNotStratifiable, MalformedSchedule,
                             HookFailed>;

  DatalogError(Value value) : value_(std::move(value)) {}
  // Any one kind converts to the error.
  template <class Kind>
    requires(!std::is_same_v<std::remove_cvref_t<Kind>, DatalogError> &&
             !std::is_same_v<std::remove_cvref_t<Kind>, Value> &&
             std::is_constructible_v<Value, Kind &&>)
  DatalogError(Kind&& kind) : value_(std::forward<Kind>(kind)) {}

  static DatalogError not_range_restricted(std::string variable, uint64_t rule) {
    return NotRangeRestricted{std::move(variable), rule};
  }

  DatalogErrorKind kind() const { return static_cast<DatalogErrorKind>(value_.index()); }
  const Value& value() const { return value_; }
  template <class T>
  const T& as() const {
    return std::get<T>(value_);
  }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value_);
  }

  // The sentence of the error.
  std::string message() const;

  friend bool operator==(const DatalogError&, const DatalogError&) = default;

 private:
  Value value_;
};

// Writes the message of `error` to `out`.
void datalog_error_display(const DatalogError& error, std::string& out);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_ERROR_H_

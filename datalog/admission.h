// The admission checks of the semi-naive evaluator: only Datalog clauses (one head atom, no
// existential, every head variable bound by the body) are planned and run.
//
// `Parsed` is the shared, read-only rule list every planning step works on once the head forms
// are checked; `datalog_check_range_restriction` is the safety check, also called directly by
// the rules language on its lowered clauses.
//
//   auto parsed = Parsed::create(std::move(rules));   // or the NonDatalogClause record
//   KORVAN_TRY(datalog_check_range_restriction(parsed->rules()));
#ifndef KORVAN_DATALOG_ADMISSION_H_
#define KORVAN_DATALOG_ADMISSION_H_

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "datalog/clause.h"
#include "datalog/error.h"

namespace korvan::datalog {

// The record with which a head-form test refuses a rule that is not plain Datalog.
struct NonDatalogClause {
  uint64_t clause = 0;
  HeadForm form = HeadForm::Atomic;
  bool guarded = false;

  friend bool operator==(const NonDatalogClause&, const NonDatalogClause&) = default;
};

// "NonDatalogClause { clause: 2, form: Existential, guarded: false }".
std::string non_datalog_clause_debug(const NonDatalogClause& record);

// A shared, immutable rule list in which every rule has an atomic head.
class Parsed {
 public:
  Parsed() : rules_(std::make_shared<const std::vector<DatalogRule>>()) {}

  // Takes the rules over; the first rule whose head form is not `Atomic` refuses the list.
  [[nodiscard]] static std::expected<Parsed, NonDatalogClause> create(
      std::vector<DatalogRule> rules);

  std::span<const DatalogRule> rules() const { return *rules_; }
  size_t size() const { return rules_->size(); }
  const DatalogRule& operator[](size_t i) const { return (*rules_)[i]; }
  const std::shared_ptr<const std::vector<DatalogRule>>& shared() const { return rules_; }

 private:
  explicit Parsed(std::shared_ptr<const std::vector<DatalogRule>> rules)
      : rules_(std::move(rules)) {}

  std::shared_ptr<const std::vector<DatalogRule>> rules_;
};

// The variables a rule binds: those of its positive body atoms and its guards' outputs.
VariableSet datalog_bound_variables(const DatalogRule& rule);

// Every head variable of every rule must be bound (`datalog_bound_variables`); the first that is
// not, in rule order and then head position order, is the `NotRangeRestricted` error.
[[nodiscard]] std::expected<void, DatalogError> datalog_check_range_restriction(
    std::span<const DatalogRule> rules);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_ADMISSION_H_

// Scans of query patterns for the blank nodes they mention: the labels a term pattern names,
// whether a term or graph pattern mentions any. Blank-node scoping (a label belongs to the one
// basic graph pattern that holds it) is decided from these.
//
// A pattern's blank node appears either as a blank-node term, or, where property-path
// translation shared it between patterns, as a placeholder variable named "\0bgpblank:" + label
// (see rdf-core/query/blank_label_scan.h). The scan mode says which of the two is looked at.
// Every scan walks nested triple patterns and pattern trees with an explicit stack.
//
//   std::vector<std::string_view> labels;
//   term_pattern_blank_labels(term, BlankScanMode::Terms, labels);  // << _:a :p _:b >>: a, b
#ifndef KORVAN_SPARQL_EVAL_PLAN_BLANK_LABEL_SCANS_H_
#define KORVAN_SPARQL_EVAL_PLAN_BLANK_LABEL_SCANS_H_

#include <string_view>
#include <vector>

#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_eval {

enum class BlankScanMode : uint8_t { Terms, Placeholders };

// Appends every label `term` mentions, subject before object, outer before inner
// (`term_pattern_blank_labels`). The labels borrow the pattern's texts.
void term_pattern_blank_labels(const sparql_algebra::TermPattern& term, BlankScanMode mode,
                               std::vector<std::string_view>& out);

// The labels of the blank-node terms of `term` (`term_pattern_blank_terms`).
void term_pattern_blank_terms(const sparql_algebra::TermPattern& term,
                              std::vector<std::string_view>& out);

// Whether `term` mentions a blank node in `mode` (`term_pattern_has_blank`); stops at the first.
bool term_pattern_has_blank(const sparql_algebra::TermPattern& term, BlankScanMode mode);

// Whether `pattern` mentions a blank node (`graph_pattern_has_blank`): basic graph patterns,
// path endpoints, both children of a binary node and the argument lists of a property function
// are searched for blank-node terms; the arms of a UNION for placeholder variables. Other nodes
// are not entered.
bool graph_pattern_has_blank(const sparql_algebra::GraphPattern& pattern);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_PLAN_BLANK_LABEL_SCANS_H_

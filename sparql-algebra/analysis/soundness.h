// The soundness summaries of a pattern or expression tree: for every node, which variables it
// mentions, which every one of its solutions assigns, whether its results may change from one
// evaluation to the next (volatile), and whether it holds a construct that rewriting must leave
// untouched (opaque).
//
// The analysis is a pure function of the tree: it reads no data and never fails on user input.
// It runs bottom-up on explicit stacks (no recursion); every pattern node's summary is kept in a
// memo keyed by the node's address, so a second run over the same tree reuses it:
//
//   SummaryMemo memo;
//   SoundnessStacks stacks;
//   analyze_soundness(pattern, memo, stacks);
//   const PatternSummary& root = stacks.patterns.back();
//   if (root.opaque) ...
//
// A memo holds only for the tree it was filled from, and must be dropped with it.
#ifndef KORVAN_SPARQL_ALGEBRA_ANALYSIS_SOUNDNESS_H_
#define KORVAN_SPARQL_ALGEBRA_ANALYSIS_SOUNDNESS_H_

#include <cstdint>
#include <vector>

#include "hash/fixed_hash.h"
#include "hash/flat_hash_map.h"
#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_algebra {

// Variable names hash by their text.
inline void fixed_hash_append(hash::FixedHasher& h, const SharedStr& text) {
  h.write_text(text.view());
}

using VariableSet = hash::FlatHashSet<SharedStr>;

struct PatternSummary {
  VariableSet mentioned;  // referred to and visible at the node's boundary
  VariableSet definite;   // assigned by every solution
  bool is_volatile = false;
  bool opaque = false;
};

struct ExpressionSummary {
  VariableSet variables;  // EXISTS patterns' mentioned variables included
  bool is_volatile = false;
  bool opaque = false;
};

// Pattern summaries by node address.
using SummaryMemo = hash::FlatHashMap<uintptr_t, PatternSummary>;

// The result stacks: each node's exit takes its children's summaries and pushes its own.
struct SoundnessStacks {
  std::vector<PatternSummary> patterns;
  std::vector<ExpressionSummary> expressions;
};

// Analyses `root`; afterwards its summary is on top of the matching stack and every pattern node
// visited has its summary in `memo`.
void analyze_soundness(const GraphPattern& root, SummaryMemo& memo, SoundnessStacks& stacks);
void analyze_soundness(const Expression& root, SummaryMemo& memo, SoundnessStacks& stacks);

// The root's summary, from a fresh memo and fresh stacks.
PatternSummary pattern_soundness(const GraphPattern& root);
ExpressionSummary expression_soundness(const Expression& root);

// Whether rewriting must copy the pattern, or the expression, unchanged.
bool pattern_is_opaque(const GraphPattern& pattern);
bool expression_is_opaque(const Expression& expression);

// Adds the variable of a variable term, or every variable of a triple term at any depth (subject,
// object and a variable predicate). IRIs, blank nodes and literals add nothing.
void collect_term_pattern_variables(const TermPattern& term, VariableSet& out);

// True for a triple-term pattern that holds at least one variable.
bool triple_term_has_variable(const TermPattern& term);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_ANALYSIS_SOUNDNESS_H_

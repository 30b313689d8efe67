// A rewrite of every graph pattern of an algebra tree, driven by a hook.
//
// `rewrite_patterns` visits the patterns wherever the tree holds them: operands of pattern
// operators, the bodies of EXISTS at any depth of any expression, and the expressions inside
// aggregates and sort keys (SERVICE bodies are left alone). As the walk enters a pattern it calls
// the rewriter's hook, which may change or replace the pattern in place; the hook's answer is the
// flag the pattern's sub-patterns are entered with (the root enters with false, an EXISTS body
// always with false). The walk then detaches the pattern's pieces, leaving placeholders, rewrites
// them, and puts them back: one work stack and one value stack carry the whole walk, so no depth
// of tree can exhaust the native stack.
//
//   class Renamer : public PatternRewriter {
//     bool enter(GraphPattern& pattern, bool in_join) override { ...; return false; }
//   };
//   Renamer renamer;
//   GraphPattern rewritten = rewrite_patterns(std::move(pattern), renamer);
#ifndef KORVAN_SPARQL_ALGEBRA_REWRITE_REWRITE_PATTERNS_H_
#define KORVAN_SPARQL_ALGEBRA_REWRITE_REWRITE_PATTERNS_H_

#include "sparql-algebra/ast/algebra.h"
#include "sparql-algebra/rewrite/aggregate_cut.h"

namespace korvan::sparql_algebra {

class PatternRewriter {
 public:
  virtual ~PatternRewriter() = default;

  // Called as the walk enters `pattern`, before its pieces are detached; returns the flag of its
  // sub-patterns.
  virtual bool enter(GraphPattern& pattern, bool flag) = 0;

  // Which aggregates of a `Group` are taken apart so that their expressions are visited: every
  // one (null), or only those with an argument or ORDER BY expression that passes the test.
  virtual ExpressionTest aggregate_test() const { return nullptr; }
};

// Rewrites every pattern of `root` through `rewriter` and returns the rebuilt tree.
GraphPattern rewrite_patterns(GraphPattern root, PatternRewriter& rewriter);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_REWRITE_REWRITE_PATTERNS_H_

#include "sparql-eval/expr/expr_program.h"

#include <gtest/gtest.h>

#include <vector>

#include "sparql-algebra/testing/algebra_builders.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;
using alg::Expression;
using alg::make_box;
using alg::testing::lit_e;
using alg::testing::var_e;

Expression call(alg::BuiltinFunctionKind kind, std::vector<Expression> args) {
  return Expression::FunctionCall{alg::BuiltinFunction::builtin(kind), std::move(args)};
}

template <class... T>
std::vector<Expression> list(T... items) {
  std::vector<Expression> out;
  (out.push_back(std::move(items)), ...);
  return out;
}

Expression exists() { return Expression::Exists{make_box(alg::testing::bgp())}; }

std::vector<ExprInstruction> compile(const Expression& e, ExprProgram* out = nullptr) {
  ExprProgram p;
  expr_compile(p, e);
  std::vector<ExprInstruction> code(p.code.begin(), p.code.end());
  if (out != nullptr) *out = std::move(p);
  return code;
}

using I = ExprInstruction;

TEST(ExprCompile, JumpsOfIfCoalesceAndIn) {
  Expression iff = Expression::If{make_box(var_e("c")), make_box(lit_e("1", alg::testing::kXsdInteger)),
                                  make_box(lit_e("2", alg::testing::kXsdInteger))};
  EXPECT_EQ(compile(iff), (std::vector<I>{{kOpLoadVar, 0}, {kOpToEbv}, {kOpBranchEbv, 5, 6},
                                          {kOpPushTerm, 0}, {kOpJump, 6}, {kOpPushTerm, 1}}));
  EXPECT_EQ(compile(Expression::Coalesce{}), (std::vector<I>{{kOpPushUnbound}}));
  EXPECT_EQ(compile(Expression::Coalesce{list(var_e("x"))}), (std::vector<I>{{kOpLoadVar, 0}}));
  EXPECT_EQ(compile(Expression::Coalesce{list(var_e("x"), var_e("y"))}),
            (std::vector<I>{{kOpLoadVar, 0}, {kOpJumpIfBound, 3}, {kOpLoadVar, 1}}));
  EXPECT_EQ(compile(Expression::In{make_box(var_e("x")), {}}),
            (std::vector<I>{{kOpLoadVar, 0}, {kOpInBegin, 3}, {kOpInEnd}}));
}

TEST(ExprCompile, LogicalChainsEvaluateEveryOperand) {
  ExprProgram p;
  EXPECT_EQ(compile(alg::testing::or_e(var_e("a"), var_e("b"), var_e("c")), &p),
            (std::vector<I>{{kOpLoadVar, 0}, {kOpToEbv}, {kOpLoadVar, 1}, {kOpToEbv},
                            {kOpLoadVar, 2}, {kOpToEbv}, {kOpLogical, 3, 1}}));
  EXPECT_EQ(p.variables.size(), 3u);
}

TEST(ExprCompile, StringTestsFoldConstantsAndFuseStr) {
  using K = alg::BuiltinFunctionKind;
  ExprProgram p;
  EXPECT_EQ(compile(call(K::Contains, list(call(K::Str, list(var_e("x"))), lit_e("a"))), &p),
            (std::vector<I>{{kOpLoadVar, 0}, {kOpStrArg}, {kOpPushConstRef, 0},
                            {kOpStringPredicate, 0}}));
  EXPECT_TRUE(p.calls.empty());
  EXPECT_EQ(compile(call(K::Contains, list(var_e("x")))),
            (std::vector<I>{{kOpLoadVar, 0}, {kOpToStringArg}, {kOpPushAbsentString},
                            {kOpStringPredicate, 0}}));
  // LANG of a literal folds to its lower-cased tag.
  Expression tagged = alg::AlgebraLiteral{alg::SharedStr("x"), alg::SharedStr(alg::testing::kRdfLangString),
                                          alg::SharedStr("EN-US"), std::nullopt};
  compile(call(K::StrStarts, list(call(K::Lang, list(std::move(tagged))), lit_e("en"))), &p);
  EXPECT_EQ(p.constants[0].lexical, "en-us");
}

TEST(ExprCompile, ExistsNumbersSurviveSkippedArguments) {
  using K = alg::BuiltinFunctionKind;
  ExprProgram p;
  // CONTAINS(?a, ?b, EXISTS {}) compiles no code for its third argument but counts its EXISTS.
  compile(alg::testing::or_e(call(K::Contains, list(var_e("a"), var_e("b"), exists())), exists()),
          &p);
  EXPECT_EQ(p.exists_count, 2u);
  bool found = false;
  for (const I& in : p.code) {
    if (in.op == kOpSuspendedCall) {
      EXPECT_EQ(in.a, 1u);
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST(ExprCompile, RegexSites) {
  using K = alg::BuiltinFunctionKind;
  struct Case {
    Expression expr;
    std::optional<std::string> pattern;
  };
  std::vector<Case> cases;
  cases.push_back({call(K::Regex, list(var_e("x"), lit_e("^a"))), "^a"});
  cases.push_back({call(K::Regex, list(var_e("x"), lit_e("^a"), var_e("f"))), std::nullopt});
  cases.push_back({call(K::Regex, list(var_e("x"), var_e("p"))), std::nullopt});
  for (const Case& c : cases) {
    ExprProgram p;
    compile(c.expr, &p);
    ASSERT_EQ(p.regexes.size(), 1u);
    EXPECT_EQ(p.regexes[0].pattern, c.pattern);
    EXPECT_EQ(p.code.back().op, kOpMatchRegex);
  }
}

TEST(ExprCompile, TripleChainsBuildInnerTriplesWithoutInterning) {
  using K = alg::BuiltinFunctionKind;
  ExprProgram p;
  std::vector<I> code = compile(
      call(K::Triple, list(var_e("s"), var_e("p"),
                           call(K::Triple, list(var_e("a"), var_e("b"), var_e("c"))))),
      &p);
  EXPECT_EQ(code[code.size() - 2], (I{kOpMakeTriple, 0}));
  EXPECT_EQ(code.back(), (I{kOpMakeTriple, 1}));
  EXPECT_TRUE(p.calls.empty());
  compile(call(K::Triple, list(var_e("s"), var_e("p"), var_e("o"))), &p);
  EXPECT_EQ(p.calls.size(), 1u);
  EXPECT_EQ(p.code.back().op, kOpCallBuiltin);
}

}  // namespace
}  // namespace korvan::sparql_eval

// Expression programs: SPARQL expressions compiled into flat stack-machine code, and their
// compiler.
//
// Every expression an operator evaluates once per row (a FILTER condition, a BIND value) is
// compiled into an `ExprProgram` before the rows are read; the machine (vm.h) runs it once per
// row. The compiler walks the expression with an explicit work stack, never by recursion, lays
// IF, COALESCE and IN out as jumps, folds string operands known at compile time into a constant
// table, fuses STR and LANG into the string tests, marks regular expressions whose pattern is a
// constant so they are compiled ahead of the rows, and numbers the EXISTS sub-patterns.
//
//   ExprProgram program;
//   expr_compile(program, expression);
//   // IF(?c, 1, 2): LoadVar 0, ToEbv, BranchEbv (5, 6), PushTerm 0, Jump 6, PushTerm 1
//
// A program is immutable once compiled and may be shared between threads.
#ifndef KORVAN_SPARQL_EVAL_EXPR_EXPR_PROGRAM_H_
#define KORVAN_SPARQL_EVAL_EXPR_EXPR_PROGRAM_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lex/small_vector.h"
#include "rdf-core/terms/rdf_term.h"
#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_eval {

// Opcode words. Words 0 and 1 are both `CallBuiltin`, the word being its regex-site flag.
enum Op : uint32_t {
  kOpCallBuiltin = 0,
  kOpCallBuiltinRegex = 1,
  kOpPushTerm = 2,
  kOpLoadVar = 3,
  kOpBound = 4,
  kOpToEbv = 5,
  kOpLogical = 6,
  kOpNot = 7,
  kOpEqual = 8,
  kOpSameTerm = 9,
  kOpCompare = 10,
  kOpBranchEbv = 11,
  kOpJump = 12,
  kOpJumpIfBound = 13,
  kOpPushUnbound = 14,
  kOpInBegin = 15,
  kOpInTest = 16,
  kOpInEnd = 17,
  kOpArithmetic = 18,
  kOpUnaryPlus = 19,
  kOpUnaryMinus = 20,
  kOpSuspendedCall = 21,
  kOpCustomCall = 23,
  kOpPushConstRef = 24,
  kOpPushAbsentString = 25,
  kOpToStringArg = 26,
  kOpStrArg = 27,
  kOpLangArg = 28,
  kOpStringPredicate = 29,
  kOpMatchRegex = 30,
  kOpMakeTriple = 31,
  kOpMatchLangRange = 32,
};

// Operator bytes of `Compare`.
inline constexpr uint32_t kCmpGreater = 0;
inline constexpr uint32_t kCmpGreaterOrEqual = 1;
inline constexpr uint32_t kCmpLess = 2;
inline constexpr uint32_t kCmpLessOrEqual = 3;

struct ExprInstruction {
  uint32_t op = 0;
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t c = 0;
  friend bool operator==(const ExprInstruction&, const ExprInstruction&) = default;
};

// A string operand known at compile time.
struct StringConstant {
  std::string lexical;
  std::optional<std::string> language;
};

// A regular expression of the program: its pattern and flags when both are constants.
struct RegexSite {
  std::optional<std::string> pattern;
  std::string flags;
};

struct ExprProgram {
  std::vector<StringConstant> constants;
  std::vector<RegexSite> regexes;
  lex::SmallVector<ExprInstruction, 8> code;
  std::vector<sparql_algebra::SharedStr> variables;  // each once; instructions name them by index
  std::vector<rdf_core::RdfTerm> terms;               // one entry per occurrence
  std::vector<sparql_algebra::BuiltinFunction> calls;  // one entry per compiled call site
  uint32_t exists_count = 0;
};

// The owned term of a literal of the query text: the language tag lower-cased (A to Z only).
rdf_core::RdfTerm literal_to_owned(const sparql_algebra::AlgebraLiteral& literal);

// Compiles `expression` into `program` (its tables are cleared first). Cannot fail.
void expr_compile(ExprProgram& program, const sparql_algebra::Expression& expression);

// Appends the direct operands of `expression` to `work` so that taking them from the end yields
// them in source order (IN: the needle first; IF: condition, then, else). Leaves and EXISTS push
// nothing.
void expr_push_children(const sparql_algebra::Expression& expression,
                        std::vector<const sparql_algebra::Expression*>& work);

// The EXISTS patterns of an expression in the order the compiler numbers them.
std::vector<const sparql_algebra::GraphPattern*> expr_exists_patterns(
    const sparql_algebra::Expression& expression);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_EXPR_EXPR_PROGRAM_H_

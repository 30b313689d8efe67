// The expression machine: runs an `ExprProgram` against one solution row and answers the
// expression's value as a slot (a dataset term, a scratch term, or unbound).
//
// SPARQL expression errors are values here: an operation whose operands are unbound, of the
// wrong kind or not comparable, or that fails (an arithmetic overflow, an invalid regular
// expression), pushes the unbound slot, whose effective boolean value is the error. An
// `EvalError` ends a run only for a broken program invariant, a term that cannot be read from
// the dataset, or a call the engine does not answer.
//
//   VmState vm = vm_state_new(program, schema, ctx);     // once per operator evaluation
//   for (const Row& row : rows) {
//     const Slot v = KORVAN_TRY(vm_run_program(vm, row, ctx));
//   }
//
// A `VmState` serves one program, one row schema and one evaluation context; worker threads
// make their own.
#ifndef KORVAN_SPARQL_EVAL_EXPR_VM_H_
#define KORVAN_SPARQL_EVAL_EXPR_VM_H_

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "sparql-eval/engine/eval_ctx.h"
#include "sparql-eval/expr/expr_program.h"
#include "sparql-eval/expr/regex_cache.h"
#include "sparql-eval/scratch/scratch_terms.h"
#include "xsd/value.h"

namespace korvan::sparql_eval {

// One entry of the machine's stack.
struct VmValue {
  // Value: a number or other XSD value an operation computed, kept unwritten until something
  // needs it as a term (interning it then), so a chain of arithmetic reads no literal back.
  enum class Tag : uint8_t { Term, Ebv, StringArg, ConstRef, TripleValue, OpenIn, Value };
  Tag tag = Tag::Term;
  Slot slot;                           // Term; the needle's slot of OpenIn
  uint8_t byte = 0;                    // Ebv (0 false, 1 true, 2 error); OpenIn's error flag
  uint32_t index = 0;                  // ConstRef; a Term from the program's term table: its
                                       // position plus one (0: not a program term)
  std::optional<StringParts> string;   // StringArg (absent: unbound or not a string)
  // A StringArg read in place from the dataset, whose texts outlive the run (`string` unused).
  std::optional<StringPartsView> borrowed;
  std::optional<rdf_core::RdfTerm> term;  // TripleValue (absent: not buildable); OpenIn's needle
  xsd::XsdValue value;                 // Value
};

// The XSD value of a program term, read once per machine.
struct ConstantValue {
  bool read = false;
  std::optional<xsd::XsdValue> value;
};

struct VmState {
  std::shared_ptr<const ExprProgram> program;
  // One entry per regular-expression site: present for a constant pattern, holding the
  // compiled expression (or none when the pattern does not compile).
  std::vector<std::optional<CompiledRegex>> regex_slots;
  std::vector<const sparql_algebra::GraphPattern*> exists_patterns;
  std::vector<VmValue> stack;
  std::vector<std::optional<rdf_core::RdfTerm>> args;
  std::vector<std::optional<uint32_t>> variable_columns;
  std::vector<Slot> term_cache;  // kind kUnresolved until the constant is interned
  std::vector<ConstantValue> term_values;
};

// Marks a term-cache entry whose constant is not interned yet.
inline constexpr uint32_t kUnresolved = 0xFFFFFFFFu;

// Builds the machine for `program` over rows of `schema` in `ctx`: variable columns looked up,
// constant regular expressions compiled (through the context's regex cache).
VmState vm_state_new(std::shared_ptr<const ExprProgram> program,
                     const sparql_algebra::Expression& expression, const SolutionSchema& schema,
                     EvalCtx& ctx);

// A copy for a worker: shares the program and the compiled expressions, resolves constants anew.
VmState vm_state_worker_copy(const VmState& state);

// Runs the program on one row.
[[nodiscard]] std::expected<Slot, EvalError> vm_run_program(VmState& state, const Row& row,
                                                            EvalCtx& ctx);

// Whether a language tag matches a language range (LANGMATCHES, basic filtering).
bool lang_range_matches(std::string_view tag, std::string_view range);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_EXPR_VM_H_

#include "sparql-eval/expr/expr_program.h"

#include <variant>

#include "base/internal_failure.h"
#include "base/narrow.h"

namespace korvan::sparql_eval {
namespace {

// An expression is parsed from text, so none of its tables or argument lists reaches 2^32.
constexpr std::string_view kTableBound =
    "an expression program's tables hold fewer than 2^32 entries";

// The position of the last entry of a table of `size` entries.
uint32_t last_index(size_t size) { return base::to_u32_or_fail(size - 1, kTableBound); }

using sparql_algebra::AlgebraLiteral;
using sparql_algebra::BuiltinFunction;
using sparql_algebra::BuiltinFunctionKind;
using sparql_algebra::Expression;
using sparql_algebra::ExpressionKind;
using sparql_algebra::SharedStr;

constexpr std::string_view kXsdString = "http://www.w3.org/2001/XMLSchema#string";
constexpr std::string_view kRdfLangString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";
constexpr std::string_view kRdfDirLangString =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#dirLangString";

enum class Mode : uint8_t { Value, StringOperand, Str, Lang, TripleObject };

struct Visit {
  const Expression* expr;
  Mode mode;
};
struct EmitAbsent {};
struct Emit {
  ExprInstruction instruction;
};
struct BindLabel {
  uint32_t label;
};
struct CountExists {
  std::vector<const Expression*> exprs;
};
using Frame = std::variant<Visit, EmitAbsent, Emit, BindLabel, CountExists>;

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_string_literal(const AlgebraLiteral& l, bool dir_lang_too) {
  return l.datatype == kXsdString || l.datatype == kRdfLangString ||
         (dir_lang_too && l.datatype == kRdfDirLangString);
}

bool is_call(const Expression& e, BuiltinFunctionKind kind, size_t arity) {
  const auto* call = e.get_if<Expression::FunctionCall>();
  return call != nullptr && call->function.kind == kind && call->args.size() == arity;
}

// The text of a REGEX pattern or flags argument known at compile time, or nothing.
std::optional<std::string> regex_constant(const Expression& e) {
  if (const auto* l = e.get_if<AlgebraLiteral>()) {
    if (is_string_literal(*l, false)) return l->value.str();
    return std::nullopt;
  }
  if (is_call(e, BuiltinFunctionKind::Str, 1)) {
    const Expression& arg = e.as<Expression::FunctionCall>().args[0];
    if (const auto* n = arg.get_if<sparql_algebra::NamedNode>()) return n->iri.str();
    if (const auto* l = arg.get_if<AlgebraLiteral>()) return l->value.str();
    return std::nullopt;
  }
  if (is_call(e, BuiltinFunctionKind::Lang, 1)) {
    const Expression& arg = e.as<Expression::FunctionCall>().args[0];
    if (const auto* l = arg.get_if<AlgebraLiteral>()) {
      return l->language ? l->language->str() : std::string();
    }
  }
  return std::nullopt;
}

// The text of a REPLACE pattern or flags argument known at compile time, or nothing.
std::optional<std::string> replace_constant(const Expression& e) {
  if (const auto* l = e.get_if<AlgebraLiteral>()) {
    if (is_string_literal(*l, true)) return l->value.str();
  }
  return std::nullopt;
}

class Compiler {
 public:
  explicit Compiler(ExprProgram& program) : p_(program) {}

  void run(const Expression& root) {
    std::vector<Frame> stack;
    stack.push_back(Visit{&root, Mode::Value});
    while (!stack.empty()) {
      Frame frame = std::move(stack.back());
      stack.pop_back();
      pending_.clear();
      perform(frame);
      for (size_t i = pending_.size(); i-- > 0;) stack.push_back(std::move(pending_[i]));
    }
    for (ExprInstruction& in : p_.code) {
      switch (in.op) {
        case kOpJump:
        case kOpJumpIfBound:
        case kOpInBegin:
        case kOpInTest:
          in.a = resolve(in.a);
          break;
        case kOpBranchEbv:
          in.a = resolve(in.a);
          in.b = resolve(in.b);
          break;
        default:
          break;
      }
    }
  }

 private:
  uint32_t resolve(uint32_t label) const {
    if (label >= labels_.size() || labels_[label] < 0) {
      base::throw_internal_failure("every label an expression program names is bound");
    }
    return base::to_u32_or_fail(labels_[label], kTableBound);
  }

  uint32_t new_label() {
    labels_.push_back(-1);
    return last_index(labels_.size());
  }

  void visit(const Expression& e, Mode mode = Mode::Value) { pending_.push_back(Visit{&e, mode}); }
  void emit(uint32_t op, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    pending_.push_back(Emit{{op, a, b, c}});
  }
  void bind(uint32_t label) { pending_.push_back(BindLabel{label}); }

  uint32_t variable(const SharedStr& name) {
    for (uint32_t i = 0; i < p_.variables.size(); ++i) {
      if (p_.variables[i] == name) return i;
    }
    p_.variables.push_back(name);
    return last_index(p_.variables.size());
  }

  uint32_t term(rdf_core::RdfTerm t) {
    p_.terms.push_back(std::move(t));
    return last_index(p_.terms.size());
  }

  uint32_t constant(std::string lexical, std::optional<std::string> language) {
    p_.constants.push_back({std::move(lexical), std::move(language)});
    return last_index(p_.constants.size());
  }

  uint32_t call_entry(const BuiltinFunction& f) {
    p_.calls.push_back(f);
    return last_index(p_.calls.size());
  }

  void perform(Frame& frame) {
    if (auto* v = std::get_if<Visit>(&frame)) {
      switch (v->mode) {
        case Mode::Value:
          return visit_value(*v->expr);
        case Mode::StringOperand:
          return visit_string_operand(*v->expr);
        case Mode::Str:
          return visit_str(*v->expr);
        case Mode::Lang:
          return visit_lang(*v->expr);
        case Mode::TripleObject:
          return visit_triple_object(*v->expr);
      }
      return;
    }
    if (std::holds_alternative<EmitAbsent>(frame)) {
      p_.code.push_back({kOpPushAbsentString, 0, 0, 0});
      return;
    }
    if (auto* e = std::get_if<Emit>(&frame)) {
      p_.code.push_back(e->instruction);
      return;
    }
    if (auto* b = std::get_if<BindLabel>(&frame)) {
      labels_[b->label] = static_cast<int64_t>(p_.code.size());
      return;
    }
    auto& count = std::get<CountExists>(frame);
    std::vector<const Expression*> work(count.exprs.rbegin(), count.exprs.rend());
    while (!work.empty()) {
      const Expression* x = work.back();
      work.pop_back();
      if (x->kind() == ExpressionKind::Exists) ++p_.exists_count;
      expr_push_children(*x, work);
    }
  }

  // The string operands of the first `k` positions of a call; the arguments beyond them are not
  // compiled, but their EXISTS nodes are counted so that later numbers do not shift.
  void string_positions(const std::vector<Expression>& args, size_t k) {
    for (size_t i = 0; i < k; ++i) {
      if (i < args.size()) {
        visit(args[i], Mode::StringOperand);
      } else {
        pending_.push_back(EmitAbsent{});
      }
    }
    if (args.size() > k) {
      CountExists rest;
      for (size_t i = k; i < args.size(); ++i) rest.exprs.push_back(&args[i]);
      pending_.push_back(std::move(rest));
    }
  }

  void visit_value(const Expression& e) {
    switch (e.kind()) {
      case ExpressionKind::NamedNode:
        emit(kOpPushTerm,
             term(rdf_core::RdfTerm::iri(e.as<sparql_algebra::NamedNode>().iri.str())));
        return;
      case ExpressionKind::Literal:
        emit(kOpPushTerm, term(literal_to_owned(e.as<AlgebraLiteral>())));
        return;
      case ExpressionKind::Variable:
        emit(kOpLoadVar, variable(e.as<sparql_algebra::Variable>().name));
        return;
      case ExpressionKind::Bound:
        emit(kOpBound, variable(e.as<Expression::Bound>().name));
        return;
      case ExpressionKind::Or:
      case ExpressionKind::And: {
        const bool is_or = e.kind() == ExpressionKind::Or;
        const auto& operands =
            is_or ? e.as<Expression::Or>().operands : e.as<Expression::And>().operands;
        for (const Expression& op : operands) {
          visit(op);
          emit(kOpToEbv);
        }
        emit(kOpLogical, base::to_u32_or_fail(operands.size(), kTableBound), is_or ? 1 : 0);
        return;
      }
      case ExpressionKind::Equal:
        return binary(e.as<Expression::Equal>(), kOpEqual, 0);
      case ExpressionKind::SameTerm:
        return binary(e.as<Expression::SameTerm>(), kOpSameTerm, 0);
      case ExpressionKind::Greater:
        return binary(e.as<Expression::Greater>(), kOpCompare, kCmpGreater);
      case ExpressionKind::GreaterOrEqual:
        return binary(e.as<Expression::GreaterOrEqual>(), kOpCompare, kCmpGreaterOrEqual);
      case ExpressionKind::Less:
        return binary(e.as<Expression::Less>(), kOpCompare, kCmpLess);
      case ExpressionKind::LessOrEqual:
        return binary(e.as<Expression::LessOrEqual>(), kOpCompare, kCmpLessOrEqual);
      case ExpressionKind::Arithmetic: {
        const auto& a = e.as<Expression::Arithmetic>();
        visit(*a.first);
        for (const sparql_algebra::ArithmeticStep& step : a.rest) {
          visit(step.operand);
          emit(kOpArithmetic, static_cast<uint32_t>(step.op));
        }
        return;
      }
      case ExpressionKind::UnaryPlus:
        visit(*e.as<Expression::UnaryPlus>().operand);
        emit(kOpUnaryPlus);
        return;
      case ExpressionKind::UnaryMinus:
        visit(*e.as<Expression::UnaryMinus>().operand);
        emit(kOpUnaryMinus);
        return;
      case ExpressionKind::Not:
        visit(*e.as<Expression::Not>().operand);
        emit(kOpToEbv);
        emit(kOpNot);
        return;
      case ExpressionKind::In: {
        const auto& in = e.as<Expression::In>();
        const uint32_t end = new_label();
        visit(*in.operand);
        emit(kOpInBegin, end);
        for (const Expression& candidate : in.candidates) {
          visit(candidate);
          emit(kOpInTest, end);
        }
        emit(kOpInEnd);
        bind(end);
        return;
      }
      case ExpressionKind::If: {
        const auto& i = e.as<Expression::If>();
        const uint32_t otherwise = new_label();
        const uint32_t end = new_label();
        visit(*i.condition);
        emit(kOpToEbv);
        emit(kOpBranchEbv, otherwise, end);
        visit(*i.then_branch);
        emit(kOpJump, end);
        bind(otherwise);
        visit(*i.else_branch);
        bind(end);
        return;
      }
      case ExpressionKind::Coalesce: {
        const auto& args = e.as<Expression::Coalesce>().operands;
        if (args.empty()) {
          emit(kOpPushUnbound);
          return;
        }
        const uint32_t end = new_label();
        for (size_t i = 0; i + 1 < args.size(); ++i) {
          visit(args[i]);
          emit(kOpJumpIfBound, end);
        }
        visit(args.back());
        bind(end);
        return;
      }
      case ExpressionKind::Exists:
        emit(kOpSuspendedCall, p_.exists_count++);
        return;
      case ExpressionKind::FunctionCall:
        return visit_call(e.as<Expression::FunctionCall>());
    }
  }

  template <class B>
  void binary(const B& b, uint32_t op, uint32_t a) {
    visit(*b.left);
    visit(*b.right);
    emit(op, a);
  }

  void visit_call(const Expression::FunctionCall& call) {
    const auto& args = call.args;
    switch (call.function.kind) {
      case BuiltinFunctionKind::LangMatches:
        string_positions(args, 2);
        emit(kOpMatchLangRange);
        return;
      case BuiltinFunctionKind::Contains:
      case BuiltinFunctionKind::StrStarts:
      case BuiltinFunctionKind::StrEnds: {
        const uint32_t which = call.function.kind == BuiltinFunctionKind::Contains    ? 0
                               : call.function.kind == BuiltinFunctionKind::StrStarts ? 1
                                                                                      : 2;
        string_positions(args, 2);
        emit(kOpStringPredicate, which);
        return;
      }
      case BuiltinFunctionKind::Regex: {
        RegexSite site;
        if (args.size() >= 2) {
          site.pattern = regex_constant(args[1]);
          if (site.pattern && args.size() >= 3) {
            std::optional<std::string> flags = regex_constant(args[2]);
            if (flags) {
              site.flags = std::move(*flags);
            } else {
              site.pattern.reset();
            }
          }
        }
        p_.regexes.push_back(std::move(site));
        const uint32_t index = last_index(p_.regexes.size());
        string_positions(args, 3);
        emit(kOpMatchRegex, index);
        return;
      }
      case BuiltinFunctionKind::Triple:
        if (args.size() == 3 && is_call(args[2], BuiltinFunctionKind::Triple, 3)) {
          visit(args[0]);
          visit(args[1]);
          visit(args[2], Mode::TripleObject);
          emit(kOpMakeTriple, 1);
          return;
        }
        break;
      case BuiltinFunctionKind::Custom: {
        const uint32_t entry = call_entry(call.function);
        for (const Expression& arg : args) visit(arg);
        emit(kOpCustomCall, entry, base::to_u32_or_fail(args.size(), kTableBound));
        return;
      }
      case BuiltinFunctionKind::Replace: {
        std::optional<std::string> pattern;
        std::string flags;
        if (args.size() >= 2) pattern = replace_constant(args[1]);
        if (pattern && args.size() >= 4) {
          std::optional<std::string> f = replace_constant(args[3]);
          if (f) {
            flags = std::move(*f);
          } else {
            pattern.reset();
          }
        }
        if (pattern) {
          p_.regexes.push_back({std::move(pattern), std::move(flags)});
          const uint32_t site = last_index(p_.regexes.size());
          const uint32_t entry = call_entry(call.function);
          for (const Expression& arg : args) visit(arg);
          emit(kOpCallBuiltinRegex, site, entry, base::to_u32_or_fail(args.size(), kTableBound));
          return;
        }
        break;
      }
      default:
        break;
    }
    const uint32_t entry = call_entry(call.function);
    for (const Expression& arg : args) visit(arg);
    emit(kOpCallBuiltin, 0, entry, base::to_u32_or_fail(args.size(), kTableBound));
  }

  void visit_string_operand(const Expression& e) {
    if (const auto* l = e.get_if<AlgebraLiteral>(); l != nullptr && is_string_literal(*l, false)) {
      std::optional<std::string> language;
      if (l->language) language = l->language->str();
      emit(kOpPushConstRef, constant(l->value.str(), std::move(language)));
      return;
    }
    if (is_call(e, BuiltinFunctionKind::Str, 1)) {
      visit(e.as<Expression::FunctionCall>().args[0], Mode::Str);
      return;
    }
    if (is_call(e, BuiltinFunctionKind::Lang, 1)) {
      visit(e.as<Expression::FunctionCall>().args[0], Mode::Lang);
      return;
    }
    visit(e);
    emit(kOpToStringArg);
  }

  void visit_str(const Expression& e) {
    if (const auto* n = e.get_if<sparql_algebra::NamedNode>()) {
      emit(kOpPushConstRef, constant(n->iri.str(), std::nullopt));
      return;
    }
    if (const auto* l = e.get_if<AlgebraLiteral>()) {
      emit(kOpPushConstRef, constant(l->value.str(), std::nullopt));
      return;
    }
    visit(e);
    emit(kOpStrArg);
  }

  void visit_lang(const Expression& e) {
    if (const auto* l = e.get_if<AlgebraLiteral>()) {
      emit(kOpPushConstRef,
           constant(l->language ? ascii_lower(l->language->view()) : std::string(), std::nullopt));
      return;
    }
    visit(e);
    emit(kOpLangArg);
  }

  void visit_triple_object(const Expression& e) {
    if (is_call(e, BuiltinFunctionKind::Triple, 3)) {
      const auto& args = e.as<Expression::FunctionCall>().args;
      visit(args[0]);
      visit(args[1]);
      if (is_call(args[2], BuiltinFunctionKind::Triple, 3)) {
        visit(args[2], Mode::TripleObject);
      } else {
        visit(args[2]);
      }
      emit(kOpMakeTriple, 0);
      return;
    }
    visit(e);
  }

  ExprProgram& p_;
  std::vector<Frame> pending_;
  std::vector<int64_t> labels_;
};

}  // namespace

rdf_core::RdfTerm literal_to_owned(const AlgebraLiteral& literal) {
  std::optional<std::string> language;
  if (literal.language) language = ascii_lower(literal.language->view());
  std::optional<rdf_core::BaseDirection> direction;
  if (literal.direction) {
    direction = *literal.direction == sparql_algebra::BaseDirection::Ltr
                    ? rdf_core::BaseDirection::Ltr
                    : rdf_core::BaseDirection::Rtl;
  }
  return rdf_core::RdfTerm::literal(literal.value.str(), literal.datatype.str(),
                                    std::move(language), direction);
}

void expr_compile(ExprProgram& program, const Expression& expression) {
  program.constants.clear();
  program.regexes.clear();
  program.code.clear();
  program.variables.clear();
  program.terms.clear();
  program.calls.clear();
  program.exists_count = 0;
  Compiler(program).run(expression);
}

void expr_push_children(const Expression& e, std::vector<const Expression*>& work) {
  auto push_list = [&](const std::vector<Expression>& list) {
    for (size_t i = list.size(); i-- > 0;) work.push_back(&list[i]);
  };
  auto push_binary = [&](const auto& b) {
    work.push_back(&*b.right);
    work.push_back(&*b.left);
  };
  switch (e.kind()) {
    case ExpressionKind::Or:
      return push_list(e.as<Expression::Or>().operands);
    case ExpressionKind::And:
      return push_list(e.as<Expression::And>().operands);
    case ExpressionKind::Coalesce:
      return push_list(e.as<Expression::Coalesce>().operands);
    case ExpressionKind::FunctionCall:
      return push_list(e.as<Expression::FunctionCall>().args);
    case ExpressionKind::Equal:
      return push_binary(e.as<Expression::Equal>());
    case ExpressionKind::SameTerm:
      return push_binary(e.as<Expression::SameTerm>());
    case ExpressionKind::Greater:
      return push_binary(e.as<Expression::Greater>());
    case ExpressionKind::GreaterOrEqual:
      return push_binary(e.as<Expression::GreaterOrEqual>());
    case ExpressionKind::Less:
      return push_binary(e.as<Expression::Less>());
    case ExpressionKind::LessOrEqual:
      return push_binary(e.as<Expression::LessOrEqual>());
    case ExpressionKind::Arithmetic: {
      const auto& a = e.as<Expression::Arithmetic>();
      for (size_t i = a.rest.size(); i-- > 0;) work.push_back(&a.rest[i].operand);
      work.push_back(&*a.first);
      return;
    }
    case ExpressionKind::UnaryPlus:
      work.push_back(&*e.as<Expression::UnaryPlus>().operand);
      return;
    case ExpressionKind::UnaryMinus:
      work.push_back(&*e.as<Expression::UnaryMinus>().operand);
      return;
    case ExpressionKind::Not:
      work.push_back(&*e.as<Expression::Not>().operand);
      return;
    case ExpressionKind::In: {
      const auto& in = e.as<Expression::In>();
      push_list(in.candidates);
      work.push_back(&*in.operand);
      return;
    }
    case ExpressionKind::If: {
      const auto& i = e.as<Expression::If>();
      work.push_back(&*i.else_branch);
      work.push_back(&*i.then_branch);
      work.push_back(&*i.condition);
      return;
    }
    default:
      return;
  }
}

std::vector<const sparql_algebra::GraphPattern*> expr_exists_patterns(const Expression& root) {
  std::vector<const sparql_algebra::GraphPattern*> out;
  std::vector<const Expression*> work{&root};
  while (!work.empty()) {
    const Expression* e = work.back();
    work.pop_back();
    if (e->kind() == ExpressionKind::Exists) out.push_back(&*e->as<Expression::Exists>().pattern);
    expr_push_children(*e, work);
  }
  return out;
}

}  // namespace korvan::sparql_eval

#include "sparql-eval/expr/vm.h"

#include <cmath>
#include <utility>
#include <variant>

#include "base/internal_failure.h"
#include "base/try.h"
#include "rdf-core/xsd_regex/xsd_regex_match.h"
#include "sparql-eval/expr/compare.h"
#include "sparql-eval/functions/builtin_call.h"
#include "xsd/arithmetic.h"
#include "xsd/numeric.h"

namespace korvan::sparql_eval {
namespace {

using Tag = VmValue::Tag;

constexpr std::string_view kEmptyStack = "an expression program popped an empty stack";
constexpr std::string_view kLeftOver = "an expression program left more than its value on the stack";

EvalError wrong_entry(std::string_view expected) {
  return EvalError::internal("an expression program found a stack entry that is not " +
                             std::string(expected));
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A string argument as the operations read it: lexical form and language, borrowed.
struct StringView {
  bool present = false;
  std::string_view lexical;
  std::optional<std::string_view> language;
};

class Machine {
 public:
  Machine(VmState& state, const Row& row, EvalCtx& ctx)
      : s_(state), p_(*state.program), row_(row), ctx_(ctx) {}

  [[nodiscard]] std::expected<Slot, EvalError> run() {
    s_.stack.clear();
    size_t pc = 0;
    const size_t n = p_.code.size();
    while (pc < n) {
      const ExprInstruction& in = p_.code[pc++];
      KORVAN_TRY(step(in, pc));
    }
    const Slot result = KORVAN_TRY(pop_term());
    if (!s_.stack.empty()) return std::unexpected(EvalError::internal(std::string(kLeftOver)));
    return result;
  }

 private:
  void push(VmValue v) { s_.stack.push_back(std::move(v)); }
  void push_term(Slot slot) { s_.stack.emplace_back().slot = slot; }
  void push_string(std::optional<StringParts> parts) {
    VmValue& v = s_.stack.emplace_back();
    v.tag = Tag::StringArg;
    v.string = std::move(parts);
  }
  void push_bool(bool b) { push_term(boolean_slot(ctx_, b)); }
  // true, false, or unbound for an error answer.
  void push_answer(uint8_t answer) {
    if (answer == kAnswerError) {
      push_term(Slot::unbound());
    } else {
      push_bool(answer == kAnswerTrue);
    }
  }

  [[nodiscard]] std::expected<VmValue, EvalError> pop_any() {
    if (s_.stack.empty()) return std::unexpected(EvalError::internal(std::string(kEmptyStack)));
    VmValue v = std::move(s_.stack.back());
    s_.stack.pop_back();
    return v;
  }

  // Checks that the top `n` entries are operands: terms or computed values.
  [[nodiscard]] std::expected<void, EvalError> check_operands(size_t n) const {
    if (s_.stack.size() < n) return std::unexpected(EvalError::internal(std::string(kEmptyStack)));
    for (size_t i = s_.stack.size() - n; i < s_.stack.size(); ++i) {
      if (s_.stack[i].tag != Tag::Term && s_.stack[i].tag != Tag::Value) {
        return std::unexpected(wrong_entry("a term"));
      }
    }
    return {};
  }

  [[nodiscard]] std::expected<Slot, EvalError> pop_term() {
    KORVAN_TRY(check_operands(1));
    const Slot slot = operand_slot(s_.stack.back());
    s_.stack.pop_back();
    return slot;
  }

  // Operations replace their operands in place: the first operand's entry takes the result.
  static void set_slot(VmValue& v, Slot slot) {
    v.tag = Tag::Term;
    v.slot = slot;
    v.index = 0;
  }
  static void set_value(VmValue& v, xsd::XsdValue value) {
    v.tag = Tag::Value;
    v.value = std::move(value);
    v.index = 0;
  }
  void set_answer(VmValue& v, uint8_t answer) {
    set_slot(v, answer == kAnswerError ? Slot::unbound() : boolean_slot(ctx_, answer == kAnswerTrue));
  }

  // The slot of an operand: a computed value is interned now.
  Slot operand_slot(const VmValue& v) {
    return v.tag == Tag::Value ? intern_xsd_value_literal(ctx_, v.value) : v.slot;
  }

  static bool operand_unbound(const VmValue& v) {
    return v.tag == Tag::Term && v.slot.is_unbound();
  }

  // A computed value that is a float or double NaN: the one value whose comparisons depend on
  // whether both sides are the same term, so it is compared as a slot.
  static bool operand_is_nan(const VmValue& v) {
    if (v.tag != Tag::Value) return false;
    if (const auto* f = std::get_if<xsd::XsdFloat>(&v.value)) return std::isnan(f->value);
    if (const auto* d = std::get_if<xsd::XsdDouble>(&v.value)) return std::isnan(d->value);
    return false;
  }

  // The XSD value of an operand, or nullptr: a computed value as it is, a program term read once
  // per machine, any other slot through the context (kept in `holder`).
  const xsd::XsdValue* operand_value(const VmValue& v, std::optional<xsd::XsdValue>& holder) {
    if (v.tag == Tag::Value) return &v.value;
    if (v.index != 0) {
      ConstantValue& c = s_.term_values[v.index - 1];
      if (!c.read) {
        c.value = slot_xsd_value(ctx_, v.slot);
        c.read = true;
      }
      return c.value ? &*c.value : nullptr;
    }
    holder = slot_xsd_value(ctx_, v.slot);
    return holder ? &*holder : nullptr;
  }

  [[nodiscard]] std::expected<uint8_t, EvalError> equal_operands(const VmValue& l, const VmValue& r) {
    if (operand_unbound(l) || operand_unbound(r)) return kAnswerError;
    const bool both_terms = l.tag == Tag::Term && r.tag == Tag::Term;
    if (both_terms && l.slot == r.slot) return kAnswerTrue;
    if (!both_terms || l.index != 0 || r.index != 0) {
      std::optional<xsd::XsdValue> hl, hr;
      if (const xsd::XsdValue* vl = operand_value(l, hl)) {
        if (const xsd::XsdValue* vr = operand_value(r, hr)) return xsd_values_equal(*vl, *vr);
      }
    }
    return slot_equal(ctx_, operand_slot(l), operand_slot(r));
  }

  [[nodiscard]] std::expected<uint8_t, EvalError> compare_operands(uint32_t op, const VmValue& l,
                                                     const VmValue& r) {
    if (operand_unbound(l) || operand_unbound(r)) return kAnswerError;
    if (operand_is_nan(l) || operand_is_nan(r)) {
      return slot_compare(ctx_, op, operand_slot(l), operand_slot(r));
    }
    if (l.tag == Tag::Term && r.tag == Tag::Term && l.slot == r.slot) {
      return identical_terms_compare(op);
    }
    std::optional<xsd::XsdValue> hl, hr;
    const xsd::XsdValue* vl = operand_value(l, hl);
    if (vl == nullptr) return kAnswerError;
    const xsd::XsdValue* vr = operand_value(r, hr);
    if (vr == nullptr) return kAnswerError;
    return xsd_values_compare(op, *vl, *vr);
  }

  [[nodiscard]] std::expected<uint8_t, EvalError> pop_ebv() {
    VmValue v = KORVAN_TRY(pop_any());
    if (v.tag != Tag::Ebv) return std::unexpected(wrong_entry("an effective boolean value"));
    return v.byte;
  }

  // The string argument at stack position `i`, read in place: valid until the stack changes.
  [[nodiscard]] std::expected<StringView, EvalError> string_at(size_t i) const {
    const VmValue& e = s_.stack[i];
    if (e.tag == Tag::ConstRef) {
      if (e.index >= p_.constants.size()) {
        base::throw_internal_failure("a constant reference lies in the constant table");
      }
      const StringConstant& c = p_.constants[e.index];
      StringView out{true, c.lexical, std::nullopt};
      if (c.language) out.language = *c.language;
      return out;
    }
    if (e.tag != Tag::StringArg) return std::unexpected(wrong_entry("a string argument"));
    if (e.borrowed) return StringView{true, e.borrowed->lexical, e.borrowed->language};
    if (!e.string) return StringView{};
    StringView out{true, e.string->lexical, std::nullopt};
    if (e.string->language) out.language = *e.string->language;
    return out;
  }

  [[nodiscard]] std::expected<void, EvalError> check_depth(size_t n) const {
    if (s_.stack.size() < n) return std::unexpected(EvalError::internal(std::string(kEmptyStack)));
    return {};
  }

  // Replaces the top `n` entries by an answer: a boolean, or unbound when absent.
  void replace_top_with(size_t n, std::optional<bool> answer) {
    s_.stack.resize(s_.stack.size() - n);
    if (answer) {
      push_bool(*answer);
    } else {
      push_term(Slot::unbound());
    }
  }

  [[nodiscard]] std::expected<std::optional<rdf_core::RdfTerm>, EvalError> materialise(Slot slot) {
    if (slot.is_unbound()) return std::optional<rdf_core::RdfTerm>();
    rdf_core::RdfTerm t = KORVAN_TRY(slot_to_owned_term(ctx_, slot));
    return std::optional<rdf_core::RdfTerm>(std::move(t));
  }

  [[nodiscard]] std::expected<void, EvalError> pop_call_args(uint32_t count) {
    if (s_.stack.size() < count) return std::unexpected(EvalError::internal(std::string(kEmptyStack)));
    s_.args.clear();
    const size_t first = s_.stack.size() - count;
    for (size_t i = first; i < s_.stack.size(); ++i) {
      if (s_.stack[i].tag == Tag::Value) {
        s_.args.emplace_back(xsd_value_literal_term(s_.stack[i].value));
        continue;
      }
      if (s_.stack[i].tag != Tag::Term) {
        s_.stack.resize(first);
        return std::unexpected(wrong_entry("a term"));
      }
      std::expected<std::optional<rdf_core::RdfTerm>, EvalError> t = materialise(s_.stack[i].slot);
      if (!t) {
        s_.stack.resize(first);
        return std::unexpected(std::move(t.error()));
      }
      s_.args.push_back(std::move(*t));
    }
    s_.stack.resize(first);
    return {};
  }

  Slot program_term(uint32_t index) {
    if (index >= p_.terms.size()) base::throw_internal_failure("a term index lies in the term table");
    Slot& cached = s_.term_cache[index];
    if (cached.kind == kUnresolved) {
      const rdf_core::RdfTerm& t = p_.terms[index];
      cached = rdf_core::term_check_well_formed(t) ? scratch_intern_term(ctx_, t) : Slot::unbound();
    }
    return cached;
  }

  Slot row_slot(uint32_t variable) const {
    const std::optional<uint32_t>& column = s_.variable_columns.at(variable);
    if (!column) return Slot::unbound();
    if (*column >= row_.size()) base::throw_internal_failure("a variable's column lies in the row");
    return row_[*column];
  }

  [[nodiscard]] std::expected<void, EvalError> step(const ExprInstruction& in, size_t& pc) {
    switch (in.op) {
      case kOpPushTerm: {
        const Slot slot = program_term(in.a);
        VmValue& v = s_.stack.emplace_back();
        v.slot = slot;
        v.index = in.a + 1;
        return {};
      }
      case kOpLoadVar:
        push_term(row_slot(in.a));
        return {};
      case kOpBound:
        push_bool(row_slot(in.a).is_bound());
        return {};
      case kOpToEbv: {
        KORVAN_TRY(check_operands(1));
        VmValue& t = s_.stack.back();
        const uint8_t e = t.tag == Tag::Value        ? xsd_value_effective_boolean(t.value)
                          : t.slot.is_unbound() ? 2
                                                : slot_effective_boolean(ctx_, t.slot);
        t.tag = Tag::Ebv;
        t.byte = e;
        return {};
      }
      case kOpLogical:
        return logical(in.a, (in.b & 0xFF) == 1);
      case kOpNot: {
        const uint8_t e = KORVAN_TRY(pop_ebv());
        push_answer(e == 2 ? kAnswerError : (e == 0 ? kAnswerTrue : kAnswerFalse));
        return {};
      }
      case kOpEqual: {
        KORVAN_TRY(check_operands(2));
        const size_t n = s_.stack.size();
        const uint8_t answer = KORVAN_TRY(equal_operands(s_.stack[n - 2], s_.stack[n - 1]));
        s_.stack.pop_back();
        set_answer(s_.stack.back(), answer);
        return {};
      }
      case kOpSameTerm: {
        const Slot r = KORVAN_TRY(pop_term());
        const Slot l = KORVAN_TRY(pop_term());
        if (l.is_unbound() || r.is_unbound()) {
          push_term(Slot::unbound());
        } else {
          push_bool(l == r);
        }
        return {};
      }
      case kOpCompare: {
        KORVAN_TRY(check_operands(2));
        const size_t n = s_.stack.size();
        const uint8_t answer =
            KORVAN_TRY(compare_operands(in.a & 0xFF, s_.stack[n - 2], s_.stack[n - 1]));
        s_.stack.pop_back();
        set_answer(s_.stack.back(), answer);
        return {};
      }
      case kOpBranchEbv: {
        const uint8_t e = KORVAN_TRY(pop_ebv());
        if (e == 0) {
          pc = in.a;
        } else if (e == 2) {
          push_term(Slot::unbound());
          pc = in.b;
        }
        return {};
      }
      case kOpJump:
        pc = in.a;
        return {};
      case kOpJumpIfBound:
        if (!s_.stack.empty() && (s_.stack.back().tag == Tag::Value ||
                                  (s_.stack.back().tag == Tag::Term &&
                                   s_.stack.back().slot.is_bound()))) {
          pc = in.a;
          return {};
        }
        KORVAN_TRY(pop_term());
        return {};
      case kOpPushUnbound:
        push_term(Slot::unbound());
        return {};
      case kOpInBegin: {
        const Slot needle = KORVAN_TRY(pop_term());
        if (needle.is_unbound()) {
          push_term(Slot::unbound());
          pc = in.a;
          return {};
        }
        VmValue open;
        open.tag = Tag::OpenIn;
        open.slot = needle;
        open.term = KORVAN_TRY(materialise(needle));
        push(std::move(open));
        return {};
      }
      case kOpInTest:
        return in_test(in.a, pc);
      case kOpInEnd: {
        VmValue open = KORVAN_TRY(pop_any());
        if (open.tag != Tag::OpenIn) return std::unexpected(wrong_entry("an open IN"));
        if (open.byte != 0) {
          push_term(Slot::unbound());
        } else {
          push_bool(false);
        }
        return {};
      }
      case kOpArithmetic:
        return arithmetic(in.a & 0xFF);
      case kOpUnaryPlus:
      case kOpUnaryMinus:
        return unary(in.op == kOpUnaryMinus);
      case kOpSuspendedCall:
        return std::unexpected(EvalError::unsupported("EXISTS is not answered yet"));
      case kOpCallBuiltin:
      case kOpCallBuiltinRegex: {
        KORVAN_TRY(pop_call_args(in.c));
        if (in.b >= p_.calls.size()) base::throw_internal_failure("a call index lies in the call table");
        push_term(KORVAN_TRY(builtin_call_eval(p_.calls[in.b], s_.args, ctx_)));
        return {};
      }
      case kOpCustomCall: {
        KORVAN_TRY(pop_call_args(in.b));
        if (in.a >= p_.calls.size()) base::throw_internal_failure("a call index lies in the call table");
        const sparql_algebra::BuiltinFunction& f = p_.calls[in.a];
        if (f.kind != sparql_algebra::BuiltinFunctionKind::Custom) {
          return std::unexpected(
              EvalError::internal("a custom-call instruction names a built-in function"));
        }
        return std::unexpected(EvalError::unsupported(
            "the function <" + f.custom_iri().str() + "> is not answered yet",
            UnsupportedKind::CustomFunction));
      }
      case kOpPushConstRef: {
        VmValue& v = s_.stack.emplace_back();
        v.tag = Tag::ConstRef;
        v.index = in.a;
        return {};
      }
      case kOpPushAbsentString:
        push_string(std::nullopt);
        return {};
      case kOpToStringArg: {
        const Slot t = KORVAN_TRY(pop_term());
        if (t.kind == Slot::kDataset) {
          std::optional<StringPartsView> view = KORVAN_TRY(dataset_string_parts(ctx_, t.id));
          VmValue& v = s_.stack.emplace_back();
          v.tag = Tag::StringArg;
          v.borrowed = view;
        } else if (t.is_unbound()) {
          push_string(std::nullopt);
        } else {
          push_string(KORVAN_TRY(slot_string_parts(ctx_, t)));
        }
        return {};
      }
      case kOpStrArg:
      case kOpLangArg:
        return str_or_lang(in.op == kOpLangArg);
      case kOpStringPredicate:
        return string_predicate(in.a & 0xFF);
      case kOpMatchRegex:
        return match_regex(in.a);
      case kOpMakeTriple:
        return make_triple((in.a & 0xFF) == 1);
      case kOpMatchLangRange: {
        KORVAN_TRY(check_depth(2));
        const size_t n = s_.stack.size();
        const StringView range = KORVAN_TRY(string_at(n - 1));
        const StringView tag = KORVAN_TRY(string_at(n - 2));
        std::optional<bool> answer;
        if (range.present && tag.present) answer = lang_range_matches(tag.lexical, range.lexical);
        replace_top_with(2, answer);
        return {};
      }
      default:
        base::throw_internal_failure("an expression program holds only known operations");
    }
  }

  [[nodiscard]] std::expected<void, EvalError> logical(uint32_t count, bool is_or) {
    if (s_.stack.size() < count) return std::unexpected(EvalError::internal(std::string(kEmptyStack)));
    const size_t first = s_.stack.size() - count;
    uint8_t acc = is_or ? 0 : 1;
    for (size_t i = first; i < s_.stack.size(); ++i) {
      if (s_.stack[i].tag != Tag::Ebv) {
        s_.stack.resize(first);
        return std::unexpected(wrong_entry("an effective boolean value"));
      }
      const uint8_t v = s_.stack[i].byte;
      if (is_or) {
        if (acc == 0) {
          acc = v;
        } else if (acc == 2 && v == 1) {
          acc = 1;
        }
      } else {
        if (acc == 1) {
          acc = v;
        } else if (acc == 2 && v == 0) {
          acc = 0;
        }
      }
    }
    s_.stack.resize(first);
    push_answer(acc == 2 ? kAnswerError : acc);
    return {};
  }

  [[nodiscard]] std::expected<void, EvalError> in_test(uint32_t target, size_t& pc) {
    const Slot candidate = KORVAN_TRY(pop_term());
    if (s_.stack.empty() || s_.stack.back().tag != Tag::OpenIn) {
      return std::unexpected(wrong_entry("an open IN"));
    }
    VmValue& open = s_.stack.back();
    if (candidate.is_unbound()) {
      open.byte = 1;
      return {};
    }
    bool match = candidate == open.slot;
    if (!match) {
      std::optional<rdf_core::RdfTerm> c = KORVAN_TRY(materialise(candidate));
      const uint8_t answer = owned_term_equal(*open.term, *c);
      if (answer == kAnswerError) open.byte = 1;
      match = answer == kAnswerTrue;
    }
    if (match) {
      s_.stack.pop_back();
      push_bool(true);
      pc = target;
    }
    return {};
  }

  [[nodiscard]] std::expected<void, EvalError> arithmetic(uint32_t op) {
    KORVAN_TRY(check_operands(2));
    const size_t n = s_.stack.size();
    VmValue& l = s_.stack[n - 2];
    const VmValue& r = s_.stack[n - 1];
    std::optional<xsd::XsdValue> result;
    if (!operand_unbound(l) && !operand_unbound(r)) {
      std::optional<xsd::XsdValue> hl, hr;
      const xsd::XsdValue* vl = operand_value(l, hl);
      const xsd::XsdValue* vr = vl != nullptr ? operand_value(r, hr) : nullptr;
      if (vr != nullptr) {
        xsd::XsdResult<xsd::XsdValue> computed =
            op == 0   ? xsd::xsd_value_add(*vl, *vr)
            : op == 1 ? xsd::xsd_value_subtract(*vl, *vr)
            : op == 2 ? xsd::xsd_value_multiply(*vl, *vr)
                      : xsd::xsd_value_divide(*vl, *vr);
        if (computed) result = std::move(*computed);
      }
    }
    s_.stack.pop_back();
    if (result) {
      set_value(s_.stack.back(), std::move(*result));
    } else {
      set_slot(s_.stack.back(), Slot::unbound());
    }
    return {};
  }

  [[nodiscard]] std::expected<void, EvalError> unary(bool minus) {
    KORVAN_TRY(check_operands(1));
    VmValue& t = s_.stack.back();
    std::optional<xsd::XsdValue> holder;
    const xsd::XsdValue* v = operand_unbound(t) ? nullptr : operand_value(t, holder);
    std::optional<xsd::XsdValue> result;
    if (v != nullptr && !minus) {
      if (xsd::xsd_value_is_numeric(*v)) result = *v;
    } else if (v != nullptr) {
      xsd::XsdResult<xsd::XsdValue> negated = xsd::xsd_value_negate(*v);
      if (negated) result = std::move(*negated);
    }
    if (result) {
      set_value(t, std::move(*result));
    } else {
      set_slot(t, Slot::unbound());
    }
    return {};
  }

  [[nodiscard]] std::expected<void, EvalError> str_or_lang(bool lang) {
    const Slot t = KORVAN_TRY(pop_term());
    if (t.is_unbound()) {
      push_string(std::nullopt);
      return {};
    }
    std::optional<StringParts> out;
    if (t.kind == Slot::kDataset) {
      // Dataset texts are borrowed.
      const rdf_core::TermView v = dataset_term_view(ctx_, t);
      VmValue& e = s_.stack.emplace_back();
      e.tag = Tag::StringArg;
      if (!lang && v.kind == rdf_core::TermKind::Iri) e.borrowed = StringPartsView{v.text, {}, {}};
      if (v.kind == rdf_core::TermKind::Literal) {
        e.borrowed = StringPartsView{lang ? v.language.value_or(std::string_view()) : v.text, {}, {}};
      }
      return {};
    } else {
      const rdf_core::RdfTerm& term = scratch_term(ctx_, t.id);
      if (!lang && term.is_iri()) out = StringParts{term.as_iri().text, {}, {}};
      if (term.is_literal()) {
        const rdf_core::RdfLiteral& l = term.as_literal();
        out = lang ? StringParts{l.language.value_or(std::string()), {}, {}}
                   : StringParts{l.lexical_form, {}, {}};
      }
    }
    push_string(std::move(out));
    return {};
  }

  [[nodiscard]] std::expected<void, EvalError> string_predicate(uint32_t which) {
    KORVAN_TRY(check_depth(2));
    const size_t n = s_.stack.size();
    const StringView second = KORVAN_TRY(string_at(n - 1));
    const StringView first = KORVAN_TRY(string_at(n - 2));
    std::optional<bool> answer;
    if (first.present && second.present &&
        !(second.language &&
          (!first.language || !ascii_iequal(*first.language, *second.language)))) {
      switch (which) {
        case 0:
          answer = first.lexical.find(second.lexical) != std::string_view::npos;
          break;
        case 1:
          answer = first.lexical.starts_with(second.lexical);
          break;
        default:
          answer = first.lexical.ends_with(second.lexical);
          break;
      }
    }
    replace_top_with(2, answer);
    return {};
  }

  [[nodiscard]] std::expected<void, EvalError> match_regex(uint32_t site) {
    KORVAN_TRY(check_depth(3));
    const size_t n = s_.stack.size();
    const StringView flags = KORVAN_TRY(string_at(n - 1));
    const StringView pattern = KORVAN_TRY(string_at(n - 2));
    const StringView text = KORVAN_TRY(string_at(n - 3));
    std::optional<bool> answer;
    if (text.present && pattern.present) {
      if (site >= s_.regex_slots.size()) {
        base::throw_internal_failure("a regex site lies in the site table");
      }
      CompiledRegex looked_up;
      const CompiledRegex* re = s_.regex_slots[site] ? &*s_.regex_slots[site] : &looked_up;
      if (!s_.regex_slots[site]) {
        looked_up = regex_cache_get(ctx_.regex_cache, ctx_.governor.get(), pattern.lexical,
                                    flags.present ? flags.lexical : std::string_view());
      }
      if (*re) answer = rdf_core::xsd_regex_is_match(**re, text.lexical);
    }
    replace_top_with(3, answer);
    return {};
  }

  [[nodiscard]] std::expected<void, EvalError> make_triple(bool intern) {
    VmValue object = KORVAN_TRY(pop_any());
    std::optional<rdf_core::RdfTerm> o;
    if (object.tag == Tag::Term) {
      o = KORVAN_TRY(materialise(object.slot));
    } else if (object.tag == Tag::Value) {
      o = xsd_value_literal_term(object.value);
    } else if (object.tag == Tag::TripleValue) {
      o = std::move(object.term);
    } else {
      return std::unexpected(wrong_entry("a term or a triple term value"));
    }
    const Slot p_slot = KORVAN_TRY(pop_term());
    const Slot s_slot = KORVAN_TRY(pop_term());
    std::optional<rdf_core::RdfTerm> p = KORVAN_TRY(materialise(p_slot));
    std::optional<rdf_core::RdfTerm> s = KORVAN_TRY(materialise(s_slot));
    std::optional<rdf_core::RdfTerm> triple =
        builtin_triple_construct(std::move(s), std::move(p), std::move(o));
    if (!intern) {
      VmValue v;
      v.tag = Tag::TripleValue;
      v.term = std::move(triple);
      push(std::move(v));
      return {};
    }
    if (!triple || !rdf_core::term_check_well_formed(*triple)) {
      push_term(Slot::unbound());
      return {};
    }
    push_term(scratch_intern_term(ctx_, std::move(*triple)));
    return {};
  }

  VmState& s_;
  const ExprProgram& p_;
  const Row& row_;
  EvalCtx& ctx_;
};

}  // namespace

VmState vm_state_new(std::shared_ptr<const ExprProgram> program,
                     const sparql_algebra::Expression& expression, const SolutionSchema& schema,
                     EvalCtx& ctx) {
  VmState state;
  if (program->exists_count != 0) state.exists_patterns = expr_exists_patterns(expression);
  for (const sparql_algebra::SharedStr& name : program->variables) {
    std::optional<uint32_t> column;
    for (uint32_t c = 0; c < schema.names.size(); ++c) {
      if (*schema.names[c] == name.view()) {
        column = c;
        break;
      }
    }
    state.variable_columns.push_back(column);
  }
  for (const RegexSite& site : program->regexes) {
    if (site.pattern) {
      state.regex_slots.emplace_back(
          regex_cache_get(ctx.regex_cache, ctx.governor.get(), *site.pattern, site.flags));
    } else {
      state.regex_slots.emplace_back(std::nullopt);
    }
  }
  state.term_cache.assign(program->terms.size(), Slot{kUnresolved, 0});
  state.term_values.assign(program->terms.size(), ConstantValue{});
  state.program = std::move(program);
  return state;
}

VmState vm_state_worker_copy(const VmState& state) {
  VmState copy;
  copy.program = state.program;
  copy.regex_slots = state.regex_slots;
  copy.exists_patterns = state.exists_patterns;
  copy.variable_columns = state.variable_columns;
  copy.term_cache.assign(state.term_cache.size(), Slot{kUnresolved, 0});
  copy.term_values.assign(state.term_values.size(), ConstantValue{});
  return copy;
}

[[nodiscard]] std::expected<Slot, EvalError> vm_run_program(VmState& state, const Row& row,
                                                            EvalCtx& ctx) {
  return Machine(state, row, ctx).run();
}

bool lang_range_matches(std::string_view tag, std::string_view range) {
  if (range == "*") return !tag.empty();
  if (tag.size() == range.size()) return ascii_iequal(tag, range);
  if (tag.size() > range.size()) {
    return tag[range.size()] == '-' && ascii_iequal(tag.substr(0, range.size()), range);
  }
  return false;
}

}  // namespace korvan::sparql_eval

#include "sparql-eval/expr/vm.h"

#include <utility>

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

VmValue term_value(Slot slot) {
  VmValue v;
  v.tag = Tag::Term;
  v.slot = slot;
  return v;
}

VmValue ebv_value(uint8_t byte) {
  VmValue v;
  v.tag = Tag::Ebv;
  v.byte = byte;
  return v;
}

VmValue string_value(std::optional<StringParts> parts) {
  VmValue v;
  v.tag = Tag::StringArg;
  v.string = std::move(parts);
  return v;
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
  void push_term(Slot slot) { s_.stack.push_back(term_value(slot)); }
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

  [[nodiscard]] std::expected<Slot, EvalError> pop_term() {
    VmValue v = KORVAN_TRY(pop_any());
    if (v.tag != Tag::Term) return std::unexpected(wrong_entry("a term"));
    return v.slot;
  }

  [[nodiscard]] std::expected<uint8_t, EvalError> pop_ebv() {
    VmValue v = KORVAN_TRY(pop_any());
    if (v.tag != Tag::Ebv) return std::unexpected(wrong_entry("an effective boolean value"));
    return v.byte;
  }

  // A string argument: owned parts are kept in `holder`, constants are read in place.
  [[nodiscard]] std::expected<StringView, EvalError> pop_string(VmValue& holder) {
    holder = KORVAN_TRY(pop_any());
    if (holder.tag == Tag::ConstRef) {
      if (holder.index >= p_.constants.size()) {
        base::throw_internal_failure("a constant reference lies in the constant table");
      }
      const StringConstant& c = p_.constants[holder.index];
      StringView out{true, c.lexical, std::nullopt};
      if (c.language) out.language = *c.language;
      return out;
    }
    if (holder.tag != Tag::StringArg) return std::unexpected(wrong_entry("a string argument"));
    if (!holder.string) return StringView{};
    StringView out{true, holder.string->lexical, std::nullopt};
    if (holder.string->language) out.language = *holder.string->language;
    return out;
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
      case kOpPushTerm:
        push_term(program_term(in.a));
        return {};
      case kOpLoadVar:
        push_term(row_slot(in.a));
        return {};
      case kOpBound:
        push_bool(row_slot(in.a).is_bound());
        return {};
      case kOpToEbv: {
        const Slot t = KORVAN_TRY(pop_term());
        push(ebv_value(t.is_unbound() ? 2 : slot_effective_boolean(ctx_, t)));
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
        const Slot r = KORVAN_TRY(pop_term());
        const Slot l = KORVAN_TRY(pop_term());
        push_answer(KORVAN_TRY(slot_equal(ctx_, l, r)));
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
        const Slot r = KORVAN_TRY(pop_term());
        const Slot l = KORVAN_TRY(pop_term());
        push_answer(KORVAN_TRY(slot_compare(ctx_, in.a & 0xFF, l, r)));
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
        if (!s_.stack.empty() && s_.stack.back().tag == Tag::Term &&
            s_.stack.back().slot.is_bound()) {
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
        VmValue v;
        v.tag = Tag::ConstRef;
        v.index = in.a;
        push(std::move(v));
        return {};
      }
      case kOpPushAbsentString:
        push(string_value(std::nullopt));
        return {};
      case kOpToStringArg: {
        const Slot t = KORVAN_TRY(pop_term());
        if (t.is_unbound()) {
          push(string_value(std::nullopt));
        } else {
          push(string_value(KORVAN_TRY(slot_string_parts(ctx_, t))));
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
        VmValue range_holder, tag_holder;
        const StringView range = KORVAN_TRY(pop_string(range_holder));
        const StringView tag = KORVAN_TRY(pop_string(tag_holder));
        if (!range.present || !tag.present) {
          push_term(Slot::unbound());
        } else {
          push_bool(lang_range_matches(tag.lexical, range.lexical));
        }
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
    const Slot r = KORVAN_TRY(pop_term());
    const Slot l = KORVAN_TRY(pop_term());
    if (l.is_unbound() || r.is_unbound()) {
      push_term(Slot::unbound());
      return {};
    }
    std::optional<xsd::XsdValue> vl = slot_xsd_value(ctx_, l);
    std::optional<xsd::XsdValue> vr = vl ? slot_xsd_value(ctx_, r) : std::nullopt;
    if (!vl || !vr) {
      push_term(Slot::unbound());
      return {};
    }
    xsd::XsdResult<xsd::XsdValue> result =
        op == 0   ? xsd::xsd_value_add(*vl, *vr)
        : op == 1 ? xsd::xsd_value_subtract(*vl, *vr)
        : op == 2 ? xsd::xsd_value_multiply(*vl, *vr)
                  : xsd::xsd_value_divide(*vl, *vr);
    push_term(result ? intern_xsd_value_literal(ctx_, *result) : Slot::unbound());
    return {};
  }

  [[nodiscard]] std::expected<void, EvalError> unary(bool minus) {
    const Slot t = KORVAN_TRY(pop_term());
    std::optional<xsd::XsdValue> v = t.is_unbound() ? std::nullopt : slot_xsd_value(ctx_, t);
    if (!v) {
      push_term(Slot::unbound());
      return {};
    }
    if (!minus) {
      push_term(xsd::xsd_value_is_numeric(*v) ? intern_xsd_value_literal(ctx_, *v)
                                              : Slot::unbound());
      return {};
    }
    xsd::XsdResult<xsd::XsdValue> negated = xsd::xsd_value_negate(*v);
    push_term(negated ? intern_xsd_value_literal(ctx_, *negated) : Slot::unbound());
    return {};
  }

  [[nodiscard]] std::expected<void, EvalError> str_or_lang(bool lang) {
    const Slot t = KORVAN_TRY(pop_term());
    if (t.is_unbound()) {
      push(string_value(std::nullopt));
      return {};
    }
    std::optional<StringParts> out;
    if (t.kind == Slot::kDataset) {
      const rdf_core::TermView v = dataset_term_view(ctx_, t);
      if (!lang && v.kind == rdf_core::TermKind::Iri) out = StringParts{std::string(v.text), {}, {}};
      if (v.kind == rdf_core::TermKind::Literal) {
        out = lang ? StringParts{v.language ? std::string(*v.language) : std::string(), {}, {}}
                   : StringParts{std::string(v.text), {}, {}};
      }
    } else {
      const rdf_core::RdfTerm& term = scratch_term(ctx_, t.id);
      if (!lang && term.is_iri()) out = StringParts{term.as_iri().text, {}, {}};
      if (term.is_literal()) {
        const rdf_core::RdfLiteral& l = term.as_literal();
        out = lang ? StringParts{l.language.value_or(std::string()), {}, {}}
                   : StringParts{l.lexical_form, {}, {}};
      }
    }
    push(string_value(std::move(out)));
    return {};
  }

  [[nodiscard]] std::expected<void, EvalError> string_predicate(uint32_t which) {
    VmValue second_holder, first_holder;
    const StringView second = KORVAN_TRY(pop_string(second_holder));
    const StringView first = KORVAN_TRY(pop_string(first_holder));
    if (!first.present || !second.present) {
      push_term(Slot::unbound());
      return {};
    }
    if (second.language && (!first.language || !ascii_iequal(*first.language, *second.language))) {
      push_term(Slot::unbound());
      return {};
    }
    bool answer;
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
    push_bool(answer);
    return {};
  }

  [[nodiscard]] std::expected<void, EvalError> match_regex(uint32_t site) {
    VmValue flags_holder, pattern_holder, text_holder;
    const StringView flags = KORVAN_TRY(pop_string(flags_holder));
    const StringView pattern = KORVAN_TRY(pop_string(pattern_holder));
    const StringView text = KORVAN_TRY(pop_string(text_holder));
    if (!text.present || !pattern.present) {
      push_term(Slot::unbound());
      return {};
    }
    if (site >= s_.regex_slots.size()) base::throw_internal_failure("a regex site lies in the site table");
    CompiledRegex re;
    if (s_.regex_slots[site]) {
      re = *s_.regex_slots[site];
    } else {
      re = regex_cache_get(ctx_.regex_cache, ctx_.governor.get(), pattern.lexical,
                           flags.present ? flags.lexical : std::string_view());
    }
    if (!re) {
      push_term(Slot::unbound());
      return {};
    }
    push_bool(rdf_core::xsd_regex_is_match(*re, text.lexical));
    return {};
  }

  [[nodiscard]] std::expected<void, EvalError> make_triple(bool intern) {
    VmValue object = KORVAN_TRY(pop_any());
    std::optional<rdf_core::RdfTerm> o;
    if (object.tag == Tag::Term) {
      o = KORVAN_TRY(materialise(object.slot));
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

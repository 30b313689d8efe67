#include "rdf-core/terms/term_ops.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "base/internal_failure.h"
#include "base/try.h"
#include "iri/base_scope.h"
#include "lex/walk.h"
#include "rdf-core/terms/internal/debug_options.h"
#include "rdf-core/terms/internal/text_order.h"

namespace korvan::rdf_core {

namespace {

constexpr std::size_t kPairInline = 16;
constexpr std::size_t kVisitInline = 16;

using TermPair = std::pair<const RdfTerm*, const RdfTerm*>;

using internal::compare_language;
using internal::compare_text;
using internal::kind_rank;

std::strong_ordering shallow_cmp(const RdfTerm& a, const RdfTerm& b) {
  if (a.kind() != b.kind()) return kind_rank(a.kind()) <=> kind_rank(b.kind());
  switch (a.kind()) {
    case TermKind::Iri:
      return compare_text(a.as_iri().text, b.as_iri().text);
    case TermKind::Blank: {
      if (auto c = compare_text(a.as_blank().label, b.as_blank().label); c != 0) return c;
      return a.as_blank().scope <=> b.as_blank().scope;
    }
    case TermKind::Literal: {
      const RdfLiteral& x = a.as_literal();
      const RdfLiteral& y = b.as_literal();
      if (auto c = compare_text(x.datatype, y.datatype); c != 0) return c;
      if (auto c = compare_language(x.language, y.language); c != 0) return c;
      if (auto c = compare_text(x.lexical_form, y.lexical_form); c != 0) return c;
      return x.direction <=> y.direction;
    }
    case TermKind::Triple:
      break;
  }
  return std::strong_ordering::equal;
}

// Pushes the part pairs of two triple terms so that the subjects are compared first.
template <typename Stack>
void push_part_pairs(Stack& stack, const RdfTerm& a, const RdfTerm& b) {
  const RdfTriple& x = a.as_triple();
  const RdfTriple& y = b.as_triple();
  stack.push(TermPair{&x.object(), &y.object()});
  stack.push(TermPair{&x.predicate(), &y.predicate()});
  stack.push(TermPair{&x.subject(), &y.subject()});
}

template <typename Stack>
void push_parts(Stack& stack, const RdfTerm& term) {
  const RdfTriple& t = term.as_triple();
  stack.push(&t.object());
  stack.push(&t.predicate());
  stack.push(&t.subject());
}

void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void put_sized(std::string& out, std::string_view text) {
  put_u64(out, text.size());
  out.append(text);
}

}  // namespace

bool rdf_term_shallow_eq(const RdfTerm& a, const RdfTerm& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case TermKind::Iri:
      return a.as_iri().text == b.as_iri().text;
    case TermKind::Blank:
      return a.as_blank().label == b.as_blank().label && a.as_blank().scope == b.as_blank().scope;
    case TermKind::Literal: {
      const RdfLiteral& x = a.as_literal();
      const RdfLiteral& y = b.as_literal();
      return x.lexical_form == y.lexical_form && x.datatype == y.datatype &&
             x.language == y.language && x.direction == y.direction;
    }
    case TermKind::Triple:
      break;
  }
  return true;
}

bool rdf_term_eq_nonrecursive(const RdfTerm& a, const RdfTerm& b) {
  if (!rdf_term_shallow_eq(a, b)) return false;
  if (!a.is_triple()) return true;
  lex::WalkStack<TermPair, kPairInline> stack;
  push_part_pairs(stack, a, b);
  while (std::optional<TermPair> pair = stack.pop()) {
    const RdfTerm& x = *pair->first;
    const RdfTerm& y = *pair->second;
    if (!rdf_term_shallow_eq(x, y)) return false;
    if (x.is_triple()) push_part_pairs(stack, x, y);
  }
  return true;
}

std::strong_ordering rdf_term_cmp(const RdfTerm& a, const RdfTerm& b) {
  if (auto c = shallow_cmp(a, b); c != 0 || !a.is_triple()) return c;
  lex::WalkStack<TermPair, kPairInline> stack;
  push_part_pairs(stack, a, b);
  while (std::optional<TermPair> pair = stack.pop()) {
    const RdfTerm& x = *pair->first;
    const RdfTerm& y = *pair->second;
    if (auto c = shallow_cmp(x, y); c != 0) return c;
    if (x.is_triple()) push_part_pairs(stack, x, y);
  }
  return std::strong_ordering::equal;
}

bool operator==(const RdfTerm& a, const RdfTerm& b) { return rdf_term_eq_nonrecursive(a, b); }

std::strong_ordering operator<=>(const RdfTerm& a, const RdfTerm& b) { return rdf_term_cmp(a, b); }

void rdf_term_hash(const RdfTerm& term, hash::FixedHasher& hasher) {
  lex::WalkStack<const RdfTerm*, kVisitInline> stack;
  stack.push(&term);
  while (std::optional<const RdfTerm*> next = stack.pop()) {
    const RdfTerm& node = **next;
    hasher.write_int(static_cast<std::uint64_t>(node.kind()));
    switch (node.kind()) {
      case TermKind::Iri:
        hasher.write_text(node.as_iri().text);
        break;
      case TermKind::Blank:
        hasher.write_text(node.as_blank().label);
        hasher.write_int(node.as_blank().scope);
        break;
      case TermKind::Literal: {
        const RdfLiteral& literal = node.as_literal();
        hasher.write_text(literal.lexical_form);
        hasher.write_text(literal.datatype);
        if (literal.language) {
          hasher.write_int(1);
          hasher.write_text(*literal.language);
        } else {
          hasher.write_int(0);
        }
        if (literal.direction) {
          hasher.write_int(1);
          hasher.write_int(static_cast<std::uint64_t>(*literal.direction));
        } else {
          hasher.write_int(0);
        }
        break;
      }
      case TermKind::Triple:
        push_parts(stack, node);
        break;
    }
  }
}

std::uint64_t rdf_term_hash_value(const RdfTerm& term) {
  hash::FixedHasher hasher;
  rdf_term_hash(term, hasher);
  return hasher.finish();
}

void rdf_term_write_binary_key(const RdfTerm& node, std::string& out,
                               std::vector<const RdfTerm*>& work) {
  out.push_back(static_cast<char>(node.kind()));
  switch (node.kind()) {
    case TermKind::Iri:
      put_sized(out, node.as_iri().text);
      break;
    case TermKind::Blank:
      put_sized(out, node.as_blank().label);
      put_u32(out, node.as_blank().scope);
      break;
    case TermKind::Literal: {
      const RdfLiteral& literal = node.as_literal();
      put_sized(out, literal.lexical_form);
      put_sized(out, literal.datatype);
      if (literal.language) {
        out.push_back(1);
        put_sized(out, *literal.language);
      } else {
        out.push_back(0);
      }
      if (literal.direction) {
        out.push_back(1);
        out.push_back(static_cast<char>(*literal.direction));
      } else {
        out.push_back(0);
      }
      break;
    }
    case TermKind::Triple: {
      const RdfTriple& t = node.as_triple();
      work.push_back(&t.object());
      work.push_back(&t.predicate());
      work.push_back(&t.subject());
      break;
    }
  }
}

std::string rdf_term_binary_key(const RdfTerm& term) {
  std::string out;
  std::vector<const RdfTerm*> work{&term};
  while (!work.empty()) {
    const RdfTerm* node = work.back();
    work.pop_back();
    rdf_term_write_binary_key(*node, out, work);
  }
  return out;
}

[[nodiscard]] std::expected<void, iri::IriError> rdf_term_check_iris(const RdfTerm& term) {
  static const iri::BaseStack kNoBases;
  auto check = [](std::string_view text) -> std::expected<void, iri::IriError> {
    if (text.empty()) return std::unexpected(iri::IriError::relative_no_base(text));
    KORVAN_TRY(iri::iri_resolve_against_innermost_base(kNoBases, text));
    return {};
  };
  lex::WalkStack<const RdfTerm*, kVisitInline> stack;
  stack.push(&term);
  while (std::optional<const RdfTerm*> next = stack.pop()) {
    const RdfTerm& node = **next;
    switch (node.kind()) {
      case TermKind::Iri:
        if (auto ok = check(node.as_iri().text); !ok) return ok;
        break;
      case TermKind::Literal:
        if (auto ok = check(node.as_literal().datatype); !ok) return ok;
        break;
      case TermKind::Blank:
        break;
      case TermKind::Triple:
        push_parts(stack, node);
        break;
    }
  }
  return {};
}

// ---- Debug text ----

std::string rdf_term_debug(const RdfTerm& term, bool alternate) {
  using lex::DebugEvent;
  std::string out;
  lex::debug_walk_write<RdfTerm>(out, alternate, term, [](const RdfTerm& node, auto&& emit) {
    switch (node.kind()) {
      case TermKind::Iri:
        emit(DebugEvent::open_tuple("Iri"));
        emit(DebugEvent::quoted(node.as_iri().text));
        emit(DebugEvent::close_tuple());
        return;
      case TermKind::Blank:
        emit(DebugEvent::open_struct("Blank"));
        emit(DebugEvent::field("label"));
        emit(DebugEvent::quoted(node.as_blank().label));
        emit(DebugEvent::field("scope"));
        emit(DebugEvent::open_tuple("BlankScope"));
        emit(DebugEvent::unsigned_number(node.as_blank().scope));
        emit(DebugEvent::close_tuple());
        emit(DebugEvent::close_struct());
        return;
      case TermKind::Literal: {
        const RdfLiteral& literal = node.as_literal();
        emit(DebugEvent::open_struct("Literal"));
        emit(DebugEvent::field("lexical_form"));
        emit(DebugEvent::quoted(literal.lexical_form));
        emit(DebugEvent::field("datatype"));
        emit(DebugEvent::quoted(literal.datatype));
        emit(DebugEvent::field("language"));
        internal::emit_debug_quoted_option(emit, literal.language);
        emit(DebugEvent::field("direction"));
        internal::emit_debug_direction_option(emit, literal.direction);
        emit(DebugEvent::close_struct());
        return;
      }
      case TermKind::Triple:
        break;
    }
    const RdfTriple& t = node.as_triple();
    emit(DebugEvent::open_struct("Triple"));
    emit(DebugEvent::field("s"));
    emit(DebugEvent::nested(t.subject()));
    emit(DebugEvent::field("p"));
    emit(DebugEvent::nested(t.predicate()));
    emit(DebugEvent::field("o"));
    emit(DebugEvent::nested(t.object()));
    emit(DebugEvent::close_struct());
  });
  return out;
}

}  // namespace korvan::rdf_core

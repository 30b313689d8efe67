#include "rdf-core/term_ops.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "iri/base_scope.h"
#include "hash/internal_failure.h"
#include "lex/quote.h"
#include "rdf-core/term_fold.h"

namespace korvan::rdf_core {

namespace {

constexpr std::size_t kPairInline = 16;
constexpr std::size_t kVisitInline = 16;

using TermPair = std::pair<const RdfTerm*, const RdfTerm*>;

std::strong_ordering compare_text(std::string_view a, std::string_view b) {
  int c = a.compare(b);  // memcmp: unsigned bytes, a proper prefix first
  return c < 0 ? std::strong_ordering::less
               : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

std::strong_ordering compare_language(const std::optional<std::string>& a,
                                      const std::optional<std::string>& b) {
  if (!a || !b) return a.has_value() <=> b.has_value();
  return compare_text(*a, *b);
}

int kind_rank(TermKind kind) {
  switch (kind) {
    case TermKind::Iri:
      return 0;
    case TermKind::Literal:
      return 1;
    case TermKind::Blank:
      return 2;
    case TermKind::Triple:
      break;
  }
  return 3;
}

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
  TermWalkStack<TermPair, kPairInline> stack;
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
  TermWalkStack<TermPair, kPairInline> stack;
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
  TermWalkStack<const RdfTerm*, kVisitInline> stack;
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

std::expected<void, iri::IriError> rdf_term_check_iris(const RdfTerm& term) {
  static const iri::BaseStack kNoBases;
  auto check = [](std::string_view text) -> std::expected<void, iri::IriError> {
    if (text.empty()) return std::unexpected(iri::IriError::relative_no_base(text));
    auto resolved = iri::iri_resolve_against_innermost_base(kNoBases, text);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    return {};
  };
  TermWalkStack<const RdfTerm*, kVisitInline> stack;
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

namespace {

// A small event-driven writer of the structural debug notation. Events are produced per term
// node and consumed from an explicit stack, so nesting depth never reaches the call stack.
class DebugWriter {
 public:
  explicit DebugWriter(bool alternate) : alternate_(alternate) {}

  enum class Container : std::uint8_t { Struct, Tuple };

  void open_struct(std::string_view name) {
    begin_element();
    out_ += name;
    open_.push_back({Container::Struct, 0});
  }
  void field(std::string_view name) {
    Open& open = open_.back();
    if (alternate_) {
      if (open.count == 0) {
        out_ += " {";
        ++depth_;
      }
      indent();
    } else {
      out_ += open.count == 0 ? " { " : ", ";
    }
    ++open.count;
    out_ += name;
    out_ += ": ";
    in_field_ = true;
  }
  void close_struct() {
    Open open = open_.back();
    open_.pop_back();
    if (open.count > 0) {
      if (alternate_) {
        --depth_;
        indent();
        out_ += '}';
      } else {
        out_ += " }";
      }
    }
    end_element();
  }
  void open_tuple(std::string_view name) {
    begin_element();
    out_ += name;
    open_.push_back({Container::Tuple, 0});
  }
  void close_tuple() {
    Open open = open_.back();
    open_.pop_back();
    if (open.count > 0) {
      if (alternate_) {
        --depth_;
        indent();
      }
      out_ += ')';
    }
    end_element();
  }
  void value(std::string_view text) {
    begin_element();
    out_ += text;
    end_element();
  }
  void quoted(std::string_view text) {
    std::string q;
    lex::append_quoted_text(q, text);
    value(q);
  }

  std::string take() { return std::move(out_); }

 private:
  struct Open {
    Container kind;
    std::size_t count;
  };

  void indent() {
    out_ += '\n';
    out_.append(4 * depth_, ' ');
  }
  void begin_element() {
    if (in_field_) {
      in_field_ = false;
      return;
    }
    if (open_.empty()) return;
    Open& open = open_.back();
    if (open.kind == Container::Tuple) {
      if (alternate_) {
        if (open.count == 0) {
          out_ += '(';
          ++depth_;
        }
        indent();
      } else {
        out_ += open.count == 0 ? "(" : ", ";
      }
      ++open.count;
    }
  }
  void end_element() {
    if (alternate_ && !open_.empty()) out_ += ',';
  }

  bool alternate_;
  bool in_field_ = false;
  std::size_t depth_ = 0;
  std::vector<Open> open_;
  std::string out_;
};

}  // namespace

std::string rdf_term_debug(const RdfTerm& term, bool alternate) {
  DebugWriter writer(alternate);
  // Each entry is a term to render or, with a null term, the close of a triple's struct;
  // a field name before a part is carried with it.
  struct Entry {
    const RdfTerm* term;
    std::string_view field;
  };
  TermWalkStack<Entry, 32> stack;
  stack.push({&term, {}});
  while (std::optional<Entry> entry = stack.pop()) {
    if (!entry->field.empty()) writer.field(entry->field);
    if (entry->term == nullptr) {
      writer.close_struct();
      continue;
    }
    const RdfTerm& node = *entry->term;
    switch (node.kind()) {
      case TermKind::Iri:
        writer.open_tuple("Iri");
        writer.quoted(node.as_iri().text);
        writer.close_tuple();
        break;
      case TermKind::Blank:
        writer.open_struct("Blank");
        writer.field("label");
        writer.quoted(node.as_blank().label);
        writer.field("scope");
        writer.open_tuple("BlankScope");
        writer.value(std::to_string(node.as_blank().scope));
        writer.close_tuple();
        writer.close_struct();
        break;
      case TermKind::Literal: {
        const RdfLiteral& literal = node.as_literal();
        writer.open_struct("Literal");
        writer.field("lexical_form");
        writer.quoted(literal.lexical_form);
        writer.field("datatype");
        writer.quoted(literal.datatype);
        writer.field("language");
        if (literal.language) {
          writer.open_tuple("Some");
          writer.quoted(*literal.language);
          writer.close_tuple();
        } else {
          writer.value("None");
        }
        writer.field("direction");
        if (literal.direction) {
          writer.open_tuple("Some");
          writer.value(*literal.direction == BaseDirection::Ltr ? "Ltr" : "Rtl");
          writer.close_tuple();
        } else {
          writer.value("None");
        }
        writer.close_struct();
        break;
      }
      case TermKind::Triple: {
        const RdfTriple& t = node.as_triple();
        writer.open_struct("Triple");
        stack.push({nullptr, {}});
        stack.push({&t.object(), "o"});
        stack.push({&t.predicate(), "p"});
        stack.push({&t.subject(), "s"});
        break;
      }
    }
  }
  return writer.take();
}

}  // namespace korvan::rdf_core

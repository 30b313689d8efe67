// Token access, the shared token readers, positioned errors and the parse-wide variable scope.
#include <algorithm>

#include "sparql-algebra/parser/internal/parser.h"

namespace korvan::sparql_algebra::internal {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool Parser::at_keyword(std::string_view keyword, size_t ahead) const {
  const SparqlToken* t = peek(ahead);
  return t != nullptr && t->kind == SparqlTokenKind::Word &&
         equals_ignoring_ascii_case(t->text.view(), keyword);
}

bool Parser::at_exact_word(std::string_view word, size_t ahead) const {
  const SparqlToken* t = peek(ahead);
  return t != nullptr && t->kind == SparqlTokenKind::Word && t->text.view() == word;
}

uint64_t Parser::offset_of(size_t index) const {
  return index < tokens_.size() ? tokens_[index].start : text_.size();
}

uint64_t Parser::here() const { return offset_of(cursor_); }

std::string Parser::found() const { return sparql_token_debug_fmt_optional(peek()); }

SparqlParseError Parser::syntax(std::string message) const {
  return SparqlParseError::syntax(std::move(message), here());
}

SparqlParseError Parser::syntax_at(std::string message, uint64_t byte) {
  return SparqlParseError::syntax(std::move(message), byte);
}

[[nodiscard]] Result<void> Parser::expect_keyword(std::string_view keyword) {
  if (!at_keyword(keyword)) {
    return std::unexpected(
        syntax("expected keyword " + std::string(keyword) + ", found " + found()));
  }
  advance();
  return {};
}

[[nodiscard]] Result<void> Parser::expect_token(SparqlTokenKind kind) {
  if (!at(kind)) {
    return std::unexpected(
        syntax("expected " + std::string(sparql_token_kind_name(kind)) + ", found " + found()));
  }
  advance();
  return {};
}

[[nodiscard]] Result<SharedStr> Parser::read_iri_token() {
  const SparqlToken* t = peek();
  if (t != nullptr) advance();
  if (t != nullptr && t->kind == SparqlTokenKind::Iri) return resolve_iri_reference(t->text.view());
  if (t != nullptr && t->kind == SparqlTokenKind::PrefixedName) {
    return expand_prefixed_name(t->prefix, t->text.view());
  }
  return std::unexpected(syntax("expected an IRI, found " + sparql_token_debug_fmt_optional(t)));
}

[[nodiscard]] Result<SharedStr> Parser::read_variable_token() {
  const SparqlToken* t = peek();
  if (t != nullptr) advance();
  if (t != nullptr && t->kind == SparqlTokenKind::Variable) return SharedStr(t->text.view());
  return std::unexpected(
      syntax("expected a variable, found " + sparql_token_debug_fmt_optional(t)));
}

std::optional<SharedStr> Parser::current_base_iri() const {
  if (bases_.empty()) return std::nullopt;
  return SharedStr(bases_.back().iri.text());
}

// ---- Parse-wide variable scope ------------------------------------------------------------

void Parser::open_variable_scope() {
  scope_marks_.emplace_back(scope_names_.size(), scope_names_.size());
}

// An EXISTS sees the names of the scope around it: its mark keeps the enclosing visible start.
void Parser::open_exists_scope() {
  const size_t visible = scope_marks_.empty() ? scope_names_.size() : scope_marks_.back().first;
  scope_marks_.emplace_back(visible, scope_names_.size());
}

void Parser::close_variable_scope() {
  if (scope_marks_.empty()) base::throw_internal_failure("a variable scope closes after it opens");
  scope_names_.resize(std::min(scope_names_.size(), scope_marks_.back().second));
  scope_marks_.pop_back();
}

void Parser::scope_add_name(const SharedStr& name) { scope_names_.push_back(name); }

void Parser::scope_add_names(const std::vector<SharedStr>& names) {
  if (scope_marks_.empty()) return;
  for (const SharedStr& name : names) scope_names_.push_back(name);
}

std::vector<SharedStr> Parser::visible_scope_names() const {
  const size_t start = scope_marks_.empty() ? 0 : scope_marks_.back().first;
  return std::vector<SharedStr>(scope_names_.begin() + static_cast<std::ptrdiff_t>(start),
                                scope_names_.end());
}

// ---- Pattern and expression builders ------------------------------------------------------

bool is_empty_bgp(const GraphPattern& pattern) {
  const auto* bgp = pattern.get_if<GraphPattern::Bgp>();
  return bgp != nullptr && bgp->patterns.empty();
}

GraphPattern join_patterns(GraphPattern left, GraphPattern right) {
  if (is_empty_bgp(left)) return right;
  if (is_empty_bgp(right)) return left;
  auto* l = left.get_if<GraphPattern::Bgp>();
  auto* r = right.get_if<GraphPattern::Bgp>();
  if (l != nullptr && r != nullptr) {
    for (TriplePattern& triple : r->patterns) l->patterns.push_back(std::move(triple));
    return left;
  }
  return GraphPattern::Join{make_box(std::move(left)), make_box(std::move(right))};
}

GraphPattern extend_union(GraphPattern left, GraphPattern right) {
  if (auto* u = left.get_if<GraphPattern::Union>()) {
    u->arms.push_back(std::move(right));
    return left;
  }
  GraphPattern::Union u;
  u.arms.push_back(std::move(left));
  u.arms.push_back(std::move(right));
  return u;
}

template <class Nary>
Expression extend_nary(Expression left, Expression right) {
  if (auto* n = left.get_if<Nary>()) {
    n->operands.push_back(std::move(right));
    return left;
  }
  Nary n;
  n.operands.push_back(std::move(left));
  n.operands.push_back(std::move(right));
  return n;
}

Expression extend_or(Expression left, Expression right) {
  return extend_nary<Expression::Or>(std::move(left), std::move(right));
}

Expression extend_and(Expression left, Expression right) {
  return extend_nary<Expression::And>(std::move(left), std::move(right));
}

Expression extend_arithmetic_chain(Expression left, ArithmeticOp op, Expression right) {
  if (auto* chain = left.get_if<Expression::Arithmetic>()) {
    chain->rest.push_back(ArithmeticStep{op, std::move(right)});
    return left;
  }
  Expression::Arithmetic chain;
  chain.first = make_box(std::move(left));
  chain.rest.push_back(ArithmeticStep{op, std::move(right)});
  return chain;
}

}  // namespace korvan::sparql_algebra::internal

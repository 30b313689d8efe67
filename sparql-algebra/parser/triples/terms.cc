// RDF terms: IRIs, prefixed names, variables, blank nodes, literals and triple terms.
#include "base/try.h"
#include "iri/language_tag.h"
#include "iri/parsed_iri.h"
#include "lex/escape/string_escape.h"
#include "sparql-algebra/parser/internal/parser.h"

namespace korvan::sparql_algebra::internal {

namespace {

SparqlParseError invalid_iri(std::string_view text, std::string message) {
  SparqlParseError e;
  e.kind = SparqlParseErrorKind::InvalidIri;
  e.iri = std::string(text);
  e.message = std::move(message);
  return e;
}

}  // namespace

[[nodiscard]] Result<SharedStr> Parser::resolve_iri_reference(std::string_view text) {
  auto resolved = iri::iri_resolve_against_innermost_base(bases_, text);
  if (!resolved) {
    return std::unexpected(invalid_iri(
        text, std::string(resolved.error().code()) + ": " + resolved.error().message()));
  }
  return SharedStr(resolved->text());
}

[[nodiscard]] Result<SharedStr> Parser::iri_term_from_text(std::string_view text) {
  auto parsed = iri::iri_parse_components(text);
  if (!parsed) return std::unexpected(invalid_iri(text, parsed.error().message()));
  if (!parsed->scheme) {
    return std::unexpected(
        invalid_iri(text, "relative IRI reference in term position (no scheme)"));
  }
  return SharedStr(text);
}

bool plain_local_name(const PrefixNamespace& ns, std::string_view local) {
  if (!ns.open_tail) return false;
  for (size_t i = 0; i < local.size(); ++i) {
    const char c = local[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-._~!$&'()*+,;=:@/").find(c) != std::string_view::npos;
    if (plain) continue;
    if (c == '%' && i + 2 < local.size() && lex::hex_digit_value(local[i + 1]) >= 0 &&
        lex::hex_digit_value(local[i + 2]) >= 0) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

std::optional<std::string> Parser::prefixed_name_iri(std::string_view prefix,
                                                     std::string_view local) const {
  auto ns = prefixes_.find(prefix);
  if (ns == prefixes_.end()) return std::nullopt;
  std::string iri = ns->second.iri;
  iri.append(local);
  if (!plain_local_name(ns->second, local)) {
    auto parsed = iri::iri_parse_components(iri);
    if (!parsed || !parsed->scheme) return std::nullopt;
  }
  return iri;
}

[[nodiscard]] Result<SharedStr> Parser::expand_prefixed_name(std::string_view prefix,
                                                             std::string_view local) {
  auto ns = prefixes_.find(prefix);
  if (ns == prefixes_.end()) {
    return std::unexpected(syntax("undeclared prefix " + std::string(prefix)));
  }
  std::string iri = ns->second.iri;
  iri.append(local);
  if (plain_local_name(ns->second, local)) return SharedStr(iri);
  return iri_term_from_text(iri);
}

bool Parser::is_property_function_iri(std::string_view iri) const {
  for (const std::string& ns : context_.property_fn_namespaces) {
    if (iri.starts_with(ns)) return true;
  }
  for (const std::string& relation : context_.registered_relations) {
    if (iri == relation) return true;
  }
  return false;
}

TermPattern Parser::fresh_anonymous_blank_node() {
  return BlankNode{SharedStr(anon_prefix_ + std::to_string(anon_counter_++))};
}

[[nodiscard]] Result<TermPattern> Parser::blank_node_from_label(std::string_view label,
                                                                uint64_t position) {
  if (current_bgp_) {
    auto [entry, inserted] = label_bgp_.try_emplace(label, *current_bgp_);
    if (!inserted && entry->second != *current_bgp_) {
      return std::unexpected(syntax_at(
          "blank node label _:" + std::string(label) +
              " is used in two different basic graph patterns; a blank node label is scoped to "
              "the one basic graph pattern it appears in",
          position));
    }
  }
  return BlankNode{SharedStr(label)};
}

[[nodiscard]] Result<NamedNodePattern> Parser::read_triple_term_verb() {
  if (at(SparqlTokenKind::Variable)) return Variable{KORVAN_TRY(read_variable_token())};
  if (at_exact_word("a")) {
    advance();
    return NamedNode{SharedStr(kRdfType)};
  }
  return NamedNode{KORVAN_TRY(read_iri_token())};
}

[[nodiscard]] Result<std::pair<std::string_view, std::optional<BaseDirection>>>
Parser::check_language_tag(std::string_view text, uint64_t position) {
  std::string_view tag = text;
  std::optional<BaseDirection> direction;
  if (const size_t cut = text.find("--"); cut != std::string_view::npos) {
    const std::string_view suffix = text.substr(cut + 2);
    if (suffix == "ltr") {
      direction = BaseDirection::Ltr;
    } else if (suffix == "rtl") {
      direction = BaseDirection::Rtl;
    } else {
      return std::unexpected(syntax_at("invalid base direction `--" + std::string(suffix) +
                                           "` in `@" + std::string(text) +
                                           "`: must be exactly `ltr` or `rtl` (lower case)",
                                       position));
    }
    tag = text.substr(0, cut);
  }
  if (auto parsed = iri::language_tag_parse(tag, iri::LanguageTagMode::Lenient); !parsed) {
    return std::unexpected(
        syntax_at("invalid language tag `@" + std::string(text) +
                      "`: " + std::string(iri::language_tag_error_message(parsed.error())) + " [" +
                      std::string(iri::language_tag_error_label(parsed.error())) + "]",
                  position));
  }
  return std::pair{tag, direction};
}

[[nodiscard]] Result<AlgebraLiteral> Parser::read_literal() {
  std::string_view sign;
  if (at(SparqlTokenKind::Plus) || at(SparqlTokenKind::Minus)) {
    sign = at(SparqlTokenKind::Plus) ? "+" : "-";
    advance();
  }
  const SparqlToken* t = peek();
  if (t != nullptr) advance();
  auto numeric = [&](std::string_view datatype) {
    std::string lexical(sign);
    lexical.append(t->text.view());
    return AlgebraLiteral{SharedStr(lexical), SharedStr(datatype), std::nullopt, std::nullopt};
  };
  const SparqlTokenKind kind = t == nullptr ? SparqlTokenKind::Dot : t->kind;
  if (t != nullptr && kind == SparqlTokenKind::Integer) return numeric(kXsdInteger);
  if (t != nullptr && kind == SparqlTokenKind::Decimal) return numeric(kXsdDecimal);
  if (t != nullptr && kind == SparqlTokenKind::Double) return numeric(kXsdDouble);
  if (!sign.empty()) {
    return std::unexpected(
        syntax("expected a numeral after the sign, found " + sparql_token_debug_fmt_optional(t)));
  }
  if (t != nullptr &&
      (kind == SparqlTokenKind::StringLit || kind == SparqlTokenKind::LongStringLit)) {
    AlgebraLiteral literal{SharedStr(t->text.view()), SharedStr(kXsdString), std::nullopt,
                           std::nullopt};
    if (at(SparqlTokenKind::LangTag)) {
      const SparqlToken& tag_token = *peek();
      advance();
      auto [tag, direction] =
          KORVAN_TRY(check_language_tag(tag_token.text.view(), tag_token.start));
      literal.language = SharedStr(tag);
      literal.direction = direction;
      literal.datatype = SharedStr(direction ? kRdfDirLangString : kRdfLangString);
    } else if (at(SparqlTokenKind::HatHat)) {
      advance();
      literal.datatype = KORVAN_TRY(read_iri_token());
    }
    return literal;
  }
  if (t != nullptr && kind == SparqlTokenKind::Word &&
      (t->text.view() == "true" || t->text.view() == "false")) {
    return AlgebraLiteral{SharedStr(t->text.view()), SharedStr(kXsdBoolean), std::nullopt,
                          std::nullopt};
  }
  return std::unexpected(syntax("expected a literal, found " + sparql_token_debug_fmt_optional(t)));
}

[[nodiscard]] Result<TermPattern> Parser::read_term() {
  // One entry per open `<<`: whether `(` followed it, and the parts read so far.
  struct OpenTriple {
    bool parenthesised = false;
    std::optional<TermPattern> subject;
    std::optional<NamedNodePattern> verb;
  };
  std::vector<OpenTriple> open;
  for (;;) {
    while (at(SparqlTokenKind::TripleOpen)) {
      advance();
      const bool parenthesised = at(SparqlTokenKind::LParen);
      if (parenthesised) advance();
      open.push_back(OpenTriple{parenthesised, std::nullopt, std::nullopt});
    }
    const SparqlToken* t = peek();
    const SparqlTokenKind kind = t == nullptr ? SparqlTokenKind::Dot : t->kind;
    TermPattern primary;
    if (t == nullptr) {
      return std::unexpected(syntax("expected an RDF term, found None"));
    } else if (kind == SparqlTokenKind::Iri || kind == SparqlTokenKind::PrefixedName) {
      primary = NamedNode{KORVAN_TRY(read_iri_token())};
    } else if (kind == SparqlTokenKind::Variable) {
      primary = Variable{KORVAN_TRY(read_variable_token())};
    } else if (kind == SparqlTokenKind::BlankNodeLabel) {
      advance();
      primary = KORVAN_TRY(blank_node_from_label(t->text.view(), t->start));
    } else if (kind == SparqlTokenKind::Anon) {
      advance();
      primary = fresh_anonymous_blank_node();
    } else if (kind == SparqlTokenKind::StringLit || kind == SparqlTokenKind::LongStringLit ||
               kind == SparqlTokenKind::Integer || kind == SparqlTokenKind::Decimal ||
               kind == SparqlTokenKind::Double || kind == SparqlTokenKind::Plus ||
               kind == SparqlTokenKind::Minus || at_exact_word("true") || at_exact_word("false")) {
      primary = KORVAN_TRY(read_literal());
    } else {
      return std::unexpected(syntax("expected an RDF term, found " + found()));
    }
    // Fill the innermost open triple term; a finished one is the primary of the one around it.
    for (;;) {
      if (open.empty()) return primary;
      OpenTriple& triple = open.back();
      if (!triple.subject) {
        triple.subject = std::move(primary);
        triple.verb = KORVAN_TRY(read_triple_term_verb());
        break;
      }
      if (triple.parenthesised) KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
      KORVAN_TRY(expect_token(SparqlTokenKind::TripleClose));
      primary = TermPattern::Triple(
          TriplePattern{std::move(*triple.subject), std::move(*triple.verb), std::move(primary)});
      open.pop_back();
    }
  }
}

}  // namespace korvan::sparql_algebra::internal

// Verbs and property paths. Parenthesised groups live on an explicit stack of frames, so paths
// nest to any depth without recursion.
#include <charconv>

#include "base/try.h"
#include "sparql-algebra/parser/internal/parser.h"

namespace korvan::sparql_algebra::internal {

namespace {

// Appends `element` to a list node of kind `List` (a Sequence or an Alternative), or starts one.
template <class List>
PropertyPath extend_path_list(std::optional<PropertyPath> pending, PropertyPath element) {
  if (!pending) return element;
  if (auto* list = pending->get_if<List>()) {
    list->paths.push_back(std::move(element));
    return std::move(*pending);
  }
  List list;
  list.paths.push_back(std::move(*pending));
  list.paths.push_back(std::move(element));
  return list;
}

}  // namespace

[[nodiscard]] Result<std::optional<uint32_t>> Parser::read_path_range_bound() {
  if (!at(SparqlTokenKind::Integer)) return std::nullopt;
  const SparqlToken& token = *peek();
  std::string_view digits = token.text.view();
  if (digits.starts_with('+')) digits.remove_prefix(1);
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return std::unexpected(syntax_at(
        "path range bound " + std::string(token.text.view()) + " is not a valid u32", token.start));
  }
  advance();
  return value;
}

[[nodiscard]] Result<PropertyPath> Parser::read_path_modifier(PropertyPath element) {
  if (at(SparqlTokenKind::Star)) {
    advance();
    return PropertyPath::ZeroOrMore{make_box(std::move(element))};
  }
  if (at(SparqlTokenKind::Plus)) {
    advance();
    return PropertyPath::OneOrMore{make_box(std::move(element))};
  }
  if (at(SparqlTokenKind::Question)) {
    advance();
    return PropertyPath::ZeroOrOne{make_box(std::move(element))};
  }
  if (!at(SparqlTokenKind::LBrace)) return element;
  advance();
  const std::optional<uint32_t> min = KORVAN_TRY(read_path_range_bound());
  bool comma = false;
  std::optional<uint32_t> max;
  if (at(SparqlTokenKind::Comma)) {
    advance();
    comma = true;
    max = KORVAN_TRY(read_path_range_bound());
  }
  KORVAN_TRY(expect_token(SparqlTokenKind::RBrace));
  PropertyPath::Range range;
  range.inner = make_box(std::move(element));
  if (!comma) {
    if (!min) return std::unexpected(syntax("empty path range {} is not allowed"));
    range.min = *min;
    range.max = *min;
  } else if (min && max) {
    if (*max < *min) {
      return std::unexpected(syntax("path range lower bound " + std::to_string(*min) +
                                    " exceeds upper bound " + std::to_string(*max)));
    }
    range.min = *min;
    range.max = *max;
  } else if (min) {
    range.min = *min;
  } else if (max) {
    range.min = 0;
    range.max = *max;
  } else {
    return std::unexpected(syntax("empty path range {,} is not allowed (use * for zero-or-more)"));
  }
  return range;
}

[[nodiscard]] Result<NegatedPathElement> Parser::read_negated_set_element() {
  NegatedPathElement element;
  if (at(SparqlTokenKind::Caret)) {
    advance();
    element.inverse = true;
  }
  if (at_exact_word("a")) {
    advance();
    element.predicate = SharedStr(kRdfType);
  } else {
    element.predicate = KORVAN_TRY(read_iri_token());
  }
  return element;
}

[[nodiscard]] Result<Verb> Parser::read_verb() {
  if (at(SparqlTokenKind::Variable)) {
    Verb verb;
    verb.kind = Verb::Kind::Variable;
    verb.text = KORVAN_TRY(read_variable_token());
    return verb;
  }
  // Each level keeps a pending alternative and a pending sequence; a frame saves the enclosing
  // level's pair (and the inverse mark of the group's element) while a group is read.
  struct PathFrame {
    std::optional<PropertyPath> alternative;
    std::optional<PropertyPath> sequence;
    bool inverse;
  };
  std::vector<PathFrame> frames;
  std::optional<PropertyPath> alternative;
  std::optional<PropertyPath> sequence;
  for (;;) {
    bool inverse = false;
    if (at(SparqlTokenKind::Caret)) {
      advance();
      inverse = true;
    }
    PropertyPath element;
    if (at_exact_word("a")) {
      advance();
      element = NamedNode{SharedStr(kRdfType)};
    } else if (at(SparqlTokenKind::LParen)) {
      advance();
      frames.push_back(PathFrame{std::move(alternative), std::move(sequence), inverse});
      alternative.reset();
      sequence.reset();
      continue;
    } else if (at(SparqlTokenKind::Iri) || at(SparqlTokenKind::PrefixedName)) {
      element = NamedNode{KORVAN_TRY(read_iri_token())};
    } else if (at(SparqlTokenKind::Bang)) {
      advance();
      PropertyPath::NegatedPropertySet set;
      if (!at(SparqlTokenKind::LParen)) {
        set.elements.push_back(KORVAN_TRY(read_negated_set_element()));
      } else {
        advance();
        for (;;) {
          set.elements.push_back(KORVAN_TRY(read_negated_set_element()));
          if (!at(SparqlTokenKind::Pipe)) break;
          advance();
        }
        KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
      }
      element = std::move(set);
    } else {
      return std::unexpected(syntax("expected a property path, found " + found()));
    }
    // Modifier, inverse, sequence and alternative; a closed group continues here as an element.
    for (;;) {
      element = KORVAN_TRY(read_path_modifier(std::move(element)));
      if (inverse) element = PropertyPath::Reverse{make_box(std::move(element))};
      sequence = extend_path_list<PropertyPath::Sequence>(std::move(sequence), std::move(element));
      if (at(SparqlTokenKind::Slash)) {
        advance();
        break;
      }
      alternative =
          extend_path_list<PropertyPath::Alternative>(std::move(alternative), std::move(*sequence));
      sequence.reset();
      if (at(SparqlTokenKind::Pipe)) {
        advance();
        break;
      }
      if (frames.empty()) {
        Verb verb;
        PropertyPath path = std::move(*alternative);
        if (const auto* iri = path.get_if<NamedNode>()) {
          if (is_property_function_iri(iri->iri.view())) {
            verb.kind = Verb::Kind::PropertyFunction;
            verb.function_iri = iri->iri.str();
          } else {
            verb.kind = Verb::Kind::Predicate;
            verb.text = iri->iri;
          }
        } else {
          verb.kind = Verb::Kind::Path;
          verb.path = std::move(path);
        }
        return verb;
      }
      KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
      element = std::move(*alternative);
      alternative = std::move(frames.back().alternative);
      sequence = std::move(frames.back().sequence);
      inverse = frames.back().inverse;
      frames.pop_back();
    }
  }
}

}  // namespace korvan::sparql_algebra::internal

// Element type, attribute-list and notation declarations, enumerations and external
// identifiers. Only attribute-list declarations leave something behind: one attribute default
// row per attribute definition. Content models, enumerations and identifiers are checked for
// well-formedness and dropped; nothing is resolved or fetched.
#include <algorithm>

#include "base/narrow.h"
#include "lex/text/utf8.h"
#include "lex/xml/internal/dtd_reader.h"

namespace korvan::lex::xml_internal {
namespace {

bool is_pubid_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view(" \r\n-'()+,./:=?;!*#@$_%").find(c) != std::string_view::npos;
}

bool is_occurrence(std::string_view t, size_t at) {
  return at < t.size() && (t[at] == '?' || t[at] == '*' || t[at] == '+');
}

constexpr std::string_view kAttributeTypes[] = {"CDATA",  "ID",       "IDREF",   "IDREFS",
                                                "ENTITY", "ENTITIES", "NMTOKEN", "NMTOKENS"};

}  // namespace

[[nodiscard]] Result<size_t> read_system_literal(ReaderState& s, Input input, size_t quote) {
  const std::string_view t = input.text;
  if (quote >= t.size() || (t[quote] != '"' && t[quote] != '\'')) {
    return std::unexpected(s.expected(quote, "a quoted literal"));
  }
  const size_t close = t.find(t[quote], quote + 1);
  if (close == std::string_view::npos) {
    return std::unexpected(s.error(XmlErrorKind::UnexpectedEnd, quote));
  }
  KORVAN_TRY(s.check_text_span(input, quote + 1, close));
  return close + 1;
}

[[nodiscard]] Result<size_t> ReaderState::read_external_id(Input input, size_t keyword,
                                                           ExternalIdMode mode) {
  const std::string_view t = input.text;
  const bool system = t.size() - std::min(keyword, t.size()) >= 6 &&
                      starts_with_at(t, keyword, "SYSTEM");
  const bool pub = t.size() - std::min(keyword, t.size()) >= 6 &&
                   starts_with_at(t, keyword, "PUBLIC");
  if (!system && !pub) return std::unexpected(expected(keyword, "`SYSTEM` or `PUBLIC`"));
  const size_t literal = KORVAN_TRY(require_whitespace(t, keyword + 6));
  if (system) return read_system_literal(*this, input, literal);
  if (literal >= t.size() || (t[literal] != '"' && t[literal] != '\'')) {
    return std::unexpected(expected(literal, "a quoted literal"));
  }
  const size_t close = t.find(t[literal], literal + 1);
  if (close == std::string_view::npos) {
    return std::unexpected(error(XmlErrorKind::UnexpectedEnd, literal));
  }
  for (size_t i = literal + 1; i < close; ++i) {
    if (!is_pubid_char(t[i])) {
      return std::unexpected(expected(i, "a public identifier of `PubidChar`s"));
    }
  }
  const size_t end = close + 1;
  if (mode == ExternalIdMode::Entity) {
    const size_t system_literal = KORVAN_TRY(require_whitespace(t, end));
    return read_system_literal(*this, input, system_literal);
  }
  const size_t q = skip_space(t, end);
  if (q > end && q < t.size() && (t[q] == '"' || t[q] == '\'')) {
    return read_system_literal(*this, input, q);
  }
  return end;
}

[[nodiscard]] Result<size_t> SubsetReader::read_element_decl(Input in, size_t keyword) {
  const std::string_view t = in.text;
  size_t at = KORVAN_TRY(s_.require_whitespace(t, keyword + 9));
  at = KORVAN_TRY(s_.read_name(t, at));
  at = KORVAN_TRY(s_.require_whitespace(t, at));
  if (starts_with_at(t, at, "EMPTY")) {
    at += 5;
  } else if (starts_with_at(t, at, "ANY")) {
    at += 3;
  } else if (at < t.size() && t[at] == '(') {
    const size_t inner = skip_space(t, at + 1);
    if (starts_with_at(t, inner, "#PCDATA")) {
      at = KORVAN_TRY(read_mixed_model(t, inner + 7));
    } else {
      at = KORVAN_TRY(read_children_model(t, at));
    }
  } else {
    return std::unexpected(s_.expected(at, "`EMPTY`, `ANY` or a content model"));
  }
  at = skip_space(t, at);
  if (at >= t.size() || t[at] != '>') return std::unexpected(s_.expected(at, "`>`"));
  return at + 1;
}

[[nodiscard]] Result<size_t> SubsetReader::read_mixed_model(std::string_view t, size_t at) const {
  size_t names = 0;
  for (;;) {
    at = skip_space(t, at);
    if (at < t.size() && t[at] == '|') {
      at = KORVAN_TRY(s_.read_name(t, skip_space(t, at + 1)));
      ++names;
      continue;
    }
    if (at < t.size() && t[at] == ')') {
      ++at;
      if (at < t.size() && t[at] == '*') {
        ++at;
      } else if (names > 0) {
        return std::unexpected(s_.expected(at, "`)*` after mixed content names"));
      }
      return at;
    }
    return std::unexpected(s_.expected(at, "`|` or `)` in mixed content"));
  }
}

[[nodiscard]] Result<size_t> SubsetReader::read_children_model(std::string_view t,
                                                               size_t at) const {
  // One separator per open group (0 until the group's first separator).
  std::vector<char> groups;
  for (;;) {
    // A particle: an opening group, or a name with an optional occurrence indicator.
    at = skip_space(t, at);
    if (at < t.size() && t[at] == '(') {
      groups.push_back(0);
      ++at;
      continue;
    }
    if (groups.empty()) return std::unexpected(s_.expected(at, "a parenthesized content model"));
    at = KORVAN_TRY(s_.read_name(t, at));
    if (is_occurrence(t, at)) ++at;
    // What follows a particle: closing groups, then a separator.
    for (;;) {
      at = skip_space(t, at);
      if (at >= t.size()) {
        return std::unexpected(s_.expected(at, "`,`, `|` or `)` in a content model"));
      }
      if (t[at] != ')') break;
      groups.pop_back();
      ++at;
      if (is_occurrence(t, at)) ++at;
      if (groups.empty()) return at;
    }
    if (t[at] != ',' && t[at] != '|') {
      return std::unexpected(s_.expected(at, "`,`, `|` or `)` in a content model"));
    }
    if (groups.back() != 0 && groups.back() != t[at]) {
      return std::unexpected(s_.expected(at, "one separator (`,` or `|`) in a group"));
    }
    groups.back() = t[at];
    ++at;
  }
}

[[nodiscard]] Result<size_t> SubsetReader::read_enumeration(std::string_view t, size_t at,
                                                            bool names) const {
  for (;;) {
    at = skip_space(t, at);
    if (names) {
      at = KORVAN_TRY(s_.read_name(t, at));
    } else {
      const size_t start = at;
      while (at < t.size()) {
        const Utf8Decoded d = utf8_decode(t.substr(at));
        if (!d.valid || !xml_is_name_char(d.c)) break;
        at += d.length;
      }
      if (at == start) return std::unexpected(s_.error(XmlErrorKind::InvalidName, start));
    }
    at = skip_space(t, at);
    if (at < t.size() && t[at] == '|') {
      ++at;
      continue;
    }
    if (at < t.size() && t[at] == ')') return at + 1;
    return std::unexpected(s_.expected(at, "`|` or `)` in an enumeration"));
  }
}

[[nodiscard]] Result<size_t> SubsetReader::read_attlist_decl(Input in, size_t keyword) {
  const std::string_view t = in.text;
  const size_t element = KORVAN_TRY(s_.require_whitespace(t, keyword + 9));
  size_t at = KORVAN_TRY(s_.read_name(t, element));
  const std::string_view element_name = t.substr(element, at - element);
  for (;;) {
    const size_t p = skip_space(t, at);
    if (p >= t.size()) return std::unexpected(s_.error(XmlErrorKind::UnexpectedEnd, p));
    if (t[p] == '>') return p + 1;
    if (p == at) return std::unexpected(s_.expected(p, "whitespace"));
    const size_t name_end = KORVAN_TRY(s_.read_name(t, p));
    AttributeDefaultDecl row;
    row.element = std::string(element_name);
    row.attribute = std::string(t.substr(p, name_end - p));
    size_t type = KORVAN_TRY(s_.require_whitespace(t, name_end));
    size_t after_type;
    if (byte_at(t, type) == '(') {
      after_type = KORVAN_TRY(read_enumeration(t, type + 1, false));
    } else {
      const size_t type_end = KORVAN_TRY(s_.read_name(t, type));
      const std::string_view type_name = t.substr(type, type_end - type);
      if (type_name == "NOTATION") {
        const size_t paren = KORVAN_TRY(s_.require_whitespace(t, type_end));
        if (byte_at(t, paren) != '(') return std::unexpected(s_.expected(paren, "`(`"));
        after_type = KORVAN_TRY(read_enumeration(t, paren + 1, true));
      } else if (std::find(std::begin(kAttributeTypes), std::end(kAttributeTypes), type_name) !=
                 std::end(kAttributeTypes)) {
        after_type = type_end;
        row.is_cdata = type_name == "CDATA";
      } else {
        return std::unexpected(s_.expected(type, "an attribute type"));
      }
    }
    size_t value = KORVAN_TRY(s_.require_whitespace(t, after_type));
    if (starts_with_at(t, value, "#REQUIRED")) {
      at = value + 9;
    } else if (starts_with_at(t, value, "#IMPLIED")) {
      at = value + 8;
    } else {
      if (starts_with_at(t, value, "#FIXED")) {
        value = KORVAN_TRY(s_.require_whitespace(t, value + 6));
      }
      at = KORVAN_TRY(read_default_value(in, value, row));
    }
    const std::string key = row.element + ' ' + row.attribute;
    if (s_.dtd_completeness_ != DtdCompleteness::ExternalPeUnread &&
        !s_.declared_defaults_.contains(key)) {
      s_.declared_defaults_.insert(key);
      row.attribute_name = s_.own(row.attribute);
      const uint32_t index = base::to_u32_or_fail(s_.attribute_defaults_.size(),
                                                  "attribute default count exceeds u32::MAX");
      s_.defaults_by_element_[row.element].push_back(index);
      s_.attribute_defaults_.push_back(std::move(row));
    }
  }
}

[[nodiscard]] Result<size_t> SubsetReader::read_default_value(Input in, size_t quote,
                                                              AttributeDefaultDecl& row) {
  const std::string_view t = in.text;
  if (quote >= t.size() || (t[quote] != '"' && t[quote] != '\'')) {
    return std::unexpected(s_.expected(quote, "a quoted literal"));
  }
  const size_t close = t.find(t[quote], quote + 1);
  if (close == std::string_view::npos) {
    return std::unexpected(s_.error(XmlErrorKind::UnexpectedEnd, quote));
  }
  bool other_entity = false;
  for (size_t i = quote + 1; i < close; ++i) {
    if (t[i] == '<') return std::unexpected(s_.error(XmlErrorKind::LtInAttributeValue, i));
    if (t[i] != '&') continue;
    if (i + 1 < close && t[i + 1] == '#') {
      const size_t semi = t.find(';', i + 2);
      if (semi == std::string_view::npos || semi > close ||
          !xml_char_ref_value(t.substr(i + 2, semi - i - 2))) {
        return std::unexpected(s_.error(XmlErrorKind::BadCharReference, i));
      }
      i = semi;
      continue;
    }
    const size_t name_end = KORVAN_TRY(s_.read_name(t.substr(0, close), i + 1));
    if (name_end >= close || t[name_end] != ';') {
      return std::unexpected(s_.expected(name_end, "`;`"));
    }
    if (!xml_predefined_entity(t.substr(i + 1, name_end - i - 1))) other_entity = true;
    i = name_end;
  }
  KORVAN_TRY(s_.check_text_span(Input{t, false}, quote + 1, close));
  auto defer = [&] {
    row.kind = DefaultKind::Deferred;
    std::string_view literal = t.substr(quote, close + 1 - quote);
    row.deferred = literal.find('\r') != std::string_view::npos
                       ? xml_normalize_line_ends(literal)
                       : std::string(literal);
  };
  if (other_entity && s_.dtd_completeness_ == DtdCompleteness::ExternalPeUnread) {
    defer();
    return close + 1;
  }
  auto expanded = s_.read_attribute_value(in, quote);
  if (!expanded) {
    if (other_entity && expanded.error().kind == XmlErrorKind::EntityMaybeDeclaredUnread) {
      defer();
      return close + 1;
    }
    return std::unexpected(std::move(expanded.error()));
  }
  row.kind = DefaultKind::Expanded;
  row.expanded = expanded->first;
  return close + 1;
}

[[nodiscard]] Result<size_t> SubsetReader::read_notation_decl(Input in, size_t keyword) {
  const std::string_view t = in.text;
  const size_t name = KORVAN_TRY(s_.require_whitespace(t, keyword + 10));
  const size_t name_end = KORVAN_TRY(s_.read_name(t, name));
  if (t.substr(name, name_end - name).find(':') != std::string_view::npos) {
    return std::unexpected(XmlError::at(XmlErrorKind::InvalidName, name));
  }
  const size_t id = KORVAN_TRY(s_.require_whitespace(t, name_end));
  const size_t end = KORVAN_TRY(s_.read_external_id(in, id, ReaderState::ExternalIdMode::Notation));
  const size_t gt = skip_space(t, end);
  if (gt >= t.size() || t[gt] != '>') return std::unexpected(s_.expected(gt, "`>`"));
  return gt + 1;
}

}  // namespace korvan::lex::xml_internal

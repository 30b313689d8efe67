// The small readers shared by the document reader and the internal subset reader: character
// checks of text spans, comments, processing instructions, character references, required
// white space and quoted attribute values with attribute-value normalization.
#include <algorithm>

#include "lex/text/utf8.h"
#include "lex/xml/internal/reader_state.h"
#include "lex/xml/internal/xml_scan.h"

namespace korvan::lex {

namespace {

constexpr bool in_ranges(char32_t c, std::initializer_list<std::pair<char32_t, char32_t>> r) {
  for (auto [lo, hi] : r) {
    if (c >= lo && c <= hi) return true;
  }
  return false;
}

// NameStartChar above U+00FF, by bisection-free search over the few ranges.
bool name_start_above_ff(char32_t c) {
  return in_ranges(c, {{0x100, 0x2FF},
                       {0x370, 0x37D},
                       {0x37F, 0x1FFF},
                       {0x200C, 0x200D},
                       {0x2070, 0x218F},
                       {0x2C00, 0x2FEF},
                       {0x3001, 0xD7FF},
                       {0xF900, 0xFDCF},
                       {0xFDF0, 0xFFFD},
                       {0x10000, 0xEFFFF}});
}

constexpr std::array<bool, 256> make_name_table(bool start) {
  std::array<bool, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  t[':'] = t['_'] = true;
  for (int c = 0xC0; c <= 0xFF; ++c) t[c] = c != 0xD7 && c != 0xF7;
  if (!start) {
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    t['-'] = t['.'] = t[0xB7] = true;
  }
  return t;
}

constexpr std::array<bool, 256> kNameStart = make_name_table(true);
constexpr std::array<bool, 256> kNameChar = make_name_table(false);

bool is_ncname(std::string_view text) {
  if (text.empty()) return false;
  size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    const Utf8Decoded d = utf8_decode(text.substr(i));
    if (!d.valid || d.c == ':') return false;
    if (first ? !xml_is_name_start_char(d.c) : !xml_is_name_char(d.c)) return false;
    first = false;
    i += d.length;
  }
  return true;
}

}  // namespace

bool xml_is_name_start_char(char32_t c) {
  if (c < 0x100) return kNameStart[c];
  return name_start_above_ff(c);
}

bool xml_is_name_char(char32_t c) {
  if (c < 0x100) return kNameChar[c];
  return name_start_above_ff(c) || (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

std::optional<XmlQName> xml_qname_split(std::string_view name) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) {
    if (!is_ncname(name)) return std::nullopt;
    return XmlQName{name, std::nullopt};
  }
  if (!is_ncname(name.substr(0, colon)) || !is_ncname(name.substr(colon + 1))) return std::nullopt;
  return XmlQName{name, colon};
}

namespace xml_internal {

std::optional<XmlQName> split_read_name(std::string_view name) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) return XmlQName{name, std::nullopt};
  if (colon == 0 || colon + 1 >= name.size()) return std::nullopt;
  const std::string_view local = name.substr(colon + 1);
  if (local.find(':') != std::string_view::npos) return std::nullopt;
  const uint8_t first = static_cast<uint8_t>(local[0]);
  const bool starts = first < 0x80 ? kNameStart[first] : xml_is_name_start_char(utf8_decode(local).c);
  if (!starts) return std::nullopt;
  return XmlQName{name, colon};
}

}  // namespace xml_internal

std::optional<char32_t> xml_char_check(std::string_view text, size_t position) {
  if (position >= text.size()) return std::nullopt;
  const Utf8Decoded d = utf8_decode(text.substr(position));
  const char32_t c = d.c;
  const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                  (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
  if (ok && d.valid) return std::nullopt;
  return c;
}

std::string xml_normalize_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::optional<char32_t> xml_char_ref_value(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  if (digits[0] == 'x') {
    if (digits.size() == 1) return std::nullopt;
    for (char ch : digits.substr(1)) {
      int d;
      if (ch >= '0' && ch <= '9') {
        d = ch - '0';
      } else if (ch >= 'a' && ch <= 'f') {
        d = ch - 'a' + 10;
      } else if (ch >= 'A' && ch <= 'F') {
        d = ch - 'A' + 10;
      } else {
        return std::nullopt;
      }
      if (value > 0x0FFFFFFF) return std::nullopt;
      value = value * 16 + static_cast<uint64_t>(d);
    }
  } else {
    for (char ch : digits) {
      if (ch < '0' || ch > '9') return std::nullopt;
      if (value > 429496729) return std::nullopt;
      value = value * 10 + static_cast<uint64_t>(ch - '0');
      if (value > 0xFFFFFFFFULL) return std::nullopt;
    }
  }
  const bool is_char = value == 0x9 || value == 0xA || value == 0xD ||
                       (value >= 0x20 && value <= 0xD7FF) || (value >= 0xE000 && value <= 0xFFFD) ||
                       (value >= 0x10000 && value <= 0x10FFFF);
  if (!is_char) return std::nullopt;
  return static_cast<char32_t>(value);
}

std::optional<std::string_view> xml_predefined_entity(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "amp") return "&";
  if (name == "apos") return "'";
  if (name == "quot") return "\"";
  return std::nullopt;
}

std::string xml_collapse_spaces(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    if (j > i) {
      if (!out.empty()) out.push_back(' ');
      out.append(text.substr(i, j - i));
    }
    i = j;
  }
  return out;
}

namespace xml_internal {

size_t skip_space(std::string_view input, size_t at) {
  while (at < input.size() && is_xml_space(input[at])) ++at;
  return at;
}

bool starts_with_at(std::string_view input, size_t at, std::string_view word) {
  return at <= input.size() && input.substr(at).starts_with(word);
}

[[nodiscard]] Result<size_t> ReaderState::read_name(std::string_view input, size_t position) const {
  if (position >= input.size()) return std::unexpected(error(XmlErrorKind::UnexpectedEnd, position));
  const auto* p = reinterpret_cast<const uint8_t*>(input.data());
  size_t i = position;
  if (p[i] < 0x80) {
    if (!kNameStart[p[i]]) return std::unexpected(error(XmlErrorKind::InvalidName, position));
    ++i;
  } else {
    const Utf8Decoded d = utf8_decode(input.substr(i));
    if (!d.valid || !xml_is_name_start_char(d.c)) {
      return std::unexpected(error(XmlErrorKind::InvalidName, position));
    }
    i += d.length;
  }
  while (i < input.size()) {
    if (p[i] < 0x80) {
      if (!kNameChar[p[i]]) break;
      ++i;
      continue;
    }
    const Utf8Decoded d = utf8_decode(input.substr(i));
    if (!d.valid || !xml_is_name_char(d.c)) break;
    i += d.length;
  }
  return i;
}

std::string_view ReaderState::text_slice(Input input, size_t start, size_t end) {
  const std::string_view slice = input.text.substr(start, end - start);
  return input.document ? slice : own(slice);
}

[[nodiscard]] Result<std::string_view> ReaderState::check_text_span(Input input, size_t start,
                                                                    size_t end) {
  const std::string_view span = input.text.substr(0, end);
  bool saw_cr = false;
  size_t at = start;
  for (;;) {
    at = scan_stop(span, at, kSpanStops);
    if (at >= end) break;
    if (span[at] == '\r') {
      saw_cr = true;
      ++at;
      continue;
    }
    if (auto bad = xml_char_check(span, at)) {
      return std::unexpected(
          XmlError::with_number(XmlErrorKind::NotXmlChar, error_offset(at), *bad));
    }
    ++at;
  }
  if (input.document && saw_cr) return own(xml_normalize_line_ends(span.substr(start)));
  return text_slice(input, start, end);
}

[[nodiscard]] Result<std::pair<size_t, size_t>> ReaderState::read_comment(Input input,
                                                                          size_t lt) const {
  const size_t dashes = input.text.find("--", lt + 4);
  if (dashes == std::string_view::npos) {
    return std::unexpected(error(XmlErrorKind::UnexpectedEnd, lt));
  }
  if (dashes + 2 < input.text.size() && input.text[dashes + 2] == '>') {
    return std::pair<size_t, size_t>(lt + 4, dashes);
  }
  return std::unexpected(error(XmlErrorKind::DoubleHyphenInComment, dashes));
}

[[nodiscard]] Result<std::pair<ReaderState::Pi, size_t>> ReaderState::read_processing_instruction(
    Input input, size_t lt) {
  const std::string_view text = input.text;
  const size_t end = KORVAN_TRY(read_name(text, lt + 2));
  const std::string_view target = text.substr(lt + 2, end - lt - 2);
  if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
      (target[2] | 0x20) == 'l') {
    if (target == "xml") return std::unexpected(error(XmlErrorKind::MisplacedXmlDeclaration, lt));
    return std::unexpected(error(XmlErrorKind::ReservedPiTarget, lt));
  }
  if (target.find(':') != std::string_view::npos) {
    return std::unexpected(error(XmlErrorKind::ReservedPiTarget, lt));
  }
  const size_t close = text.find("?>", end);
  if (close == std::string_view::npos) {
    return std::unexpected(error(XmlErrorKind::UnexpectedEnd, lt));
  }
  Pi pi;
  if (close != end) {
    if (!is_xml_space(text[end])) return std::unexpected(expected(end, "whitespace"));
    const size_t data = skip_space(text, end);
    pi.data = KORVAN_TRY(check_text_span(input, std::min(data, close), close));
  }
  pi.target = text_slice(input, lt + 2, end);
  return std::pair<Pi, size_t>(pi, close + 2);
}

[[nodiscard]] Result<size_t> ReaderState::require_whitespace(std::string_view input,
                                                             size_t offset) const {
  const size_t after = skip_space(input, offset);
  if (after == offset) return std::unexpected(expected(offset, "whitespace"));
  return after;
}

[[nodiscard]] Result<void> ReaderState::attribute_entity_enter(
    std::vector<ValueEntity>& value_stack, size_t entity, size_t offset) {
  if (!options_.entity_expansion_cap) {
    base::throw_internal_failure("entities are declared only under an internal subset");
  }
  const GeneralEntityDecl& decl = general_entities_[entity];
  const bool open = std::any_of(entity_stack_.begin(), entity_stack_.end(),
                                [&](const EntityFrame& f) { return f.entity == entity; }) ||
                    std::any_of(value_stack.begin(), value_stack.end(),
                                [&](const ValueEntity& v) { return v.entity == entity; });
  if (open) return std::unexpected(error(XmlErrorKind::RecursiveEntity, offset, decl.name));
  if (!charge(decl.text->size())) {
    return std::unexpected(
        XmlError::with_number(XmlErrorKind::ExpansionLimit, error_offset(offset), cap()));
  }
  value_stack.push_back({entity, 0});
  return {};
}

[[nodiscard]] Result<std::pair<std::string_view, size_t>> ReaderState::read_attribute_value(
    Input input, size_t quote) {
  const std::string_view text = input.text;
  if (quote >= text.size()) return std::unexpected(error(XmlErrorKind::UnexpectedEnd, quote));
  const char q = text[quote];
  if (q != '"' && q != '\'') return std::unexpected(expected(quote, "a quoted value"));
  std::string buffer;
  bool changed = false;
  size_t run = quote + 1;
  size_t at = quote + 1;
  auto change = [&](size_t upto) {
    if (!changed) {
      changed = true;
      buffer.clear();
    }
    buffer.append(text.substr(run, upto - run));
  };
  for (;;) {
    at = scan_stop(text, at, kValueStops, true);
    if (at >= text.size()) return std::unexpected(error(XmlErrorKind::UnexpectedEnd, quote));
    const uint8_t b = static_cast<uint8_t>(text[at]);
    if (b == static_cast<uint8_t>(q)) {
      if (!changed) return std::pair(text_slice(input, quote + 1, at), at + 1);
      change(at);
      return std::pair(own(buffer), at + 1);
    }
    if (b == '"' || b == '\'') {
      ++at;
      continue;
    }
    if (b == '<') return std::unexpected(error(XmlErrorKind::LtInAttributeValue, at));
    if (b == 0xEF) {
      if (auto bad = xml_char_check(text, at)) {
        return std::unexpected(
            XmlError::with_number(XmlErrorKind::NotXmlChar, error_offset(at), *bad));
      }
      ++at;
      continue;
    }
    if (b == '\t' || b == '\n' || b == '\r') {
      change(at);
      buffer.push_back(' ');
      at += (b == '\r' && input.document && at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
      run = at;
      continue;
    }
    if (b < 0x20) {
      return std::unexpected(XmlError::with_number(XmlErrorKind::NotXmlChar, error_offset(at), b));
    }
    // "&": a reference.
    change(at);
    auto [ref, end] = KORVAN_TRY(read_reference(input, at));
    if (ref.kind == Reference::Kind::Character) {
      utf8_append(buffer, ref.character);
    } else if (ref.kind == Reference::Kind::Predefined) {
      buffer.append(ref.predefined);
    } else {
      KORVAN_TRY(expand_in_value(buffer, ref.entity, at));
    }
    at = end;
    run = end;
  }
}

[[nodiscard]] Result<void> ReaderState::expand_in_value(std::string& buffer, size_t entity,
                                                        size_t amp) {
  std::vector<ValueEntity> stack;
  KORVAN_TRY(attribute_entity_enter(stack, entity, amp));
  // Errors met in replacement text carry the offset of the outermost reference in the value.
  auto at_amp = [&](XmlError e) {
    e.offset = error_offset(amp);
    return e;
  };
  while (!stack.empty()) {
    const size_t top = stack.size() - 1;
    const std::string_view text = *general_entities_[stack[top].entity].text;
    size_t pos = stack[top].position;
    if (pos >= text.size()) {
      stack.pop_back();
      continue;
    }
    const char c = text[pos];
    if (is_xml_space(c)) {
      buffer.push_back(' ');
      stack[top].position = pos + 1;
    } else if (c == '<') {
      return std::unexpected(at_amp(XmlError::at(XmlErrorKind::LtInAttributeValue, 0)));
    } else if (c == '&') {
      auto [ref, end] = KORVAN_TRY_MAP(read_reference(Input{text, false}, pos), at_amp);
      stack[top].position = end;
      if (ref.kind == Reference::Kind::Character) {
        utf8_append(buffer, ref.character);
      } else if (ref.kind == Reference::Kind::Predefined) {
        buffer.append(ref.predefined);
      } else {
        KORVAN_TRY(attribute_entity_enter(stack, ref.entity, amp));
      }
    } else {
      size_t run_end = pos + 1;
      while (run_end < text.size() && !is_xml_space(text[run_end]) && text[run_end] != '<' &&
             text[run_end] != '&') {
        ++run_end;
      }
      buffer.append(text.substr(pos, run_end - pos));
      stack[top].position = run_end;
    }
  }
  return {};
}

}  // namespace xml_internal
}  // namespace korvan::lex

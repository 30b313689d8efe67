// The internal subset's main loop, entity declarations, parameter-entity references and the
// offset rewrites of errors met inside declarations.
#include <algorithm>

#include "base/narrow.h"
#include "lex/text/utf8.h"
#include "lex/xml/internal/dtd_reader.h"

namespace korvan::lex::xml_internal {
namespace {

// Whether a whole text is an XML Name (":" allowed).
bool is_name(std::string_view text) {
  if (text.empty()) return false;
  size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    const Utf8Decoded d = utf8_decode(text.substr(i));
    if (!d.valid || (first ? !xml_is_name_start_char(d.c) : !xml_is_name_char(d.c))) return false;
    first = false;
    i += d.length;
  }
  return true;
}

// A declaration of lt, gt, amp, apos or quot passes when its replacement text is a character
// reference to exactly the character it escapes, or (for gt, apos and quot) that character.
bool predefined_declaration_ok(std::string_view name, std::string_view text) {
  const std::string_view escaped = *xml_predefined_entity(name);
  if (text.size() >= 3 && text.starts_with("&#") && text.ends_with(";")) {
    const auto c = xml_char_ref_value(text.substr(2, text.size() - 3));
    return c && static_cast<char32_t>(static_cast<unsigned char>(escaped[0])) == *c;
  }
  return (name == "gt" || name == "apos" || name == "quot") && text == escaped;
}

}  // namespace

[[nodiscard]] Result<size_t> ReaderState::read_internal_subset(size_t after_bracket) {
  cap();  // the subset is read only under an allowance
  SubsetReader reader(*this);
  return reader.run(after_bracket);
}

XmlError SubsetReader::rewrite(XmlError e) const {
  const Input in = input();
  if ((e.kind == XmlErrorKind::Expected || e.kind == XmlErrorKind::InvalidName) &&
      e.offset < in.text.size() && in.text[e.offset] == '%') {
    e = XmlError::at(XmlErrorKind::PeReferenceInDeclaration, e.offset);
  }
  if (!stack_.empty()) {
    if (e.offset >= in.text.size()) {
      e = XmlError::at(XmlErrorKind::UnbalancedEntity, e.offset,
                       "%" + s_.parameter_entities_[stack_.back().entity].name);
    }
    e.offset = stack_.front().origin;
  }
  return e;
}

[[nodiscard]] Result<size_t> SubsetReader::run(size_t after_bracket) {
  document_position_ = after_bracket;
  for (;;) {
    const Input in = input();
    const std::string_view t = in.text;
    const size_t p = skip_space(t, position());
    position() = p;
    if (p >= t.size()) {
      if (!stack_.empty()) {
        stack_.pop_back();
        continue;
      }
      return std::unexpected(XmlError::at(XmlErrorKind::UnexpectedEnd, s_.text_.size()));
    }
    const char c = t[p];
    if (c == '%') {
      KORVAN_TRY(read_pe_reference(in, p));
      continue;
    }
    if (c == ']' && stack_.empty()) return p + 1;
    Result<size_t> next = std::unexpected(XmlError());
    if (c != '<') {
      next = std::unexpected(s_.expected(p, "a markup declaration"));
    } else if (starts_with_at(t, p, "<!--")) {
      auto comment = s_.read_comment(in, p);
      if (comment) {
        auto checked = s_.check_text_span(in, comment->first, comment->second);
        next = checked ? Result<size_t>(comment->second + 3)
                       : Result<size_t>(std::unexpected(std::move(checked.error())));
      } else {
        next = std::unexpected(std::move(comment.error()));
      }
    } else if (starts_with_at(t, p, "<?")) {
      auto pi = s_.read_processing_instruction(in, p);
      if (pi) {
        s_.prolog_pis_.emplace_back(pi->first, origin(p));
        next = pi->second;
      } else {
        next = std::unexpected(std::move(pi.error()));
      }
    } else if (starts_with_at(t, p, "<!ENTITY")) {
      next = read_entity_decl(in, p);
    } else if (starts_with_at(t, p, "<!ATTLIST")) {
      next = read_attlist_decl(in, p);
    } else if (starts_with_at(t, p, "<!ELEMENT")) {
      next = read_element_decl(in, p);
    } else if (starts_with_at(t, p, "<!NOTATION")) {
      next = read_notation_decl(in, p);
    } else if (starts_with_at(t, p, "<![")) {
      next = std::unexpected(s_.expected(
          p, "a markup declaration (conditional sections belong to the external subset)"));
    } else {
      next = std::unexpected(s_.expected(p, "a markup declaration"));
    }
    if (!next) return std::unexpected(rewrite(std::move(next.error())));
    position() = *next;
  }
}

[[nodiscard]] Result<void> SubsetReader::read_pe_reference(Input in, size_t percent) {
  const std::string_view t = in.text;
  auto name_end = s_.read_name(t, percent + 1);
  if (!name_end) return std::unexpected(rewrite(std::move(name_end.error())));
  if (*name_end >= t.size() || t[*name_end] != ';') {
    return std::unexpected(rewrite(s_.expected(*name_end, "`;`")));
  }
  const std::string_view name = t.substr(percent + 1, *name_end - percent - 1);
  const size_t after = *name_end + 1;
  const size_t at = origin(percent);
  if (s_.dtd_completeness_ == DtdCompleteness::Complete) {
    s_.dtd_completeness_ = DtdCompleteness::PeReferenced;
  }
  const auto found = s_.parameter_index_.find(name);
  if (found == s_.parameter_index_.end()) {
    if (s_.dtd_completeness_ == DtdCompleteness::ExternalPeUnread) {
      position() = after;
      return {};
    }
    return std::unexpected(
        XmlError::at(XmlErrorKind::UndeclaredParameterEntity, at, std::string(name)));
  }
  const ParameterEntityDecl& decl = s_.parameter_entities_[found->second];
  if (!decl.text) {
    s_.dtd_completeness_ = DtdCompleteness::ExternalPeUnread;
    position() = after;
    return {};
  }
  const bool open = std::any_of(stack_.begin(), stack_.end(),
                                [&](const PeInput& e) { return e.entity == found->second; });
  if (open) {
    return std::unexpected(XmlError::at(XmlErrorKind::RecursiveEntity, at, "%" + decl.name));
  }
  if (!s_.charge(decl.text->size())) {
    return std::unexpected(XmlError::with_number(XmlErrorKind::ExpansionLimit, at, s_.cap()));
  }
  position() = after;
  stack_.push_back(PeInput{decl.text, found->second, 0, at});
  return {};
}

[[nodiscard]] Result<size_t> SubsetReader::read_entity_decl(Input in, size_t keyword) {
  const std::string_view t = in.text;
  size_t at = KORVAN_TRY(s_.require_whitespace(t, keyword + 8));
  bool parameter = false;
  if (byte_at(t, at) == '%') {
    if (at + 1 >= t.size() || !is_xml_space(t[at + 1])) {
      return std::unexpected(XmlError::at(XmlErrorKind::PeReferenceInDeclaration, at));
    }
    parameter = true;
    at = skip_space(t, at + 1);
  }
  const size_t name_end = KORVAN_TRY(s_.read_name(t, at));
  const std::string_view name = t.substr(at, name_end - at);
  if (name.find(':') != std::string_view::npos) {
    return std::unexpected(XmlError::at(XmlErrorKind::InvalidName, at));
  }
  const size_t value = KORVAN_TRY(s_.require_whitespace(t, name_end));
  SharedText text;
  EntityKind kind = EntityKind::Internal;
  size_t end;
  if (byte_at(t, value) == '"' || byte_at(t, value) == '\'') {
    const size_t close = t.find(t[value], value + 1);
    if (close == std::string_view::npos) {
      return std::unexpected(XmlError::at(XmlErrorKind::UnexpectedEnd, value));
    }
    const std::string_view content = KORVAN_TRY(s_.check_text_span(in, value + 1, close));
    text = std::make_shared<const std::string>(
        KORVAN_TRY(entity_replacement_text(content, value + 1)));
    end = close + 1;
  } else if (t.size() - value >= 6 &&
             (starts_with_at(t, value, "SYSTEM") || starts_with_at(t, value, "PUBLIC"))) {
    end = KORVAN_TRY(s_.read_external_id(in, value, ReaderState::ExternalIdMode::Entity));
    kind = EntityKind::ExternalParsed;
    if (!parameter) {
      const size_t q = skip_space(t, end);
      if (q > end && starts_with_at(t, q, "NDATA")) {
        const size_t notation = KORVAN_TRY(s_.require_whitespace(t, q + 5));
        end = KORVAN_TRY(s_.read_name(t, notation));
        kind = EntityKind::ExternalUnparsed;
      }
    }
  } else {
    return std::unexpected(s_.expected(value, "an entity value or an external identifier"));
  }
  const size_t gt = skip_space(t, end);
  if (gt >= t.size() || t[gt] != '>') return std::unexpected(s_.expected(gt, "`>`"));

  if (s_.dtd_completeness_ == DtdCompleteness::ExternalPeUnread) return gt + 1;
  if (parameter) {
    if (!s_.parameter_index_.contains(name)) {
      s_.parameter_index_.try_emplace(
          std::string(name), base::to_u32_or_fail(s_.parameter_entities_.size(),
                                                  "parameter entity count exceeds u32::MAX"));
      s_.parameter_entities_.push_back(ParameterEntityDecl{std::string(name), text});
    }
    return gt + 1;
  }
  if (xml_predefined_entity(name)) {
    if (kind != EntityKind::Internal || !predefined_declaration_ok(name, *text)) {
      return std::unexpected(
          XmlError::at(XmlErrorKind::PredefinedEntityRedeclared, keyword, std::string(name)));
    }
    return gt + 1;
  }
  if (!s_.general_index_.contains(name)) {
    if (!text) text = std::make_shared<const std::string>();
    s_.general_index_.try_emplace(
        std::string(name),
        base::to_u32_or_fail(s_.general_entities_.size(), "general entity count exceeds u32::MAX"));
    s_.general_entities_.push_back(GeneralEntityDecl{std::string(name), text, kind});
  }
  return gt + 1;
}

[[nodiscard]] Result<std::string> SubsetReader::entity_replacement_text(std::string_view content,
                                                                        size_t offset) const {
  std::string out;
  out.reserve(content.size());
  size_t i = 0;
  while (i < content.size()) {
    const size_t special = content.find_first_of("%&", i);
    if (special == std::string_view::npos) {
      out.append(content.substr(i));
      break;
    }
    out.append(content.substr(i, special - i));
    if (content[special] == '%') {
      return std::unexpected(XmlError::at(XmlErrorKind::PeReferenceInDeclaration, offset));
    }
    const size_t semi = content.find(';', special + 1);
    if (semi == std::string_view::npos) return std::unexpected(s_.expected(offset, "`;`"));
    const std::string_view ref = content.substr(special + 1, semi - special - 1);
    if (ref.empty()) return std::unexpected(XmlError::at(XmlErrorKind::InvalidName, offset));
    if (ref[0] == '#') {
      const auto c = xml_char_ref_value(ref.substr(1));
      if (!c) return std::unexpected(XmlError::at(XmlErrorKind::BadCharReference, offset));
      utf8_append(out, *c);
    } else {
      if (!is_name(ref)) return std::unexpected(XmlError::at(XmlErrorKind::InvalidName, offset));
      out.append(content.substr(special, semi + 1 - special));
    }
    i = semi + 1;
  }
  return out;
}

}  // namespace korvan::lex::xml_internal

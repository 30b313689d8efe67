// The document driver: the byte order mark and XML declaration, the prolog and epilog, the
// document type declaration, character data, references and general entities in content, CDATA
// sections, end tags and the building of the tree. Start tags, the internal subset and the small
// readers live beside it in internal/.
#include "lex/xml/xml_reader.h"

#include <algorithm>

#include "lex/text/utf8.h"
#include "lex/xml/internal/reader_state.h"
#include "lex/xml/internal/xml_scan.h"

namespace korvan::lex {
namespace xml_internal {
namespace {

bool is_enc_name(std::string_view v) {
  if (v.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!alpha(v[0])) return false;
  return std::all_of(v.begin() + 1, v.end(), [&](char c) {
    return alpha(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
}

bool is_version_text(std::string_view v) {
  if (v.size() < 3 || !v.starts_with("1.")) return false;
  return std::all_of(v.begin() + 2, v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ReaderState::ReaderState(std::string_view text, const XmlReadOptions& options)
    : text_(text), options_(options), document_(xml_document_new(text)) {
  // Room for the tree of a typical document up front, so that large documents are not copied
  // again and again as the vectors grow.
  document_.nodes.reserve(text.size() / 24 + 1);
  document_.elements.reserve(text.size() / 48 + 1);
  document_.attributes.reserve(text.size() / 48 + 1);
}

uint64_t ReaderState::cap() const {
  if (!options_.entity_expansion_cap) {
    base::throw_internal_failure("entities are declared only under an internal subset");
  }
  return *options_.entity_expansion_cap;
}

bool ReaderState::charge(uint64_t bytes) {
  if (__builtin_add_overflow(expanded_bytes_, bytes, &expanded_bytes_)) {
    expanded_bytes_ = UINT64_MAX;
  }
  return expanded_bytes_ <= cap();
}

void ReaderState::flush_text(bool element_follows) {
  if (text_node_ == kNoNode) return;
  const std::string_view text = text_owned_ ? std::string_view(text_buffer_) : text_view_;
  XmlNode& node = document_.nodes[text_node_];
  const bool beside_element =
      element_follows || (node.previous_sibling != kNoNode &&
                          document_.nodes[node.previous_sibling].kind == XmlNodeKind::Element);
  if (beside_element && !open_elements_.empty() && !open_elements_.back().keeps_blank_text &&
      std::all_of(text.begin(), text.end(), is_xml_space)) {
    // The node is the last of the tree: unlink it from its parent and drop it.
    XmlNode& parent = document_.nodes[node.parent];
    parent.last_child = node.previous_sibling;
    if (node.previous_sibling != kNoNode) {
      document_.nodes[node.previous_sibling].next_sibling = kNoNode;
    } else {
      parent.first_child = kNoNode;
    }
    document_.nodes.pop_back();
  } else {
    node.text = text_owned_ ? own(text_buffer_) : text_view_;
  }
  text_node_ = kNoNode;
  text_owned_ = false;
  text_buffer_.clear();
}

void ReaderState::add_text(std::string_view text, size_t offset) {
  if (text_node_ != kNoNode) {
    if (!text_owned_) {
      text_buffer_.assign(text_view_);
      text_owned_ = true;
    }
    text_buffer_.append(text);
    return;
  }
  text_node_ = xml_append_child(document_, parent_, XmlNodeKind::Text, offset);
  text_view_ = text;
  text_owned_ = false;
}

size_t ReaderState::append_node(XmlNodeKind kind, size_t offset) {
  flush_text(kind == XmlNodeKind::Element);
  return xml_append_child(document_, parent_, kind, offset);
}

[[nodiscard]] Result<void> ReaderState::append_pi(Input input, size_t lt, size_t offset) {
  auto [pi, end] = KORVAN_TRY(read_processing_instruction(input, lt));
  const size_t node = append_node(XmlNodeKind::ProcessingInstruction, offset);
  document_.nodes[node].text = pi.target;
  if (pi.data) {
    document_.nodes[node].has_data = true;
    document_.nodes[node].payload = document_.pi_data.size();
    document_.pi_data.push_back(*pi.data);
  }
  current_position() = end;
  return {};
}

void ReaderState::end_element() {
  if (open_elements_.empty()) base::throw_internal_failure("an element is open");
  flush_text();
  const OpenElement open = open_elements_.back();
  open_elements_.pop_back();
  pop_namespaces(open.namespace_stack_length);
  XmlNode& node = document_.nodes[open.node];
  node.subtree_end = document_.nodes.size();
  if (node.parent == kNoNode) base::throw_internal_failure("an element has a parent");
  parent_ = node.parent;
  if (open_elements_.empty() && entity_stack_.empty()) phase_ = XmlPhase::Epilog;
}

[[nodiscard]] Result<XmlDocument> ReaderState::run() {
  // Start: the byte order mark, then the XML declaration.
  if (text_.starts_with("\xEF\xBB\xBF")) position_ = 3;
  if (text_.size() - position_ >= 6 && text_.substr(position_).starts_with("<?xml") &&
      is_xml_space(text_[position_ + 5])) {
    KORVAN_TRY(read_xml_declaration());
  }
  phase_ = XmlPhase::Prolog;
  for (;;) {
    if (pending_end_) {
      pending_end_ = false;
      end_element();
      continue;
    }
    if (prolog_pis_taken_ < prolog_pis_.size()) {
      const auto& [pi, offset] = prolog_pis_[prolog_pis_taken_++];
      const size_t node = append_node(XmlNodeKind::ProcessingInstruction, offset);
      document_.nodes[node].text = pi.target;
      if (pi.data) {
        document_.nodes[node].has_data = true;
        document_.nodes[node].payload = document_.pi_data.size();
        document_.pi_data.push_back(*pi.data);
      }
      continue;
    }
    if (phase_ == XmlPhase::Done) break;
    const Input input = current_input();
    if (current_position() >= input.text.size()) {
      if (!entity_stack_.empty()) {
        const EntityFrame& frame = entity_stack_.back();
        if (open_elements_.size() != frame.open_count) {
          return std::unexpected(XmlError::at(XmlErrorKind::UnbalancedEntity,
                                              entity_stack_.front().origin,
                                              general_entities_[frame.entity].name));
        }
        entity_stack_.pop_back();
        continue;
      }
      if (phase_ == XmlPhase::Prolog) {
        return std::unexpected(XmlError::at(XmlErrorKind::NoRootElement, text_.size()));
      }
      if (phase_ == XmlPhase::InRoot) {
        return std::unexpected(XmlError::at(XmlErrorKind::UnexpectedEnd, text_.size()));
      }
      phase_ = XmlPhase::Done;
      continue;
    }
    if (phase_ == XmlPhase::InRoot) {
      KORVAN_TRY(content_step());
    } else {
      KORVAN_TRY(prolog_step());
    }
  }
  flush_text();
  document_.nodes[0].subtree_end = document_.nodes.size();
  document_.dtd_incomplete = dtd_completeness_ == DtdCompleteness::ExternalSubset ||
                             dtd_completeness_ == DtdCompleteness::ExternalPeUnread;
  return std::move(document_);
}

[[nodiscard]] Result<void> ReaderState::read_xml_declaration() {
  const size_t d = position_;
  const std::string_view t = text_;
  const size_t close = t.find("?>", d + 5);
  auto malformed = [&](size_t at) {
    return std::unexpected(XmlError::at(XmlErrorKind::MalformedXmlDeclaration, at));
  };
  if (close == std::string_view::npos) return malformed(d);
  size_t place = d + 5;
  // One pseudo-attribute: present only when white space and then its name stand at `place`.
  auto pseudo = [&](std::string_view name) -> Result<std::optional<std::string_view>> {
    const size_t ws_end = skip_space(t, place);
    if (ws_end == place || ws_end >= close || !starts_with_at(t, ws_end, name)) {
      return std::optional<std::string_view>();
    }
    size_t p = skip_space(t, ws_end + name.size());
    if (p >= t.size() || t[p] != '=') return malformed(p);
    p = skip_space(t, p + 1);
    if (p >= t.size() || (t[p] != '"' && t[p] != '\'')) return malformed(p);
    const size_t value_end = t.find(t[p], p + 1);
    if (value_end == std::string_view::npos || value_end >= close) return malformed(p);
    place = value_end + 1;
    return std::optional<std::string_view>(t.substr(p + 1, value_end - p - 1));
  };
  const auto version = KORVAN_TRY(pseudo("version"));
  if (!version) return malformed(d + 5);
  if (!is_version_text(*version)) return malformed(d);
  if (*version == "1.1") {
    return std::unexpected(XmlError::at(XmlErrorKind::UnsupportedVersion, d, "1.1"));
  }
  const auto encoding = KORVAN_TRY(pseudo("encoding"));
  if (encoding && !is_enc_name(*encoding)) return malformed(d);
  const auto standalone = KORVAN_TRY(pseudo("standalone"));
  if (standalone) {
    if (*standalone != "yes" && *standalone != "no") return malformed(d);
    standalone_ = *standalone == "yes";
  }
  if (skip_space(t, place) != close) return malformed(place);
  position_ = close + 2;
  return {};
}

[[nodiscard]] Result<void> ReaderState::prolog_step() {
  const std::string_view t = text_;
  const size_t at = position_;
  const char c = t[at];
  if (is_xml_space(c)) {
    position_ = skip_space(t, at);
    return {};
  }
  if (starts_with_at(t, at, "<!--")) {
    auto [start, end] = KORVAN_TRY(read_comment(Input{t, true}, at));
    const std::string_view body = KORVAN_TRY(check_text_span(Input{t, true}, start, end));
    const size_t node = append_node(XmlNodeKind::Comment, at);
    document_.nodes[node].text = body;
    position_ = end + 3;
    return {};
  }
  if (starts_with_at(t, at, "<?")) return append_pi(Input{t, true}, at, at);
  if (starts_with_at(t, at, "<!DOCTYPE")) return read_doctype(at);
  if (c == '<' && phase_ == XmlPhase::Prolog &&
      (at + 1 >= t.size() || (t[at + 1] != '/' && t[at + 1] != '!'))) {
    phase_ = XmlPhase::InRoot;
    const StartTag tag = KORVAN_TRY(read_start_tag(at));
    pending_end_ = tag.empty;
    return {};
  }
  return std::unexpected(XmlError::at(XmlErrorKind::ContentOutsideRoot, at));
}

[[nodiscard]] Result<void> ReaderState::read_doctype(size_t lt) {
  const std::string_view t = text_;
  if (phase_ != XmlPhase::Prolog || doctype_seen_) {
    return std::unexpected(XmlError::at(XmlErrorKind::MisplacedDoctype, lt));
  }
  doctype_seen_ = true;
  if (!options_.entity_expansion_cap) {
    return std::unexpected(XmlError::at(XmlErrorKind::DoctypeRefused, lt));
  }
  size_t at = KORVAN_TRY(require_whitespace(t, lt + 9));
  at = KORVAN_TRY(read_name(t, at));
  const size_t ws_end = skip_space(t, at);
  if (starts_with_at(t, ws_end, "SYSTEM") || starts_with_at(t, ws_end, "PUBLIC")) {
    if (ws_end == at) return std::unexpected(expected(ws_end, "whitespace"));
    at = KORVAN_TRY(read_external_id(Input{t, true}, ws_end, ExternalIdMode::Entity));
    dtd_completeness_ = DtdCompleteness::ExternalSubset;
    at = skip_space(t, at);
  } else {
    at = ws_end;
  }
  if (at < t.size() && t[at] == '[') {
    at = KORVAN_TRY(read_internal_subset(at + 1));
    at = skip_space(t, at);
  }
  if (at >= t.size() || t[at] != '>') return std::unexpected(expected(at, "`>`"));
  position_ = at + 1;
  return {};
}

[[nodiscard]] Result<void> ReaderState::content_step() {
  const Input input = current_input();
  const std::string_view t = input.text;
  const size_t at = current_position();
  const char c = t[at];
  if (c == '&') return read_content_reference(input, at);
  if (c != '<') return read_character_data(input, at);
  if (starts_with_at(t, at, "</")) return read_end_tag(input, at);
  if (starts_with_at(t, at, "<!--")) {
    auto [start, end] = KORVAN_TRY(read_comment(input, at));
    const std::string_view body = KORVAN_TRY(check_text_span(input, start, end));
    const size_t node = append_node(XmlNodeKind::Comment, error_offset(at));
    document_.nodes[node].text = body;
    current_position() = end + 3;
    return {};
  }
  if (starts_with_at(t, at, "<![CDATA[")) return read_cdata(input, at);
  if (starts_with_at(t, at, "<?")) return append_pi(input, at, error_offset(at));
  if (starts_with_at(t, at, "<!")) return std::unexpected(expected(at, "an element"));
  const StartTag tag = KORVAN_TRY(read_start_tag(at));
  pending_end_ = tag.empty;
  return {};
}

[[nodiscard]] Result<void> ReaderState::read_character_data(Input input, size_t start) {
  const std::string_view t = input.text;
  bool saw_cr = false;
  size_t at = start;
  for (;;) {
    at = scan_stop(t, at, kCharDataStops);
    if (at >= t.size()) break;
    const uint8_t b = static_cast<uint8_t>(t[at]);
    if (b == '&' || b == '<') break;
    if (b == '\r') {
      saw_cr = true;
    } else if (b == ']') {
      if (starts_with_at(t, at, "]]>")) return std::unexpected(error(XmlErrorKind::CdataEndInText, at));
    } else if (auto bad = xml_char_check(t, at)) {
      return std::unexpected(
          XmlError::with_number(XmlErrorKind::NotXmlChar, error_offset(at), *bad));
    }
    ++at;
  }
  std::string_view run;
  if (input.document && saw_cr) {
    run = own(xml_normalize_line_ends(t.substr(start, at - start)));
  } else {
    run = text_slice(input, start, at);
  }
  add_text(run, error_offset(start));
  current_position() = at;
  return {};
}

[[nodiscard]] Result<void> ReaderState::read_cdata(Input input, size_t lt) {
  const size_t close = input.text.find("]]>", lt + 9);
  if (close == std::string_view::npos) {
    return std::unexpected(error(XmlErrorKind::UnexpectedEnd, lt));
  }
  const std::string_view body = KORVAN_TRY(check_text_span(input, lt + 9, close));
  add_text(body, error_offset(lt));
  current_position() = close + 3;
  return {};
}

[[nodiscard]] Result<void> ReaderState::read_end_tag(Input input, size_t lt) {
  const std::string_view t = input.text;
  const size_t name_end = KORVAN_TRY(read_name(t, lt + 2));
  const size_t gt = skip_space(t, name_end);
  if (gt >= t.size() || t[gt] != '>') return std::unexpected(expected(gt, "`>`"));
  const std::string_view name = t.substr(lt + 2, name_end - lt - 2);
  if (open_elements_.empty()) base::throw_internal_failure("an element is open");
  const OpenElement& open = open_elements_.back();
  if (name != open.name.text) {
    XmlError e = error(XmlErrorKind::EndTagMismatch, lt, std::string(name));
    e.second = std::string(open.name.text);
    return std::unexpected(std::move(e));
  }
  if (!entity_stack_.empty() && entity_stack_.back().open_count >= open_elements_.size()) {
    return std::unexpected(XmlError::at(XmlErrorKind::UnbalancedEntity,
                                        entity_stack_.front().origin,
                                        general_entities_[entity_stack_.back().entity].name));
  }
  current_position() = gt + 1;
  end_element();
  return {};
}

[[nodiscard]] Result<std::pair<Reference, size_t>> ReaderState::read_reference(Input input,
                                                                               size_t amp) {
  const std::string_view t = input.text;
  Reference ref;
  if (starts_with_at(t, amp, "&#")) {
    const size_t semi = t.find(';', amp + 2);
    if (semi == std::string_view::npos) {
      return std::unexpected(error(XmlErrorKind::BadCharReference, amp));
    }
    const auto c = xml_char_ref_value(t.substr(amp + 2, semi - amp - 2));
    if (!c) return std::unexpected(error(XmlErrorKind::BadCharReference, amp));
    ref.kind = Reference::Kind::Character;
    ref.character = *c;
    return std::pair(ref, semi + 1);
  }
  const size_t name_end = KORVAN_TRY(read_name(t, amp + 1));
  if (name_end >= t.size() || t[name_end] != ';') {
    return std::unexpected(expected(name_end, "`;`"));
  }
  const std::string_view name = t.substr(amp + 1, name_end - amp - 1);
  if (auto pre = xml_predefined_entity(name)) {
    ref.kind = Reference::Kind::Predefined;
    ref.predefined = *pre;
    return std::pair(ref, name_end + 1);
  }
  if (auto found = general_index_.find(name); found != general_index_.end()) {
    const GeneralEntityDecl& decl = general_entities_[found->second];
    if (decl.kind == EntityKind::ExternalParsed) {
      return std::unexpected(error(XmlErrorKind::ExternalEntityRefused, amp));
    }
    if (decl.kind == EntityKind::ExternalUnparsed) {
      return std::unexpected(error(XmlErrorKind::UnparsedEntityReference, amp, std::string(name)));
    }
    ref.kind = Reference::Kind::Entity;
    ref.entity = found->second;
    return std::pair(ref, name_end + 1);
  }
  const XmlErrorKind kind = dtd_completeness_ == DtdCompleteness::Complete || standalone_
                                ? XmlErrorKind::UndeclaredEntity
                                : XmlErrorKind::EntityMaybeDeclaredUnread;
  return std::unexpected(error(kind, amp, std::string(name)));
}

[[nodiscard]] Result<void> ReaderState::read_content_reference(Input input, size_t amp) {
  auto [ref, end] = KORVAN_TRY(read_reference(input, amp));
  current_position() = end;
  const size_t offset = error_offset(amp);
  switch (ref.kind) {
    case Reference::Kind::Character: {
      std::string encoded;
      utf8_append(encoded, ref.character);
      add_text(own(encoded), offset);
      return {};
    }
    case Reference::Kind::Predefined:
      add_text(ref.predefined, offset);
      return {};
    case Reference::Kind::Entity:
      break;
  }
  if (!options_.entity_expansion_cap) {
    base::throw_internal_failure("entities are declared only under an internal subset");
  }
  const GeneralEntityDecl& decl = general_entities_[ref.entity];
  const bool open = std::any_of(entity_stack_.begin(), entity_stack_.end(),
                                [&](const EntityFrame& f) { return f.entity == ref.entity; });
  if (open) return std::unexpected(XmlError::at(XmlErrorKind::RecursiveEntity, offset, decl.name));
  if (!charge(decl.text->size())) {
    return std::unexpected(XmlError::with_number(XmlErrorKind::ExpansionLimit, offset, cap()));
  }
  entity_stack_.push_back(EntityFrame{decl.text, ref.entity, 0, open_elements_.size(), offset});
  return {};
}

}  // namespace xml_internal

[[nodiscard]] std::expected<XmlDocument, XmlError> xml_parse_document(
    std::string_view text, const XmlReadOptions& options) {
  xml_internal::ReaderState state(text, options);
  return state.run();
}

}  // namespace korvan::lex

#include "rdf/jsonld/context/context_records.h"

#include <algorithm>
#include <array>

#include "iri/language_tag.h"
#include "lex/escape/quote.h"
#include "rdf/jsonld/context/inverse_context.h"

namespace korvan::rdf {
namespace {

constexpr std::array<std::string_view, 23> kJsonLdKeywords = {
    "@base",   "@container", "@context", "@direction", "@graph",     "@id",
    "@import", "@included",  "@index",   "@json",      "@language",  "@list",
    "@nest",   "@none",      "@prefix",  "@propagate", "@protected", "@reverse",
    "@set",    "@type",      "@value",   "@version",   "@vocab"};

constexpr std::array<std::string_view, 5> kRdf12Keywords = {"@annotation", "@object", "@predicate",
                                                            "@subject", "@triple"};

constexpr std::array<std::string_view, 8> kContextKeywords = {
    "@base",      "@direction", "@import",  "@language",
    "@propagate", "@protected", "@version", "@vocab"};

template <size_t N>
bool in_table(const std::array<std::string_view, N>& table, std::string_view text) {
  return std::find(table.begin(), table.end(), text) != table.end();
}

// Decodes one UTF-8 scalar at `i`, advancing it; malformed bytes decode as U+FFFD one by one.
char32_t next_code_point(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  auto byte = [&](size_t k) { return static_cast<char32_t>(s[i + k] & 0x3F); };
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  if ((b0 & 0xE0) == 0xC0 && cont(1)) {
    char32_t c = (static_cast<char32_t>(b0 & 0x1F) << 6) | byte(1);
    i += 2;
    return c;
  }
  if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    char32_t c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (byte(1) << 6) | byte(2);
    i += 3;
    return c;
  }
  if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
    char32_t c =
        (static_cast<char32_t>(b0 & 0x07) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
    i += 4;
    return c;
  }
  ++i;
  return 0xFFFD;
}

}  // namespace

bool is_jsonld_keyword(std::string_view text) { return in_table(kJsonLdKeywords, text); }
bool is_rdf12_jsonld_keyword(std::string_view text) { return in_table(kRdf12Keywords, text); }
bool is_reserved_control(std::string_view text) {
  return text == "@context" || is_rdf12_jsonld_keyword(text);
}
bool is_context_keyword(std::string_view text) { return in_table(kContextKeywords, text); }

bool has_keyword_form(std::string_view text) {
  if (text.size() < 2 || text[0] != '@') return false;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool contains_unicode_white_space(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (is_unicode_white_space(next_code_point(text, i))) return true;
  }
  return false;
}

bool is_jsonld_blank_node_id(std::string_view text) {
  return text.size() >= 3 && text.starts_with("_:") &&
         !contains_unicode_white_space(text.substr(2));
}

std::string_view jsonld_direction_text(JsonLdDirection direction) {
  return direction == JsonLdDirection::Ltr ? "ltr" : "rtl";
}

std::string_view container_kind_keyword(JsonLdContainerKind kind) {
  switch (kind) {
    case JsonLdContainerKind::Set:
      return "@set";
    case JsonLdContainerKind::List:
      return "@list";
    case JsonLdContainerKind::Language:
      return "@language";
    case JsonLdContainerKind::Index:
      return "@index";
    case JsonLdContainerKind::Id:
      return "@id";
    case JsonLdContainerKind::Type:
      return "@type";
    case JsonLdContainerKind::Graph:
      return "@graph";
  }
  return "@set";
}

std::optional<JsonLdContainerKind> container_kind_from_keyword(std::string_view keyword) {
  for (uint8_t code = 0; code <= 6; ++code) {
    auto kind = static_cast<JsonLdContainerKind>(code);
    if (container_kind_keyword(kind) == keyword) return kind;
  }
  return std::nullopt;
}

bool term_definitions_equal_ignoring_protected(const JsonLdTermDefinition& a,
                                               const JsonLdTermDefinition& b) {
  if (a.reverse_property != b.reverse_property || a.prefix != b.prefix ||
      a.iri_mapping != b.iri_mapping || a.type_mapping != b.type_mapping ||
      a.language_mapping != b.language_mapping || a.direction_mapping != b.direction_mapping ||
      a.container_mapping != b.container_mapping || a.index_mapping != b.index_mapping ||
      a.nest_value != b.nest_value || a.base_url != b.base_url) {
    return false;
  }
  if (!a.scoped_context || !b.scoped_context) return !a.scoped_context && !b.scoped_context;
  return lex::json_value_equal(*a.scoped_context, *b.scoped_context);
}

// ---- TermDefinitionMap ----

const JsonLdTermDefinition* TermDefinitionMap::find(std::string_view term) const {
  if (!overlay_.empty()) {
    auto it = overlay_.find(term);
    if (it != overlay_.end()) return it->second ? &*it->second : nullptr;
  }
  if (base_) {
    auto it = base_->find(term);
    if (it != base_->end()) return &it->second;
  }
  return nullptr;
}

void TermDefinitionMap::set(std::string term, JsonLdTermDefinition definition) {
  if (find(term) == nullptr) ++size_;
  overlay_.insert_or_assign(std::move(term),
                            std::optional<JsonLdTermDefinition>(std::move(definition)));
}

std::optional<JsonLdTermDefinition> TermDefinitionMap::take(std::string_view term) {
  const JsonLdTermDefinition* found = find(term);
  if (found == nullptr) return std::nullopt;
  std::optional<JsonLdTermDefinition> out(*found);
  --size_;
  const bool in_base = base_ && base_->find(term) != base_->end();
  auto it = overlay_.find(term);
  if (in_base) {
    if (it != overlay_.end()) {
      it->second.reset();
    } else {
      overlay_.emplace(std::string(term), std::nullopt);
    }
  } else if (it != overlay_.end()) {
    overlay_.erase(it);
  }
  return out;
}

void TermDefinitionMap::clear_scoped_context(std::string_view term) {
  const JsonLdTermDefinition* found = find(term);
  if (found == nullptr) return;
  JsonLdTermDefinition copy = *found;
  copy.scoped_context.reset();
  copy.base_url.reset();
  set(std::string(term), std::move(copy));
}

void TermDefinitionMap::for_each(
    const std::function<bool(const std::string&, const JsonLdTermDefinition&)>& visit) const {
  auto o = overlay_.begin();
  const Flat empty;
  const Flat& base = base_ ? *base_ : empty;
  auto b = base.begin();
  while (o != overlay_.end() || b != base.end()) {
    if (b == base.end() || (o != overlay_.end() && o->first <= b->first)) {
      if (b != base.end() && o->first == b->first) ++b;
      if (o->second && !visit(o->first, *o->second)) return;
      ++o;
    } else {
      if (!visit(b->first, b->second)) return;
      ++b;
    }
  }
}

void TermDefinitionMap::freeze() {
  const size_t base_size = base_ ? base_->size() : 0;
  if (overlay_.size() <= 16 + base_size / 8) return;
  auto flat = std::make_shared<Flat>();
  for_each([&](const std::string& term, const JsonLdTermDefinition& def) {
    flat->emplace_hint(flat->end(), term, def);
    return true;
  });
  base_ = std::move(flat);
  overlay_.clear();
}

// ---- CompiledJsonLdContext ----

const InverseContext& CompiledJsonLdContext::inverse_context() const {
  std::call_once(inverse_once_, [this] {
    inverse_ = std::make_shared<const InverseContext>(build_inverse_context(*active_));
  });
  return *inverse_;
}

std::vector<std::string> local_context_terms(const lex::JsonObject& members) {
  std::vector<std::string> out;
  for (const lex::JsonMember& m : members) {
    if (!is_context_keyword(m.key)) out.push_back(m.key);
  }
  return out;
}

[[nodiscard]] JsonLdResult<void> check_language_tag(std::string_view tag, std::string_view what) {
  auto parsed = iri::language_tag_parse(tag, iri::LanguageTagMode::Lenient);
  if (parsed) return {};
  std::string message = "JSON-LD: invalid ";
  message += what;
  message += ' ';
  lex::append_quoted_text(message, tag);
  message += ": ";
  message += iri::language_tag_error_message(parsed.error());
  return std::unexpected(
      jsonld_diagnostic_new(iri::language_tag_error_label(parsed.error()), std::move(message)));
}

std::optional<std::string_view> prefix_map_resolve_term(
    const std::map<std::string, std::string, std::less<>>& prefixes, std::string_view term) {
  auto it = prefixes.find(term);
  if (it == prefixes.end()) return std::nullopt;
  return std::string_view(it->second);
}

}  // namespace korvan::rdf

#include "rdf/jsonld/context/term_definition.h"

#include <algorithm>

#include "base/try.h"
#include "iri/language_tag.h"
#include "iri/parsed_iri.h"

namespace korvan::rdf {
namespace {

const lex::JsonValue* find_local(const lex::JsonObject& local, std::string_view key) {
  auto it =
      std::lower_bound(local.begin(), local.end(), key,
                       [](const lex::JsonMember& m, std::string_view k) { return m.key < k; });
  if (it == local.end() || it->key != key) return nullptr;
  return &it->value;
}

bool has_scheme(std::string_view text) {
  auto parsed = iri::iri_parse_components(text);
  return parsed && parsed->scheme.has_value();
}

std::string q(std::string_view text) { return backticked(text); }

// The first ":" when it stands after the first character.
std::optional<size_t> compact_colon(std::string_view value) {
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  return colon;
}

constexpr std::string_view kVocabOnlyMessage =
    " is not a keyword, a defined term, a compact IRI, or an absolute IRI, and this position "
    "expands against @vocab only; define a term, add an @vocab, or write the IRI in absolute "
    "form (a @base does not apply here)";

[[nodiscard]] JsonLdResult<JsonLdTermDefinition> build_type_term(const lex::JsonObject& members,
                                                                 bool protected_default) {
  for (const lex::JsonMember& m : members) {
    if (m.key != "@container" && m.key != "@protected") {
      return context_invalid("JSON-LD @type definition cannot contain " + q(m.key));
    }
  }
  JsonLdTermDefinition def;
  def.is_protected = protected_default;
  if (const lex::JsonValue* p = lex::json_object_get(members, "@protected")) {
    if (p->kind() != lex::JsonKind::Bool) {
      return context_invalid("JSON-LD @type definition @protected must be boolean");
    }
    def.is_protected = p->as_bool();
  }
  if (const lex::JsonValue* c = lex::json_object_get(members, "@container")) {
    if (c->kind() != lex::JsonKind::String || c->as_string() != "@set") {
      return context_invalid("JSON-LD @type definition @container must be @set");
    }
    def.container_mapping.insert(JsonLdContainerKind::Set);
  }
  def.iri_mapping = "@type";
  return def;
}

}  // namespace

[[nodiscard]] JsonLdResult<void> check_blank_or_absolute_iri(std::string_view value,
                                                             std::string_view label) {
  if (is_jsonld_blank_node_id(value)) return {};
  return check_absolute_iri(value, label);
}

[[nodiscard]] JsonLdResult<void> check_term_iri_mapping(std::string_view term,
                                                        std::string_view value) {
  if (is_reserved_control(value)) {
    return context_invalid("term " + q(term) + " cannot alias reserved control " + q(value));
  }
  if (is_jsonld_keyword(value) || is_jsonld_blank_node_id(value)) return {};
  return check_absolute_iri(value, "IRI mapping for term " + q(term));
}

[[nodiscard]] JsonLdResult<void> create_term_definition(
    JsonLdContextState& state, JsonLdActiveContext& active, const lex::JsonObject& local,
    const std::string& term, bool protected_default, const std::optional<std::string>& base_url,
    DefinedTerms& defined, uint64_t depth) {
  if (auto it = defined.find(term); it != defined.end()) {
    if (it->second) return {};
    return context_invalid("cyclic JSON-LD term definition involving " + q(term));
  }
  const auto recursion_limit = [&] {
    return context_limit("JSON-LD term-definition recursion exceeds depth " +
                         std::to_string(state.limits.max_depth));
  };
  if (term.empty()) {
    if (depth > state.limits.max_depth) return recursion_limit();
    return context_invalid("JSON-LD term must not be empty");
  }
  if (has_keyword_form(term) && !is_jsonld_keyword(term)) {
    defined[term] = true;
    return {};
  }
  if (depth > state.limits.max_depth) return recursion_limit();
  if (is_jsonld_keyword(term) && term != "@type") {
    return context_invalid("JSON-LD keyword " + q(term) + " cannot be redefined");
  }
  KORVAN_TRY(charge_context_work(state, "defining term " + q(term)));
  if (state.term_definition_count >= state.limits.max_term_definitions) {
    return context_limit("JSON-LD context exceeds " +
                         std::to_string(state.limits.max_term_definitions) + " term definitions");
  }
  ++state.term_definition_count;
  defined[term] = false;
  const lex::JsonValue* value = find_local(local, term);
  if (value == nullptr) return context_invalid("missing local definition for " + q(term));
  std::optional<JsonLdTermDefinition> previous = active.term_definitions.take(term);
  TermDefinitionScope scope{state, active, local, protected_default, base_url, defined};
  auto built = build_term_definition(scope, term, lex::json_value_clone(*value), depth + 1);
  if (!built) {
    if (previous) active.term_definitions.set(term, std::move(*previous));
    defined.erase(term);
    return std::unexpected(std::move(built.error()));
  }
  if (previous && previous->is_protected && !state.override_protected) {
    if (!term_definitions_equal_ignoring_protected(*previous, *built)) {
      active.term_definitions.set(term, std::move(*previous));
      defined.erase(term);
      return context_invalid("protected JSON-LD term " + q(term) + " cannot be redefined");
    }
    active.term_definitions.set(term, std::move(*previous));
  } else {
    active.term_definitions.set(term, std::move(*built));
  }
  defined[term] = true;
  return {};
}

[[nodiscard]] JsonLdResult<std::string> expand_iri_in_context(TermDefinitionScope& scope,
                                                              const std::string& value,
                                                              uint64_t depth) {
  KORVAN_TRY(charge_context_work(scope.state, "expanding " + q(value)));
  if (is_jsonld_keyword(value)) return value;
  if (is_rdf12_jsonld_keyword(value)) {
    return context_invalid("caller contexts cannot alias Korvan control " + q(value));
  }
  if (has_keyword_form(value)) {
    return context_invalid("reserved keyword-form value " + q(value) +
                           " does not expand to an IRI");
  }
  if (find_local(scope.local, value) != nullptr) {
    KORVAN_TRY(create_term_definition(scope.state, scope.active, scope.local, value,
                                      scope.protected_default, scope.base_url, scope.defined,
                                      depth + 1));
  }
  if (const JsonLdTermDefinition* def = lookup_term_definition(scope.active, value)) {
    if (!def->iri_mapping) return context_invalid("term " + q(value) + " has a null IRI mapping");
    return *def->iri_mapping;
  }
  if (auto colon = compact_colon(value)) {
    const std::string prefix = value.substr(0, *colon);
    const std::string_view suffix = std::string_view(value).substr(*colon + 1);
    if (prefix == "_" || suffix.starts_with("//")) return value;
    if (find_local(scope.local, prefix) != nullptr) {
      KORVAN_TRY(create_term_definition(scope.state, scope.active, scope.local, prefix,
                                        scope.protected_default, scope.base_url, scope.defined,
                                        depth + 1));
    }
    const JsonLdTermDefinition* def = lookup_term_definition(scope.active, prefix);
    if (def != nullptr && def->prefix && def->iri_mapping) {
      std::string result = *def->iri_mapping + std::string(suffix);
      KORVAN_TRY(check_blank_or_absolute_iri(result, "expanded compact IRI"));
      return result;
    }
    if (has_scheme(value)) return value;
    return context_invalid("compact IRI " + q(value) + " uses undefined prefix " + q(prefix));
  }
  if (!scope.active.vocabulary_mapping) {
    return context_invalid(q(value) + std::string(kVocabOnlyMessage));
  }
  return *scope.active.vocabulary_mapping + value;
}

[[nodiscard]] JsonLdResult<std::string> derive_term_iri_mapping(TermDefinitionScope& scope,
                                                                const std::string& term,
                                                                uint64_t depth) {
  const std::string label = "mapping for term " + q(term);
  if (is_jsonld_blank_node_id(term)) return term;
  if (auto colon = compact_colon(term)) {
    const std::string prefix = term.substr(0, *colon);
    const std::string_view suffix = std::string_view(term).substr(*colon + 1);
    if (find_local(scope.local, prefix) != nullptr) {
      KORVAN_TRY(create_term_definition(scope.state, scope.active, scope.local, prefix,
                                        scope.protected_default, scope.base_url, scope.defined,
                                        depth + 1));
    }
    const JsonLdTermDefinition* def = lookup_term_definition(scope.active, prefix);
    if (def != nullptr && def->iri_mapping) {
      std::string result = *def->iri_mapping + std::string(suffix);
      if (!is_jsonld_blank_node_id(result)) KORVAN_TRY(check_absolute_iri(result, label));
      return result;
    }
    if (has_scheme(term)) return term;
    return context_invalid("term " + q(term) + " uses an undefined compact-IRI prefix " +
                           q(prefix));
  }
  if (term.find('/') != std::string::npos) {
    std::string resolved = KORVAN_TRY(resolve_iri_reference(term, scope.active.base_iri, label));
    KORVAN_TRY(check_absolute_iri(resolved, label));
    return resolved;
  }
  if (!scope.active.vocabulary_mapping) {
    return context_invalid("term " + q(term) +
                           " needs @id, a compact-IRI prefix, or an active @vocab");
  }
  std::string result = *scope.active.vocabulary_mapping + term;
  if (!is_jsonld_blank_node_id(result)) KORVAN_TRY(check_absolute_iri(result, label));
  return result;
}

[[nodiscard]] JsonLdResult<JsonLdContainerSet> parse_container_mapping(
    std::string_view term, const lex::JsonValue& value) {
  std::vector<const std::string*> entries;
  if (value.kind() == lex::JsonKind::String) {
    entries.push_back(&value.as_string());
  } else if (const lex::JsonArray* a = value.if_array()) {
    if (a->empty())
      return context_invalid("term " + q(term) + " @container array must not be empty");
    for (const lex::JsonValue& e : *a) {
      if (e.kind() != lex::JsonKind::String) {
        return context_invalid("term " + q(term) + " @container array members must be strings");
      }
    }
    for (const lex::JsonValue& e : *a) entries.push_back(&e.as_string());
  } else {
    return context_invalid("term " + q(term) + " @container must be a string or non-empty array");
  }
  JsonLdContainerSet set;
  for (const std::string* entry : entries) {
    auto kind = container_kind_from_keyword(*entry);
    if (!kind) {
      return context_invalid("term " + q(term) + " has unsupported @container value " + q(*entry));
    }
    if (set.contains(*kind)) {
      return context_invalid("term " + q(term) + " repeats @container value " + q(*entry));
    }
    set.insert(*kind);
  }
  return set;
}

[[nodiscard]] JsonLdResult<void> check_container_combination(std::string_view term,
                                                             JsonLdContainerSet kinds) {
  using K = JsonLdContainerKind;
  auto of = [](std::initializer_list<K> ks) {
    JsonLdContainerSet s;
    for (K k : ks) s.insert(k);
    return s;
  };
  if (kinds.size() <= 1) return {};
  static const JsonLdContainerSet kAllowed[] = {
      of({K::Set, K::Index}),    of({K::Set, K::Id}),           of({K::Set, K::Type}),
      of({K::Set, K::Language}), of({K::Set, K::Graph}),        of({K::Graph, K::Id}),
      of({K::Graph, K::Index}),  of({K::Set, K::Graph, K::Id}), of({K::Set, K::Graph, K::Index}),
  };
  for (const JsonLdContainerSet& allowed : kAllowed) {
    if (allowed == kinds) return {};
  }
  return context_invalid("term " + q(term) + " has an illegal @container combination");
}

[[nodiscard]] JsonLdResult<JsonLdTermDefinition> build_term_definition(TermDefinitionScope& scope,
                                                                       const std::string& term,
                                                                       lex::JsonValue value,
                                                                       uint64_t depth) {
  bool simple = false;
  if (value.is_null()) {
    value = lex::JsonValue::object({{"@id", lex::JsonValue::null()}});
  } else if (value.kind() == lex::JsonKind::String) {
    value = lex::JsonValue::object({{"@id", std::move(value)}});
    simple = true;
  } else if (!value.if_object()) {
    return context_invalid("term " + q(term) + " definition must be null, a string, or an object");
  }
  const lex::JsonObject& members = value.as_object();
  if (term == "@type") return build_type_term(members, scope.protected_default);

  static constexpr std::string_view kMembers[] = {
      "@id",        "@type",  "@reverse", "@prefix",  "@container", "@language",
      "@direction", "@index", "@nest",    "@context", "@protected"};
  for (const lex::JsonMember& m : members) {
    if (std::find(std::begin(kMembers), std::end(kMembers), m.key) == std::end(kMembers)) {
      return context_invalid("term " + q(term) + " has unsupported definition member " + q(m.key));
    }
  }
  auto member = [&members](std::string_view key) { return lex::json_object_get(members, key); };

  JsonLdTermDefinition def;
  def.is_protected = scope.protected_default;
  if (const lex::JsonValue* p = member("@protected")) {
    if (p->kind() != lex::JsonKind::Bool) {
      return context_invalid("term " + q(term) + " @protected must be boolean");
    }
    def.is_protected = p->as_bool();
  }
  if (const lex::JsonValue* t = member("@type")) {
    if (t->kind() != lex::JsonKind::String) {
      return context_invalid("term " + q(term) + " @type must be a string");
    }
    const std::string& text = t->as_string();
    if (text == "@id") {
      def.type_mapping = JsonLdTypeMapping{JsonLdTypeMapping::Kind::Id, {}};
    } else if (text == "@vocab") {
      def.type_mapping = JsonLdTypeMapping{JsonLdTypeMapping::Kind::Vocab, {}};
    } else if (text == "@json") {
      def.type_mapping = JsonLdTypeMapping{JsonLdTypeMapping::Kind::Json, {}};
    } else if (text == "@none") {
      def.type_mapping = JsonLdTypeMapping{JsonLdTypeMapping::Kind::None, {}};
    } else {
      std::string expanded = KORVAN_TRY(expand_iri_in_context(scope, text, depth));
      if (is_jsonld_keyword(expanded) || is_rdf12_jsonld_keyword(expanded)) {
        return context_invalid("term " + q(term) + " has invalid @type mapping " + q(expanded));
      }
      KORVAN_TRY(check_absolute_iri(expanded, "@type mapping for " + q(term)));
      def.type_mapping = JsonLdTypeMapping{JsonLdTypeMapping::Kind::Iri, std::move(expanded)};
    }
  }

  if (const lex::JsonValue* reverse = member("@reverse")) {
    if (member("@id") != nullptr || member("@nest") != nullptr) {
      return context_invalid("reverse term " + q(term) + " cannot define @id or @nest");
    }
    if (reverse->kind() != lex::JsonKind::String) {
      return context_invalid("term " + q(term) + " @reverse must be a string");
    }
    const std::string& text = reverse->as_string();
    JsonLdTermDefinition out;
    out.is_protected = def.is_protected;
    if (has_keyword_form(text) && !is_jsonld_keyword(text)) return out;
    std::string expanded = KORVAN_TRY(expand_iri_in_context(scope, text, depth));
    if (is_jsonld_keyword(expanded) || is_rdf12_jsonld_keyword(expanded)) {
      return context_invalid("property term " + q(term) + " cannot map to keyword " + q(expanded));
    }
    if (!is_jsonld_blank_node_id(expanded)) {
      KORVAN_TRY(check_absolute_iri(expanded, "property mapping for term " + q(term)));
    }
    out.iri_mapping = std::move(expanded);
    out.type_mapping = def.type_mapping;
    if (const lex::JsonValue* c = member("@container"); c != nullptr && !c->is_null()) {
      if (c->kind() == lex::JsonKind::String && c->as_string() == "@set") {
        out.container_mapping.insert(JsonLdContainerKind::Set);
      } else if (c->kind() == lex::JsonKind::String && c->as_string() == "@index") {
        out.container_mapping.insert(JsonLdContainerKind::Index);
      } else {
        return context_invalid("reverse term " + q(term) +
                               " @container must be @set, @index, or null");
      }
    }
    out.reverse_property = true;
    return out;
  }

  // IRI mapping.
  const lex::JsonValue* id = member("@id");
  if (id == nullptr) {
    def.iri_mapping = KORVAN_TRY(derive_term_iri_mapping(scope, term, depth));
  } else if (id->is_null()) {
    // A null mapping: the term is defined but nothing expands through it.
  } else if (id->kind() != lex::JsonKind::String) {
    return context_invalid("term " + q(term) + " @id must be a string or null");
  } else if (has_keyword_form(id->as_string()) && !is_jsonld_keyword(id->as_string())) {
    // Keyword-shaped values that are no keyword give a null mapping.
  } else if (id->as_string() == term) {
    def.iri_mapping = KORVAN_TRY(derive_term_iri_mapping(scope, term, depth));
  } else {
    std::string expanded = KORVAN_TRY(expand_iri_in_context(scope, id->as_string(), depth));
    KORVAN_TRY(check_term_iri_mapping(term, expanded));
    const size_t colon = term.find(':');
    const bool compact_shaped =
        colon != std::string::npos && colon != 0 && colon != term.size() - 1;
    if (compact_shaped || term.find('/') != std::string::npos) {
      std::string own = KORVAN_TRY(derive_term_iri_mapping(scope, term, depth));
      if (own != expanded) {
        return context_invalid("term " + q(term) + " @id expands to " + q(expanded) +
                               ", but the term itself expands to " + q(own));
      }
    }
    def.iri_mapping = std::move(expanded);
  }

  // Prefix flag.
  const lex::JsonValue* prefix = member("@prefix");
  const bool term_has_delim =
      term.find(':') != std::string::npos || term.find('/') != std::string::npos;
  if (prefix != nullptr) {
    if (prefix->kind() != lex::JsonKind::Bool) {
      return context_invalid("term " + q(term) + " @prefix must be boolean");
    }
    def.prefix = prefix->as_bool();
  } else if (simple && !term_has_delim && def.iri_mapping) {
    const std::string& m = *def.iri_mapping;
    def.prefix =
        is_jsonld_blank_node_id(m) ||
        (!m.empty() && std::string_view(":/?#[]@").find(m.back()) != std::string_view::npos);
  }
  if (prefix != nullptr && term_has_delim) {
    return context_invalid("term " + q(term) + " with @prefix must not contain `:` or `/`");
  }
  if (def.prefix) {
    if (!def.iri_mapping) return context_invalid("prefix term " + q(term) + " has a null mapping");
    if (is_jsonld_keyword(*def.iri_mapping) || is_rdf12_jsonld_keyword(*def.iri_mapping)) {
      return context_invalid("prefix term " + q(term) + " cannot map to " + q(*def.iri_mapping));
    }
    KORVAN_TRY(check_blank_or_absolute_iri(*def.iri_mapping, "prefix mapping for " + q(term)));
  }

  if (const lex::JsonValue* c = member("@container")) {
    def.container_mapping = KORVAN_TRY(parse_container_mapping(term, *c));
    KORVAN_TRY(check_container_combination(term, def.container_mapping));
  }
  if (def.container_mapping.contains(JsonLdContainerKind::Type)) {
    if (!def.type_mapping) {
      def.type_mapping = JsonLdTypeMapping{JsonLdTypeMapping::Kind::Id, {}};
    } else if (def.type_mapping->kind != JsonLdTypeMapping::Kind::Id &&
               def.type_mapping->kind != JsonLdTypeMapping::Kind::Vocab) {
      return context_invalid("term " + q(term) +
                             " with an @type container requires @type coercion @id or @vocab");
    }
  }
  if (!def.type_mapping) {
    if (const lex::JsonValue* language = member("@language")) {
      if (language->is_null()) {
        def.language_mapping = NullableMapping<std::string>::null();
      } else if (language->kind() == lex::JsonKind::String) {
        std::string lowered = iri::ascii_lowercase_copy(language->as_string());
        KORVAN_TRY(check_language_tag(lowered, "term " + q(term) + " @language"));
        def.language_mapping = NullableMapping<std::string>::of(std::move(lowered));
      } else {
        return context_invalid("term " + q(term) + " @language must be a string or null");
      }
    }
    if (const lex::JsonValue* direction = member("@direction")) {
      if (direction->is_null()) {
        def.direction_mapping = NullableMapping<JsonLdDirection>::null();
      } else if (direction->kind() == lex::JsonKind::String && direction->as_string() == "ltr") {
        def.direction_mapping = NullableMapping<JsonLdDirection>::of(JsonLdDirection::Ltr);
      } else if (direction->kind() == lex::JsonKind::String && direction->as_string() == "rtl") {
        def.direction_mapping = NullableMapping<JsonLdDirection>::of(JsonLdDirection::Rtl);
      } else {
        return context_invalid("term " + q(term) + " @direction must be `ltr`, `rtl`, or null");
      }
    }
  }
  if (const lex::JsonValue* index = member("@index")) {
    if (!def.container_mapping.contains(JsonLdContainerKind::Index)) {
      return context_invalid("term " + q(term) + " @index requires an @index container");
    }
    if (index->kind() != lex::JsonKind::String) {
      return context_invalid("term " + q(term) + " @index must be a string");
    }
    std::string expanded = KORVAN_TRY(expand_iri_in_context(scope, index->as_string(), depth));
    KORVAN_TRY(check_absolute_iri(expanded, "index mapping for term " + q(term)));
    def.index_mapping = std::move(expanded);
  }
  if (const lex::JsonValue* nest = member("@nest")) {
    if (nest->kind() != lex::JsonKind::String) {
      return context_invalid("term " + q(term) + " @nest must be a string");
    }
    if (is_jsonld_keyword(nest->as_string()) && nest->as_string() != "@nest") {
      return context_invalid("term " + q(term) + " @nest cannot use keyword " +
                             q(nest->as_string()));
    }
    def.nest_value = nest->as_string();
  }
  if (const lex::JsonValue* scoped = member("@context")) {
    def.scoped_context =
        std::make_shared<const lex::JsonValue>(KORVAN_TRY(canonical_context_copy(*scoped)));
    def.base_url = scope.base_url;
  }
  return def;
}

}  // namespace korvan::rdf

// Elements of property values: scalars, the special objects ("@set", "@list", "@graph",
// "@triple", "@value"), node objects, and the "@annotation" members that attach reifier
// descriptions to the statement a value completes. Special objects accept a fixed list of
// members; any other member is refused, never dropped.
#include "base/try.h"
#include "rdf/jsonld/expand/expansion.h"

namespace korvan::rdf {
namespace {

bool has_node_content(const KeyEntries& entries) {
  for (const KeyEntry& e : entries) {
    if (e.expanded != "@id" && e.expanded != "@annotation" && e.expanded != "@context") return true;
  }
  return false;
}

// Whether an object stays under the context of the value around it rather than returning to the
// context before a non-propagating one: a value object, or a lone node reference.
bool keeps_value_context(const KeyEntries& entries) {
  if (find_entry(entries, "@value") != nullptr) return true;
  return entries.size() == 1 && entries[0].expanded == "@id";
}

// The annotation nodes of an element's "@annotation" member.
[[nodiscard]] JsonLdResult<void> expand_annotations(JsonLdExpansionState& state,
                                                    const KeyEntries& entries,
                                                    const GraphName& graph,
                                                    const SharedJsonLdContext& ctx,
                                                    CarrierTerm& term) {
  const KeyEntry* annotation = find_entry(entries, "@annotation");
  if (annotation == nullptr) return {};
  for (const lex::JsonValue* item : json_value_items(*annotation->value)) {
    if (item->is_null()) continue;
    term.annotations.push_back(
        KORVAN_TRY(expand_node_object(state, *item, graph, ctx, true, false)));
  }
  return {};
}

// A copy of the object without the member that holds its annotations.
lex::JsonValue without_annotation(const lex::JsonValue& element, const KeyEntries& entries) {
  lex::JsonValue copy = lex::json_value_clone(element);
  if (const KeyEntry* a = find_entry(entries, "@annotation")) {
    (void)lex::json_object_remove(copy.as_object(), *a->name);
  }
  return copy;
}

[[nodiscard]] JsonLdResult<CarrierTermBody> expand_triple_object(JsonLdExpansionState& state,
                                                                 const lex::JsonValue& value,
                                                                 const GraphName& graph,
                                                                 const SharedJsonLdContext& ctx) {
  const lex::JsonObject* members = value.if_object();
  if (members == nullptr) return decode_failure("@triple must be an object");
  KeyEntries entries = KORVAN_TRY(expand_member_keys(ctx, *members));
  KORVAN_TRY(check_allowed_members(
      entries, "@triple object", {"@annotation", "@context", "@object", "@predicate", "@subject"}));
  if (entries.empty()) return decode_failure("@triple missing @subject");
  if (find_entry(entries, "@annotation") != nullptr) {
    return decode_failure("@annotation is not permitted inside a @triple object in RDF 1.2");
  }
  const KeyEntry* subject = find_entry(entries, "@subject");
  const KeyEntry* predicate = find_entry(entries, "@predicate");
  const KeyEntry* object = find_entry(entries, "@object");
  if (subject == nullptr) return decode_failure("@triple missing @subject");
  if (predicate == nullptr) return decode_failure("@triple missing @predicate");
  if (object == nullptr) return decode_failure("@triple missing @object");
  const ValueScope component{ctx, nullptr, ctx};
  std::optional<CarrierTerm> s =
      KORVAN_TRY(expand_element(state, *subject->value, graph, component));
  if (!s) return decode_failure("@triple @subject cannot be null");
  std::optional<CarrierTerm> o =
      KORVAN_TRY(expand_element(state, *object->value, graph, component));
  if (!o) return decode_failure("@triple @object cannot be null");
  if (!s->annotations.empty() || !o->annotations.empty()) {
    return decode_failure("@annotation is not permitted inside a @triple component in RDF 1.2");
  }
  if (s->body.kind() == CarrierTermBody::Kind::Literal ||
      s->body.kind() == CarrierTermBody::Kind::List) {
    return decode_failure("@triple @subject must be a node or triple term");
  }
  const std::string* p = predicate->value->if_string();
  if (p == nullptr) return decode_failure("@triple @predicate must be a string");
  std::string iri = KORVAN_TRY(expand_iri_required(ctx->active(), *p, true, false));
  return CarrierTermBody::triple(std::move(iri), std::move(s->body), std::move(o->body));
}

}  // namespace

const KeyEntry* find_entry(const KeyEntries& entries, std::string_view expanded) {
  for (const KeyEntry& e : entries) {
    if (e.expanded == expanded) return &e;
  }
  return nullptr;
}

[[nodiscard]] JsonLdResult<void> check_allowed_members(
    const KeyEntries& entries, std::string_view label,
    std::initializer_list<std::string_view> allowed) {
  for (const KeyEntry& e : entries) {
    bool ok = false;
    for (std::string_view a : allowed) ok = ok || e.expanded == a;
    if (!ok) {
      return decode_failure(std::string(label) + " contains unexpected member " +
                            backticked(*e.name));
    }
  }
  return {};
}

[[nodiscard]] JsonLdResult<std::optional<CarrierTerm>> expand_element(JsonLdExpansionState& state,
                                                                      const lex::JsonValue& element,
                                                                      const GraphName& graph,
                                                                      const ValueScope& scope) {
  if (element.is_null()) return std::optional<CarrierTerm>();
  const lex::JsonObject* members = element.if_object();
  if (members == nullptr) {
    return std::optional<CarrierTerm>(
        KORVAN_TRY(expand_scalar(element, scope.scoped->active(), scope.definition)));
  }
  // A node object's keys may be defined only by its type-scoped contexts, so the kind of the
  // object is told from the names that expand already; a node object is left to its expansion.
  SharedJsonLdContext ctx = scope.scoped;
  if (!scope.outer->active().propagate && scope.outer->active().previous_context) {
    LenientKeys probe = expand_member_keys_lenient(scope.scoped, *members);
    if (probe.unexpanded != 0 || !keeps_value_context(probe.entries)) {
      ctx = KORVAN_TRY(value_scope_node_context(state, scope));
    }
  }
  if (const lex::JsonValue* local = lex::json_object_get(*members, "@context")) {
    ctx = KORVAN_TRY(apply_local_context(state, ctx, *local, ctx->active().base_iri, false));
  }
  LenientKeys lenient = expand_member_keys_lenient(ctx, *members);
  const bool special =
      find_entry(lenient.entries, "@set") || find_entry(lenient.entries, "@list") ||
      find_entry(lenient.entries, "@graph") || find_entry(lenient.entries, "@triple") ||
      find_entry(lenient.entries, "@value");
  if (!special) {
    CarrierTerm term;
    std::string id;
    const bool content = lenient.unexpanded != 0 || has_node_content(lenient.entries);
    const KeyEntry* id_entry = find_entry(lenient.entries, "@id");
    if (id_entry != nullptr && !content) {
      // A bare reference: the strict pass refuses a keyword given twice.
      [[maybe_unused]] KeyEntries checked = KORVAN_TRY(expand_member_keys(ctx, *members));
      std::optional<std::string> expanded = KORVAN_TRY(expand_id_value(ctx, *id_entry->value));
      if (!expanded) {
        return decode_failure(backticked(id_entry->value->as_string()) +
                              " has a null JSON-LD IRI mapping");
      }
      id = std::move(*expanded);
    } else {
      CarrierNode node = KORVAN_TRY(expand_node_object(
          state, without_annotation(element, lenient.entries), graph, ctx, false, true));
      id = std::move(node.id);
    }
    term.body = CarrierTermBody::id(std::move(id));
    KORVAN_TRY(expand_annotations(state, lenient.entries, graph, ctx, term));
    return std::optional<CarrierTerm>(std::move(term));
  }
  KeyEntries entries = KORVAN_TRY(expand_member_keys(ctx, *members));

  if (const KeyEntry* set = find_entry(entries, "@set")) {
    KORVAN_TRY(check_allowed_members(entries, "@set object", {"@context", "@set"}));
    ValueScope inner{ctx, scope.definition, ctx};
    std::vector<CarrierTerm> values =
        KORVAN_TRY(expand_property_value(state, *set->value, graph, inner));
    if (values.size() != 1)
      return decode_failure("nested @set value must contain exactly one value");
    return std::optional<CarrierTerm>(std::move(values[0]));
  }

  CarrierTerm term;
  if (const KeyEntry* list = find_entry(entries, "@list")) {
    KORVAN_TRY(
        check_allowed_members(entries, "@list object", {"@annotation", "@context", "@list"}));
    ValueScope inner{ctx, scope.definition, ctx};
    std::vector<CarrierTerm> items;
    for (const lex::JsonValue* item : json_value_items(*list->value)) {
      std::optional<CarrierTerm> v = KORVAN_TRY(expand_element(state, *item, graph, inner));
      if (v) items.push_back(std::move(*v));
    }
    term.body = CarrierTermBody::list(std::move(items));
  } else if (const KeyEntry* g = find_entry(entries, "@graph")) {
    KORVAN_TRY(check_allowed_members(entries, "@graph object",
                                     {"@annotation", "@context", "@graph", "@id", "@index"}));
    std::string name;
    if (const KeyEntry* id = find_entry(entries, "@id")) {
      std::optional<std::string> expanded = KORVAN_TRY(expand_id_value(ctx, *id->value));
      if (!expanded) {
        return decode_failure(backticked(id->value->as_string()) +
                              " has a null JSON-LD IRI mapping");
      }
      name = std::move(*expanded);
    } else {
      name = fresh_jsonld_blank_label(state);
    }
    if (find_entry(entries, "@index") != nullptr) {
      return decode_failure("data-bearing @index metadata has no RDF dataset representation");
    }
    KORVAN_TRY(expand_graph_content(state, *g->value, name, ctx));
    term.body = CarrierTermBody::id(std::move(name));
  } else if (const KeyEntry* triple = find_entry(entries, "@triple")) {
    term.body = KORVAN_TRY(expand_triple_object(state, *triple->value, graph, ctx));
  } else {
    const KeyEntry* value = find_entry(entries, "@value");
    KORVAN_TRY(check_allowed_members(
        entries, "@value object",
        {"@annotation", "@context", "@direction", "@language", "@type", "@value"}));
    if (value->value->is_null()) {
      if (find_entry(entries, "@annotation") != nullptr) {
        return decode_failure("null @value object cannot carry @annotation");
      }
      return std::optional<CarrierTerm>();
    }
    term.body = CarrierTermBody::literal(KORVAN_TRY(expand_value_object(entries, ctx->active())));
  }
  KORVAN_TRY(expand_annotations(state, entries, graph, ctx, term));
  return std::optional<CarrierTerm>(std::move(term));
}

}  // namespace korvan::rdf

// Member keys, node members and IRI expansion against a compiled context. Expansion is strict:
// a member name that cannot be expanded is an error, never a dropped member.
#include "base/try.h"
#include "iri/parsed_iri.h"
#include "rdf/jsonld/context/context_compile.h"
#include "rdf/jsonld/context/term_definition.h"
#include "rdf/jsonld/expand/expansion.h"

namespace korvan::rdf {
namespace {

constexpr std::string_view kVocabOnlyMessage =
    " is not a keyword, a defined term, a compact IRI, or an absolute IRI, and this position "
    "expands against @vocab only; define a term, add an @vocab, or write the IRI in absolute "
    "form (a @base does not apply here)";

}  // namespace

[[nodiscard]] JsonLdResult<std::optional<std::string>> expand_iri(const JsonLdActiveContext& active,
                                                                  const std::string& value,
                                                                  bool vocab,
                                                                  bool document_relative) {
  if (is_jsonld_keyword(value) || is_rdf12_jsonld_keyword(value)) return value;
  if (has_keyword_form(value)) return std::optional<std::string>();
  if (const JsonLdTermDefinition* def = lookup_term_definition(active, value)) {
    if (def->iri_mapping && is_jsonld_keyword(*def->iri_mapping)) return *def->iri_mapping;
    if (vocab) return def->iri_mapping;
  }
  const size_t colon = value.find(':');
  if (colon != std::string::npos && colon > 0) {
    const std::string_view prefix = std::string_view(value).substr(0, colon);
    const std::string_view suffix = std::string_view(value).substr(colon + 1);
    if (prefix == "_" || suffix.starts_with("//")) return value;
    const JsonLdTermDefinition* def = lookup_term_definition(active, prefix);
    if (def != nullptr && def->prefix && def->iri_mapping) {
      std::string result = *def->iri_mapping + std::string(suffix);
      KORVAN_TRY(check_blank_or_absolute_iri(result, "expanded compact IRI"));
      return result;
    }
    auto parsed = iri::iri_parse_components(value);
    if (parsed && parsed->scheme) return value;
    return context_invalid("compact IRI " + backticked(value) + " uses an undefined prefix " +
                           backticked(prefix));
  }
  if (vocab && active.vocabulary_mapping) return *active.vocabulary_mapping + value;
  if (document_relative) return KORVAN_TRY(resolve_iri_reference(value, active.base_iri, "IRI"));
  return context_invalid(backticked(value) + std::string(kVocabOnlyMessage));
}

[[nodiscard]] JsonLdResult<std::string> expand_iri_required(const JsonLdActiveContext& active,
                                                            const std::string& value, bool vocab,
                                                            bool document_relative) {
  std::optional<std::string> out = KORVAN_TRY(expand_iri(active, value, vocab, document_relative));
  if (!out) return decode_failure(backticked(value) + " has a null JSON-LD IRI mapping");
  return std::move(*out);
}

[[nodiscard]] JsonLdResult<KeyEntries> expand_member_keys(const SharedJsonLdContext& ctx,
                                                          const lex::JsonObject& members) {
  KeyEntries entries;
  entries.reserve(members.size());
  const JsonLdActiveContext& active = ctx->active();
  for (const lex::JsonMember& m : members) {
    std::optional<std::string> expanded = KORVAN_TRY(expand_iri(active, m.key, true, false));
    if (!expanded) continue;
    // Several members may nest (each "@nest" alias brings its own object); any other keyword
    // may stand once.
    if (expanded->starts_with('@') && *expanded != "@nest") {
      for (const KeyEntry& e : entries) {
        if (e.expanded == *expanded) {
          return decode_failure("JSON-LD object has multiple members expanding to " +
                                backticked(*expanded));
        }
      }
    }
    entries.push_back({std::move(*expanded), &m.key, &m.value});
  }
  return entries;
}

LenientKeys expand_member_keys_lenient(const SharedJsonLdContext& ctx,
                                       const lex::JsonObject& members) {
  LenientKeys out;
  out.entries.reserve(members.size());
  for (const lex::JsonMember& m : members) {
    auto expanded = expand_iri(ctx->active(), m.key, true, false);
    if (!expanded) {
      ++out.unexpanded;
    } else if (*expanded) {
      out.entries.push_back({std::move(**expanded), &m.key, &m.value});
    }
  }
  return out;
}

[[nodiscard]] JsonLdResult<void> expand_node_members(JsonLdExpansionState& state, CarrierNode& node,
                                                     const KeyEntries& entries,
                                                     const GraphName& graph,
                                                     const SharedJsonLdContext& ctx) {
  for (const KeyEntry& entry : entries) {
    const std::string& key = entry.expanded;
    if (key == "@id" || key == "@type" || key == "@graph" || key == "@index" || key == "@context") {
      continue;
    }
    if (key == "@nest") {
      // A nesting term's scoped context applies to the members it nests.
      ValueScope nest_scope = KORVAN_TRY(property_value_scope(state, ctx, *entry.name));
      const SharedJsonLdContext& nest_ctx = nest_scope.scoped;
      for (const lex::JsonValue* item : json_value_items(*entry.value)) {
        const lex::JsonObject* members = item->if_object();
        if (members == nullptr) return decode_failure("@nest value must be an object");
        KeyEntries nested = KORVAN_TRY(expand_member_keys(nest_ctx, *members));
        // Types inside a nest belong to the enclosing node like any other nested member.
        if (const KeyEntry* types = find_entry(nested, "@type")) {
          for (const lex::JsonValue* t : json_value_as_list(*types->value)) {
            if (t->kind() != lex::JsonKind::String) {
              return decode_failure("@type value must be an IRI string");
            }
            node.types.push_back(
                KORVAN_TRY(expand_iri_required(nest_ctx->active(), t->as_string(), true, true)));
          }
        }
        KORVAN_TRY(expand_node_members(state, node, nested, graph, nest_ctx));
      }
      continue;
    }
    if (key == "@reverse") {
      const lex::JsonObject* members = entry.value->if_object();
      if (members == nullptr) return decode_failure("@reverse value must be an object");
      KeyEntries reversed = KORVAN_TRY(expand_member_keys(ctx, *members));
      for (const KeyEntry& r : reversed) {
        if (!r.expanded.empty() && r.expanded[0] == '@') {
          return decode_failure("unsupported keyword " + backticked(r.expanded) +
                                " inside @reverse");
        }
        KORVAN_TRY(expand_property_member(state, node, graph, ctx, r, true));
      }
      continue;
    }
    if (key == "@included") {
      SharedJsonLdContext nested = nested_object_context(state, ctx);
      for (const lex::JsonValue* item : json_value_items(*entry.value)) {
        KORVAN_TRY(expand_node_object(state, *item, graph, nested, false, false));
      }
      continue;
    }
    if (!key.empty() && key[0] == '@') {
      return decode_failure("unsupported JSON-LD node keyword " + backticked(key));
    }
    KORVAN_TRY(expand_property_member(state, node, graph, ctx, entry, false));
  }
  return {};
}

}  // namespace korvan::rdf

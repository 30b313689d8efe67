// The records of a compiled JSON-LD context and the small predicates every context, expansion
// and compaction step shares.
//
// A context is compiled once (context_compile.h) into a `CompiledJsonLdContext`: the processed
// `JsonLdActiveContext` (base, vocabulary, defaults and the term definitions), the canonical copy
// of the context value it came from, the offline registry it was compiled against, and an
// inverse context that compaction builds on first use. A compiled context never changes after it
// is returned and is shared by reference count, across threads too.
//
// Term definitions live in a `TermDefinitionMap`: a shared, frozen base map plus a small map of
// local changes, so that a context applied over another one costs what it changes, not the size
// of the parent.
//
//   const JsonLdTermDefinition* name = lookup_term_definition(ctx->active, "name");
//   if (name && name->type_mapping) ...
#ifndef KORVAN_RDF_JSONLD_CONTEXT_CONTEXT_RECORDS_H_
#define KORVAN_RDF_JSONLD_CONTEXT_CONTEXT_RECORDS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lex/json/json_value.h"
#include "rdf/jsonld/jsonld_diagnostic.h"

namespace korvan::rdf {

// ---- Keyword tables ----

// One of the 23 JSON-LD keywords ("@base" ... "@vocab").
bool is_jsonld_keyword(std::string_view text);
// One of the five keywords that carry triple terms and annotations: "@annotation", "@object",
// "@predicate", "@subject", "@triple".
bool is_rdf12_jsonld_keyword(std::string_view text);
// "@context" or one of the five triple-term keywords: no term may map to one of them.
bool is_reserved_control(std::string_view text);
// One of the eight members of a local context that are not term definitions.
bool is_context_keyword(std::string_view text);
// "@" followed by one or more ASCII letters and nothing else.
bool has_keyword_form(std::string_view text);
// At least three bytes, "_:" first, and no Unicode White_Space character after it.
bool is_jsonld_blank_node_id(std::string_view text);
// Whether the code point is one of the Unicode White_Space characters.
bool is_unicode_white_space(char32_t c);
// Whether the UTF-8 text holds a Unicode White_Space character.
bool contains_unicode_white_space(std::string_view text);

// ---- Term definitions ----

enum class JsonLdDirection : uint8_t { Ltr = 0, Rtl = 1 };

// "ltr" or "rtl".
std::string_view jsonld_direction_text(JsonLdDirection direction);

// A mapping that may be absent (no member), null (the member was null) or hold a value.
template <class T>
struct NullableMapping {
  enum class State : uint8_t { Absent = 0, Null = 1, Value = 2 };
  State state = State::Absent;
  T value{};

  bool absent() const { return state == State::Absent; }
  bool is_null() const { return state == State::Null; }
  bool has_value() const { return state == State::Value; }
  static NullableMapping null() { return {State::Null, T{}}; }
  static NullableMapping of(T v) { return {State::Value, std::move(v)}; }
  friend bool operator==(const NullableMapping&, const NullableMapping&) = default;
};

// The container kinds of a term; the code order is the iteration order of a container mapping.
enum class JsonLdContainerKind : uint8_t {
  Set = 0,
  List = 1,
  Language = 2,
  Index = 3,
  Id = 4,
  Type = 5,
  Graph = 6,
};

// The keyword of a container kind, "@set" ... "@graph".
std::string_view container_kind_keyword(JsonLdContainerKind kind);
// The kind of a container keyword, or nothing.
std::optional<JsonLdContainerKind> container_kind_from_keyword(std::string_view keyword);

// An ordered set of container kinds, one bit per code.
struct JsonLdContainerSet {
  uint8_t bits = 0;

  bool empty() const { return bits == 0; }
  bool contains(JsonLdContainerKind k) const { return (bits >> static_cast<int>(k)) & 1; }
  void insert(JsonLdContainerKind k) { bits |= static_cast<uint8_t>(1u << static_cast<int>(k)); }
  size_t size() const { return static_cast<size_t>(__builtin_popcount(bits)); }
  friend bool operator==(const JsonLdContainerSet&, const JsonLdContainerSet&) = default;
};

// The coercion a term gives its values: "@id", "@vocab", "@json", "@none", or an IRI.
struct JsonLdTypeMapping {
  enum class Kind : uint8_t { Id = 0, Vocab = 1, Json = 2, None = 3, Iri = 4 };
  Kind kind = Kind::None;
  std::string iri;  // Iri only

  friend bool operator==(const JsonLdTypeMapping&, const JsonLdTypeMapping&) = default;
};

struct JsonLdTermDefinition {
  // An absolute IRI, a blank node identifier or a keyword; absent for a null mapping.
  std::optional<std::string> iri_mapping;
  std::optional<std::string> index_mapping;
  // The "@nest" value as written.
  std::optional<std::string> nest_value;
  // The base URL of the defining local context; present only with a scoped context.
  std::optional<std::string> base_url;
  // Lower-cased tag.
  NullableMapping<std::string> language_mapping;
  std::optional<JsonLdTypeMapping> type_mapping;
  // The canonical copy of the term's "@context" value.
  std::shared_ptr<const lex::JsonValue> scoped_context;
  JsonLdContainerSet container_mapping;
  bool reverse_property = false;
  bool prefix = false;
  bool is_protected = false;
  NullableMapping<JsonLdDirection> direction_mapping;
};

// Every field but `is_protected` equal; scoped contexts compare as JSON values.
bool term_definitions_equal_ignoring_protected(const JsonLdTermDefinition& a,
                                               const JsonLdTermDefinition& b);

// The term definitions of an active context, ordered by the bytes of the term. A copy shares
// the frozen base with its source and copies only the local changes; `freeze` folds the local
// changes into a new shared base once they are many.
class TermDefinitionMap {
 public:
  const JsonLdTermDefinition* find(std::string_view term) const;
  void set(std::string term, JsonLdTermDefinition definition);
  // Removes the term's definition and returns it.
  std::optional<JsonLdTermDefinition> take(std::string_view term);
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Visits every (term, definition) in byte order of the terms; stops when `visit` returns false.
  void for_each(
      const std::function<bool(const std::string&, const JsonLdTermDefinition&)>& visit) const;
  // Folds the local changes into a new base when they outgrow a small share of the base.
  void freeze();
  // Removes the scoped context of `term` (which must be defined).
  void clear_scoped_context(std::string_view term);

 private:
  using Flat = std::map<std::string, JsonLdTermDefinition, std::less<>>;
  std::shared_ptr<const Flat> base_;
  // A local change: a definition, or nothing for a term removed from the base.
  std::map<std::string, std::optional<JsonLdTermDefinition>, std::less<>> overlay_;
  size_t size_ = 0;
};

// ---- Contexts ----

struct JsonLdActiveContext {
  std::optional<std::string> document_base_url;
  std::optional<std::string> base_iri;
  std::optional<std::string> vocabulary_mapping;
  // Lower-cased tag.
  std::optional<std::string> default_language;
  // The context to return to below a context that does not propagate.
  std::shared_ptr<const JsonLdActiveContext> previous_context;
  TermDefinitionMap term_definitions;
  bool propagate = true;
  std::optional<JsonLdDirection> default_direction;
};

// The documents a compilation may load: IRI -> compact JSON text of the context document.
struct OfflineContextRegistry {
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> documents;
  uint64_t aggregate_bytes = 0;
};

struct InverseContext;

class CompiledJsonLdContext {
 public:
  CompiledJsonLdContext(std::shared_ptr<const JsonLdActiveContext> active,
                        std::shared_ptr<const lex::JsonValue> canonical_context,
                        std::shared_ptr<const OfflineContextRegistry> registry)
      : active_(std::move(active)),
        canonical_context_(std::move(canonical_context)),
        registry_(std::move(registry)) {}

  const JsonLdActiveContext& active() const { return *active_; }
  const std::shared_ptr<const JsonLdActiveContext>& active_ptr() const { return active_; }
  const lex::JsonValue& canonical_context() const { return *canonical_context_; }
  const std::shared_ptr<const lex::JsonValue>& canonical_context_ptr() const {
    return canonical_context_;
  }
  const std::shared_ptr<const OfflineContextRegistry>& registry() const { return registry_; }
  // The inverse context of the term definitions, built on the first call (compaction only).
  const InverseContext& inverse_context() const;

 private:
  std::shared_ptr<const JsonLdActiveContext> active_;
  std::shared_ptr<const lex::JsonValue> canonical_context_;
  std::shared_ptr<const OfflineContextRegistry> registry_;
  mutable std::once_flag inverse_once_;
  mutable std::shared_ptr<const InverseContext> inverse_;
};

using SharedJsonLdContext = std::shared_ptr<const CompiledJsonLdContext>;

// The definition stored under exactly `term`, or null.
inline const JsonLdTermDefinition* lookup_term_definition(const JsonLdActiveContext& active,
                                                          std::string_view term) {
  return active.term_definitions.find(term);
}

// The keys of a local context object that define terms: all but the eight context keywords, in
// member order.
std::vector<std::string> local_context_terms(const lex::JsonObject& members);

// ---- Shared checks ----

// The well-formedness check of a language tag (the tag as given). A failure carries the
// language-tag code and "JSON-LD: invalid {what} \"{tag}\": {description}".
[[nodiscard]] JsonLdResult<void> check_language_tag(std::string_view tag, std::string_view what);

// The namespace stored under exactly `term` in a prefix map, or nothing.
std::optional<std::string_view> prefix_map_resolve_term(
    const std::map<std::string, std::string, std::less<>>& prefixes, std::string_view term);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_CONTEXT_CONTEXT_RECORDS_H_

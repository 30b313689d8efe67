#include "rdf/rdfxml/rdfxml_parser.h"

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <optional>

#include "base/narrow.h"
#include "base/try.h"
#include "iri/language_tag.h"
#include "lex/escape/label_escape.h"
#include "lex/escape/quote.h"
#include "lex/small_vector.h"
#include "lex/text/grammar_terminals.h"
#include "lex/text/text_format.h"
#include "lex/xml/xml_reader.h"
#include "rdf/codec/codec_error.h"
#include "rdf/rdfxml/internal/xml_literal.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/term_lookup.h"
#include "rdf/codec/codec_quads.h"
#include "rdf/codec/load_batch.h"
#include "rdf/turtle/turtle_parser.h"

namespace korvan::rdf {
namespace {

using lex::XmlAttribute;
using lex::XmlDocument;
using lex::XmlNodeKind;
using Err = lex::RdfDiagnostic;
using rdf_core::TermId;
template <class T>
using Result = std::expected<T, Err>;

constexpr uint64_t kExpansionCap = 1048576;
constexpr uint64_t kMaxDepth = 128;
constexpr uint64_t kLiteralAllowanceExtra = 1048576;
constexpr uint32_t kNoSlot = UINT32_MAX;
// Slot numbers stay below kNoSlot.
constexpr std::string_view kSlotCountFits = "object slot count exceeds u32::MAX - 1";
constexpr std::string_view kPendingCountFits = "pending property count exceeds u32::MAX";
constexpr std::string_view kNodePrefix = "rdfxml_";
constexpr std::string_view kListPrefix = "rdfxml_list_";

Err parse_error(std::string detail) {
  return codec_parse_error_named(kRdfXmlCodecName, std::move(detail));
}

Err iri_failure(const iri::IriError& e, std::string_view lead = {}) {
  return codec_plain_error(e.code(), lex::str_cat(lead, e.message()));
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bases, language, version marks and base direction in force on an element. Elements that
// change none of them share their parent's scope.
struct Scope {
  const iri::BaseStack* bases = nullptr;
  std::optional<std::string_view> language;
  std::optional<std::string_view> direction;  // "ltr" or "rtl"
  bool rdf12 = false;
  bool its = false;
};
using ScopePtr = const Scope*;

// An element's attributes sorted by role in one pass: the RDF syntax attributes, the scope
// attributes and the property attributes (everything else), in attribute order.
struct Attrs {
  std::optional<std::string_view> about, id, node_id, resource, datatype, parse_type, annotation,
      annotation_node_id, type, version;
  std::optional<std::string_view> xml_base, xml_lang, its_dir, its_version;
  lex::SmallVector<const XmlAttribute*, 4> properties;

  bool changes_scope() const {
    return version || its_version || xml_base || xml_lang || its_dir;
  }
};

void classify(const XmlDocument& doc, size_t element, Attrs& out) {
  for (const XmlAttribute& a : lex::xml_element_attributes(doc, element)) {
    if (!a.namespace_iri) {
      out.properties.push_back(&a);
      continue;
    }
    const std::string_view ns = *a.namespace_iri;
    const std::string_view local = a.name.local();
    if (ns == kRdfNamespace) {
      std::optional<std::string_view>* slot = nullptr;
      if (local == "about") {
        slot = &out.about;
      } else if (local == "ID") {
        slot = &out.id;
      } else if (local == "nodeID") {
        slot = &out.node_id;
      } else if (local == "resource") {
        slot = &out.resource;
      } else if (local == "datatype") {
        slot = &out.datatype;
      } else if (local == "parseType") {
        slot = &out.parse_type;
      } else if (local == "annotation") {
        slot = &out.annotation;
      } else if (local == "annotationNodeID") {
        slot = &out.annotation_node_id;
      } else if (local == "type") {
        slot = &out.type;
      } else if (local == "version") {
        slot = &out.version;
      }
      if (slot != nullptr) {
        *slot = a.value;
      } else {
        out.properties.push_back(&a);
      }
    } else if (ns == lex::kXmlNamespace) {
      if (local == "base") out.xml_base = a.value;
      if (local == "lang") out.xml_lang = a.value;
    } else if (ns == kItsNamespace) {
      if (local == "dir") out.its_dir = a.value;
      if (local == "version") out.its_version = a.value;
    } else {
      out.properties.push_back(&a);
    }
  }
}

// A statement's object: a term, or a triple term given by its parts (interned only where it is
// used as a term, so an rdf:reifies statement adds a reifier without a triple-term row).
struct Object {
  TermId id = 0;
  bool triple = false;
  TermId s = 0, p = 0, o = 0;
  static Object term(TermId id) { return Object{id, false, 0, 0, 0}; }
  static Object parts(TermId s, TermId p, TermId o) { return Object{0, true, s, p, o}; }
};

// Where the walk puts its terms and statements: a dataset builder, which takes every kind of
// statement, or the interner of a store load's batch, which takes plain statements only (a triple
// term stops it, and the load then takes the road through the builder). Both number the terms
// in the order the walk meets them, so both list the same rows in the same order.
class StatementSink {
 public:
  StatementSink() = default;
  explicit StatementSink(BatchInterner& batch) : batch_(&batch) {}

  // An IRI looked up: its id (0 when it is not held yet) and, for the batch, its hash.
  struct Found {
    TermId id = 0;
    uint64_t hash = 0;
  };
  Found find_iri(std::string_view text) {
    if (batch_ == nullptr) return {rdf_core::rdf_dataset_find_iri(builder_.terms(), text), 0};
    const uint64_t hash = BatchInterner::hash_iri(text);
    const std::optional<BatchInterner::IriLookup> hit = batch_->find_iri(text, hash);
    return {hit ? static_cast<TermId>(hit->index) : 0, hash};
  }
  TermId iri(std::string_view text) {
    return batch_ != nullptr ? batch_->intern_absolute_iri(text) : builder_.intern_iri(text);
  }
  // An IRI that `find_iri` just gave `found` for and did not find: as `iri`, without a second
  // lookup.
  TermId new_iri(std::string_view text, const Found& found) {
    if (batch_ == nullptr) return builder_.intern_iri(text);
    if (text.empty() || iri::iri_absolute_error(text)) return batch_->stop();
    return static_cast<TermId>(batch_->intern_iri(text, found.hash));
  }
  // A document's label in scope 0. A store receives the builder's labels as the dataset exports
  // them, which writes a label that begins with the escape marker in the escaped form; the batch
  // holds such a label in that form already.
  TermId blank(std::string_view label) {
    if (batch_ == nullptr) return builder_.intern_blank(label, 0);
    if (!label.starts_with(lex::kLabelEscapeMarker)) {
      return static_cast<TermId>(batch_->intern_blank(label));
    }
    const lex::CowText exported = lex::escape_label_if_unsafe(label, 0, lex::LabelKind::AnyText);
    return static_cast<TermId>(batch_->intern_blank(exported.view()));
  }
  // A literal with the datatype `datatype` (an id of this sink) or, when that is 0, with the
  // language and direction given.
  TermId literal(std::string_view text, TermId datatype, std::optional<std::string_view> language,
                 std::optional<rdf_core::BaseDirection> direction);
  TermId triple(TermId s, TermId p, TermId o) {
    return batch_ != nullptr ? batch_->stop() : builder_.intern_triple(s, p, o);
  }
  void emit(const CodecQuadRow& row) {
    if (batch_ == nullptr) {
      rows_.push_back(row);
    } else if (row.triple_subject != 0) {
      batch_->stop();
    } else {
      batch_->add_row(row.subject, row.predicate, row.object, std::nullopt);
    }
  }
  // The builder's statements as dataset rows, folded and frozen.
  [[nodiscard]] DatasetResult build() &&;

 private:
  BatchInterner* batch_ = nullptr;
  rdf_core::RdfDatasetBuilder builder_;
  std::vector<CodecQuadRow> rows_;
  TermId datatype_id_ = 0;  // the last datatype of a literal, and its IRI
  std::string datatype_text_;
};

TermId StatementSink::literal(std::string_view text, TermId datatype,
                              std::optional<std::string_view> language,
                              std::optional<rdf_core::BaseDirection> direction) {
  if (batch_ != nullptr) {
    std::optional<std::string_view> dir;
    if (direction) dir = *direction == rdf_core::BaseDirection::Rtl ? "rtl" : "ltr";
    std::optional<uint64_t> dt;
    if (datatype != 0) dt = datatype;
    return static_cast<TermId>(batch_->intern_literal(text, language, dir, dt));
  }
  if (datatype == 0) return builder_.intern_literal(text, std::nullopt, language, direction);
  if (datatype != datatype_id_) {
    // The builder's texts may move as it grows, so the datatype IRI is held here.
    datatype_id_ = datatype;
    datatype_text_.assign(builder_.get_term(datatype).text);
  }
  return builder_.intern_literal(text, datatype_text_, std::nullopt, std::nullopt);
}

[[nodiscard]] DatasetResult StatementSink::build() && {
  codec_quads_into_dataset(builder_, std::move(rows_));
  return rdf_core::dataset_builder_build(std::move(builder_));
}

class Walker {
 public:
  Walker(const XmlDocument& doc, std::string_view text, StatementSink& sink)
      : doc_(doc), sink_(sink), literal_allowance_(text.size() + kLiteralAllowanceExtra) {
    choose_prefixes();
    rdf_type_ = rdf("type");
    reifies_ = sink_.iri(kRdfReifiesIri);
  }

  [[nodiscard]] Result<ScopePtr> run(const iri::BaseStack& caller_bases);

 private:
  struct Task {
    enum class Kind : uint8_t { Node, Property, Finish } kind;
    size_t element;
    ScopePtr scope;     // the parent scope (Node, Property)
    TermId subject;     // Property: the subject
    uint32_t slot;      // Node: where its subject goes; Finish: the pending statement
    uint32_t counter;   // Property: the rdf:li counter of its node
  };
  // A statement waiting for its object (a node element's subject, or a collection's head).
  struct Pending {
    TermId subject, predicate;
    std::optional<TermId> reifier, annotation;
    uint32_t object_slot;     // the node element's subject, or
    uint32_t cells_begin = 0;  // the collection's cells (slots) and items (slots after them)
    uint32_t cell_count = 0;
    bool collection = false;
  };

  TermId rdf(std::string_view local) { return sink_.iri(lex::str_cat(kRdfNamespace, local)); }

  void choose_prefixes();
  [[nodiscard]] Result<ScopePtr> scope_of(const ScopePtr& parent, const Attrs& attrs);
  [[nodiscard]] Result<TermId> resolve(std::string_view reference, const iri::BaseStack& bases);
  [[nodiscard]] Result<TermId> qname_iri(std::optional<std::string_view> ns, std::string_view local,
                                         const iri::BaseStack& bases);
  [[nodiscard]] Result<TermId> qname_iri_uncached(std::string_view ns, std::string_view local,
                                                  const iri::BaseStack& bases);
  [[nodiscard]] Result<TermId> element_iri(size_t element, const iri::BaseStack& bases) {
    const auto [local, ns] = lex::xml_element_expanded_name(doc_, element);
    return qname_iri(ns, local, bases);
  }
  [[nodiscard]] Result<TermId> id_iri(std::string_view value, const iri::BaseStack& bases);
  [[nodiscard]] Result<TermId> node_id(std::string_view value);
  TermId fresh(bool list);
  [[nodiscard]] Result<TermId> literal(std::string_view text,
                                       std::optional<std::string_view> datatype,
                                       const Scope& scope);
  [[nodiscard]] Result<TermId> subject_of(const Attrs& attrs, const iri::BaseStack& bases);
  [[nodiscard]] Result<TermId> predicate_of(size_t element, const iri::BaseStack& bases,
                                            uint32_t counter);

  void emit(TermId s, TermId p, const Object& o);
  void emit_statement(TermId s, TermId p, const Object& o, std::optional<TermId> reifier,
                      std::optional<TermId> annotation);
  [[nodiscard]] Result<void> emit_property_attributes(TermId node, const Attrs& attrs,
                                                      const Scope& scope);

  [[nodiscard]] Result<void> node_element(const Task& task);
  [[nodiscard]] Result<void> property_element(const Task& task);
  void finish(const Pending& pending);
  [[nodiscard]] Result<Object> triple_term(size_t property, const ScopePtr& scope);

  std::string_view text_content(size_t element);
  bool has_text(size_t element) const;
  std::vector<size_t> element_children(size_t element) const;
  // The number of element children, and the first of them in `first`.
  size_t count_element_children(size_t element, size_t& first) const;
  size_t first_element_child(size_t element) const {
    size_t first = lex::kNoNode;
    count_element_children(element, first);
    return first;
  }
  // Calls `fn` with each element child, the last first (so that a stack takes them in order).
  template <class Fn>
  void for_each_child_reversed(size_t element, Fn&& fn) const {
    for (size_t c = doc_.nodes[element].last_child; c != lex::kNoNode;
         c = doc_.nodes[c].previous_sibling) {
      if (doc_.nodes[c].kind == XmlNodeKind::Element) fn(c);
    }
  }
  std::string_view qname(size_t element) const { return doc_.element(element).name.text; }
  Err refuse(size_t element, std::string_view what) const {
    return parse_error(lex::str_cat("property element <", qname(element), "> ", what));
  }
  uint32_t new_counter() {
    li_counters_.push_back(0);
    return base::to_u32_or_fail(li_counters_.size() - 1, "rdf:li counter count exceeds u32::MAX");
  }

  const XmlDocument& doc_;
  StatementSink& sink_;
  std::string node_prefix_, list_prefix_;
  uint64_t node_counter_ = 0, list_counter_ = 0;
  TermId rdf_type_ = 0, reifies_ = 0;
  uint64_t literal_allowance_;
  std::string scratch_;
  std::string content_;
  std::string checked_language_;  // the last language tag found well-formed
  std::vector<Task> tasks_;
  std::vector<TermId> slots_;
  std::vector<Pending> pending_;
  std::vector<uint32_t> li_counters_;
  // The scopes and base lists elements set up; an element that changes nothing shares its
  // parent's. Both live as long as the walk.
  std::deque<Scope> scopes_;
  struct QNameCacheEntry {
    bool valid = false;
    std::string_view ns;
    std::string local;
    TermId index = 0;
  };
  std::array<QNameCacheEntry, 256> qname_cache_;
  std::deque<iri::BaseStack> base_stacks_;
};

// Minted labels begin with the plain prefix behind the fewest underscores that no rdf:nodeID or
// rdf:annotationNodeID of the document begins with, so no document label names a minted node.
void Walker::choose_prefixes() {
  std::vector<bool> clashes;  // by count of leading underscores
  for (const XmlAttribute& a : doc_.attributes) {
    if (a.namespace_iri != std::optional<std::string_view>(kRdfNamespace)) continue;
    const std::string_view local = a.name.local();
    if (local != "nodeID" && local != "annotationNodeID") continue;
    const size_t underscores = a.value.find_first_not_of('_');
    if (underscores == std::string_view::npos) continue;
    if (!a.value.substr(underscores).starts_with(kNodePrefix)) continue;
    if (clashes.size() <= underscores) clashes.resize(underscores + 1, false);
    clashes[underscores] = true;
  }
  size_t underscores = 0;
  while (underscores < clashes.size() && clashes[underscores]) ++underscores;
  node_prefix_ = std::string(underscores, '_') + std::string(kNodePrefix);
  list_prefix_ = std::string(underscores, '_') + std::string(kListPrefix);
}

[[nodiscard]] Result<ScopePtr> Walker::scope_of(const ScopePtr& parent, const Attrs& attrs) {
  if (!attrs.changes_scope()) return parent;
  Scope* scope = &scopes_.emplace_back(*parent);
  if (attrs.version == std::optional<std::string_view>("1.2")) scope->rdf12 = true;
  if (attrs.its_version) scope->its = true;
  if (attrs.xml_base) {
    iri::BaseStack bases = *scope->bases;
    auto set = iri::iri_scope_set_base(bases, *attrs.xml_base, iri::BaseSource::enclosing_scope());
    if (!set) return std::unexpected(iri_failure(set.error(), "invalid xml:base: "));
    scope->bases = &base_stacks_.emplace_back(std::move(bases));
  }
  if (attrs.xml_lang) {
    scope->language = attrs.xml_lang->empty() ? std::nullopt : attrs.xml_lang;
  }
  if (attrs.its_dir) {
    if (*attrs.its_dir != "ltr" && *attrs.its_dir != "rtl") {
      return std::unexpected(
          parse_error("invalid ITS direction " + lex::quote_text(*attrs.its_dir)));
    }
    if (scope->rdf12 || !scope->its) {
      scope->direction = attrs.its_dir;
    } else {
      scope->direction.reset();
    }
  }
  return scope;
}

[[nodiscard]] Result<TermId> Walker::resolve(std::string_view reference,
                                             const iri::BaseStack& bases) {
  // Every IRI of the builder was checked as absolute before it was interned, so a text found
  // there resolves to itself.
  const StatementSink::Found found = sink_.find_iri(reference);
  if (found.id != 0) return found.id;
  const auto resolved =
      KORVAN_TRY_MAP(iri::iri_resolve_against_innermost_base(bases, reference), iri_failure);
  // An absolute reference mostly resolves to itself, which was just looked up.
  if (resolved.text() == reference) return sink_.new_iri(reference, found);
  return sink_.iri(resolved.text());
}

[[nodiscard]] Result<TermId> Walker::qname_iri(std::optional<std::string_view> ns,
                                               std::string_view local,
                                               const iri::BaseStack& bases) {
  // Names repeat: most share one namespace text (the view of its declaration), so a small cache
  // keyed by that view and the local name skips building and hashing the IRI.
  const std::string_view ns_view = ns.value_or(std::string_view());
  uint64_t h = reinterpret_cast<uintptr_t>(ns_view.data()) * 0x9E3779B97F4A7C15ULL;
  for (char c : local) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001B3ULL;
  QNameCacheEntry& cached = qname_cache_[(h >> 40) % qname_cache_.size()];
  if (cached.valid && cached.ns.data() == ns_view.data() && cached.ns.size() == ns_view.size() &&
      cached.local == local) {
    return cached.index;
  }
  const TermId index = KORVAN_TRY(qname_iri_uncached(ns_view, local, bases));
  cached.valid = true;
  cached.ns = ns_view;
  cached.local.assign(local);
  cached.index = index;
  return index;
}

[[nodiscard]] Result<TermId> Walker::qname_iri_uncached(std::string_view ns, std::string_view local,
                                                        const iri::BaseStack& bases) {
  scratch_.assign(ns);
  scratch_.append(local);
  const StatementSink::Found found = sink_.find_iri(scratch_);
  if (found.id != 0) return found.id;
  auto checked = iri::iri_require_absolute_in_scope(bases, bases.size(), scratch_);
  if (!checked) {
    return std::unexpected(
        iri_failure(checked.error(), "invalid IRI from an XML qualified name: "));
  }
  return sink_.new_iri(scratch_, found);
}

[[nodiscard]] Result<TermId> Walker::id_iri(std::string_view value, const iri::BaseStack& bases) {
  if (value.empty()) return std::unexpected(parse_error("empty rdf:ID"));
  std::string reference = lex::str_cat("#", value);
  return resolve(reference, bases);
}

[[nodiscard]] Result<TermId> Walker::node_id(std::string_view value) {
  if (!lex::xml_scan_ncname(value) && !lex::is_blank_node_label(value)) {
    return std::unexpected(parse_error("invalid blank-node identifier " + lex::quote_text(value)));
  }
  return sink_.blank(value);
}

TermId Walker::fresh(bool list) {
  const std::string label = list ? counter_blank_label(list_prefix_, list_counter_++)
                                 : counter_blank_label(node_prefix_, node_counter_++);
  return sink_.blank(label);
}

[[nodiscard]] Result<TermId> Walker::literal(std::string_view text,
                                             std::optional<std::string_view> datatype,
                                             const Scope& scope) {
  if (datatype) {
    const TermId dt = KORVAN_TRY(resolve(*datatype, *scope.bases));
    return sink_.literal(text, dt, std::nullopt, std::nullopt);
  }
  if (!scope.language) return sink_.literal(text, 0, std::nullopt, std::nullopt);
  const std::string_view tag = *scope.language;
  if (tag != checked_language_) {
    auto parsed = iri::language_tag_parse(tag, iri::LanguageTagMode::Lenient);
    if (!parsed) {
      return std::unexpected(codec_plain_error(
          iri::language_tag_error_label(parsed.error()),
          lex::str_cat("RDF/XML: invalid language tag ", lex::quote_text(tag), ": ",
                       iri::language_tag_error_message(parsed.error()))));
    }
    checked_language_.assign(tag);
  }
  std::optional<rdf_core::BaseDirection> direction;
  if (scope.direction) {
    direction = *scope.direction == "rtl" ? rdf_core::BaseDirection::Rtl : rdf_core::BaseDirection::Ltr;
  }
  return sink_.literal(text, 0, tag, direction);
}

[[nodiscard]] Result<TermId> Walker::subject_of(const Attrs& attrs, const iri::BaseStack& bases) {
  if (attrs.about) return resolve(*attrs.about, bases);
  if (attrs.id) return id_iri(*attrs.id, bases);
  if (attrs.node_id) return node_id(*attrs.node_id);
  return fresh(false);
}

// The predicate of a property element; rdf:li elements are numbered per node.
[[nodiscard]] Result<TermId> Walker::predicate_of(size_t element, const iri::BaseStack& bases,
                                                  uint32_t counter) {
  const auto [local, ns] = lex::xml_element_expanded_name(doc_, element);
  if (ns == std::optional<std::string_view>(kRdfNamespace) && local == "li") {
    const uint32_t n = ++li_counters_[counter];
    return sink_.iri(lex::str_cat(kRdfNamespace, "_", n));
  }
  return qname_iri(ns, local, bases);
}

void Walker::emit(TermId s, TermId p, const Object& o) {
  CodecQuadRow row;
  row.subject = s;
  row.predicate = p;
  if (o.triple) {
    row.triple_subject = o.s;
    row.object = o.p;
    row.triple_object = o.o;
    row.reifies = p == reifies_ ? 1 : 0;
  } else {
    row.object = o.id;
  }
  sink_.emit(row);
}

void Walker::emit_statement(TermId s, TermId p, const Object& o, std::optional<TermId> reifier,
                            std::optional<TermId> annotation) {
  emit(s, p, o);
  if (reifier) {
    emit(*reifier, rdf_type_, Object::term(rdf("Statement")));
    emit(*reifier, rdf("subject"), Object::term(s));
    emit(*reifier, rdf("predicate"), Object::term(p));
    emit(*reifier, rdf("object"), o);
  }
  if (annotation) {
    const TermId object = o.triple ? sink_.triple(o.s, o.p, o.o) : o.id;
    emit(*annotation, reifies_, Object::parts(s, p, object));
  }
}

[[nodiscard]] Result<void> Walker::emit_property_attributes(TermId node, const Attrs& attrs,
                                                            const Scope& scope) {
  for (const XmlAttribute* a : attrs.properties) {
    const TermId p = KORVAN_TRY(qname_iri(a->namespace_iri, a->name.local(), *scope.bases));
    const TermId o = KORVAN_TRY(literal(a->value, std::nullopt, scope));
    emit(node, p, Object::term(o));
  }
  return {};
}

std::string_view Walker::text_content(size_t element) {
  std::optional<std::string_view> single;
  bool joined = false;
  for (size_t c : lex::xml_node_children(doc_, element)) {
    if (doc_.nodes[c].kind != XmlNodeKind::Text) continue;
    if (!single && !joined) {
      single = doc_.nodes[c].text;
      continue;
    }
    if (!joined) {
      content_.assign(*single);
      joined = true;
    }
    content_.append(doc_.nodes[c].text);
  }
  if (joined) return content_;
  return single.value_or(std::string_view());
}

bool Walker::has_text(size_t element) const {
  for (size_t c : lex::xml_node_children(doc_, element)) {
    if (doc_.nodes[c].kind != XmlNodeKind::Text) continue;
    const std::string_view t = doc_.nodes[c].text;
    if (!std::all_of(t.begin(), t.end(), is_xml_space)) return true;
  }
  return false;
}

size_t Walker::count_element_children(size_t element, size_t& first) const {
  size_t count = 0;
  for (size_t c = doc_.nodes[element].first_child; c != lex::kNoNode; c = doc_.nodes[c].next_sibling) {
    if (doc_.nodes[c].kind != XmlNodeKind::Element) continue;
    if (count++ == 0) first = c;
  }
  return count;
}

std::vector<size_t> Walker::element_children(size_t element) const {
  std::vector<size_t> out;
  for (size_t c : lex::xml_node_children(doc_, element)) {
    if (doc_.nodes[c].kind == XmlNodeKind::Element) out.push_back(c);
  }
  return out;
}

[[nodiscard]] Result<ScopePtr> Walker::run(const iri::BaseStack& caller_bases) {
  Scope& initial = scopes_.emplace_back();
  initial.bases = &base_stacks_.emplace_back(caller_bases);
  const ScopePtr initial_scope = &initial;
  const size_t root = lex::xml_document_root_element(doc_);
  Attrs root_attrs;
  classify(doc_, root, root_attrs);
  const ScopePtr root_scope = KORVAN_TRY(scope_of(initial_scope, root_attrs));
  const auto [local, ns] = lex::xml_element_expanded_name(doc_, root);
  if (ns == std::optional<std::string_view>(kRdfNamespace) && local == "RDF") {
    for_each_child_reversed(root, [&](size_t child) {
      tasks_.push_back(Task{Task::Kind::Node, child, root_scope, 0, kNoSlot, 0});
    });
  } else {
    tasks_.push_back(Task{Task::Kind::Node, root, initial_scope, 0, kNoSlot, 0});
  }
  while (!tasks_.empty()) {
    Task task = std::move(tasks_.back());
    tasks_.pop_back();
    switch (task.kind) {
      case Task::Kind::Node:
        KORVAN_TRY(node_element(task));
        break;
      case Task::Kind::Property:
        KORVAN_TRY(property_element(task));
        break;
      case Task::Kind::Finish:
        finish(pending_[task.slot]);
        break;
    }
  }
  return root_scope;
}

[[nodiscard]] Result<void> Walker::node_element(const Task& task) {
  const size_t element = task.element;
  Attrs attrs;
  classify(doc_, element, attrs);
  const ScopePtr scope = KORVAN_TRY(scope_of(task.scope, attrs));
  const iri::BaseStack& bases = *scope->bases;
  const TermId subject = KORVAN_TRY(subject_of(attrs, bases));
  const auto [local, ns] = lex::xml_element_expanded_name(doc_, element);
  if (!(ns == std::optional<std::string_view>(kRdfNamespace) && local == "Description")) {
    emit(subject, rdf_type_, Object::term(KORVAN_TRY(qname_iri(ns, local, bases))));
  }
  if (attrs.type) emit(subject, rdf_type_, Object::term(KORVAN_TRY(resolve(*attrs.type, bases))));
  KORVAN_TRY(emit_property_attributes(subject, attrs, *scope));
  if (task.slot != kNoSlot) slots_[task.slot] = subject;
  const uint32_t counter = new_counter();
  for_each_child_reversed(element, [&](size_t child) {
    tasks_.push_back(Task{Task::Kind::Property, child, scope, subject, kNoSlot, counter});
  });
  return {};
}

[[nodiscard]] Result<void> Walker::property_element(const Task& task) {
  const size_t element = task.element;
  Attrs attrs;
  classify(doc_, element, attrs);
  const ScopePtr scope = KORVAN_TRY(scope_of(task.scope, attrs));
  const iri::BaseStack& bases = *scope->bases;
  const TermId subject = task.subject;
  const TermId predicate = KORVAN_TRY(predicate_of(element, bases, task.counter));
  std::optional<TermId> reifier, annotation;
  if (attrs.id) reifier = KORVAN_TRY(id_iri(*attrs.id, bases));
  if (attrs.annotation) {
    annotation = KORVAN_TRY(resolve(*attrs.annotation, bases));
  } else if (attrs.annotation_node_id) {
    annotation = KORVAN_TRY(node_id(*attrs.annotation_node_id));
  }
  const bool properties = !attrs.properties.empty();

  // rdf:resource and rdf:nodeID name the object; the element must then be empty.
  if (attrs.resource || attrs.node_id) {
    const std::string_view which = attrs.resource ? "rdf:resource" : "rdf:nodeID";
    if (first_element_child(element) != lex::kNoNode || has_text(element)) {
      return std::unexpected(refuse(element, lex::str_cat("has ", which, " and content")));
    }
    const TermId object = attrs.resource ? KORVAN_TRY(resolve(*attrs.resource, bases))
                                           : KORVAN_TRY(node_id(*attrs.node_id));
    emit_statement(subject, predicate, Object::term(object), reifier, annotation);
    return emit_property_attributes(object, attrs, *scope);
  }

  if (attrs.parse_type) {
    const std::string_view kind = *attrs.parse_type;
    if (kind == "Triple") {
      // Without rdf:version="1.2" in scope the element stands for nothing.
      if (!scope->rdf12) return {};
      if (properties) {
        return std::unexpected(
            refuse(element, "has rdf:parseType=\"Triple\" and property attributes"));
      }
      const Object object = KORVAN_TRY(triple_term(element, scope));
      emit_statement(subject, predicate, object, reifier, annotation);
      return {};
    }
    if (kind == "Literal") {
      if (properties) {
        return std::unexpected(refuse(element, "has rdf:parseType=\"Literal\" and property attributes"));
      }
      const std::string text =
          KORVAN_TRY(rdfxml_internal::rdfxml_xml_literal(doc_, element, literal_allowance_));
      const TermId object = sink_.literal(text, rdf("XMLLiteral"), std::nullopt, std::nullopt);
      emit_statement(subject, predicate, Object::term(object), reifier, annotation);
      return {};
    }
    if (kind == "Resource") {
      if (has_text(element)) {
        return std::unexpected(refuse(element, "has rdf:parseType=\"Resource\" and text"));
      }
      const TermId node = fresh(false);
      emit_statement(subject, predicate, Object::term(node), reifier, annotation);
      KORVAN_TRY(emit_property_attributes(node, attrs, *scope));
      const uint32_t counter = new_counter();
      for_each_child_reversed(element, [&](size_t child) {
        tasks_.push_back(Task{Task::Kind::Property, child, scope, node, kNoSlot, counter});
      });
      return {};
    }
    if (kind == "Collection") {
      if (properties) {
        return std::unexpected(refuse(element, "has rdf:parseType=\"Collection\" and property attributes"));
      }
      if (has_text(element)) {
        return std::unexpected(refuse(element, "has rdf:parseType=\"Collection\" and text"));
      }
      const std::vector<size_t> items = element_children(element);
      if (items.empty()) {
        emit_statement(subject, predicate, Object::term(rdf("nil")), reifier, annotation);
        return {};
      }
      Pending p{subject, predicate, reifier, annotation, kNoSlot, 0, 0, true};
      // Two rows of cells, the list nodes then their items: every slot below `cells_end`.
      const uint32_t cells_end =
          base::to_u32_or_fail(slots_.size() + 2 * items.size(), kSlotCountFits);
      p.cell_count = static_cast<uint32_t>(items.size());
      p.cells_begin = cells_end - 2 * p.cell_count;
      for (size_t i = 0; i < items.size(); ++i) slots_.push_back(fresh(true));
      slots_.resize(slots_.size() + items.size(), 0);
      const uint32_t pending = base::to_u32_or_fail(pending_.size(), kPendingCountFits);
      pending_.push_back(p);
      tasks_.push_back(Task{Task::Kind::Finish, element, nullptr, 0, pending, 0});
      for (size_t i = items.size(); i-- > 0;) {
        const uint32_t slot = p.cells_begin + p.cell_count + static_cast<uint32_t>(i);
        tasks_.push_back(Task{Task::Kind::Node, items[i], scope, 0, slot, 0});
      }
      return {};
    }
    return std::unexpected(parse_error("unsupported rdf:parseType " + lex::quote_text(kind)));
  }

  size_t only_child = lex::kNoNode;
  const size_t child_count = count_element_children(element, only_child);
  if (attrs.datatype) {
    if (child_count != 0) {
      return std::unexpected(parse_error("rdf:datatype property cannot contain node elements"));
    }
    if (properties) return std::unexpected(refuse(element, "has rdf:datatype and property attributes"));
    const TermId object = KORVAN_TRY(literal(text_content(element), attrs.datatype, *scope));
    emit_statement(subject, predicate, Object::term(object), reifier, annotation);
    return {};
  }
  if (child_count == 0) {
    if (!properties) {
      const TermId object = KORVAN_TRY(literal(text_content(element), std::nullopt, *scope));
      emit_statement(subject, predicate, Object::term(object), reifier, annotation);
      return {};
    }
    if (has_text(element)) return std::unexpected(refuse(element, "has property attributes and text"));
    const TermId node = fresh(false);
    emit_statement(subject, predicate, Object::term(node), reifier, annotation);
    return emit_property_attributes(node, attrs, *scope);
  }
  if (child_count > 1) {
    return std::unexpected(parse_error("property element contains more than one node element"));
  }
  if (properties) {
    return std::unexpected(refuse(element, "has a node element and property attributes"));
  }
  if (has_text(element)) return std::unexpected(refuse(element, "has a node element and text"));
  const uint32_t slot = base::to_u32_or_fail(slots_.size() + 1, kSlotCountFits) - 1;
  slots_.push_back(0);
  const uint32_t pending = base::to_u32_or_fail(pending_.size(), kPendingCountFits);
  pending_.push_back(Pending{subject, predicate, reifier, annotation, slot, 0, 0, false});
  tasks_.push_back(Task{Task::Kind::Finish, element, nullptr, 0, pending, 0});
  tasks_.push_back(Task{Task::Kind::Node, only_child, scope, 0, slot, 0});
  return {};
}

void Walker::finish(const Pending& p) {
  if (!p.collection) {
    emit_statement(p.subject, p.predicate, Object::term(slots_[p.object_slot]), p.reifier,
                   p.annotation);
    return;
  }
  const TermId first = rdf("first"), rest = rdf("rest"), nil = rdf("nil");
  for (uint32_t i = 0; i < p.cell_count; ++i) {
    const TermId cell = slots_[p.cells_begin + i];
    emit(cell, first, Object::term(slots_[p.cells_begin + p.cell_count + i]));
    const TermId next = i + 1 < p.cell_count ? slots_[p.cells_begin + i + 1] : nil;
    emit(cell, rest, Object::term(next));
  }
  emit_statement(p.subject, p.predicate, Object::term(slots_[p.cells_begin]), p.reifier,
                 p.annotation);
}

// The triple term of a property element with rdf:parseType="Triple": one node element N with
// exactly one predicate and object. Nested triple terms (an object element E with
// rdf:parseType="Triple") are followed down a loop, then built from the inside out.
[[nodiscard]] Result<Object> Walker::triple_term(size_t property, const ScopePtr& property_scope) {
  struct Level {
    TermId s, p;
  };
  std::vector<Level> levels;
  size_t outer = property;
  ScopePtr outer_scope = property_scope;
  TermId object = 0;
  for (;;) {
    if (has_text(outer)) {
      return std::unexpected(parse_error(
          lex::str_cat("property element <", qname(outer), "> has rdf:parseType=\"Triple\" and text")));
    }
    const std::vector<size_t> nodes = element_children(outer);
    if (nodes.size() != 1) {
      return std::unexpected(parse_error("rdf:parseType=\"Triple\" requires one node element"));
    }
    const size_t n = nodes[0];
    Attrs n_attrs;
    classify(doc_, n, n_attrs);
    const ScopePtr n_scope = KORVAN_TRY(scope_of(outer_scope, n_attrs));
    const TermId s = KORVAN_TRY(subject_of(n_attrs, *n_scope->bases));
    const std::vector<size_t> props = element_children(n);
    const size_t count = n_attrs.properties.size() + props.size();
    if (n_attrs.type ? count != 0 : count != 1) {
      return std::unexpected(
          parse_error("rdf:parseType=\"Triple\" requires exactly one predicate/object"));
    }
    if (has_text(n) || n_attrs.annotation || n_attrs.annotation_node_id) {
      return std::unexpected(parse_error(lex::str_cat(
          "the node element <", qname(n), "> of a triple term has content that is not read")));
    }
    if (n_attrs.type) {
      const TermId p = rdf_type_;
      object = KORVAN_TRY(resolve(*n_attrs.type, *n_scope->bases));
      levels.push_back({s, p});
      break;
    }
    if (!n_attrs.properties.empty()) {
      const XmlAttribute* a = n_attrs.properties[0];
      const TermId p = KORVAN_TRY(qname_iri(a->namespace_iri, a->name.local(), *n_scope->bases));
      object = KORVAN_TRY(literal(a->value, std::nullopt, *n_scope));
      levels.push_back({s, p});
      break;
    }
    const size_t e = props[0];
    Attrs e_attrs;
    classify(doc_, e, e_attrs);
    const uint32_t counter = new_counter();
    const TermId p = KORVAN_TRY(predicate_of(e, *n_scope->bases, counter));
    const ScopePtr e_scope = KORVAN_TRY(scope_of(n_scope, e_attrs));
    levels.push_back({s, p});
    if (!e_attrs.properties.empty() || e_attrs.id || e_attrs.annotation ||
        e_attrs.annotation_node_id) {
      return std::unexpected(parse_error(lex::str_cat(
          "the property element <", qname(e), "> of a triple term has attributes that are not read")));
    }
    if (e_attrs.resource) {
      object = KORVAN_TRY(resolve(*e_attrs.resource, *e_scope->bases));
      break;
    }
    if (e_attrs.node_id) {
      object = KORVAN_TRY(node_id(*e_attrs.node_id));
      break;
    }
    if (e_attrs.parse_type == std::optional<std::string_view>("Triple")) {
      outer = e;
      outer_scope = e_scope;
      continue;
    }
    const std::vector<size_t> inner = element_children(e);
    if (inner.size() > 1) {
      return std::unexpected(
          parse_error("rdf:parseType=\"Triple\" object has multiple node elements"));
    }
    if (inner.size() == 1) {
      const size_t m = inner[0];
      Attrs m_attrs;
      classify(doc_, m, m_attrs);
      const auto [m_local, m_ns] = lex::xml_element_expanded_name(doc_, m);
      const bool typed = !(m_ns == std::optional<std::string_view>(kRdfNamespace) &&
                           m_local == "Description");
      if (typed || m_attrs.type || !m_attrs.properties.empty() || !element_children(m).empty() ||
          has_text(m) || has_text(e)) {
        return std::unexpected(parse_error(lex::str_cat(
            "the object node <", qname(m), "> of a triple term has properties that are not read")));
      }
      const ScopePtr m_scope = KORVAN_TRY(scope_of(e_scope, m_attrs));
      object = KORVAN_TRY(subject_of(m_attrs, *m_scope->bases));
      break;
    }
    object = KORVAN_TRY(literal(text_content(e), e_attrs.datatype, *e_scope));
    break;
  }
  // Fold the levels from the innermost: each inner triple becomes the object of the next.
  for (size_t i = levels.size(); i-- > 1;) {
    object = sink_.triple(levels[i].s, levels[i].p, object);
  }
  return Object::parts(levels[0].s, levels[0].p, object);
}

// The document tree of an RDF/XML text, with the reader's refusals in this codec's words.
[[nodiscard]] Result<XmlDocument> read_document(std::string_view text) {
  // White space beside elements is never read outside XML literals, so it stays out of the tree.
  lex::XmlReadOptions options{kExpansionCap, kMaxDepth};
  options.drop_blank_text_beside_elements =
      lex::XmlAttributeMatch{kRdfNamespace, "parseType", "Literal"};
  auto doc = lex::xml_parse_document(text, options);
  if (!doc) {
    const lex::XmlError& e = doc.error();
    if (e.kind == lex::XmlErrorKind::NestingLimit) {
      return std::unexpected(parse_error(lex::str_cat("element nesting reaches ", e.number + 1,
                                                      " levels, past the parser limit")));
    }
    return std::unexpected(parse_error(e.to_string()));
  }
  if (doc->dtd_incomplete) {
    return std::unexpected(parse_error(
        "the document type declaration names an external DTD subset or references an external "
        "parameter entity, which is never fetched, so default attributes and entity declarations "
        "may be missing"));
  }
  return std::move(*doc);
}

}  // namespace

[[nodiscard]] DatasetResult parse_rdfxml(
    std::string_view text, iri::BaseStack& bases,
    std::vector<std::pair<std::string, std::string>>* prefixes) {
  const XmlDocument doc = KORVAN_TRY(read_document(text));
  StatementSink sink;
  Walker walker(doc, text, sink);
  const auto root_scope = KORVAN_TRY(walker.run(bases));
  auto dataset = KORVAN_TRY(std::move(sink).build());
  // Only a parse that succeeds changes the caller's lists.
  bases = *root_scope->bases;
  if (prefixes != nullptr) *prefixes = rdfxml_internal::rdfxml_collect_prefixes(doc);
  return dataset;
}

bool parse_rdfxml_into_batch(std::string_view text, const iri::BaseStack& bases,
                             BatchInterner& interner,
                             std::vector<std::pair<std::string, std::string>>& prefixes) {
  auto doc = read_document(text);
  if (!doc) return false;
  StatementSink sink(interner);
  Walker walker(*doc, text, sink);
  if (!walker.run(bases) || interner.stopped()) return false;
  prefixes = rdfxml_internal::rdfxml_collect_prefixes(*doc);
  return true;
}

}  // namespace korvan::rdf

// The state of one XML document read, shared by the pieces of the reader: the driver
// (xml_reader.cc), start tags (start_tag.cc), the internal DTD subset (dtd_subset.cc,
// dtd_declarations.cc) and the small readers of characters, comments, processing instructions
// and attribute values (char_readers.cc).
//
// The current input is the innermost entity frame's replacement text, or the document when no
// entity is being read. While entity text is read, every error carries the offset of the "&"
// of the outermost reference in the document (the frame's origin).
#ifndef KORVAN_LEX_XML_INTERNAL_READER_STATE_H_
#define KORVAN_LEX_XML_INTERNAL_READER_STATE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/try.h"
#include "hash/flat_hash_map.h"
#include "base/internal_failure.h"
#include "lex/xml/xml_document.h"
#include "lex/xml/xml_error.h"
#include "lex/xml/xml_reader.h"

namespace korvan::lex::xml_internal {

template <class T>
using Result = std::expected<T, XmlError>;

using SharedText = std::shared_ptr<const std::string>;

enum class XmlPhase : uint8_t { Start, Prolog, InRoot, Epilog, Done };

// What of the DTD the reader has not read; the values are ordered.
enum class DtdCompleteness : uint8_t {
  Complete = 0,
  PeReferenced = 1,
  ExternalSubset = 2,
  ExternalPeUnread = 3,
};

enum class EntityKind : uint8_t { Internal, ExternalParsed, ExternalUnparsed };

struct GeneralEntityDecl {
  std::string name;
  SharedText text;  // empty for external entities
  EntityKind kind = EntityKind::Internal;
};

struct ParameterEntityDecl {
  std::string name;
  SharedText text;  // null for an external parameter entity
};

enum class DefaultKind : uint8_t { Expanded, Deferred, NoDefault };

struct AttributeDefaultDecl {
  std::string element;
  std::string attribute;
  std::string_view attribute_name;  // the attribute's name, held by the document's store
  DefaultKind kind = DefaultKind::NoDefault;
  // Expanded: the value, held by the document's store. Deferred: the quoted literal.
  std::string_view expanded;
  std::string deferred;
  bool is_cdata = false;
};

struct EntityFrame {
  SharedText text;
  size_t entity = 0;
  size_t position = 0;
  size_t open_count = 0;
  size_t origin = 0;
};

struct OpenElement {
  XmlQName name;
  size_t namespace_stack_length = 0;
  size_t offset = 0;
  size_t node = 0;
  // Whether white space beside its child elements stays in the tree.
  bool keeps_blank_text = true;
};

// A reference read by `read_reference`.
struct Reference {
  enum class Kind : uint8_t { Character, Predefined, Entity } kind = Kind::Character;
  char32_t character = 0;
  std::string_view predefined;
  size_t entity = 0;
};

// One entry of an attribute value's own expansion stack.
struct ValueEntity {
  size_t entity;
  size_t position;
};

// The text being read: the document itself or a replacement text.
struct Input {
  std::string_view text;
  bool document;
};

class ReaderState {
 public:
  ReaderState(std::string_view text, const XmlReadOptions& options);

  // ---- Driver (xml_reader.cc) ----
  [[nodiscard]] Result<XmlDocument> run();
  [[nodiscard]] Result<size_t> read_name(std::string_view input, size_t position) const;
  [[nodiscard]] Result<std::pair<Reference, size_t>> read_reference(Input input, size_t amp);
  [[nodiscard]] Result<void> attribute_entity_enter(std::vector<ValueEntity>& value_stack,
                                                    size_t entity, size_t offset);
  void end_element();

  // ---- Start tags (start_tag.cc) ----
  struct StartTag {
    size_t offset = 0;
    bool empty = false;
  };
  [[nodiscard]] Result<StartTag> read_start_tag(size_t lt);

  // ---- Internal subset (dtd_subset.cc, dtd_declarations.cc) ----
  [[nodiscard]] Result<size_t> read_internal_subset(size_t after_bracket);
  enum class ExternalIdMode : uint8_t { Entity, Notation };
  [[nodiscard]] Result<size_t> read_external_id(Input input, size_t keyword, ExternalIdMode mode);

  // ---- Small readers (char_readers.cc) ----
  [[nodiscard]] Result<std::string_view> check_text_span(Input input, size_t start, size_t end);
  [[nodiscard]] Result<std::pair<size_t, size_t>> read_comment(Input input, size_t lt) const;
  struct Pi {
    std::string_view target;
    std::optional<std::string_view> data;
  };
  [[nodiscard]] Result<std::pair<Pi, size_t>> read_processing_instruction(Input input, size_t lt);
  [[nodiscard]] Result<size_t> require_whitespace(std::string_view input, size_t offset) const;
  [[nodiscard]] Result<std::pair<std::string_view, size_t>> read_attribute_value(Input input,
                                                                                 size_t quote);
  // Appends the normalized replacement text of a general entity referenced in an attribute value
  // at `amp`, nested references expanded.
  [[nodiscard]] Result<void> expand_in_value(std::string& buffer, size_t entity, size_t amp);

  // ---- Shared helpers ----
  // The offset an error carries: `offset` while the document is read, else the origin.
  size_t error_offset(size_t offset) const {
    return entity_stack_.empty() ? offset : entity_stack_.front().origin;
  }
  XmlError error(XmlErrorKind kind, size_t offset, std::string text = {}) const {
    return XmlError::at(kind, error_offset(offset), std::move(text));
  }
  XmlError expected(size_t offset, std::string_view description) const {
    return error(XmlErrorKind::Expected, offset, std::string(description));
  }
  // A view of [start, end): borrowed from the document, else copied into the document's store.
  std::string_view text_slice(Input input, size_t start, size_t end);
  std::string_view own(std::string_view text) { return document_.store->copy(text); }
  uint64_t cap() const;
  // Adds to the expanded-bytes total (saturating) and reports whether it stays within the cap.
  bool charge(uint64_t bytes);

  // Prefix lookup over the namespace bindings in scope.
  enum class Lookup : uint8_t { Iri, NoNamespace, Undeclared };
  Lookup lookup_prefix(std::optional<std::string_view> prefix, std::string_view& iri) const;

 private:
  friend class SubsetReader;

  [[nodiscard]] Result<void> step();
  [[nodiscard]] Result<void> prolog_step();
  [[nodiscard]] Result<void> content_step();
  [[nodiscard]] Result<void> read_xml_declaration();
  [[nodiscard]] Result<void> read_doctype(size_t lt);
  [[nodiscard]] Result<void> read_character_data(Input input, size_t start);
  [[nodiscard]] Result<void> read_cdata(Input input, size_t lt);
  [[nodiscard]] Result<void> read_end_tag(Input input, size_t lt);
  [[nodiscard]] Result<void> read_content_reference(Input input, size_t amp);
  // Appends a run of text (a stable view) to the current parent, joining it to a text node
  // that is the parent's last child.
  void add_text(std::string_view text, size_t offset);
  // Completes the text node being gathered; `element_follows` when an element starts next.
  void flush_text(bool element_follows = false);
  size_t append_node(XmlNodeKind kind, size_t offset);
  [[nodiscard]] Result<void> append_pi(Input input, size_t lt, size_t offset);

  Input current_input() const {
    if (entity_stack_.empty()) return {text_, true};
    return {*entity_stack_.back().text, false};
  }
  size_t& current_position() {
    return entity_stack_.empty() ? position_ : entity_stack_.back().position;
  }

  // Start-tag pieces.
  [[nodiscard]] Result<void> apply_defaults(const XmlQName& name, size_t element_offset);
  [[nodiscard]] Result<void> check_duplicate_qnames(size_t element_offset) const;
  [[nodiscard]] Result<void> check_duplicate_expanded(size_t element_offset) const;
  void push_namespace(const XmlNamespaceDecl& decl);
  void pop_namespaces(size_t length);

 public:
  // Reader state shared with the subset reader.
  std::string_view text_;
  XmlReadOptions options_;
  XmlPhase phase_ = XmlPhase::Start;
  size_t position_ = 0;
  bool doctype_seen_ = false;
  bool standalone_ = false;
  DtdCompleteness dtd_completeness_ = DtdCompleteness::Complete;
  bool pending_end_ = false;

  // Entity and default tables, each indexed by name; the first declaration of a name binds.
  std::vector<GeneralEntityDecl> general_entities_;
  hash::FlatHashMap<std::string, uint32_t> general_index_;
  std::vector<ParameterEntityDecl> parameter_entities_;
  hash::FlatHashMap<std::string, uint32_t> parameter_index_;
  std::vector<AttributeDefaultDecl> attribute_defaults_;
  // Rows by element name, in declaration order; and the (element, attribute) pairs declared.
  hash::FlatHashMap<std::string, std::vector<uint32_t>> defaults_by_element_;
  hash::FlatHashSet<std::string> declared_defaults_;
  std::vector<std::pair<Pi, size_t>> prolog_pis_;
  size_t prolog_pis_taken_ = 0;

  std::vector<EntityFrame> entity_stack_;
  uint64_t expanded_bytes_ = 0;
  std::vector<OpenElement> open_elements_;
  std::vector<XmlNamespaceDecl> namespace_stack_;
  // One binding stack per prefix (indices into namespace_stack_), and one for the default.
  hash::FlatHashMap<std::string_view, std::vector<size_t>> prefix_bindings_;
  std::vector<size_t> default_bindings_;
  // The last prefixes looked up, each with the declaration it found; valid while the bindings
  // are as they were (`bindings_generation_` counts every push and pop). Documents mostly use
  // a few prefixes declared once, so most lookups end here.
  struct CachedPrefix {
    std::string prefix;  // a copy: the looked-up view may point into a passing buffer
    size_t declaration = 0;
    uint64_t generation = 0;
  };
  mutable std::array<CachedPrefix, 4> prefix_cache_{};
  mutable size_t prefix_cache_next_ = 0;  // the entry a miss replaces, in turn
  uint64_t bindings_generation_ = 1;

  std::vector<XmlAttribute> tag_attributes_;
  std::vector<XmlNamespaceDecl> tag_namespaces_;

  XmlDocument document_;
  size_t parent_ = 0;

  // The text node being gathered: the last child of `parent_`, while runs keep arriving.
  size_t text_node_ = kNoNode;
  std::string text_buffer_;
  std::string_view text_view_;
  bool text_owned_ = false;
};

// Whether `byte` is XML white space: space, tab, line feed or carriage return.
inline bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The byte at `at`, or NUL past the end of the input.
inline char byte_at(std::string_view input, size_t at) { return at < input.size() ? input[at] : '\0'; }

// The first non-white-space position at or after `at` (the length when none).
size_t skip_space(std::string_view input, size_t at);

// xml_qname_split for a text already read as a Name (`read_name`): only the colon and the first
// character after it need a look.
std::optional<XmlQName> split_read_name(std::string_view name);

// Whether `word` stands in `input` at `at`.
bool starts_with_at(std::string_view input, size_t at, std::string_view word);

}  // namespace korvan::lex::xml_internal

#endif  // KORVAN_LEX_XML_INTERNAL_READER_STATE_H_

// The reader of the internal DTD subset: the declarations between "[" and "]" of a document type
// declaration, with the parameter entities referenced between them.
//
// It records general and parameter entities and attribute defaults in the reader state, queues
// processing instructions for the prolog, and checks element type and notation declarations,
// keeping nothing of them. Nothing outside the document is read: a reference to an external
// parameter entity only stops the recording of later declarations.
#ifndef KORVAN_LEX_XML_INTERNAL_DTD_READER_H_
#define KORVAN_LEX_XML_INTERNAL_DTD_READER_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "lex/xml/internal/reader_state.h"

namespace korvan::lex::xml_internal {

class SubsetReader {
 public:
  explicit SubsetReader(ReaderState& state) : s_(state) {}

  // Reads from just after "[" to just after the closing "]".
  [[nodiscard]] Result<size_t> run(size_t after_bracket);

  // The declaration readers: each starts at its keyword and returns the offset after its ">".
  [[nodiscard]] Result<size_t> read_element_decl(Input input, size_t keyword);
  [[nodiscard]] Result<size_t> read_attlist_decl(Input input, size_t keyword);
  [[nodiscard]] Result<size_t> read_notation_decl(Input input, size_t keyword);

 private:
  struct PeInput {
    SharedText text;
    size_t entity;
    size_t position;
    size_t origin;
  };

  Input input() const {
    if (stack_.empty()) return {s_.text_, true};
    return {*stack_.back().text, false};
  }
  size_t& position() { return stack_.empty() ? document_position_ : stack_.back().position; }
  // The offset of a parameter-entity reference's failures: its "%" in the document, or the
  // origin of the outermost reference.
  size_t origin(size_t percent) const {
    return stack_.empty() ? percent : stack_.front().origin;
  }
  // The offset rewrites of errors raised while a declaration, reference, comment or processing
  // instruction is read.
  XmlError rewrite(XmlError e) const;

  [[nodiscard]] Result<void> read_pe_reference(Input input, size_t percent);
  [[nodiscard]] Result<size_t> read_entity_decl(Input input, size_t keyword);
  [[nodiscard]] Result<std::string> entity_replacement_text(std::string_view content,
                                                            size_t offset) const;
  [[nodiscard]] Result<size_t> read_children_model(std::string_view t, size_t open) const;
  [[nodiscard]] Result<size_t> read_mixed_model(std::string_view t, size_t after_pcdata) const;
  [[nodiscard]] Result<size_t> read_enumeration(std::string_view t, size_t after_paren,
                                                bool names) const;
  [[nodiscard]] Result<size_t> read_default_value(Input input, size_t quote,
                                                  AttributeDefaultDecl& row);

  ReaderState& s_;
  std::vector<PeInput> stack_;
  size_t document_position_ = 0;
};

// The system literal at an opening quote; the offset after its closing quote.
[[nodiscard]] Result<size_t> read_system_literal(ReaderState& s, Input input, size_t quote);

}  // namespace korvan::lex::xml_internal

#endif  // KORVAN_LEX_XML_INTERNAL_DTD_READER_H_

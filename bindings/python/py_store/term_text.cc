#include "bindings/python/py_store/term_text.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "hash/fixed_hash.h"
#include "iri/language_tag.h"
#include "lex/walk.h"
#include "rdf-core/terms/term_ntriples.h"

namespace korvan::py {
namespace {

using rdf_core::OwnedQuadRecord;
using rdf_core::QuadTerm;
using rdf_core::QuadTermLiteral;
using rdf_core::QuadTermTriple;
using rdf_core::TermKind;

// ---- Equality keys ------------------------------------------------------------------------
//
// A field's length prefix comes before its bytes, and a nested triple's key is a field of its
// parent's key, so writing front to back would need every nested length first. The key is
// instead written back to front, reversed: a field's bytes are written (reversed) before its
// prefix, and once they are done their length is known. Reversing the whole text at the end
// gives the key. Each byte is written once, so the time is linear at any depth.

struct KeyFrame {
  enum class Kind : uint8_t {
    kText,        // text to append reversed
    kTerm,        // a term's key to append reversed
    kFieldBegin,  // remember where a field's bytes begin
    kFieldEnd,    // append the reversed length prefix of the field begun last
  };
  Kind kind;
  std::string_view text = {};
  const QuadTerm* term = nullptr;
};

class ReversedKeyWriter {
 public:
  explicit ReversedKeyWriter(std::string& out) : out_(out) {}

  // Schedules one field; fields run in the reverse of their scheduling order.
  void push_text_field(std::string_view text) {
    stack_.push({KeyFrame::Kind::kFieldEnd});
    stack_.push({KeyFrame::Kind::kText, text});
    stack_.push({KeyFrame::Kind::kFieldBegin});
  }
  void push_term_field(const QuadTerm& term) {
    stack_.push({KeyFrame::Kind::kFieldEnd});
    stack_.push({KeyFrame::Kind::kTerm, {}, &term});
    stack_.push({KeyFrame::Kind::kFieldBegin});
  }
  // The fields of triple_eq_key, scheduled so that the object is written first (it is last in
  // the key).
  void push_triple_fields(const QuadTermTriple& triple) {
    push_term_field(triple.subject);
    push_text_field(triple.predicate);
    push_term_field(triple.object);
  }

  void run() {
    while (std::optional<KeyFrame> frame = stack_.pop()) {
      switch (frame->kind) {
        case KeyFrame::Kind::kText:
          out_.append(frame->text.rbegin(), frame->text.rend());
          break;
        case KeyFrame::Kind::kFieldBegin:
          starts_.push_back(out_.size());
          break;
        case KeyFrame::Kind::kFieldEnd: {
          std::string prefix = std::to_string(out_.size() - starts_.back()) + ":";
          starts_.pop_back();
          out_.append(prefix.rbegin(), prefix.rend());
          break;
        }
        case KeyFrame::Kind::kTerm:
          write_term(*frame->term);
          break;
      }
    }
  }

 private:
  void append_reversed(const std::string& text) { out_.append(text.rbegin(), text.rend()); }

  void write_term(const QuadTerm& term) {
    switch (term.kind()) {
      case TermKind::Iri:
      case TermKind::Blank: {
        std::string text;
        rdf_core::write_quad_term_ntriples(term, text);
        append_reversed(text);
        return;
      }
      case TermKind::Literal: {
        std::string key = "L\x01" + literal_eq_key(term.as_literal());
        append_reversed(key);
        return;
      }
      case TermKind::Triple:
        // "T" 0x01 comes first in the key, so it is written last.
        stack_.push({KeyFrame::Kind::kText, std::string_view("T\x01", 2)});
        push_triple_fields(term.as_triple());
        return;
    }
  }

  std::string& out_;
  lex::WalkStack<KeyFrame, 16> stack_;
  std::vector<size_t> starts_;
};

void append_field(std::string_view bytes, std::string& out) {
  out += std::to_string(bytes.size());
  out += ':';
  out += bytes;
}

}  // namespace

std::string literal_eq_key(const QuadTermLiteral& literal) {
  std::string key;
  append_field(literal.lexical_form, key);
  append_field(literal.effective_datatype(), key);
  append_field(iri::ascii_lowercase_copy(literal.language.value_or(std::string())), key);
  append_field(literal.direction ? rdf_core::base_direction_string(*literal.direction) : "", key);
  return key;
}

std::string triple_eq_key(const QuadTermTriple& triple) {
  std::string key;
  ReversedKeyWriter writer(key);
  writer.push_triple_fields(triple);
  writer.run();
  std::reverse(key.begin(), key.end());
  return key;
}

std::string quad_eq_key(const OwnedQuadRecord& quad) {
  std::string key;
  ReversedKeyWriter writer(key);
  writer.push_term_field(quad.subject);
  writer.push_text_field(quad.predicate);
  writer.push_term_field(quad.object);
  if (quad.graph_name) {
    writer.push_term_field(*quad.graph_name);
  } else {
    writer.push_text_field({});
  }
  writer.run();
  std::reverse(key.begin(), key.end());
  return key;
}

uint64_t key_hash(std::string_view key) {
  hash::FixedHasher hasher;
  hasher.write_text(key);
  return hasher.finish();
}

}  // namespace korvan::py

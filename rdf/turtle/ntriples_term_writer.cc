#include "rdf/turtle/ntriples_term_writer.h"

#include <string_view>

#include "lex/escape/label_escape.h"
#include "lex/escape/ntriples_escape.h"
#include "lex/walk.h"
#include "rdf/turtle/quoted_text_escape.h"

namespace korvan::rdf {
namespace {

using rdf_core::QuadTerm;
using rdf_core::TermKind;

// One pending piece of output.
struct NTriplesWriteTask {
  enum class Kind : uint8_t { Term = 0, Iri = 1, Text = 2 };
  Kind kind;
  std::string_view text = {};
  const QuadTerm* term = nullptr;
};

// Kept apart from the lex/ntriples_escape.h literal writer: this sort text copies U+0080-U+009F,
// U+FFFE and U+FFFF as they are, where that writer escapes them.
void write_literal(const rdf_core::QuadTermLiteral& literal, std::string& out) {
  out += '"';
  escape_quoted_text(literal.lexical_form, QuotedTextMode::NTriplesString, out);
  out += '"';
  if (literal.language) {
    out += '@';
    out += *literal.language;
    if (literal.direction) {
      out += "--";
      out += rdf_core::base_direction_string(*literal.direction);
    }
    return;
  }
  const std::string_view datatype =
      literal.datatype ? std::string_view(*literal.datatype) : lex::kXsdString;
  if (datatype == lex::kXsdString) return;
  out += "^^";
  lex::write_iri_ref_escaped(datatype, out);
}

void write_term(const QuadTerm& root, bool escape_labels, std::string& out) {
  lex::WalkStack<NTriplesWriteTask, 12> stack;
  const QuadTerm* current = &root;
  for (;;) {
    switch (current->kind()) {
      case TermKind::Iri:
        lex::write_iri_ref_escaped(current->as_iri().text, out);
        break;
      case TermKind::Blank: {
        out += "_:";
        const std::string& label = current->as_blank().label;
        if (escape_labels) {
          lex::DecodedLabel decoded =
              lex::decode_escaped_label(label, lex::LabelKind::BlankNodeLabel);
          out += lex::escape_label_if_unsafe(decoded.label.view(), decoded.scope,
                                             lex::LabelKind::BlankNodeLabel)
                     .view();
        } else {
          out += label;
        }
        break;
      }
      case TermKind::Literal:
        write_literal(current->as_literal(), out);
        break;
      case TermKind::Triple: {
        const rdf_core::QuadTermTriple& triple = current->as_triple();
        out += "<<( ";
        stack.push({NTriplesWriteTask::Kind::Text, ")>>"});
        stack.push({NTriplesWriteTask::Kind::Text, " "});
        stack.push({NTriplesWriteTask::Kind::Term, {}, &triple.object});
        stack.push({NTriplesWriteTask::Kind::Text, " "});
        stack.push({NTriplesWriteTask::Kind::Iri, triple.predicate});
        stack.push({NTriplesWriteTask::Kind::Text, " "});
        current = &triple.subject;
        continue;
      }
    }
    current = nullptr;
    while (std::optional<NTriplesWriteTask> task = stack.pop()) {
      if (task->kind == NTriplesWriteTask::Kind::Term) {
        current = task->term;
        break;
      }
      if (task->kind == NTriplesWriteTask::Kind::Iri) {
        lex::write_iri_ref_escaped(task->text, out);
      } else {
        out += task->text;
      }
    }
    if (current == nullptr) return;
  }
}

}  // namespace

void push_term_ntriples(const QuadTerm& term, std::string& out) { write_term(term, true, out); }

std::string term_to_ntriples_string(const QuadTerm& term) {
  std::string out;
  write_term(term, false, out);
  return out;
}

std::string triple_to_ntriples_line(const rdf_core::QuadTermTriple& triple) {
  std::string out;
  push_term_ntriples(triple.subject, out);
  out += ' ';
  lex::write_iri_ref_escaped(triple.predicate, out);
  out += ' ';
  push_term_ntriples(triple.object, out);
  out += " .\n";
  return out;
}

}  // namespace korvan::rdf

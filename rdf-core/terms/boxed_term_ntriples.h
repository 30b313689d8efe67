// The N-Triples text of an owned term whose triple terms live in boxes (`QuadTerm`,
// `ShapesTerm`), as validation reports and the Python term classes show it.
//
// An IRI is "<iri>" with the IRI escapes of lex/ntriples_escape.h; a blank node "_:" and its
// label as stored; a literal quoted with the literal escapes of lex/ntriples_escape.h, then
// "@lang" (and "--ltr" or "--rtl") or "^^<datatype>" unless the datatype is xsd:string; a triple
// term "<<( s <p> o )>>" at any depth, written from an explicit stack.
//
//   std::string out;
//   auto datatype = [](const ShapesLiteral& l) -> std::string_view { return l.datatype; };
//   write_boxed_term_ntriples(ShapesTerm::iri("urn:x:a b"), datatype, out);  // <urn:x:a\u0020b>
#ifndef KORVAN_RDF_CORE_TERMS_BOXED_TERM_NTRIPLES_H_
#define KORVAN_RDF_CORE_TERMS_BOXED_TERM_NTRIPLES_H_

#include <optional>
#include <string>
#include <string_view>

#include "lex/escape/ntriples_escape.h"
#include "lex/walk.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

// The parts of a boxed term's literal that its N-Triples text shows; `datatype` is the
// literal's effective datatype.
template <typename Literal>
lex::LiteralText boxed_literal_text(const Literal& literal, std::string_view datatype) {
  lex::LiteralText text{literal.lexical_form, datatype, std::nullopt, std::nullopt};
  if (literal.language) text.language = *literal.language;
  if (literal.direction) {
    text.direction = *literal.direction == BaseDirection::Ltr ? lex::LiteralDirection::kLtr
                                                              : lex::LiteralDirection::kRtl;
  }
  return text;
}

// Appends the N-Triples text of `root`. `datatype_of(literal)` gives a literal's effective
// datatype.
template <typename Term, typename DatatypeOf>
void write_boxed_term_ntriples(const Term& root, DatatypeOf datatype_of, std::string& out) {
  // A pending piece of output: a term to write, or (with a null term) the predicate of a
  // triple between single spaces, or the closing " )>>".
  struct Frame {
    const Term* term = nullptr;
    std::string_view predicate;
    bool closing = false;
  };
  lex::WalkStack<Frame, 16> frames;
  frames.push(Frame{&root, {}, false});
  while (std::optional<Frame> frame = frames.pop()) {
    if (frame->closing) {
      out += " )>>";
      continue;
    }
    if (frame->term == nullptr) {
      out += ' ';
      lex::write_iri_ref_escaped(frame->predicate, out);
      out += ' ';
      continue;
    }
    const Term& term = *frame->term;
    switch (term.kind()) {
      case TermKind::Iri:
        lex::write_iri_ref_escaped(term.as_iri().text, out);
        break;
      case TermKind::Blank:
        out += "_:";
        out += term.as_blank().label;
        break;
      case TermKind::Literal: {
        const auto& literal = term.as_literal();
        lex::write_quoted_literal(boxed_literal_text(literal, datatype_of(literal)),
                                  lex::LiteralSuffixForm::kNTriples, out);
        break;
      }
      case TermKind::Triple: {
        const auto& triple = term.as_triple();
        out += "<<( ";
        frames.push(Frame{nullptr, {}, true});
        frames.push(Frame{&triple.object, {}, false});
        frames.push(Frame{nullptr, triple.predicate, false});
        frames.push(Frame{&triple.subject, {}, false});
        break;
      }
    }
  }
}

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_BOXED_TERM_NTRIPLES_H_

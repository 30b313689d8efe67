// The N-Triples text of a term, for each form a term takes in this system.
//
// An IRI is "<iri>" with the IRI escapes; a blank node "_:" and its label; a literal its quoted
// lexical form, then "@language" (and "--ltr" or "--rtl") or "^^<datatype>" unless the datatype
// is xsd:string; a triple term "<<( s <p> o )>>" at any depth, written from an explicit work
// stack, never by recursion. The escapes, and the two policies for lexical forms (every escape,
// or the controls only), are those of lex/escape/ntriples_escape.h. One writer serves each form:
//
//   form                                     writer                        blank-node labels
//   RdfTerm (the engine's owned term)        write_term_ntriples (here)    escaped when unsafe
//                                                                          or scoped
//   QuadTerm (boundary and Python terms)     write_quad_term_ntriples      as `style` says
//   ShapesTerm and other boxed terms         write_boxed_term_ntriples     as `style` says
//   a TermId of a frozen dataset, in the     canon_term_write              by a LabelMode
//   canonical N-Quads form                   (rdf-core/canon/              (canonical labels)
//                                            canonical_text.h)
//   the rows of a mutable dataset            the store rows writer         made grammar-safe
//                                            (rdf/codec/store_rows_writer.h)
//   a StatementTerm of a statement set       the statement set writers
//                                            (rdf/statements/statement_set_from_dataset.h)
//
// A boxed term is written under a `BoxedTermStyle`; the three in use are named:
//  - `kShownTermStyle`: every escape, labels as stored; what Python's str() of a term and
//    validation reports show.
//  - `kSortTextStyle`: control escapes only, labels as stored; the text terms are sorted and
//    compared by (a dataset's quad order, the statement normalization), which orders U+0080-U+009F,
//    U+FFFE and U+FFFF by their own bytes. `term_to_ntriples_string` of a QuadTerm gives it.
//  - `kSafeSortTextStyle`: as the sort text, with labels made safe for the N-Triples label
//    grammar (a label in the escaped scope form stays as it is). `push_term_ntriples` and
//    `triple_to_ntriples_line` write it.
//
//   term_to_ntriples_string(RdfTerm::iri("http://e/a"));                // "<http://e/a>"
//   std::string out;
//   push_term_ntriples(QuadTerm::blank("a b"), out);                    // _:korvanesc_a_000020b
//   term_to_ntriples_string(QuadTerm::blank("a b"));                    // _:a b
#ifndef KORVAN_RDF_CORE_TERMS_TERM_NTRIPLES_H_
#define KORVAN_RDF_CORE_TERMS_TERM_NTRIPLES_H_

#include <optional>
#include <string>
#include <string_view>

#include "lex/escape/label_escape.h"
#include "lex/escape/ntriples_escape.h"
#include "lex/walk.h"
#include "rdf-core/terms/quad_term.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

// ---- RdfTerm ----

// Appends the N-Triples form of `term` to `out`: a blank-node label that does not fit the
// N-Triples label grammar, or that lives in a non-zero scope, in the escaped form of
// lex/label_escape.h; every literal escape.
void write_term_ntriples(const RdfTerm& term, std::string& out);

// The N-Triples form of `term` as a new text.
std::string term_to_ntriples_string(const RdfTerm& term);

// ---- Boxed terms (QuadTerm, ShapesTerm) ----

// How a boxed term's text is written.
struct BoxedTermStyle {
  lex::LiteralEscapes literal_escapes = lex::LiteralEscapes::kAll;
  // Labels as stored, or made safe for the N-Triples label grammar.
  bool grammar_safe_labels = false;
};

inline constexpr BoxedTermStyle kShownTermStyle{lex::LiteralEscapes::kAll, false};
inline constexpr BoxedTermStyle kSortTextStyle{lex::LiteralEscapes::kControls, false};
inline constexpr BoxedTermStyle kSafeSortTextStyle{lex::LiteralEscapes::kControls, true};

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

// Appends "_:" and a boxed term's blank-node label under `style`.
void write_boxed_blank_ntriples(std::string_view label, const BoxedTermStyle& style,
                                std::string& out);

// Appends the N-Triples text of `root` under `style`. `datatype_of(literal)` gives a literal's
// effective datatype.
template <typename Term, typename DatatypeOf>
void write_boxed_term_ntriples(const Term& root, DatatypeOf datatype_of,
                               const BoxedTermStyle& style, std::string& out) {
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
        write_boxed_blank_ntriples(term.as_blank().label, style, out);
        break;
      case TermKind::Literal: {
        const auto& literal = term.as_literal();
        lex::write_quoted_literal(boxed_literal_text(literal, datatype_of(literal)),
                                  lex::LiteralSuffixForm::kNTriples, out, style.literal_escapes);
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

// ---- QuadTerm ----

// Appends the N-Triples text of `term` under `style`.
void write_quad_term_ntriples(const QuadTerm& term, std::string& out,
                              const BoxedTermStyle& style = kShownTermStyle);
// Appends the safe sort text of `term` (kSafeSortTextStyle).
void push_term_ntriples(const QuadTerm& term, std::string& out);
// The sort text of `term` (kSortTextStyle) as a new text.
std::string term_to_ntriples_string(const QuadTerm& term);
// "s <p> o .\n" for a triple record, the terms as `push_term_ntriples` writes them.
std::string triple_to_ntriples_line(const QuadTermTriple& triple);
// Appends the text of a literal, and "<<( s <p> o )>>" for a triple record, under `style`.
void write_quad_literal_ntriples(const QuadTermLiteral& literal, std::string& out,
                                 const BoxedTermStyle& style = kShownTermStyle);
void write_quad_triple_ntriples(const QuadTermTriple& triple, std::string& out,
                                const BoxedTermStyle& style = kShownTermStyle);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_TERM_NTRIPLES_H_

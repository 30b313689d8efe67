#include "rdf-core/terms/term_ntriples.h"

#include <optional>
#include <string_view>

namespace korvan::rdf_core {
namespace {

void write_leaf(const RdfTerm& term, std::string& out) {
  switch (term.kind()) {
    case TermKind::Iri:
      lex::write_iri_ref_escaped(term.as_iri().text, out);
      return;
    case TermKind::Blank: {
      const RdfBlank& blank = term.as_blank();
      out.append("_:");
      out.append(
          lex::escape_label_if_unsafe(blank.label, blank.scope, lex::LabelKind::BlankNodeLabel)
              .view());
      return;
    }
    case TermKind::Literal: {
      const RdfLiteral& literal = term.as_literal();
      lex::LiteralText text{.lexical_form = literal.lexical_form,
                            .datatype = literal.datatype,
                            .language = std::nullopt,
                            .direction = std::nullopt};
      if (literal.language) text.language = *literal.language;
      if (literal.direction) {
        text.direction = *literal.direction == BaseDirection::Ltr ? lex::LiteralDirection::kLtr
                                                                  : lex::LiteralDirection::kRtl;
      }
      lex::write_quoted_literal(text, lex::LiteralSuffixForm::kNTriples, out);
      return;
    }
    case TermKind::Triple:
      return;  // written by the caller's walk
  }
}

}  // namespace

void write_term_ntriples(const RdfTerm& term, std::string& out) {
  if (!term.is_triple()) {
    write_leaf(term, out);
    return;
  }
  // A step either writes a term or writes a fixed text between the parts of a triple term.
  struct Step {
    const RdfTerm* term;
    std::string_view text;
  };
  lex::WalkStack<Step, 16> work;
  work.push(Step{&term, {}});
  while (std::optional<Step> step = work.pop()) {
    if (step->term == nullptr) {
      out.append(step->text);
      continue;
    }
    if (!step->term->is_triple()) {
      write_leaf(*step->term, out);
      continue;
    }
    const RdfTriple& triple = step->term->as_triple();
    out.append("<<( ");
    work.push(Step{nullptr, " )>>"});
    work.push(Step{&triple.object(), {}});
    work.push(Step{nullptr, " "});
    work.push(Step{&triple.predicate(), {}});
    work.push(Step{nullptr, " "});
    work.push(Step{&triple.subject(), {}});
  }
}

std::string term_to_ntriples_string(const RdfTerm& term) {
  std::string out;
  write_term_ntriples(term, out);
  return out;
}

void write_boxed_blank_ntriples(std::string_view label, const BoxedTermStyle& style,
                                std::string& out) {
  out += "_:";
  if (!style.grammar_safe_labels) {
    out += label;
    return;
  }
  // A label in the escaped scope form is decoded first, so it is written as it was.
  const lex::DecodedLabel decoded = lex::decode_escaped_label(label, lex::LabelKind::BlankNodeLabel);
  out += lex::escape_label_if_unsafe(decoded.label.view(), decoded.scope,
                                     lex::LabelKind::BlankNodeLabel)
             .view();
}

namespace {

std::string_view quad_literal_datatype(const QuadTermLiteral& literal) {
  return literal.effective_datatype();
}

}  // namespace

void write_quad_term_ntriples(const QuadTerm& term, std::string& out,
                              const BoxedTermStyle& style) {
  write_boxed_term_ntriples(term, quad_literal_datatype, style, out);
}

void push_term_ntriples(const QuadTerm& term, std::string& out) {
  write_quad_term_ntriples(term, out, kSafeSortTextStyle);
}

std::string term_to_ntriples_string(const QuadTerm& term) {
  std::string out;
  write_quad_term_ntriples(term, out, kSortTextStyle);
  return out;
}

std::string triple_to_ntriples_line(const QuadTermTriple& triple) {
  std::string out;
  push_term_ntriples(triple.subject, out);
  out += ' ';
  lex::write_iri_ref_escaped(triple.predicate, out);
  out += ' ';
  push_term_ntriples(triple.object, out);
  out += " .\n";
  return out;
}

void write_quad_literal_ntriples(const QuadTermLiteral& literal, std::string& out,
                                 const BoxedTermStyle& style) {
  lex::write_quoted_literal(boxed_literal_text(literal, literal.effective_datatype()),
                            lex::LiteralSuffixForm::kNTriples, out, style.literal_escapes);
}

void write_quad_triple_ntriples(const QuadTermTriple& triple, std::string& out,
                                const BoxedTermStyle& style) {
  out += "<<( ";
  write_quad_term_ntriples(triple.subject, out, style);
  out += ' ';
  lex::write_iri_ref_escaped(triple.predicate, out);
  out += ' ';
  write_quad_term_ntriples(triple.object, out, style);
  out += " )>>";
}

}  // namespace korvan::rdf_core

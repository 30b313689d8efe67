#include "rdf-core/terms/quad_term.h"

#include "base/internal_failure.h"
#include "lex/escape/label_escape.h"
#include "lex/walk.h"
#include "rdf-core/terms/internal/boxed_term.h"
#include "rdf-core/terms/internal/debug_options.h"
#include "rdf-core/terms/term_fold.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {

namespace {

using TripleBox = QuadTerm::TripleBox;

// A part of a boundary term: a term, or (with a null term) the predicate text of a triple.
struct Part {
  const QuadTerm* term;
  std::string_view predicate;
};

constexpr std::string_view kEmptiedCell = "a nested box is emptied only while it is dropped";

}  // namespace

QuadTerm QuadTerm::triple(QuadTerm subject, std::string predicate, QuadTerm object) {
  return QuadTerm(TripleBox(std::make_shared<QuadTermTriple>(
      QuadTermTriple{std::move(subject), std::move(predicate), std::move(object)})));
}

const QuadTermTriple& QuadTerm::as_triple() const {
  const TripleBox& box = std::get<TripleBox>(value_);
  if (!box) base::throw_internal_failure(kEmptiedCell);
  return *box;
}

QuadTermTriple& QuadTerm::as_triple() {
  TripleBox& box = std::get<TripleBox>(value_);
  if (!box) base::throw_internal_failure(kEmptiedCell);
  // Another term may share the record: write to a copy of it (its parts stay shared). A box
  // owned alone was made as a mutable record, so writing to it is sound.
  if (box.use_count() != 1) box = std::make_shared<QuadTermTriple>(*box);
  return const_cast<QuadTermTriple&>(*box);
}

QuadTerm& QuadTerm::operator=(const QuadTerm& other) {
  if (this != &other) *this = QuadTerm(other);
  return *this;
}

QuadTerm& QuadTerm::operator=(QuadTerm&& other) noexcept {
  if (this != &other) {
    QuadTerm old(std::move(*this));
    value_ = std::move(other.value_);
  }
  return *this;
}

QuadTerm::~QuadTerm() { internal::drop_shared_boxed_term<QuadTermTriple>(*this); }

bool operator==(const QuadTerm& a, const QuadTerm& b) { return internal::boxed_terms_equal(a, b); }

std::string quad_term_debug(const QuadTerm& term) {
  using lex::DebugEvent;
  std::string out;
  lex::debug_walk_write<QuadTerm>(out, false, term, [](const QuadTerm& t, auto&& emit) {
    auto optional_text = [&](const std::optional<std::string>& text) {
      internal::emit_debug_quoted_option(emit, text);
    };
    switch (t.kind()) {
      case TermKind::Iri:
        emit(DebugEvent::open_tuple("Iri"));
        emit(DebugEvent::quoted(t.as_iri().text));
        emit(DebugEvent::close_tuple());
        return;
      case TermKind::Blank:
        emit(DebugEvent::open_tuple("BlankNode"));
        emit(DebugEvent::quoted(t.as_blank().label));
        emit(DebugEvent::close_tuple());
        return;
      case TermKind::Literal: {
        const QuadTermLiteral& literal = t.as_literal();
        emit(DebugEvent::open_tuple("Literal"));
        emit(DebugEvent::open_struct("RdfLiteral"));
        emit(DebugEvent::field("lexical_form"));
        emit(DebugEvent::quoted(literal.lexical_form));
        emit(DebugEvent::field("datatype"));
        optional_text(literal.datatype);
        emit(DebugEvent::field("language"));
        optional_text(literal.language);
        emit(DebugEvent::field("direction"));
        internal::emit_debug_direction_option(emit, literal.direction);
        emit(DebugEvent::close_struct());
        emit(DebugEvent::close_tuple());
        return;
      }
      case TermKind::Triple:
        break;
    }
    const QuadTermTriple& triple = t.as_triple();
    emit(DebugEvent::open_tuple("Triple"));
    emit(DebugEvent::open_struct("RdfTriple"));
    emit(DebugEvent::field("subject"));
    emit(DebugEvent::nested(triple.subject));
    emit(DebugEvent::field("predicate"));
    emit(DebugEvent::quoted(triple.predicate));
    emit(DebugEvent::field("object"));
    emit(DebugEvent::nested(triple.object));
    emit(DebugEvent::field("location"));
    if (!triple.location) {
      emit(DebugEvent::raw("None"));
    } else {
      const lex::RdfLocation& at = *triple.location;
      auto text_field = [&](std::string_view name, const std::optional<std::string>& value) {
        emit(DebugEvent::field(name));
        optional_text(value);
      };
      auto number_field = [&](std::string_view name, std::optional<std::uint64_t> value) {
        emit(DebugEvent::field(name));
        if (!value) {
          emit(DebugEvent::raw("None"));
          return;
        }
        emit(DebugEvent::open_tuple("Some"));
        emit(DebugEvent::unsigned_number(*value));
        emit(DebugEvent::close_tuple());
      };
      emit(DebugEvent::open_tuple("Some"));
      emit(DebugEvent::open_struct("RdfLocation"));
      text_field("path", at.path);
      number_field("line", at.line);
      number_field("column", at.column);
      text_field("logical", at.logical);
      text_field("subject", at.subject);
      number_field("gts_term_id", at.gts_term_id);
      number_field("gts_quad_index", at.gts_quad_index);
      number_field("gts_reifier_id", at.gts_reifier_id);
      number_field("gts_frame_index", at.gts_frame_index);
      number_field("gts_segment_index", at.gts_segment_index);
      emit(DebugEvent::close_struct());
      emit(DebugEvent::close_tuple());
    }
    emit(DebugEvent::close_struct());
    emit(DebugEvent::close_tuple());
  });
  return out;
}

// ---- Conversions ----

QuadTerm rdf_term_leaf_to_quad_term(RdfTerm term) {
  switch (term.kind()) {
    case TermKind::Iri:
      return QuadTerm::iri(std::move(term.as_iri().text));
    case TermKind::Blank: {
      RdfBlank& blank = term.as_blank();
      lex::CowText label =
          lex::escape_label_if_unsafe(blank.label, blank.scope, lex::LabelKind::AnyText);
      if (label.borrowed()) return QuadTerm::blank(std::move(blank.label));
      return QuadTerm::blank(std::move(label).into_string());
    }
    case TermKind::Literal: {
      RdfLiteral& literal = term.as_literal();
      std::string_view implied =
          effective_literal_datatype(std::nullopt, literal.language.has_value(), literal.direction);
      std::optional<std::string> datatype;
      if (literal.datatype != implied) datatype = std::move(literal.datatype);
      return QuadTerm(QuadTermLiteral{std::move(literal.lexical_form), std::move(datatype),
                                      std::move(literal.language), literal.direction});
    }
    case TermKind::Triple:
      break;
  }
  base::throw_internal_failure(kTripleFoldedFromParts);
}

RdfTerm quad_term_leaf_to_rdf_term(const QuadTerm& term, BlankScope scope) {
  switch (term.kind()) {
    case TermKind::Iri:
      return RdfTerm::iri(term.as_iri().text);
    case TermKind::Blank: {
      const std::string& label = term.as_blank().label;
      if (scope != 0) return RdfTerm::blank(label, scope);
      lex::DecodedLabel decoded = lex::decode_escaped_label(label, lex::LabelKind::AnyText);
      return RdfTerm::blank(std::move(decoded.label).into_string(), decoded.scope);
    }
    case TermKind::Literal: {
      const QuadTermLiteral& literal = term.as_literal();
      std::optional<std::string> language;
      if (literal.language) {
        std::string buffer;
        language = std::string(ascii_lower_language(*literal.language, buffer));
      }
      return RdfTerm::literal(literal.lexical_form, std::string(literal.effective_datatype()),
                              std::move(language), literal.direction);
    }
    case TermKind::Triple:
      break;
  }
  base::throw_internal_failure(kTripleFoldedFromParts);
}

std::optional<QuadTerm> quad_term_triple_from_parts(QuadTerm subject, QuadTerm predicate,
                                                    QuadTerm object) {
  if (!predicate.is_iri()) return std::nullopt;
  return QuadTerm::triple(std::move(subject), std::move(predicate.as_iri().text),
                          std::move(object));
}

namespace {

struct NotAnIriPredicate {};

[[nodiscard]] std::expected<QuadTerm, NotAnIriPredicate> assemble_quad_triple(QuadTerm s,
                                                                              QuadTerm p,
                                                                              QuadTerm o) {
  std::optional<QuadTerm> triple =
      quad_term_triple_from_parts(std::move(s), std::move(p), std::move(o));
  if (!triple) return std::unexpected(NotAnIriPredicate{});
  return std::move(*triple);
}

}  // namespace

std::optional<QuadTerm> rdf_term_to_quad_term(RdfTerm term) {
  // The consuming fold: leaves are moved out of the term, which this call owns, so their
  // strings are moved instead of copied.
  using Enter = FoldEnter<RdfTerm*, QuadTerm, NotAnIriPredicate>;
  std::expected<QuadTerm, NotAnIriPredicate> out = term_fold<RdfTerm*, QuadTerm, NotAnIriPredicate>(
      &term,
      [](RdfTerm* t) -> Enter {
        if (!t->is_triple()) return Enter::leaf(rdf_term_leaf_to_quad_term(std::move(*t)));
        RdfTriple& triple = t->as_triple();
        return Enter::descend(&triple.subject(), &triple.predicate(), &triple.object());
      },
      [](RdfTerm*, QuadTerm s, QuadTerm p, QuadTerm o) {
        return assemble_quad_triple(std::move(s), std::move(p), std::move(o));
      });
  if (!out) return std::nullopt;
  return std::move(*out);
}

std::optional<QuadTerm> rdf_term_ref_to_quad_term(const RdfTerm& term) {
  using Enter = FoldEnter<const RdfTerm*, QuadTerm, NotAnIriPredicate>;
  std::expected<QuadTerm, NotAnIriPredicate> out =
      term_fold<const RdfTerm*, QuadTerm, NotAnIriPredicate>(
          &term,
          [](const RdfTerm* t) -> Enter {
            if (!t->is_triple()) {
              return Enter::leaf(rdf_term_leaf_to_quad_term(rdf_term_shallow_copy(*t)));
            }
            const RdfTriple& triple = t->as_triple();
            return Enter::descend(&triple.subject(), &triple.predicate(), &triple.object());
          },
          [](const RdfTerm*, QuadTerm s, QuadTerm p, QuadTerm o) {
            return assemble_quad_triple(std::move(s), std::move(p), std::move(o));
          });
  if (!out) return std::nullopt;
  return std::move(*out);
}

RdfTerm quad_term_to_rdf_term(const QuadTerm& term, BlankScope scope) {
  using Enter = FoldEnter<Part, RdfTerm>;
  return term_fold_total<Part, RdfTerm>(
      Part{&term, {}},
      [scope](Part part) -> Enter {
        if (part.term == nullptr) return Enter::leaf(RdfTerm::iri(std::string(part.predicate)));
        if (!part.term->is_triple()) {
          return Enter::leaf(quad_term_leaf_to_rdf_term(*part.term, scope));
        }
        const QuadTermTriple& triple = part.term->as_triple();
        return Enter::descend(Part{&triple.subject, {}}, Part{nullptr, triple.predicate},
                              Part{&triple.object, {}});
      },
      [](Part, RdfTerm s, RdfTerm p, RdfTerm o) -> std::expected<RdfTerm, NeverStops> {
        return RdfTerm::triple(std::move(s), std::move(p), std::move(o));
      });
}

}  // namespace korvan::rdf_core

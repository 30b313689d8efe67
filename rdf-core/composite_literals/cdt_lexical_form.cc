// See cdt_lexical_form.h.
#include "rdf-core/composite_literals/cdt_lexical_form.h"

#include <limits>

#include "lex/escape/ntriples_escape.h"

namespace korvan::rdf_core {
namespace {

constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

uint64_t saturating_add(uint64_t a, uint64_t b) { return b > kSaturated - a ? kSaturated : a + b; }

lex::LiteralText literal_text(const CdtLiteral& literal) {
  lex::LiteralText text{literal.lexical_form, literal.datatype, std::nullopt, std::nullopt};
  if (literal.language) text.language = *literal.language;
  if (literal.direction) {
    text.direction = *literal.direction == BaseDirection::Ltr ? lex::LiteralDirection::kLtr
                                                              : lex::LiteralDirection::kRtl;
  }
  return text;
}

uint64_t key_length(const CdtMapKey& key, uint64_t running) {
  if (const auto* iri = std::get_if<CdtIri>(&key)) {
    return lex::measure_iri_ref_escaped(iri->text, running);
  }
  return lex::measure_quoted_literal(literal_text(std::get<CdtLiteral>(key)), running);
}

}  // namespace

void cdt_push_value_pieces(CdtPieceStack& stack, const CdtValue& value) {
  if (const auto* list = std::get_if<std::vector<CdtElement>>(&value.items)) {
    stack.emplace_back(std::string_view("]"));
    for (size_t i = list->size(); i-- > 0;) {
      stack.emplace_back(&(*list)[i]);
      if (i > 0) stack.emplace_back(std::string_view(","));
    }
    stack.emplace_back(std::string_view("["));
    return;
  }
  const auto& entries = std::get<std::vector<CdtMapEntry>>(value.items);
  stack.emplace_back(std::string_view("}"));
  for (size_t i = entries.size(); i-- > 0;) {
    stack.emplace_back(&entries[i].value);
    stack.emplace_back(std::string_view(":"));
    stack.emplace_back(&entries[i].key);
    if (i > 0) stack.emplace_back(std::string_view(","));
  }
  stack.emplace_back(std::string_view("{"));
}

void cdt_push_triple_pieces(CdtPieceStack& stack, const CdtTriple& triple) {
  stack.emplace_back(std::string_view(")>>"));
  stack.emplace_back(std::string_view(" "));
  stack.emplace_back(&triple.object);
  stack.emplace_back(std::string_view(" "));
  stack.emplace_back(&triple.predicate);
  stack.emplace_back(std::string_view(" "));
  stack.emplace_back(&triple.subject);
  stack.emplace_back(std::string_view(" "));
  stack.emplace_back(std::string_view("<<("));
}

void cdt_write_literal(std::string& out, const CdtLiteral& literal) {
  lex::write_quoted_literal(literal_text(literal), lex::LiteralSuffixForm::kCompositeValue, out);
}

void cdt_write_iri(std::string& out, std::string_view iri) { lex::write_iri_ref_escaped(iri, out); }

uint64_t cdt_element_lexical_length(const CdtElement& element) {
  uint64_t total = 0;
  CdtPieceStack work{&element};
  while (!work.empty()) {
    CdtPiece piece = work.back();
    work.pop_back();
    if (const auto* text = std::get_if<std::string_view>(&piece)) {
      total = saturating_add(total, text->size());
    } else if (const auto* key = std::get_if<const CdtMapKey*>(&piece)) {
      total = key_length(**key, total);
    } else {
      const CdtElement& e = *std::get<const CdtElement*>(piece);
      const CdtElement::Value& v = e.value();
      if (const auto* iri = std::get_if<CdtIri>(&v)) {
        total = lex::measure_iri_ref_escaped(iri->text, total);
      } else if (const auto* blank = std::get_if<CdtBlank>(&v)) {
        total = saturating_add(total, saturating_add(2, blank->label.size()));
      } else if (const auto* literal = std::get_if<CdtLiteral>(&v)) {
        total = lex::measure_quoted_literal(literal_text(*literal), total);
      } else if (std::holds_alternative<std::unique_ptr<CdtTriple>>(v)) {
        cdt_push_triple_pieces(work, e.as_triple());
      } else if (std::holds_alternative<std::unique_ptr<CdtValue>>(v)) {
        total = saturating_add(total, e.as_composite().lexical_length);
      } else {
        total = saturating_add(total, 4);  // null
      }
    }
  }
  return total;
}

uint64_t cdt_element_member_count(const CdtElement& element) {
  uint64_t total = 0;
  std::vector<const CdtElement*> work{&element};
  while (!work.empty()) {
    const CdtElement& e = *work.back();
    work.pop_back();
    if (std::holds_alternative<std::unique_ptr<CdtTriple>>(e.value())) {
      const CdtTriple& t = e.as_triple();
      work.push_back(&t.object);
      work.push_back(&t.predicate);
      work.push_back(&t.subject);
    } else if (std::holds_alternative<std::unique_ptr<CdtValue>>(e.value())) {
      total = saturating_add(total, e.as_composite().element_count);
    }
  }
  return total;
}

RdfTerm cdt_key_to_term(const CdtMapKey& key) {
  if (const auto* iri = std::get_if<CdtIri>(&key)) return RdfTerm::iri(iri->text);
  const CdtLiteral& l = std::get<CdtLiteral>(key);
  return RdfTerm::literal(l.lexical_form, l.datatype, l.language, l.direction);
}

std::optional<CdtMapKey> cdt_term_to_key(const RdfTerm& term) {
  if (term.is_iri()) return CdtMapKey(CdtIri{term.as_iri().text});
  if (term.is_literal()) {
    const RdfLiteral& l = term.as_literal();
    return CdtMapKey(CdtLiteral{l.lexical_form, l.datatype, l.language, l.direction});
  }
  return std::nullopt;
}

}  // namespace korvan::rdf_core

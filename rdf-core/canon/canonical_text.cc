#include "rdf-core/canon/canonical_text.h"

#include "base/internal_failure.h"
#include "lex/escape/label_escape.h"
#include "lex/escape/ntriples_escape.h"
#include "lex/text/text_format.h"
#include "lex/walk.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core {
namespace {

lex::LiteralDirection to_literal_direction(BaseDirection direction) {
  return direction == BaseDirection::Ltr ? lex::LiteralDirection::kLtr
                                         : lex::LiteralDirection::kRtl;
}

// One frame of the writer: fixed text to append, or (id != 0) a term still to be written.
struct TextFrame {
  std::string_view text;
  TermId id = kNoTerm;
};

}  // namespace

void LabelMode::write_blank(TermId blank, std::string& out) const {
  out += "_:";
  if (numbers_ == nullptr) {
    out += blank == reference_ ? 'a' : 'z';
    return;
  }
  auto found = numbers_->find(blank);
  if (found == numbers_->end()) {
    base::throw_internal_failure("every blank has a canonical id at output time");
  }
  out += kCanonLabelPrefix;
  lex::append_decimal(out, static_cast<uint64_t>(found->second));
}

std::optional<std::string> canon_cdt_label_map(const RdfDataset& dataset, const LabelMode& mode,
                                               std::string_view label) {
  const lex::DecodedLabel decoded =
      lex::decode_escaped_label(label, lex::LabelKind::BlankNodeLabel);
  const TermId id = rdf_dataset_find_blank(dataset.terms(), decoded.label, decoded.scope);
  if (id == kNoTerm) return std::nullopt;
  std::string out;
  mode.write_blank(id, out);
  return out;
}

void canon_term_write(const RdfDataset& dataset, TermId id, const LabelMode& mode, std::string& out,
                      const CompositeLiteralLabels* composite) {
  const TermTable& terms = dataset.terms();
  lex::WalkStack<TextFrame, 16> frames;
  frames.push(TextFrame{{}, id});
  while (std::optional<TextFrame> frame = frames.pop()) {
    if (frame->id == kNoTerm) {
      out += frame->text;
      continue;
    }
    const TermView view = terms.get(frame->id);
    switch (view.kind) {
      case TermKind::Iri:
        lex::write_iri_ref_canonical(view.text, out);
        break;
      case TermKind::Blank:
        mode.write_blank(frame->id, out);
        break;
      case TermKind::Literal: {
        const TermView datatype = terms.get(view.datatype);
        if (datatype.kind != TermKind::Iri) {
          base::throw_internal_failure("literal datatype must be an IRI");
        }
        std::optional<std::string> rewritten;
        if (composite != nullptr) {
          rewritten = composite->map_blank_labels(
              view.text, datatype.text,
              [&](std::string_view label) { return canon_cdt_label_map(dataset, mode, label); });
        }
        lex::LiteralText literal{rewritten ? std::string_view(*rewritten) : view.text,
                                 datatype.text, view.language, std::nullopt};
        if (view.direction) literal.direction = to_literal_direction(*view.direction);
        lex::write_canonical_literal(literal, out);
        break;
      }
      case TermKind::Triple:
        out += "<<( ";
        frames.push(TextFrame{" )>>", kNoTerm});
        frames.push(TextFrame{{}, view.o});
        frames.push(TextFrame{" ", kNoTerm});
        frames.push(TextFrame{{}, view.p});
        frames.push(TextFrame{" ", kNoTerm});
        frames.push(TextFrame{{}, view.s});
        break;
    }
  }
}

void canon_record_line(const RdfDataset& dataset, const CanonRecord& record, const LabelMode& mode,
                       std::string& out, const CompositeLiteralLabels* composite) {
  const std::array<CanonSlot, 4> slots = canon_record_slots(record);
  for (size_t i = 0; i < slots.size(); ++i) {
    const CanonSlot& slot = slots[i];
    if (slot.kind == CanonSlotKind::Absent) continue;
    if (i > 0) out += ' ';
    switch (slot.kind) {
      case CanonSlotKind::Term:
        if (i == 1 && !dataset.terms().row(slot.id).is_iri()) {
          base::throw_internal_failure("validated predicates are IRIs");
        }
        canon_term_write(dataset, slot.id, mode, out, composite);
        break;
      case CanonSlotKind::IriText:
        lex::write_iri_ref_canonical(slot.iri, out);
        break;
      case CanonSlotKind::AnnotationMarker:
        if (i == 1) {
          base::throw_internal_failure("the annotation-graph marker is never a predicate slot");
        }
        lex::write_iri_ref_canonical(kCanonReservedAnnotation, out);
        if (slot.id != kNoTerm) {
          out += ' ';
          canon_term_write(dataset, slot.id, mode, out, composite);
        }
        break;
      case CanonSlotKind::Absent:
        break;
    }
  }
  out += " .\n";
}

}  // namespace korvan::rdf_core

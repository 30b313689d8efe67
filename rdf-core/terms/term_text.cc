#include "rdf-core/terms/term_text.h"

#include "base/internal_failure.h"
#include "lex/escape/label_escape.h"
#include "lex/escape/ntriples_escape.h"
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
  if (labels_ == nullptr) {
    out += blank == reference_ ? 'a' : 'z';
    return;
  }
  auto found = labels_->find(blank);
  if (found == labels_->end()) {
    base::throw_internal_failure("every blank has a canonical id at output time");
  }
  out += found->second;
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
        lex::write_iri_ref_escaped(view.text, out);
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
        lex::write_quoted_literal(literal, lex::LiteralSuffixForm::kNTriples, out);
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

}  // namespace korvan::rdf_core

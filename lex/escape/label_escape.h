// Blank-node labels that survive every output syntax and the trip back.
//
// A blank node inside korvan is a label plus a 32-bit scope; outside only a label can be written,
// and it must fit the grammar of the target. `escape_label_if_unsafe` maps (label, scope) to one
// text that fits every target grammar and `decode_escaped_label` maps it back, so blank nodes
// can be written to any syntax or handed to Python and read back without two of them merging.
//
// A label in scope 0 that fits the target grammar, and does not begin with the marker
// "korvanesc", is written unchanged. Everything else is written in the escaped form: the
// marker, the scope in decimal when it is not 0, "_", then the label with every character other
// than an ASCII letter or digit written as "_" and six upper-case hexadecimal digits of its code
// point. Decoding accepts only texts the encoder itself would write for that kind; every other
// text, one that merely begins with the marker included, is a plain label in scope 0.
//
//   escape_label_if_unsafe("b1", 0, LabelKind::BlankNodeLabel);   // "b1" (borrowed)
//   escape_label_if_unsafe("b1", 7, LabelKind::XmlName);          // "korvanesc7_b1"
//   decode_escaped_label("korvanesc7_b1", LabelKind::XmlName);     // {"b1", 7}
//
// The bytes of an ill-formed UTF-8 label are escaped one by one as U+DC80-U+DCFF, values that
// decoding never accepts: such a label keeps a distinct written form but reads back as a plain
// label.
#ifndef KORVAN_LEX_ESCAPE_LABEL_ESCAPE_H_
#define KORVAN_LEX_ESCAPE_LABEL_ESCAPE_H_

#include <cstdint>
#include <string_view>

#include "lex/text/cow_text.h"

namespace korvan::lex {

// The grammar a written blank-node label must fit.
enum class LabelKind : uint8_t {
  // The label of BLANK_NODE_LABEL: Turtle, TriG, N-Triples, N-Quads, SPARQL results, CSV.
  BlankNodeLabel = 0,
  // An XML NCName.
  XmlName = 1,
  // A non-empty whitespace-free XML token: TriX blank-node identifiers.
  XmlToken = 2,
  // Any text: conversions to Python terms and exported records.
  AnyText = 3,
};

// The escape marker that starts every escaped label.
inline constexpr std::string_view kLabelEscapeMarker = "korvanesc";

// The label itself when the scope is 0, the label fits `kind` and does not begin with the
// marker; the escaped form otherwise.
CowText escape_label_if_unsafe(std::string_view label, uint32_t scope, LabelKind kind);

struct DecodedLabel {
  CowText label;
  uint32_t scope;
};

// The (label, scope) that `text` encodes when it is exactly what `escape_label_if_unsafe` writes
// for them under `kind`; otherwise `text` itself (borrowed) in scope 0. Never fails.
DecodedLabel decode_escaped_label(std::string_view text, LabelKind kind);

// The form of kind BlankNodeLabel of a label taken as a plain label in `scope`.
CowText blank_label_for_turtle(std::string_view label, uint32_t scope);

// The form of kind BlankNodeLabel of a label first decoded under `decode_kind`. The input itself
// comes back when the result equals it.
CowText blank_label_for_turtle(std::string_view label, LabelKind decode_kind);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_ESCAPE_LABEL_ESCAPE_H_

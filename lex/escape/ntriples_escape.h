// Escaping of IRIs and literals in the N-Triples family of syntaxes.
//
// Every writer that puts an IRI or a literal into N-Triples, N-Quads, Turtle or TriG text,
// canonical N-Quads, composite-value lexical forms, sort keys or messages uses these routines, so
// a term prints the same wherever it is shown. The escape sets are fixed:
//
//  - IRIs: U+0000-U+0020, the nine characters " < > \ ^ ` { | } and U+007F-U+009F are written
//    as "\u00" and two upper-case hexadecimal digits; everything else is copied.
//  - Lexical forms, under one of two policies (`LiteralEscapes`):
//     - `kAll`, the text of documents and of shown terms: backspace, tab, line feed, form feed,
//       carriage return, double quote and backslash take their two-character escapes (\b \t \n
//       \f \r \" \\); the other C0 controls, DEL and U+0080-U+009F are written "\u00XX"; U+FFFE
//       and U+FFFF as "\uFFFE" and "\uFFFF"; everything else is copied.
//     - `kControls`, the sort text of owned terms and canonical N-Quads: the same two-character
//       escapes and "\u00XX" for the other C0 controls and DEL only; U+0080-U+009F, U+FFFE and
//       U+FFFF are copied, so those characters sort by their own UTF-8 bytes rather than by a
//       backslash.
//  - Canonical N-Quads (RDFC-1.0) write IRIs with only the characters an IRI reference cannot
//    hold as they are escaped (U+0000-U+0020 and the nine characters above), and lexical forms
//    under `kControls`; the text of every implementation of the canonical form is then the same.
//
// Runs between escapes are copied in one piece and the search for the next escapable character
// looks at 16 bytes at a time. The inputs are UTF-8; bytes of an ill-formed sequence are copied
// as they are (an escapable ASCII byte among them is still escaped).
//
//   std::string out;
//   write_iri_ref_escaped("urn:x:a b", out);           // <urn:x:a\u0020b>
//   LiteralText hi{.lexical_form = "hi", .datatype = kXsdString};
//   write_quoted_literal(hi, LiteralSuffixForm::kNTriples, out);  // "hi"
#ifndef KORVAN_LEX_ESCAPE_NTRIPLES_ESCAPE_H_
#define KORVAN_LEX_ESCAPE_NTRIPLES_ESCAPE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lex/text/cow_text.h"

namespace korvan::lex {

// The xsd:string datatype IRI, whose literals carry no suffix in N-Triples form.
inline constexpr std::string_view kXsdString = "http://www.w3.org/2001/XMLSchema#string";

// Base direction of a directional language-tagged literal.
enum class LiteralDirection : uint8_t { kLtr, kRtl };

// The parts of a literal that its N-Triples text shows. With a language the datatype is never
// written; language and direction are written as stored.
struct LiteralText {
  std::string_view lexical_form;
  std::string_view datatype;
  std::optional<std::string_view> language;
  std::optional<LiteralDirection> direction;
};

// Which characters of a lexical form are escaped (see above).
enum class LiteralEscapes : uint8_t { kAll, kControls };

// What follows the closing quote of a literal without a language.
enum class LiteralSuffixForm : uint8_t {
  // Nothing for xsd:string, otherwise "^^" and the datatype IRI reference.
  kNTriples,
  // Always "^^" and the datatype IRI reference, xsd:string included (composite-value lexical
  // forms).
  kCompositeValue,
};

// Appends "<", the IRI with the IRI escape set applied, and ">".
void write_iri_ref_escaped(std::string_view iri, std::string& out);
void write_iri_ref_escaped(std::string_view iri, std::vector<uint8_t>& out);

// Appends "<", the IRI in its canonical N-Quads form, and ">": U+0000-U+0020 and
// " < > \ ^ ` { | } as "\u00XX", every other character (U+007F-U+009F included) as it is.
void write_iri_ref_canonical(std::string_view iri, std::string& out);

// The IRI with the IRI escape set applied, without brackets; the IRI itself when it holds
// nothing to escape.
CowText iri_escape_if_needed(std::string_view iri);

// Appends the lexical form with the literal escapes of `escapes` applied, without quotes.
void write_literal_string_escaped(std::string_view lexical_form, std::string& out,
                                  LiteralEscapes escapes = LiteralEscapes::kAll);
void write_literal_string_escaped(std::string_view lexical_form, std::vector<uint8_t>& out);

// Appends a double quote, the escaped lexical form, a double quote and the suffix: "@" and the
// language (then "--ltr" or "--rtl" when a direction is present), or the datatype as `form`
// says.
void write_quoted_literal(const LiteralText& literal, LiteralSuffixForm form, std::string& out,
                          LiteralEscapes escapes = LiteralEscapes::kAll);
void write_quoted_literal(const LiteralText& literal, LiteralSuffixForm form,
                          std::vector<uint8_t>& out);

// A literal in its canonical N-Quads form: as `write_quoted_literal` in the N-Triples form with
// the `kControls` escapes, the datatype written by `write_iri_ref_canonical`.
void write_canonical_literal(const LiteralText& literal, std::string& out);

// `running` plus the number of bytes `write_iri_ref_escaped` appends, saturating at the largest
// uint64_t.
uint64_t measure_iri_ref_escaped(std::string_view iri, uint64_t running);

// `running` plus the number of bytes `write_quoted_literal` appends in the composite-value form,
// saturating at the largest uint64_t.
uint64_t measure_quoted_literal(const LiteralText& literal, uint64_t running);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_ESCAPE_NTRIPLES_ESCAPE_H_

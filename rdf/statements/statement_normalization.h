// Shared operations of the converters between RDF 1.2 statements about statements (reifiers,
// rdf:reifies, triple terms) and OWL axiom annotations: reading Turtle as owned statements, the
// normal form of the terms they compare and print, the single-value check of structural
// properties, the message of a malformed axiom, and the text of a triple term.
//
//   auto statements = parse_turtle_statements(bytes);          // or "statements-turtle-parse"
//   QuadTerm t = normalize_owned_term(term);                    // "x"^^xsd:string -> "x"
//   std::optional<QuadTerm> slot;
//   auto ok = structural_slot_set(slot, value, axiom, "owl:annotatedSource");
#ifndef KORVAN_RDF_STATEMENTS_STATEMENT_NORMALIZATION_H_
#define KORVAN_RDF_STATEMENTS_STATEMENT_NORMALIZATION_H_

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lex/diagnostic.h"
#include "rdf-core/terms/quad_term.h"

namespace korvan::rdf {

// Parses Turtle (no base) into owned statements: quads, then one rdf:reifies statement per
// reifier binding, then the annotations. A parse failure becomes "statements-turtle-parse"
// whose message is the display text of the parse diagnostic.
[[nodiscard]] std::expected<std::vector<rdf_core::OwnedQuadRecord>, lex::RdfDiagnostic>
parse_turtle_statements(std::string_view bytes);

// The normal form: a literal without language typed xsd:string loses its datatype (and
// direction); triple terms are rebuilt from the normal forms of their parts, at any depth,
// without recursion; everything else is copied.
rdf_core::QuadTerm normalize_owned_term(const rdf_core::QuadTerm& term);

// Fills an empty slot; keeps a slot holding an equal term; otherwise
// "statements-conflicting-structural" naming the subject in N-Triples form and the property.
[[nodiscard]] std::expected<void, lex::RdfDiagnostic> structural_slot_set(
    std::optional<rdf_core::QuadTerm>& slot, rdf_core::QuadTerm value,
    const rdf_core::QuadTerm& subject, std::string_view property);

// "statements-malformed-axiom": "owl:Axiom {term} lacks {property}".
lex::RdfDiagnostic malformed_axiom_error(const rdf_core::QuadTerm& axiom,
                                         std::string_view property);

// "Iri", "BlankNode", "Literal" or "Triple".
std::string_view owned_term_kind_name(const rdf_core::QuadTerm& term);

// Appends "<<( s <p> o )>>" with the normalized subject and object in N-Triples form.
void write_triple_term_text(std::string& out, const rdf_core::QuadTerm& subject,
                            std::string_view predicate, const rdf_core::QuadTerm& object);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_STATEMENTS_STATEMENT_NORMALIZATION_H_

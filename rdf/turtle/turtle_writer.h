// Canonical, review-friendly Turtle text of a dataset.
//
// The text depends only on the graph (the statements of every graph merged) and the caller's
// prefix pairs: one block per subject (IRI subjects by prefixed name or IRI text, then labelled
// blank nodes by label), "a" for rdf:type, rdf:reifies next, then the predicates by IRI; each
// object set in the plan's order; blank nodes referenced once written inline as "[ ... ]" or as
// a collection "( ... )"; numbers and booleans in their short forms; only the prefixes the body
// uses in the header. Nesting of any depth is written from an explicit work stack.
//
//   std::string text = canonical_turtle_render(dataset, {{"ex", "http://example.org/"}});
#ifndef KORVAN_RDF_TURTLE_TURTLE_WRITER_H_
#define KORVAN_RDF_TURTLE_TURTLE_WRITER_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf/turtle/turtle_render_plan.h"

namespace korvan::rdf {

// The whole rendering; the empty text for an empty dataset.
std::string canonical_turtle_render(std::shared_ptr<const rdf_core::RdfDataset> dataset,
                                    std::vector<PrefixPair> prefixes);

// The members of the collection whose head is the inline blank node `head`, when the chain can
// be written in the parenthesised form; none otherwise.
std::optional<std::vector<rdf_core::TermId>> turtle_collection_members(const TurtleRenderPlan& plan,
                                                                       rdf_core::TermId head);

// A lexical form quoted for Turtle: between three double quotes when it holds a line feed,
// else between single double quotes.
std::string turtle_quote_string(std::string_view text);

// A prefixed name when the plan's prefixes give a Turtle-safe one (recording the prefix as
// used), else the bracketed IRI with its escapes.
std::string turtle_iri_text(TurtleRenderPlan& plan, std::string_view iri);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_TURTLE_TURTLE_WRITER_H_

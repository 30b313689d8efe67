// Writing a statement set as JSON-LD: the carrier tree of a statement set, built under fixed
// limits and a working-set estimate checked before anything that grows with the output exists,
// and the writer entry.
//
// An asserted statement's reifiers become annotation nodes on its value; a reifier of a statement
// that is not asserted (or of an rdf:type statement, whose value is a type and carries nothing)
// becomes a node of its own with an rdf:reifies member. Nodes are merged by id and ordered by
// the texts of graph names, ids, types and predicates, never by term numbers.
//
//   auto tree = jsonld_writer_main(set);
//   lex::BufferedSink sink;
//   jsonld_write_dataset(set, sink);   // {"@context": {}, "@graph": [...]}
#ifndef KORVAN_RDF_JSONLD_WRITER_JSONLD_WRITER_H_
#define KORVAN_RDF_JSONLD_WRITER_JSONLD_WRITER_H_

#include <cstdint>

#include "lex/text/output_sink.h"
#include "rdf/jsonld/carrier/carrier_tree.h"
#include "rdf/jsonld/jsonld_diagnostic.h"
#include "rdf/statements/parsed_statements.h"

namespace korvan::rdf {

// The writer's fixed limits.
inline constexpr uint64_t kJsonLdWriterMaxInputRows = uint64_t{1} << 25;
inline constexpr uint64_t kJsonLdWriterMaxText = uint64_t{1} << 28;
inline constexpr uint64_t kJsonLdWriterMaxCarrierRows = uint64_t{1} << 25;
inline constexpr uint64_t kJsonLdWriterMaxWorkingBytes = uint64_t{1} << 35;
inline constexpr uint64_t kJsonLdWriterBytesPerRow = 256;
inline constexpr uint64_t kJsonLdWriterWorkingSetFactor = 3;

[[nodiscard]] JsonLdResult<CarrierTree> jsonld_writer_main(const ParsedStatements& set);

// Writes the statement set as expanded JSON-LD. Output against a base IRI needs compaction,
// which this build does not hold; it is refused before anything is written.
[[nodiscard]] JsonLdResult<void> jsonld_write_dataset(const ParsedStatements& set,
                                                      lex::BufferedSink& sink);

// The refusal of output against a base IRI, for JSON-LD or YAML-LD.
lex::RdfDiagnostic jsonld_base_output_unsupported(std::string_view format);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_WRITER_JSONLD_WRITER_H_

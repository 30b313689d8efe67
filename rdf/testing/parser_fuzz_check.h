// The per-input checks of the parser fuzz driver: one input is fed to a parser through each
// entry that reads it, and every way the parse can go wrong short of a crash is named.
//
// A parse must end in a dataset or in a diagnostic. A diagnostic of a syntax error carries a
// line and a column that lie inside the input; no parse reports a broken internal invariant
// ("native-codec-panic"). For N-Triples and N-Quads, the input is also set among filler lines
// so that a parallel chunk boundary falls inside it, and the parallel parses must give exactly
// the statements, order and error of the sequential ones. A JSON document must read as the
// cursor's skipping walk reads it, and a value read must write and read back unchanged. An XML
// document read must be a sound tree; an RDF/XML or TriX document read must write back and read
// again, and a failed RDF/XML parse must leave the caller's bases and prefixes alone. A YAML
// value read must write and read back equal, and a CBOR item must encode and decode again to
// the same bytes. A JSON-LD or YAML-LD document read must write back as expanded JSON-LD (or
// YAML-LD) and read again to the same numbers of quads, reifiers and annotations.
//
//   FuzzCheckOptions options;
//   options.parallel = true;
//   if (auto r = fuzz_check_input(FuzzTarget::NTriples, doc, options); r.fault) report(*r.fault);
#ifndef KORVAN_RDF_TESTING_PARSER_FUZZ_CHECK_H_
#define KORVAN_RDF_TESTING_PARSER_FUZZ_CHECK_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rdf-core/terms/term_table.h"
#include "rdf/testing/fuzz_mutator.h"
#include "rdf/statements/parsed_statements.h"

namespace korvan::rdf::fuzz {

enum class FuzzTarget : uint8_t {
  NTriples,
  NQuads,
  Turtle,
  TriG,
  Json,
  HexTuples,
  Xml,
  RdfXml,
  TriX,
  Yaml,
  Cbor,
  JsonLd,
  YamlLd
};

struct FuzzTargetInfo {
  FuzzTarget target;
  std::string_view name;        // "ntriples"
  std::string_view media_type;  // what the parse entry is given (empty: not an RDF syntax)
  FuzzGrammar grammar;          // the tokens the mutator inserts
  // Extensions of the suite files that seed it, most fitting first.
  std::span<const std::string_view> extensions;
};

// Every target, in a fixed order.
std::span<const FuzzTargetInfo> fuzz_targets();
const FuzzTargetInfo& fuzz_target_info(FuzzTarget target);

struct FuzzCheckOptions {
  // The caller's base, or none.
  std::optional<std::string_view> base;
  // For the line syntaxes: also compare the parallel parses with the sequential ones.
  bool parallel = false;
  // A random value choosing variations of the checks: where in the input the first parallel
  // chunk boundary is sought (modulo its size), the limits of a JSON read.
  uint64_t variant = 0;
};

struct FuzzCheckResult {
  // The first fault found, described with what was expected and what came instead.
  std::optional<std::string> fault;
  // How the whole parse ended: "dataset", or the diagnostic's code.
  std::string outcome;
};

// Runs every check on `input`.
FuzzCheckResult fuzz_check_input(FuzzTarget target, std::string_view input,
                                 const FuzzCheckOptions& options);

// `bytes` as a C++ string literal body (printable ASCII kept, the rest as \xHH escapes split so
// that no following hex digit joins them), for pasting a failing input into a test table.
std::string fuzz_escape_input(std::string_view bytes);

// A statement set as text, every term, row, triple row and graph name with its
// numbers, so that two sets can be compared.
std::string statement_set_text(const ParsedStatements& set);

// A plain term of a table as comparable text (kind, texts, a literal's datatype, language and
// direction; "default graph" for id 0), so that terms of two tables can be compared.
std::string plain_term_key(const rdf_core::TermTable& table, rdf_core::TermId id);
// As plain_term_key, with a blank node's label as a dataset exports it (a label that begins with
// the escape marker in the escaped form): the form in which an RDF/XML load batch holds it.
std::string exported_term_key(const rdf_core::TermTable& table, rdf_core::TermId id);

}  // namespace korvan::rdf::fuzz

#endif  // KORVAN_RDF_TESTING_PARSER_FUZZ_CHECK_H_

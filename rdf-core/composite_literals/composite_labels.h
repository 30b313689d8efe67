// Blank nodes named inside composite literals, as the canonical writers of this component see
// them.
//
// A `cdt:List` or `cdt:Map` literal can name blank nodes of its dataset in its lexical form
// ("[_:b0, 1]"). Canonicalization must count those blank nodes when it relates blank nodes to
// statements, and must rewrite their labels when it writes a line. Reading and rewriting a
// composite lexical form is the job of the composite-datatype layer, which sits above this
// component; it reaches the canonical writers through the `CompositeLiteralLabels` interface
// below. Without an implementation (a null pointer) composite literals are written as they are
// stored and name no blank nodes.
//
//   std::vector<TermId> ids = rdf_dataset_cdt_blank_ids(table, lexical, datatype, labels);
#ifndef KORVAN_RDF_CORE_COMPOSITE_LITERALS_COMPOSITE_LABELS_H_
#define KORVAN_RDF_CORE_COMPOSITE_LITERALS_COMPOSITE_LABELS_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rdf-core/terms/term_id.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {

// The datatypes of composite literals (the SPARQL CDT vocabulary).
inline constexpr std::string_view kCdtListIri = "http://w3id.org/awslabs/neptune/SPARQL-CDTs/List";
inline constexpr std::string_view kCdtMapIri = "http://w3id.org/awslabs/neptune/SPARQL-CDTs/Map";

// One blank-node label written inside a composite lexical form, decoded into the plain label
// and the blank scope it stands for.
struct CompositeLabel {
  std::string label;
  BlankScope scope = 0;
};

// Maps one label found inside a composite literal (the text after "_:") to the replacement of
// the whole "_:label" span, or to nothing when the label stays as it is.
using CompositeLabelMapper = std::function<std::optional<std::string>(std::string_view label)>;

class CompositeLiteralLabels {
 public:
  virtual ~CompositeLiteralLabels() = default;

  // The labels named inside a `cdt:List` / `cdt:Map` lexical form, in order of appearance,
  // duplicates kept; empty for every other datatype.
  virtual std::vector<CompositeLabel> blank_labels(std::string_view lexical_form,
                                                   std::string_view datatype) const = 0;

  // The lexical form with every label inside a `cdt:List` / `cdt:Map` value rewritten through
  // `mapper`; nothing when no label was replaced or the datatype is not composite.
  virtual std::optional<std::string> map_blank_labels(std::string_view lexical_form,
                                                      std::string_view datatype,
                                                      const CompositeLabelMapper& mapper) const = 0;
};

// The ids of the table's blank nodes named inside a literal (lexical form, datatype id), each
// once, in order of first mention; labels that name no blank node of the table are left out.
// Empty without `labels`, for a datatype that is not composite, or for a datatype id that does
// not name an IRI.
std::vector<TermId> rdf_dataset_cdt_blank_ids(const TermTable& table, std::string_view lexical_form,
                                              TermId datatype,
                                              const CompositeLiteralLabels* labels);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_COMPOSITE_LITERALS_COMPOSITE_LABELS_H_

// Writing a mutable dataset's rows straight to Turtle, TriG, N-Triples or N-Quads.
//
// `serialize_store_rows` writes the effective rows of a `MutableDatasetState` (base rows not
// suppressed, base reifier and annotation rows read as statements, live inserted rows) in the
// canonical statement order, with the same bytes and counts as freezing those rows into a
// dataset verbatim and writing it with `serialize_dataset_counting_loss`, but without building
// that dataset: each distinct term's text is written once, each term used in a row is ranked
// once by its text, the rows are ordered by their rank tuples and every line is put together
// from the ready texts. `prepare_store_rows` stops before the bytes, with their exact size, so a
// caller can write them straight into the buffer that will hold them.
//
//   if (store_rows_writes(RdfSyntax::NQuads)) {
//     auto out = serialize_store_rows(state, RdfSyntax::NQuads, false, std::nullopt);
//   }
//   auto document = prepare_store_rows(state, RdfSyntax::NTriples, true, std::nullopt);
//   std::string bytes(document->size(), '\0');
//   document->write(bytes.data());
#ifndef KORVAN_RDF_CODEC_STORE_ROWS_WRITER_H_
#define KORVAN_RDF_CODEC_STORE_ROWS_WRITER_H_

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "lex/diagnostic.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf/codec/serialize_with_loss.h"
#include "rdf/codec/syntax_table.h"

namespace korvan::rdf {

// Whether `serialize_store_rows` writes `syntax`: Turtle, TriG, N-Triples and N-Quads.
bool store_rows_writes(RdfSyntax syntax);

// A document prepared from a state's rows, ready to be written: the state must stay unchanged
// until it has been.
class StoreRowsDocument {
 public:
  struct Lines;

  StoreRowsDocument(std::unique_ptr<Lines> lines, uint64_t size, SerializedWithLoss counts);
  StoreRowsDocument(StoreRowsDocument&&) noexcept;
  StoreRowsDocument& operator=(StoreRowsDocument&&) noexcept;
  ~StoreRowsDocument();

  // The document's length in bytes.
  uint64_t size() const { return size_; }
  // The loss counts (no bytes).
  const SerializedWithLoss& counts() const { return counts_; }
  // Writes the document into `out`, which has room for size() bytes.
  void write(char* out) const;

 private:
  std::unique_ptr<Lines> lines_;
  uint64_t size_;
  SerializedWithLoss counts_;
};

// The document `serialize_store_rows` writes, prepared but not yet written.
[[nodiscard]] std::expected<StoreRowsDocument, lex::RdfDiagnostic> prepare_store_rows(
    const rdf_core::MutableDatasetState& state, RdfSyntax syntax, bool default_graph_only,
    std::optional<std::string_view> base);

// The rows of `state` (the default graph's only when `default_graph_only`) written in `syntax`,
// which must be one `store_rows_writes` accepts, with the loss counts of
// `serialize_dataset_counting_loss`. Fails only on an unusable base, with that function's
// diagnostic.
[[nodiscard]] std::expected<SerializedWithLoss, lex::RdfDiagnostic> serialize_store_rows(
    const rdf_core::MutableDatasetState& state, RdfSyntax syntax, bool default_graph_only,
    std::optional<std::string_view> base);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_CODEC_STORE_ROWS_WRITER_H_

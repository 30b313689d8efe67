// Writing one field of a CSV or TSV record.
//
// Every delimited-text output writes its fields through `csv_field_write` with the `FieldWriter`
// compiled once from its dialect. A field is appended verbatim when nothing in it needs
// protection, otherwise enclosed in the quote byte with the quote byte doubled or escaped. The
// caller writes the delimiter between fields and the line terminator after the last one. A field
// the dialect cannot write unambiguously is refused, and a refused field leaves the output as it
// was before the call, so the caller can abandon the record or report the error without
// cleaning up.
//
//   std::string record;
//   if (auto ok = csv_field_write(writer, "a,b", /*force_quote=*/false, record); !ok) {
//     ... ok.error().byte is the byte the dialect cannot write ...
//   }
//   // record == "\"a,b\"" under the common dialect
#ifndef KORVAN_RDF_CORE_OUTPUT_CSV_FIELD_H_
#define KORVAN_RDF_CORE_OUTPUT_CSV_FIELD_H_

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::rdf_core {

// The writing form of a CSV dialect.
struct FieldWriter {
  // Bytes that force quoting: the delimiter, CR, LF, the quote byte when quoting is on, the
  // escape byte when escaping is on, and the first byte of every line terminator.
  std::array<bool, 256> quote_set{};
  // The distinct bytes of `quote_set` for the fast search, when there are at most eight;
  // otherwise the count is 0 and the search uses the table.
  std::array<uint8_t, 8> quote_needles{};
  uint8_t quote_needle_count = 0;
  // Bytes that need treatment inside quotes: the quote byte (when quoting is on) and the escape
  // byte (when escaping is on).
  std::array<bool, 256> in_quote_set{};
  std::array<uint8_t, 8> in_quote_needles{};
  uint8_t in_quote_needle_count = 0;
  // The dialect has a quote byte.
  bool quoting = false;
  uint8_t quote = '"';
  // The dialect has an escape byte that differs from the quote byte (or there is no quote byte).
  bool escaping = false;
  uint8_t escape = '\\';
  // A quote byte inside a quoted field is written twice.
  bool doubling = false;
  // Every field is quoted.
  bool always_quote = false;
  // The field separator, written by the caller.
  uint8_t delimiter = ',';
};

// A field the dialect cannot write.
struct CsvFieldRefusal {
  // The byte that cannot be written: the first byte of the quote set in the field under a
  // dialect without a quote byte, or the in-quote byte that neither doubling nor escaping
  // covers. None when quoting was forced under a dialect without a quote byte and the field
  // holds no byte of the quote set.
  std::optional<uint8_t> byte;
};

// Appends one field to `out`: verbatim when it needs no quoting (no byte of the quote set, not
// forced, the writer not always quoting), otherwise quoted. On refusal `out` is unchanged.
[[nodiscard]] std::expected<void, CsvFieldRefusal> csv_field_write(const FieldWriter& writer,
                                                                   std::string_view field,
                                                                   bool force_quote,
                                                                   std::string& out);
[[nodiscard]] std::expected<void, CsvFieldRefusal> csv_field_write(const FieldWriter& writer,
                                                                   std::string_view field,
                                                                   bool force_quote,
                                                                   std::vector<uint8_t>& out);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_OUTPUT_CSV_FIELD_H_

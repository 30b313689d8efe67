#include "rdf-core/output/csv_field.h"

#include <cstddef>
#include <span>

#include "lex/text/byte_scan.h"

namespace korvan::rdf_core {
namespace {

// The first byte of `text` in a set: by the needle search when the text is long enough and the
// set has one to eight bytes, by the table otherwise.
std::optional<size_t> find_in_set(std::string_view text, const std::array<bool, 256>& table,
                                  const std::array<uint8_t, 8>& needles, uint8_t needle_count) {
  if (text.size() >= 16 && needle_count >= 1 && needle_count <= 8) {
    return lex::scan_find_any_byte(text, std::span<const uint8_t>(needles.data(), needle_count));
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (table[static_cast<uint8_t>(text[i])]) return i;
  }
  return std::nullopt;
}

void put(std::string& out, std::string_view s) { out.append(s); }
void put(std::vector<uint8_t>& out, std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  out.insert(out.end(), p, p + s.size());
}
void put_byte(std::string& out, uint8_t b) { out.push_back(static_cast<char>(b)); }
void put_byte(std::vector<uint8_t>& out, uint8_t b) { out.push_back(b); }

template <class Buffer>
[[nodiscard]] std::expected<void, CsvFieldRefusal> write_field(const FieldWriter& w,
                                                               std::string_view field,
                                                               bool force_quote, Buffer& out) {
  const std::optional<size_t> special =
      find_in_set(field, w.quote_set, w.quote_needles, w.quote_needle_count);
  if (!force_quote && !w.always_quote && !special.has_value()) {
    put(out, field);
    return {};
  }
  if (!w.quoting) {
    std::optional<uint8_t> byte;
    if (special.has_value()) byte = static_cast<uint8_t>(field[*special]);
    return std::unexpected(CsvFieldRefusal{byte});
  }
  const size_t start = out.size();
  put_byte(out, w.quote);
  size_t pos = 0;
  while (pos < field.size()) {
    const std::optional<size_t> hit = find_in_set(field.substr(pos), w.in_quote_set,
                                                  w.in_quote_needles, w.in_quote_needle_count);
    if (!hit.has_value()) break;
    const size_t at = pos + *hit;
    put(out, field.substr(pos, at - pos));
    const auto b = static_cast<uint8_t>(field[at]);
    if (b == w.quote && w.doubling) {
      put_byte(out, w.quote);
      put_byte(out, w.quote);
    } else if (w.escaping) {
      put_byte(out, w.escape);
      put_byte(out, b);
    } else {
      // Nothing written for this field may stay behind: the record would hold half a field.
      out.resize(start);
      return std::unexpected(CsvFieldRefusal{b});
    }
    pos = at + 1;
  }
  put(out, field.substr(pos));
  put_byte(out, w.quote);
  return {};
}

}  // namespace

[[nodiscard]] std::expected<void, CsvFieldRefusal> csv_field_write(const FieldWriter& writer,
                                                                   std::string_view field,
                                                                   bool force_quote,
                                                                   std::string& out) {
  return write_field(writer, field, force_quote, out);
}

[[nodiscard]] std::expected<void, CsvFieldRefusal> csv_field_write(const FieldWriter& writer,
                                                                   std::string_view field,
                                                                   bool force_quote,
                                                                   std::vector<uint8_t>& out) {
  return write_field(writer, field, force_quote, out);
}

}  // namespace korvan::rdf_core

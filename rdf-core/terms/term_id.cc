#include "rdf-core/terms/term_id.h"

#include <charconv>

#include "base/internal_failure.h"

namespace korvan::rdf_core {

TermId term_id_from_row(std::uint64_t row) {
  if (row >= kU32Max) throw base::InternalFailure("term table cannot exceed u32::MAX entries");
  return static_cast<TermId>(row + 1);
}

namespace {

std::string named_number_debug(std::string_view name, std::uint32_t value, bool alternate,
                               bool hex) {
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, value, hex ? 16 : 10).ptr;
  std::string out(name);
  if (alternate) {
    out += "(\n    ";
    out.append(digits, end);
    out += ",\n)";
  } else {
    out += '(';
    out.append(digits, end);
    out += ')';
  }
  return out;
}

}  // namespace

std::string term_id_debug(TermId id, bool alternate, bool hex) {
  return named_number_debug("TermId", id, alternate, hex);
}

std::string blank_scope_debug(BlankScope scope, bool alternate, bool hex) {
  return named_number_debug("BlankScope", scope, alternate, hex);
}

}  // namespace korvan::rdf_core

// Taking a term table apart into its arena and its rows.
#include <utility>

#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {

TermTable::Storage TermTable::release_storage() {
  Storage out{std::move(arena_), std::move(rows_)};
  index_.clear();
  return out;
}

}  // namespace korvan::rdf_core

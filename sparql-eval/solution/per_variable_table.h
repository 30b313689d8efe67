// A table with one cell per variable of a solution schema, every cell empty to start with, and
// the schema it was sized by. Drivers that gather something per variable (its values, its
// certainty) start from one.
//
//   PerVariableTable<std::optional<Slot>> t = per_variable_table_new<std::optional<Slot>>(schema);
//   t.cells[column] = slot;
#ifndef KORVAN_SPARQL_EVAL_SOLUTION_PER_VARIABLE_TABLE_H_
#define KORVAN_SPARQL_EVAL_SOLUTION_PER_VARIABLE_TABLE_H_

#include <utility>
#include <vector>

#include "sparql-eval/solution/solutions.h"

namespace korvan::sparql_eval {

template <class Cell>
struct PerVariableTable {
  std::vector<Row> rows;    // empty when made
  std::vector<Cell> cells;  // one per variable, in column order
  SchemaRef schema;
};

// The table for `schema` (`per_variable_table_new`): no rows, one empty cell per variable.
template <class Cell>
PerVariableTable<Cell> per_variable_table_new(SchemaRef schema) {
  PerVariableTable<Cell> table;
  table.cells.resize(schema->names.size());
  table.schema = std::move(schema);
  return table;
}

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_SOLUTION_PER_VARIABLE_TABLE_H_

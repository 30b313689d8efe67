// Solution sequences: rows of slots under a shared variable schema, and the certainty of rows
// that a governor stop overtook.
//
// A `Slot` names a term by kind and id: a term of the queried dataset (its `TermId`), a term of
// the run's scratch table (its position), or unbound. A term the dataset holds is always given
// by its dataset id, and a made term is stored once, so two slots name the same RDF term
// exactly when kind and id are equal. A row holds one slot per schema column, four inline.
//
//   Solutions s = solutions_exact(schema, std::move(rows));
//   if (s.certainty) ...   // partial rows of a stopped run; fold them with certainty_fold
//
// A partial result carries a `CertaintyFormula`: one token per operator the rows passed on their
// way up; folding it tells whether the rows are a certified lower bound ("certain"), upper bound
// ("at-most"), or neither ("unknown", and then no row is handed over).
#ifndef KORVAN_SPARQL_EVAL_SOLUTION_SOLUTIONS_H_
#define KORVAN_SPARQL_EVAL_SOLUTION_SOLUTIONS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lex/small_vector.h"
#include "rdf-core/query/governor.h"
#include "rdf-core/query/solution_schema.h"

namespace korvan::sparql_eval {

using rdf_core::GovernorStop;
using rdf_core::SharedText;
using rdf_core::SolutionSchema;

struct Slot {
  static constexpr uint32_t kDataset = 0;
  static constexpr uint32_t kScratch = 1;
  static constexpr uint32_t kUnbound = 2;

  uint32_t kind = kUnbound;
  uint32_t id = 0;

  static constexpr Slot unbound() { return {kUnbound, 0}; }
  static constexpr Slot dataset(uint32_t id) { return {kDataset, id}; }
  static constexpr Slot scratch(uint32_t id) { return {kScratch, id}; }
  constexpr bool is_bound() const { return kind != kUnbound; }
  constexpr bool is_unbound() const { return kind == kUnbound; }
  friend constexpr bool operator==(const Slot&, const Slot&) = default;
};
static_assert(sizeof(Slot) == 8, "a slot is two 32-bit words");

using Row = lex::SmallVector<Slot, 4>;
using SchemaRef = std::shared_ptr<const SolutionSchema>;

// The process-wide schema without variables.
const SchemaRef& empty_schema();

// A schema of `names` in order (a repeated name keeps its first column).
SchemaRef schema_from_names(std::span<const SharedText> names);

// The column of `name` in `schema`, or nothing.
inline std::optional<uint32_t> row_var_lookup(const SolutionSchema& schema, const SharedText& name) {
  return rdf_core::schema_var_column(schema, name);
}

// Whether two schemas list the same names in the same order.
bool schemas_equal(const SolutionSchema& a, const SolutionSchema& b);

// ---- Certainty ----

struct CertaintyToken {
  uint8_t window_sensitive = 1;  // bit 0: a shortfall here changes what a LIMIT above keeps
  uint8_t windowed = 0;          // the input of a LIMIT/OFFSET with a limit or an offset
  uint8_t polarity = 2;          // 0 keeps a bound, 1 inverts it, 2 loses it
  friend constexpr bool operator==(const CertaintyToken&, const CertaintyToken&) = default;
};

// The default token (1, 0, 2).
inline constexpr CertaintyToken kDefaultToken{1, 0, 2};

enum class Certainty : uint8_t { Certain = 0, AtMost = 1, Unknown = 2 };

// "certain", "at-most", "unknown".
std::string_view certainty_label(Certainty certainty);

struct CertaintyFormula {
  std::vector<CertaintyToken> tokens;  // nearest the stop first
  GovernorStop stop;
  std::string_view barrier;  // the plan-node kind at which the fold became unknown; empty: none
};

// Folds the tokens from the last appended to the first (`certainty_fold`).
Certainty certainty_fold(std::span<const CertaintyToken> tokens);

// Appends a token; when the fold turns unknown with it, the barrier becomes `kind_name`.
void certainty_formula_push(CertaintyFormula& formula, CertaintyToken token,
                            std::string_view kind_name);

// The three-byte summary of a formula (`certainty_summary`): cut, marker, class.
struct CertaintySummary {
  uint8_t cut = 0;
  uint8_t marker = 0;
  uint8_t klass = 0;
  friend constexpr bool operator==(const CertaintySummary&, const CertaintySummary&) = default;
};
CertaintySummary certainty_summary(std::span<const CertaintyToken> tokens);

// The class and the positional-prefix flag of a stopped run's formula.
struct CertaintyClassFold {
  Certainty certainty = Certainty::Certain;
  bool positional_prefix = true;
};
CertaintyClassFold certainty_class_fold(std::span<const CertaintyToken> tokens);

// ---- Solution sequences ----

struct Solutions {
  SchemaRef schema;
  std::vector<Row> rows;
  std::optional<CertaintyFormula> certainty;  // absent: the rows are the exact answer
};

inline Solutions solutions_exact(SchemaRef schema, std::vector<Row> rows) {
  return Solutions{std::move(schema), std::move(rows), std::nullopt};
}

// The rows with a formula; a formula that folds to unknown drops every row
// (`solutions_with_certainty`).
Solutions solutions_with_certainty(SchemaRef schema, std::vector<Row> rows,
                                   CertaintyFormula formula);

// No rows, certainty unknown with `kind_name` as the barrier (`solutions_empty_with_certainty`).
Solutions solutions_empty_with_certainty(std::string_view kind_name, GovernorStop stop,
                                         SchemaRef schema);

// A frame that collects the certainty of one node's children (`CertaintyFrame`).
class CertaintyFrame {
 public:
  // `tokens` are the node's child-position tokens; `kind_name` the node's kind.
  CertaintyFrame(std::string_view kind_name, lex::SmallVector<CertaintyToken, 4> tokens)
      : kind_name_(kind_name), tokens_(std::move(tokens)) {}

  // Folds a child's result at `position` (`solutions_apply_node_certainty`): answers the rows,
  // or nothing when the formula turned unknown ("withheld").
  std::optional<Solutions> apply(size_t position, Solutions child);

  bool exact() const { return !formula_; }
  const std::optional<CertaintyFormula>& formula() const { return formula_; }
  // The schema of the last partial child (empty schema when there was none).
  SchemaRef schema() const { return schema_ ? schema_ : empty_schema(); }

  // The node's rows with the frame's formula, or exact when the frame has none.
  Solutions finish(SchemaRef schema, std::vector<Row> rows) const;
  // No rows over the frame's schema with the frame's formula (`solutions_withheld_result`).
  Solutions withheld() const;

 private:
  std::string_view kind_name_;
  lex::SmallVector<CertaintyToken, 4> tokens_;
  std::optional<CertaintyFormula> formula_;
  SchemaRef schema_;
};

// ---- Hidden columns ----

// A name hidden from answers: at least four bytes beginning with 0x00 'b' 'g' 'p'.
bool is_hidden_pattern_name(std::string_view name);
// A BGP's blank-node key: at least seven bytes beginning with 0x00 "bnode:".
bool is_blank_key_name(std::string_view name);

// The visible columns of a schema, or nothing when no name is hidden (`visible_columns`).
std::optional<std::vector<uint32_t>> visible_columns(const SolutionSchema& schema);

// The sequence without its hidden pattern columns (`strip_scope_variables`,
// `solutions_drop_hidden_variables`); the same schema object when none is hidden.
Solutions strip_scope_variables(Solutions solutions);

// Conforms a sequence to a target schema: its columns begin with the target's variables in the
// target's order, followed by its own others (`solution_seq_reproject`).
Solutions solution_seq_reproject(Solutions solutions, const SchemaRef& target);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_SOLUTION_SOLUTIONS_H_

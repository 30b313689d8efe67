// The solution modifiers and VALUES: projection, DISTINCT and REDUCED, OFFSET and LIMIT, and
// inline data blocks.
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "base/internal_failure.h"
#include "base/try.h"
#include "hash/flat_hash_map.h"
#include "rdf-core/terms/term_lookup.h"
#include "sparql-eval/expr/expr_program.h"
#include "sparql-eval/expr/ground_terms.h"
#include "sparql-eval/operators/eval_node.h"
#include "sparql-eval/scratch/scratch_terms.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;
using rdf_core::RdfTerm;

SchemaRef schema_from_algebra_names(const std::vector<alg::SharedStr>& names) {
  auto schema = std::make_shared<SolutionSchema>();
  for (const alg::SharedStr& n : names) {
    rdf_core::schema_var_intern(*schema, rdf_core::make_shared_text(n.view()));
  }
  return schema;
}

// Hashes a row by its width and, per slot, whether it is bound and then its kind and id.
struct RowHash {
  uint64_t operator()(const Row& row) const {
    hash::FixedHasher h;
    h.write_int(static_cast<uint64_t>(row.size()));
    for (const Slot& s : row) {
      if (s.is_unbound()) {
        h.write_int(uint8_t{0});
      } else {
        h.write_int(uint8_t{1});
        h.write_int(s.kind);
        h.write_int(s.id);
      }
    }
    return h.finish();
  }
};

struct RowEq {
  bool operator()(const Row& a, const Row& b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].is_unbound() != b[i].is_unbound()) return false;
      if (a[i].is_bound() && a[i] != b[i]) return false;
    }
    return true;
  }
};

}  // namespace

[[nodiscard]] std::expected<Solutions, EvalError> project_operator(
    const GraphPattern& node, const GraphPattern::Project& project, EvalCtx& ctx) {
  CertaintyFrame frame = certainty_frame_new(node);
  Solutions child_result = KORVAN_TRY(eval_node_governed(*project.inner, ctx));
  const SchemaRef schema = schema_from_algebra_names(project.variables);
  std::optional<Solutions> child = frame.apply(0, std::move(child_result));
  if (!child) {
    Solutions out = frame.withheld();
    out.schema = schema;
    return out;
  }
  std::vector<std::optional<uint32_t>> map;
  map.reserve(schema->names.size());
  for (const SharedText& name : schema->names) map.push_back(row_var_lookup(*child->schema, name));
  std::vector<Row> rows;
  rows.reserve(child->rows.size());
  for (const Row& in : child->rows) {
    Row out;
    out.reserve(map.size());
    for (const std::optional<uint32_t>& c : map) {
      if (!c) {
        out.push_back(Slot::unbound());
        continue;
      }
      if (*c >= in.size()) base::throw_internal_failure("a row holds one slot per schema column");
      out.push_back(in[*c]);
    }
    rows.push_back(std::move(out));
  }
  return frame.finish(schema, std::move(rows));
}

[[nodiscard]] std::expected<Solutions, EvalError> values_operator(
    const GraphPattern& node, const GraphPattern::Values& values, EvalCtx& ctx) {
  const SchemaRef schema = schema_from_algebra_names(values.variables);
  const size_t width = schema->names.size();
  const std::optional<uint64_t> cap = node_row_cap(ctx, node);
  std::optional<uint64_t> allowed;
  GovernorState* g = ctx.governor.get();
  if (width > 0 && g != nullptr && g->has_limit(rdf_core::kDimIntermediateCells)) {
    allowed = g->limits[rdf_core::kDimIntermediateCells] / width;
  }
  uint64_t reserve = values.bindings.size();
  if (cap) reserve = std::min(reserve, *cap);
  if (allowed) reserve = std::min(reserve, *allowed);
  std::vector<Row> rows;
  rows.reserve(reserve);
  for (uint64_t i = 0; i < values.bindings.size(); ++i) {
    if (cap && i >= *cap) break;
    if (allowed && i >= *allowed) {
      uint64_t cells;
      if (__builtin_mul_overflow(i + 1, uint64_t{width}, &cells)) {
        cells = std::numeric_limits<uint64_t>::max();
      }
      // The reading latches the cells stop in the governor; the rows so far are the result.
      (void)rdf_core::governor_observe_peak(*g, rdf_core::kDimIntermediateCells, cells);
      break;
    }
    const auto& binding = values.bindings[i];
    if (binding.size() > width)
      base::throw_internal_failure("a VALUES row has one cell per variable");
    Row row(width, Slot::unbound());
    for (size_t j = 0; j < binding.size(); ++j) {
      if (!binding[j]) continue;
      const alg::GroundTerm& cell = *binding[j];
      // An IRI the dataset holds is looked up by its text, without building the term.
      if (cell.kind() == alg::GroundTermKind::NamedNode) {
        const rdf_core::TermId id = rdf_core::rdf_dataset_find_iri(
            ctx.dataset->terms(), cell.as<alg::NamedNode>().iri.view());
        if (id != rdf_core::kNoTerm) {
          row[j] = Slot::dataset(id);
          continue;
        }
      }
      row[j] = scratch_intern_term(ctx, convert_ground_term(cell));
    }
    rows.push_back(std::move(row));
  }
  return solutions_exact(schema, std::move(rows));
}

[[nodiscard]] std::expected<Solutions, EvalError> slice_operator(const GraphPattern& node,
                                                                 const GraphPattern::Slice& slice,
                                                                 EvalCtx& ctx) {
  CertaintyFrame frame = certainty_frame_new(node);
  Solutions child_result = KORVAN_TRY(eval_node_governed(*slice.inner, ctx));
  std::optional<Solutions> child = frame.apply(0, std::move(child_result));
  if (!child) return frame.withheld();
  std::vector<Row>& rows = child->rows;
  if (slice.length && *slice.length == 0) {
    rows.clear();
  } else {
    const uint64_t skip = std::min<uint64_t>(slice.start, rows.size());
    rows.erase(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(skip));
    if (slice.length && *slice.length < rows.size()) rows.resize(*slice.length);
  }
  return frame.finish(child->schema, std::move(rows));
}

[[nodiscard]] std::expected<Solutions, EvalError> distinct_operator(const GraphPattern& node,
                                                                    const GraphPattern& inner,
                                                                    EvalCtx& ctx) {
  CertaintyFrame frame = certainty_frame_new(node);
  Solutions child_result = KORVAN_TRY(eval_node_governed(inner, ctx));
  std::optional<Solutions> child = frame.apply(0, std::move(child_result));
  if (!child) return frame.withheld();
  Solutions visible = strip_scope_variables(std::move(*child));
  hash::FlatHashSet<Row, RowHash, RowEq> seen;
  seen.reserve(visible.rows.size());
  std::vector<Row> kept;
  for (Row& row : visible.rows) {
    if (seen.insert(row).second) kept.push_back(std::move(row));
  }
  return frame.finish(visible.schema, std::move(kept));
}

}  // namespace korvan::sparql_eval

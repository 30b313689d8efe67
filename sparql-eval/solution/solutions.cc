#include "sparql-eval/solution/solutions.h"

#include "base/internal_failure.h"

namespace korvan::sparql_eval {
namespace {

// The class of a bound composed with an operator's polarity: 0 keeps the bound's direction, 1
// inverts it, 2 loses it; an unknown class stays unknown.
uint8_t compose(uint8_t klass, uint8_t polarity) {
  switch (klass) {
    case 0:
      return polarity;
    case 1:
      return polarity == 0 ? 1 : polarity == 1 ? 0 : 2;
    default:
      return 2;
  }
}

Row project_row(const Row& row, std::span<const uint32_t> columns) {
  Row out;
  out.reserve(columns.size());
  for (uint32_t c : columns) {
    if (c >= row.size()) base::throw_internal_failure("index out of bounds: a row holds one slot per schema column");
    out.push_back(row[c]);
  }
  return out;
}

}  // namespace

const SchemaRef& empty_schema() {
  static const SchemaRef kEmpty = std::make_shared<const SolutionSchema>();
  return kEmpty;
}

SchemaRef schema_from_names(std::span<const SharedText> names) {
  auto schema = std::make_shared<SolutionSchema>();
  for (const SharedText& name : names) rdf_core::schema_var_intern(*schema, name);
  return schema;
}

bool schemas_equal(const SolutionSchema& a, const SolutionSchema& b) {
  if (&a == &b) return true;
  if (a.names.size() != b.names.size()) return false;
  for (size_t i = 0; i < a.names.size(); ++i) {
    if (a.names[i] != b.names[i] && *a.names[i] != *b.names[i]) return false;
  }
  return true;
}

std::string_view certainty_label(Certainty certainty) {
  switch (certainty) {
    case Certainty::Certain:
      return "certain";
    case Certainty::AtMost:
      return "at-most";
    case Certainty::Unknown:
      return "unknown";
  }
  return "unknown";
}

Certainty certainty_fold(std::span<const CertaintyToken> tokens) {
  bool windowed = false;
  uint8_t v = 0;
  for (size_t i = tokens.size(); i-- > 0;) {
    const CertaintyToken& t = tokens[i];
    if (!windowed) {
      windowed = t.windowed != 0;
      v = compose(v, t.polarity);
    } else if ((t.window_sensitive & 1) != 0) {
      v = 2;
    } else {
      v = compose(v, t.polarity);
    }
  }
  return static_cast<Certainty>(v);
}

void certainty_formula_push(CertaintyFormula& formula, CertaintyToken token,
                            std::string_view kind_name) {
  const bool was_unknown = certainty_fold(formula.tokens) == Certainty::Unknown;
  formula.tokens.push_back(token);
  if (!was_unknown && certainty_fold(formula.tokens) == Certainty::Unknown) {
    formula.barrier = kind_name;
  }
}

CertaintySummary certainty_summary(std::span<const CertaintyToken> tokens) {
  CertaintySummary s;
  for (size_t i = tokens.size(); i-- > 0;) {
    const uint8_t cut = tokens[i].window_sensitive & 1;
    const uint8_t marker = tokens[i].windowed != 0 ? 1 : 0;
    if (s.marker == 0) {
      s.cut |= cut;
      s.marker = marker;
      s.klass = compose(s.klass, tokens[i].polarity);
    } else if (cut != 0) {
      s = {1, 1, 2};
    } else {
      s.klass = compose(s.klass, tokens[i].polarity);
    }
  }
  return s;
}

CertaintyClassFold certainty_class_fold(std::span<const CertaintyToken> tokens) {
  uint8_t klass = 0;
  bool below_position = false;
  bool broken = false;
  for (size_t i = tokens.size(); i-- > 0;) {
    const CertaintyToken& t = tokens[i];
    const bool prefix_breaking = (t.window_sensitive & 1) != 0;
    if (!below_position) {
      klass = compose(klass, t.polarity);
      below_position = (t.windowed & 1) != 0;
      if (prefix_breaking) broken = true;
    } else if (prefix_breaking) {
      klass = 2;
      broken = true;
    } else {
      klass = compose(klass, t.polarity);
    }
  }
  return {static_cast<Certainty>(klass), klass == 0 && !broken};
}

Solutions solutions_with_certainty(SchemaRef schema, std::vector<Row> rows,
                                   CertaintyFormula formula) {
  if (certainty_fold(formula.tokens) == Certainty::Unknown) rows.clear();
  return Solutions{std::move(schema), std::move(rows), std::move(formula)};
}

Solutions solutions_empty_with_certainty(std::string_view kind_name, GovernorStop stop,
                                         SchemaRef schema) {
  CertaintyFormula formula;
  formula.stop = stop;
  certainty_formula_push(formula, kDefaultToken, kind_name);
  return solutions_with_certainty(std::move(schema), {}, std::move(formula));
}

std::optional<Solutions> CertaintyFrame::apply(size_t position, Solutions child) {
  if (!child.certainty) return child;
  CertaintyFormula formula = std::move(*child.certainty);
  child.certainty.reset();
  const CertaintyToken token = position < tokens_.size() ? tokens_[position] : kDefaultToken;
  certainty_formula_push(formula, token, kind_name_);
  schema_ = child.schema;
  const bool unknown = certainty_fold(formula.tokens) == Certainty::Unknown;
  formula_ = std::move(formula);
  if (unknown) return std::nullopt;
  return child;
}

Solutions CertaintyFrame::finish(SchemaRef schema, std::vector<Row> rows) const {
  if (!formula_) return solutions_exact(std::move(schema), std::move(rows));
  return solutions_with_certainty(std::move(schema), std::move(rows), *formula_);
}

Solutions CertaintyFrame::withheld() const {
  Solutions out{schema(), {}, formula_};
  return out;
}

bool is_hidden_pattern_name(std::string_view name) {
  return name.size() >= 4 && name.substr(0, 4) == std::string_view("\0bgp", 4);
}

bool is_blank_key_name(std::string_view name) {
  return name.size() >= 7 && name.substr(0, 7) == std::string_view("\0bnode:", 7);
}

std::optional<std::vector<uint32_t>> visible_columns(const SolutionSchema& schema) {
  bool any_hidden = false;
  for (const SharedText& name : schema.names) {
    if (is_hidden_pattern_name(*name)) {
      any_hidden = true;
      break;
    }
  }
  if (!any_hidden) return std::nullopt;
  std::vector<uint32_t> kept;
  kept.reserve(4);
  for (uint32_t c = 0; c < schema.names.size(); ++c) {
    if (!is_hidden_pattern_name(*schema.names[c])) kept.push_back(c);
  }
  return kept;
}

Solutions strip_scope_variables(Solutions solutions) {
  std::optional<std::vector<uint32_t>> kept = visible_columns(*solutions.schema);
  if (!kept) return solutions;
  auto schema = std::make_shared<SolutionSchema>();
  for (uint32_t c : *kept) rdf_core::schema_var_intern(*schema, solutions.schema->names[c]);
  for (Row& row : solutions.rows) row = project_row(row, *kept);
  solutions.schema = std::move(schema);
  return solutions;
}

Solutions solution_seq_reproject(Solutions solutions, const SchemaRef& target) {
  const SolutionSchema& own = *solutions.schema;
  if (schemas_equal(own, *target)) return solutions;
  auto merged = std::make_shared<SolutionSchema>(*target);
  for (const SharedText& name : own.names) rdf_core::schema_var_intern(*merged, name);
  if (schemas_equal(*merged, own)) return solutions;
  lex::SmallVector<std::optional<uint32_t>, 8> map;
  map.reserve(merged->names.size());
  for (const SharedText& name : merged->names) map.push_back(row_var_lookup(own, name));
  for (Row& row : solutions.rows) {
    Row out;
    out.reserve(map.size());
    for (const std::optional<uint32_t>& c : map) {
      if (!c) {
        out.push_back(Slot::unbound());
        continue;
      }
      if (*c >= row.size()) base::throw_internal_failure("index out of bounds: a row holds one slot per schema column");
      out.push_back(row[*c]);
    }
    row = std::move(out);
  }
  solutions.schema = std::move(merged);
  return solutions;
}

}  // namespace korvan::sparql_eval

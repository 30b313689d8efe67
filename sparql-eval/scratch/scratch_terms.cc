#include "sparql-eval/scratch/scratch_terms.h"

#include <cmath>

#include "base/internal_failure.h"
#include "base/try.h"
#include "rdf-core/terms/term_export.h"
#include "rdf-core/terms/term_lookup.h"
#include "rdf-core/terms/term_ops.h"
#include "xsd/canonical.h"
#include "xsd/datatype.h"
#include "xsd/lexical.h"

namespace korvan::sparql_eval {
namespace {

using rdf_core::TermKind;
using rdf_core::TermView;

constexpr std::string_view kCdtList = "http://w3id.org/awslabs/neptune/SPARQL-CDTs/List";
constexpr std::string_view kCdtMap = "http://w3id.org/awslabs/neptune/SPARQL-CDTs/Map";

bool is_string_datatype(std::string_view datatype) {
  return datatype == rdf_core::kXsdString || datatype == rdf_core::kRdfLangString ||
         datatype == rdf_core::kRdfDirLangString;
}

// The datatype IRI text of a dataset literal, or nothing when its datatype id is not an IRI.
std::optional<std::string_view> dataset_literal_datatype(const RdfDataset& dataset,
                                                         const TermView& view) {
  const TermView dt = dataset.terms().get(view.datatype);
  if (dt.kind != TermKind::Iri) return std::nullopt;
  return dt.text;
}

}  // namespace

Slot scratch_intern_term(EvalCtx& ctx, RdfTerm term) {
  const bool query_local =
      term.is_blank() && term.as_blank().scope == rdf_core::kQueryBlankScope;
  if (!query_local) {
    const TermId id = rdf_core::rdf_dataset_find_term(ctx.dataset->terms(), term);
    if (id != rdf_core::kNoTerm) return Slot::dataset(id);
  }
  return scratch_store(ctx, std::move(term));
}

Slot scratch_store(EvalCtx& ctx, RdfTerm term) {
  const uint64_t hash = rdf_core::rdf_term_hash_value(term);
  for (const EvalCtx* c = &ctx; c != nullptr; c = c->scratch_parent) {
    if (std::optional<uint32_t> pos = c->scratch.find(term, hash)) {
      return Slot::scratch(c->scratch_base + *pos);
    }
  }
  if (ctx.scratch_count() >= (uint64_t{1} << 32)) {
    base::throw_internal_failure(rdf_core::kScratchTableFull);
  }
  const uint64_t bytes = rdf_core::term_heap_bytes(term);
  const uint32_t pos = ctx.scratch_base + ctx.scratch.append(std::move(term), hash);
  if (ctx.governor && ctx.governor->has_limit(rdf_core::kDimScratchBytes)) {
    // A stop is latched in the governor; the operators see it at their next poll.
    (void)rdf_core::governor_charge(*ctx.governor, rdf_core::kDimScratchBytes, bytes);
  }
  return Slot::scratch(pos);
}

Slot boolean_slot(EvalCtx& ctx, bool value) {
  Slot& cached = ctx.boolean_slots[value ? 1 : 0];
  if (cached.is_unbound()) cached = scratch_intern_term(ctx, RdfTerm::boolean_literal(value));
  return cached;
}

Slot intern_typed_literal(EvalCtx& ctx, std::string lexical, std::string_view datatype) {
  return scratch_intern_term(ctx, RdfTerm::literal(std::move(lexical), std::string(datatype)));
}

std::string xsd_value_datatype_iri(const xsd::XsdValue& value) {
  return std::string(xsd::xsd_datatype_iri(xsd::xsd_value_datatype(value)));
}

RdfTerm xsd_value_literal_term(const xsd::XsdValue& value) {
  return RdfTerm::literal(xsd::xsd_value_canonical_lexical(value),
                          std::string(xsd::xsd_datatype_iri(xsd::xsd_value_datatype(value))));
}

Slot intern_xsd_value_literal(EvalCtx& ctx, const xsd::XsdValue& value) {
  const xsd::XsdDatatypeCode code = xsd::xsd_value_datatype(value);
  const std::string_view datatype = xsd::xsd_datatype_iri(code);
  std::string lexical = xsd::xsd_value_canonical_lexical(value);
  // Most computed values are new: the dataset is asked by the datatype's id, looked up once per
  // run, and not at all when it does not hold the datatype.
  TermId& dt = ctx.xsd_datatype_ids[static_cast<size_t>(code)];
  if (dt == 0) {
    dt = rdf_core::rdf_dataset_find_iri(ctx.dataset->terms(), datatype);
    if (dt == rdf_core::kNoTerm) dt = kAbsentDatatype;
  }
  if (dt != kAbsentDatatype) {
    const TermId id = ctx.dataset->terms().find(TermView::literal(lexical, dt));
    if (id != rdf_core::kNoTerm) return Slot::dataset(id);
  }
  return scratch_store(ctx, RdfTerm::literal(std::move(lexical), std::string(datatype)));
}

bool slot_is_literal(const EvalCtx& ctx, Slot slot) {
  if (slot.kind == Slot::kScratch) return scratch_term(ctx, slot.id).is_literal();
  return slot.kind == Slot::kDataset && dataset_term_view(ctx, slot).kind == TermKind::Literal;
}

bool slot_is_triple(const EvalCtx& ctx, Slot slot) {
  if (slot.kind == Slot::kScratch) return scratch_term(ctx, slot.id).is_triple();
  return slot.kind == Slot::kDataset && dataset_term_view(ctx, slot).kind == TermKind::Triple;
}

bool slot_is_composite_literal(const EvalCtx& ctx, Slot slot) {
  if (slot.kind == Slot::kScratch) {
    const RdfTerm& t = scratch_term(ctx, slot.id);
    if (!t.is_literal() || t.as_literal().language) return false;
    return t.as_literal().datatype == kCdtList || t.as_literal().datatype == kCdtMap;
  }
  if (slot.kind != Slot::kDataset) return false;
  const TermView v = dataset_term_view(ctx, slot);
  if (v.kind != TermKind::Literal || v.language) return false;
  std::optional<std::string_view> dt = dataset_literal_datatype(*ctx.dataset, v);
  return dt && (*dt == kCdtList || *dt == kCdtMap);
}

std::optional<xsd::XsdValue> literal_xsd_value(std::string_view lexical, std::string_view datatype,
                                               bool has_language) {
  if (has_language || !datatype.starts_with(xsd::kXsdNamespace)) return std::nullopt;
  const std::string_view local = datatype.substr(xsd::kXsdNamespace.size());
  if (local.empty()) return std::nullopt;
  std::optional<xsd::XsdDatatypeCode> code = xsd::xsd_datatype_code_from_local_name(local);
  if (!code) return std::nullopt;
  xsd::XsdResult<xsd::XsdValue> parsed = xsd::xsd_parse_lexical(lexical, *code);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::optional<xsd::XsdValue> slot_xsd_value(EvalCtx& ctx, Slot slot) {
  if (slot.kind == Slot::kScratch) {
    const RdfTerm& t = scratch_term(ctx, slot.id);
    if (!t.is_literal()) return std::nullopt;
    const rdf_core::RdfLiteral& l = t.as_literal();
    return literal_xsd_value(l.lexical_form, l.datatype, l.language.has_value());
  }
  if (slot.kind != Slot::kDataset) return std::nullopt;
  if (auto it = ctx.literal_value_cache.find(slot.id); it != ctx.literal_value_cache.end()) {
    return ctx.literal_values[it->second];
  }
  std::optional<xsd::XsdValue> value;
  const TermView v = dataset_term_view(ctx, slot);
  if (v.kind == TermKind::Literal && !v.language) {
    auto [it, fresh] = ctx.datatype_codes.try_emplace(v.datatype, std::nullopt);
    if (fresh) {
      if (std::optional<std::string_view> dt = dataset_literal_datatype(*ctx.dataset, v)) {
        if (dt->starts_with(xsd::kXsdNamespace) && dt->size() > xsd::kXsdNamespace.size()) {
          it->second = xsd::xsd_datatype_code_from_local_name(dt->substr(xsd::kXsdNamespace.size()));
        }
      }
    }
    if (const std::optional<xsd::XsdDatatypeCode> code = it->second) {
      xsd::XsdResult<xsd::XsdValue> parsed = xsd::xsd_parse_lexical(v.text, *code);
      if (parsed) value = std::move(*parsed);
    }
  }
  ctx.literal_value_cache.insert_or_assign(slot.id, ctx.literal_values.size());
  ctx.literal_values.push_back(value);
  return value;
}

uint8_t slot_effective_boolean(EvalCtx& ctx, Slot slot) {
  if (slot.is_unbound()) return 2;
  // The filters' own answers come back as the two boolean slots.
  if (slot == ctx.boolean_slots[1]) return 1;
  if (slot == ctx.boolean_slots[0]) return 0;
  if (slot.kind == Slot::kScratch) {
    const RdfTerm& t = scratch_term(ctx, slot.id);
    if (t.is_literal() && t.as_literal().language) return 2;
  } else if (dataset_term_view(ctx, slot).kind == TermKind::Literal &&
             dataset_term_view(ctx, slot).language) {
    return 2;
  }
  std::optional<xsd::XsdValue> value = slot_xsd_value(ctx, slot);
  if (!value) return 2;
  return xsd_value_effective_boolean(*value);
}

uint8_t xsd_value_effective_boolean(const xsd::XsdValue& value) {
  switch (xsd::xsd_value_tag(value)) {
    case xsd::XsdValueTag::Integer:
      return std::get<xsd::XsdInteger>(value).value != 0 ? 1 : 0;
    case xsd::XsdValueTag::Decimal:
      return std::get<xsd::XsdDecimal>(value).mantissa != 0 ? 1 : 0;
    case xsd::XsdValueTag::Float: {
      const float f = std::get<xsd::XsdFloat>(value).value;
      return f == 0 || std::isnan(f) ? 0 : 1;
    }
    case xsd::XsdValueTag::Double: {
      const double d = std::get<xsd::XsdDouble>(value).value;
      return d == 0 || std::isnan(d) ? 0 : 1;
    }
    case xsd::XsdValueTag::Boolean:
      return std::get<xsd::XsdBoolean>(value).value ? 1 : 0;
    case xsd::XsdValueTag::String:
      return std::get<xsd::XsdString>(value).text.empty() ? 0 : 1;
    default:
      return 2;
  }
}

[[nodiscard]] std::expected<RdfTerm, EvalError> dataset_term_to_owned(const RdfDataset& dataset,
                                                                      TermId id) {
  std::expected<RdfTerm, rdf_core::ForeignId> term =
      rdf_core::rdf_dataset_export_term(dataset.terms(), id);
  if (!term) return std::unexpected(term_export_failure());
  return std::move(*term);
}

[[nodiscard]] std::expected<RdfTerm, EvalError> slot_to_owned_term(const EvalCtx& ctx, Slot slot) {
  if (slot.kind == Slot::kScratch) return rdf_core::rdf_term_clone(scratch_term(ctx, slot.id));
  return dataset_term_to_owned(*ctx.dataset, slot.id);
}

std::optional<StringParts> term_string_parts(RdfTerm term) {
  if (!term.is_literal()) return std::nullopt;
  rdf_core::RdfLiteral& l = term.as_literal();
  if (!is_string_datatype(l.datatype)) return std::nullopt;
  return StringParts{std::move(l.lexical_form), std::move(l.language), l.direction};
}

[[nodiscard]] std::expected<std::optional<StringPartsView>, EvalError> dataset_string_parts(const EvalCtx& ctx,
                                                                            TermId id) {
  const TermView v = ctx.dataset->terms().get(id);
  if (v.kind != TermKind::Literal) return std::optional<StringPartsView>();
  std::optional<std::string_view> dt = dataset_literal_datatype(*ctx.dataset, v);
  if (!dt) return std::unexpected(term_export_failure());
  if (!is_string_datatype(*dt)) return std::optional<StringPartsView>();
  return std::optional<StringPartsView>(StringPartsView{v.text, v.language, v.direction});
}

[[nodiscard]] std::expected<std::optional<StringParts>, EvalError> slot_string_parts(const EvalCtx& ctx,
                                                                       Slot slot) {
  if (slot.kind == Slot::kDataset) {
    // Read the view directly: most string operands are dataset literals.
    std::optional<StringPartsView> view = KORVAN_TRY(dataset_string_parts(ctx, slot.id));
    if (!view) return std::optional<StringParts>();
    StringParts parts{std::string(view->lexical), std::nullopt, view->direction};
    if (view->language) parts.language = std::string(*view->language);
    return std::optional<StringParts>(std::move(parts));
  }
  RdfTerm term = KORVAN_TRY(slot_to_owned_term(ctx, slot));
  return term_string_parts(std::move(term));
}

}  // namespace korvan::sparql_eval

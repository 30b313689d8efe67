#include "rdf-core/collections/rdf_list_members.h"

#include <utility>

#include "base/internal_failure.h"
#include "rdf-core/collections/rdf_list_read.h"
#include "rdf-core/collections/rdf_list_walk.h"
#include "rdf-core/mutable/eval_view_terms.h"
#include "rdf-core/mutable/layered_scan.h"
#include "rdf-core/terms/term_export.h"
#include "rdf-core/terms/term_ntriples.h"
#include "rdf-core/terms/term_ops.h"

namespace korvan::rdf_core {
namespace {

constexpr size_t kErrorMessageLimit = 2048;
constexpr std::string_view kTruncated = "\u2026 [truncated]";

std::string cut_message(std::string text) {
  if (text.size() > kErrorMessageLimit) {
    size_t keep = kErrorMessageLimit - kTruncated.size();
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    text.resize(keep);
    text.append(kTruncated);
  }
  return text;
}

}  // namespace

SoleValue delta_view_sole_value(const RdfListContext& ctx, LocalSlot s, LocalSlot p,
                                SoleValue acc) {
  if (!p.is_bound() || !s.is_bound()) return acc;
  auto read = [&](LocalSlot graph) {
    LocalQuadCursor cursor = delta_view_layer_cursor(*ctx.view, ScanLayer::Asserted,
                                                     {s, p, LocalSlot::unbound(), graph});
    LocalQuad q;
    while (cursor.next(q)) {
      if (acc.count == SoleValue::Count::None) {
        acc = {SoleValue::Count::One, q.o};
      } else if (acc.value != q.o) {
        acc.count = SoleValue::Count::Many;
      }
    }
  };
  if (ctx.graph.origin == LocalSlot::kDefaultOnly && ctx.graphs) {
    for (LocalSlot g : *ctx.graphs) read(g);
  } else {
    read(ctx.graph);
  }
  return acc;
}

std::string view_term_ref_debug(LocalSlot ref, bool alternate) {
  const std::string variant = ref.origin == LocalSlot::kDelta ? "Delta" : "Base";
  const std::string id = std::to_string(ref.id);
  if (!alternate) return variant + "(TermId(" + id + "))";
  return variant + "(\n    TermId(\n        " + id + ",\n    ),\n)";
}

[[nodiscard]] std::expected<std::optional<std::vector<RdfTerm>>, RdfListError> rdf_list_members(
    const RdfListContext& ctx, const RdfTerm& head) {
  if (head.is_iri() && head.as_iri().text == kRdfNilIri) return std::vector<RdfTerm>{};

  const DeltaView& view = *ctx.view;
  const LocalSlot head_ref = delta_view_lookup_term(view, head);
  if (head_ref.is_bound()) {
    const LocalSlot first = delta_view_lookup_term(view, RdfTerm::iri(std::string(kRdfFirstIri)));
    const LocalSlot rest = delta_view_lookup_term(view, RdfTerm::iri(std::string(kRdfRestIri)));
    const LocalSlot nil = delta_view_lookup_term(view, RdfTerm::iri(std::string(kRdfNilIri)));
    RdfListWalkResult<LocalSlot> walk = rdf_list_walk<LocalSlot>(
        head_ref, [&](LocalSlot cell) { return nil.is_bound() && cell == nil; },
        [&](LocalSlot cell, RdfListLink link) {
          const SoleValue v =
              delta_view_sole_value(ctx, cell, link == RdfListLink::First ? first : rest);
          switch (v.count) {
            case SoleValue::Count::None:
              return SoleObject<LocalSlot>::none();
            case SoleValue::Count::One:
              return SoleObject<LocalSlot>::one(v.value);
            case SoleValue::Count::Many:
              break;
          }
          return SoleObject<LocalSlot>::many();
        });
    if (!walk) {
      const RdfListWalkDefect<LocalSlot>& d = walk.error();
      return std::unexpected(
          RdfListError{RdfListError::Kind::Data,
                       cut_message(rdf_list_malformed_message(
                           d.defect, view_term_ref_debug(d.cell), d.members))});
    }
    if (*walk) {
      std::vector<RdfTerm> out;
      out.reserve((*walk)->size());
      for (LocalSlot m : **walk) {
        std::optional<RdfTerm> t = eval_view_export_term(view, m);
        if (!t) {
          return std::unexpected(RdfListError{RdfListError::Kind::SourceRead,
                                              cut_message(std::string(kExportListFailure))});
        }
        out.push_back(std::move(*t));
      }
      return out;
    }
  }

  auto members = rdf_list_walk_triples(ctx.triples, head);
  if (!members) {
    const ContextListDefect& d = members.error();
    return std::unexpected(RdfListError{
        RdfListError::Kind::Data,
        cut_message(rdf_list_malformed_message(d.defect, term_to_ntriples_string(*d.cell),
                                               d.members))});
  }
  return std::move(*members);
}

}  // namespace korvan::rdf_core

#include "rdf/codec/codec_quads.h"

#include "base/internal_failure.h"
#include "hash/fixed_hash.h"
#include "hash/flat_hash_map.h"

namespace korvan::rdf {

using rdf_core::RdfDatasetBuilder;
using rdf_core::TermId;

void codec_quads_into_dataset(RdfDatasetBuilder& builder, std::vector<CodecQuadRow> rows) {
  // (graph, reifier) pairs bound by an rdf:reifies row.
  hash::FlatHashSet<uint64_t> bound;
  struct Pending {
    TermId s, p, o, g;
  };
  std::vector<Pending> pending;
  pending.reserve(rows.size());
  for (const CodecQuadRow& row : rows) {
    if (row.reifies != 0 && row.triple_subject != 0) {
      TermId triple = builder.intern_triple(row.triple_subject, row.object, row.triple_object);
      builder.push_reifier_in_graph(row.subject, triple, row.graph);
      bound.insert((static_cast<uint64_t>(row.graph) << 32) | row.subject);
      continue;
    }
    TermId object = row.triple_subject != 0
                        ? builder.intern_triple(row.triple_subject, row.object, row.triple_object)
                        : row.object;
    pending.push_back(Pending{row.subject, row.predicate, object, row.graph});
  }
  for (const Pending& q : pending) {
    if (!bound.empty() && bound.find((static_cast<uint64_t>(q.g) << 32) | q.s) != bound.end()) {
      builder.insert_annotation(q.s, q.p, q.o, q.g);
    } else {
      builder.insert_quad(q.s, q.p, q.o, q.g);
    }
  }
}

TermId codec_term_intern(RdfDatasetBuilder& builder, const CodecTerm& term) {
  // Explicit stack: enter a term, or exit a triple whose three part ids are on the id stack.
  struct Work {
    const CodecTerm* term;
    bool exit;
    const std::string* predicate;
  };
  std::vector<Work> work{{&term, false, nullptr}};
  std::vector<TermId> ids;
  while (!work.empty()) {
    Work w = work.back();
    work.pop_back();
    if (w.exit) {
      if (ids.size() < 2) base::throw_internal_failure("a triple's parts are interned");
      TermId o = ids.back();
      ids.pop_back();
      TermId s = ids.back();
      ids.pop_back();
      TermId p = builder.intern_iri(*w.predicate);
      ids.push_back(builder.intern_triple(s, p, o));
      continue;
    }
    const CodecTerm& t = *w.term;
    if (const auto* iri = std::get_if<CodecIri>(&t)) {
      ids.push_back(builder.intern_iri(iri->text));
    } else if (const auto* blank = std::get_if<CodecBlank>(&t)) {
      ids.push_back(builder.intern_blank(blank->label, 0));
    } else if (const auto* lit = std::get_if<CodecLiteral>(&t)) {
      std::optional<std::string_view> datatype, language;
      if (lit->datatype) datatype = *lit->datatype;
      if (lit->language) language = *lit->language;
      ids.push_back(builder.intern_literal(lit->lexical_form, datatype, language,
                                           rdf_core::direction_from_byte(lit->direction)));
    } else {
      const auto& box = std::get<std::unique_ptr<CodecTriple>>(t);
      if (!box) base::throw_internal_failure("a codec triple term holds its parts");
      work.push_back({nullptr, true, &box->predicate});
      work.push_back({&box->object, false, nullptr});
      work.push_back({&box->subject, false, nullptr});
    }
  }
  if (ids.size() != 1) base::throw_internal_failure("the root's answer is the last one assembled");
  return ids.back();
}

[[nodiscard]] std::expected<std::shared_ptr<const rdf_core::RdfDataset>, lex::RdfDiagnostic>
codec_statements_into_dataset(const std::vector<CodecStatement>& statements) {
  RdfDatasetBuilder builder;
  std::vector<CodecQuadRow> rows;
  rows.reserve(statements.size());
  for (const CodecStatement& st : statements) {
    CodecQuadRow row;
    row.subject = codec_term_intern(builder, st.subject);
    row.reifies = st.predicate == rdf_core::kRdfReifies ? 1 : 0;
    row.predicate = builder.intern_iri(st.predicate);
    // Line codecs carry the object by id, so an rdf:reifies statement stays a quad.
    row.object = codec_term_intern(builder, st.object);
    if (st.graph) row.graph = codec_term_intern(builder, *st.graph);
    rows.push_back(row);
  }
  codec_quads_into_dataset(builder, std::move(rows));
  return rdf_core::dataset_builder_build(std::move(builder));
}

}  // namespace korvan::rdf

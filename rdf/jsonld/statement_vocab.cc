#include "rdf/jsonld/statement_vocab.h"

#include <map>
#include <utility>

#include "base/internal_failure.h"
#include "lex/escape/label_escape.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/codec/serialize_with_loss.h"
#include "rdf/jsonld/jsonld_reader.h"
#include "rdf/jsonld/statement_emission.h"

namespace korvan::rdf {
namespace {

using rdf_core::TermId;
using rdf_core::TermKind;
using rdf_core::TermView;

const std::string kRdfTypeText = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

// The codec term of a dataset term; triple terms are built with an explicit stack.
CodecTerm codec_term_of(const rdf_core::RdfDataset& dataset, TermId id) {
  CodecTerm root;
  std::vector<std::pair<TermId, CodecTerm*>> work{{id, &root}};
  while (!work.empty()) {
    auto [term, slot] = work.back();
    work.pop_back();
    const TermView v = dataset.terms().get(term);
    switch (v.kind) {
      case TermKind::Iri:
        *slot = CodecIri{std::string(v.text)};
        break;
      case TermKind::Blank:
        *slot = CodecBlank{std::string(
            lex::escape_label_if_unsafe(v.text, v.scope, lex::LabelKind::BlankNodeLabel).view())};
        break;
      case TermKind::Literal: {
        CodecLiteral lit;
        lit.lexical_form = std::string(v.text);
        if (v.language) {
          lit.language = std::string(*v.language);
        } else if (v.datatype != rdf_core::kNoTerm) {
          const TermView dt = dataset.terms().get(v.datatype);
          if (dt.text != rdf_core::kXsdString) lit.datatype = std::string(dt.text);
        }
        lit.direction = v.direction ? static_cast<uint8_t>(*v.direction) : uint8_t{2};
        *slot = std::move(lit);
        break;
      }
      case TermKind::Triple: {
        auto t = std::make_unique<CodecTriple>();
        t->predicate = std::string(dataset.terms().get(v.p).text);
        CodecTriple* raw = t.get();
        *slot = std::move(t);
        work.emplace_back(v.o, &raw->object);
        work.emplace_back(v.s, &raw->subject);
        break;
      }
      default:
        base::throw_internal_failure("a dataset term is an IRI, blank node, literal or triple");
    }
  }
  return root;
}

CodecStatement statement_of(const rdf_core::RdfDataset& d, TermId s, TermId p, CodecTerm o,
                            TermId g) {
  CodecStatement st;
  st.subject = codec_term_of(d, s);
  st.predicate = std::string(d.terms().get(p).text);
  st.object = std::move(o);
  if (g != 0) st.graph = codec_term_of(d, g);
  return st;
}

// A term's identity as text, for maps and messages: its N-Triples-like form.
std::string term_key(const CodecTerm& t) {
  if (const auto* iri = std::get_if<CodecIri>(&t)) return "<" + iri->text + ">";
  if (const auto* blank = std::get_if<CodecBlank>(&t)) return "_:" + blank->label;
  return "literal";
}

// Structural equality of two codec triples, without recursion.
bool codec_triple_equal(const CodecTriple& a, const CodecTriple& b) {
  if (a.predicate != b.predicate) return false;
  std::vector<std::pair<const CodecTerm*, const CodecTerm*>> work{{&a.subject, &b.subject},
                                                                  {&a.object, &b.object}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x->index() != y->index()) return false;
    if (const auto* i = std::get_if<CodecIri>(x)) {
      if (i->text != std::get<CodecIri>(*y).text) return false;
    } else if (const auto* n = std::get_if<CodecBlank>(x)) {
      if (n->label != std::get<CodecBlank>(*y).label) return false;
    } else if (const auto* l = std::get_if<CodecLiteral>(x)) {
      const auto& m = std::get<CodecLiteral>(*y);
      if (l->lexical_form != m.lexical_form || l->datatype != m.datatype ||
          l->language != m.language || l->direction != m.direction) {
        return false;
      }
    } else {
      const CodecTriple& tx = *std::get<std::unique_ptr<CodecTriple>>(*x);
      const CodecTriple& ty = *std::get<std::unique_ptr<CodecTriple>>(*y);
      if (tx.predicate != ty.predicate) return false;
      work.emplace_back(&tx.subject, &ty.subject);
      work.emplace_back(&tx.object, &ty.object);
    }
  }
  return true;
}

}  // namespace

std::vector<CodecStatement> dataset_statement_list(const rdf_core::RdfDataset& dataset) {
  std::vector<CodecStatement> out;
  out.reserve(dataset.quads().size() + dataset.reifiers().size() + dataset.annotations().size());
  for (const rdf_core::QuadRow& q : dataset.quads()) {
    out.push_back(statement_of(dataset, q.s, q.p, codec_term_of(dataset, q.o), q.g));
  }
  for (const rdf_core::ReifierRow& r : dataset.reifiers()) {
    CodecStatement st;
    st.subject = codec_term_of(dataset, r.reifier);
    st.predicate = std::string(rdf_core::kRdfReifies);
    st.object = codec_term_of(dataset, r.triple);
    if (r.graph != 0) st.graph = codec_term_of(dataset, r.graph);
    out.push_back(std::move(st));
  }
  for (const rdf_core::AnnotationRow& a : dataset.annotations()) {
    out.push_back(
        statement_of(dataset, a.reifier, a.predicate, codec_term_of(dataset, a.object), a.graph));
  }
  return out;
}

[[nodiscard]] std::expected<std::string, FromJsonLdFailure> from_json_ld_nquads(
    std::string_view text, std::optional<std::string_view> base,
    const std::optional<StatementVocabulary>& vocabulary) {
  using Stage = FromJsonLdFailure::Stage;
  auto dataset = jsonld_parse_text_with_base(text, base);
  if (!dataset) return std::unexpected(FromJsonLdFailure{Stage::Parse, std::move(dataset.error())});
  std::shared_ptr<const rdf_core::RdfDataset> written = *dataset;
  if (vocabulary) {
    std::vector<CodecStatement> statements = dataset_statement_list(**dataset);
    // One triple per reifier: flat statements describe a single statement.
    std::map<std::string, const CodecTriple*> reified;
    for (const CodecStatement& st : statements) {
      const auto* triple = std::get_if<std::unique_ptr<CodecTriple>>(&st.object);
      if (st.predicate != rdf_core::kRdfReifies || triple == nullptr) continue;
      const std::string key = term_key(st.subject);
      auto [it, inserted] = reified.emplace(key, triple->get());
      if (!inserted && !codec_triple_equal(*it->second, **triple)) {
        return std::unexpected(FromJsonLdFailure{
            Stage::Lower, jsonld_diagnostic_new(kJsonLdDecode,
                                                "reifier " + key +
                                                    " reifies more than one triple; flat "
                                                    "statements describe one triple per reifier")});
      }
    }
    std::vector<CodecStatement> lowered;
    lowered.reserve(statements.size() + 3 * reified.size());
    for (CodecStatement& st : statements) {
      auto* triple = std::get_if<std::unique_ptr<CodecTriple>>(&st.object);
      if (st.predicate != rdf_core::kRdfReifies || triple == nullptr) {
        lowered.push_back(std::move(st));
        continue;
      }
      CodecTriple& t = **triple;
      auto about = [&](std::string predicate, CodecTerm object) {
        CodecStatement out;
        out.subject = codec_term_clone(st.subject);
        out.predicate = std::move(predicate);
        out.object = std::move(object);
        if (st.graph) out.graph = codec_term_clone(*st.graph);
        lowered.push_back(std::move(out));
      };
      const bool literal_object = std::holds_alternative<CodecLiteral>(t.object);
      about(kRdfTypeText, CodecIri{vocabulary->class_iri});
      about(vocabulary->subject, codec_term_clone(t.subject));
      about(vocabulary->predicate, CodecIri{t.predicate});
      about(literal_object ? vocabulary->object_literal : vocabulary->object,
            codec_term_clone(t.object));
    }
    auto rebuilt = jsonld_statements_into_dataset(lowered);
    if (!rebuilt) {
      return std::unexpected(FromJsonLdFailure{
          Stage::Lower,
          jsonld_diagnostic_new(kJsonLdDecode, "quads \xE2\x86\x92 IR: " + rebuilt.error())});
    }
    written = std::move(*rebuilt);
  }
  auto out = serialize_dataset_counting_loss(*written, RdfSyntax::NQuads, std::nullopt);
  if (!out) {
    if (!vocabulary)
      return std::unexpected(FromJsonLdFailure{Stage::Serialize, std::move(out.error())});
    return std::unexpected(FromJsonLdFailure{
        Stage::Lower,
        jsonld_diagnostic_new(kJsonLdDecode, "serialize N-Quads: " + out.error().to_string())});
  }
  if (auto bad = utf8_check(out->bytes)) {
    return std::unexpected(FromJsonLdFailure{
        vocabulary ? Stage::Lower : Stage::Serialize,
        jsonld_diagnostic_new(kJsonLdDecode, "N-Quads are not UTF-8: " + bad->message)});
  }
  return std::move(out->bytes);
}

}  // namespace korvan::rdf

#include "bindings/python/py_store/term_convert.h"

#include <utility>

#include "bindings/python/frame.h"
#include "bindings/python/py_store/term_classes.h"
#include "iri/language_tag.h"
#include "lex/escape/ntriples_escape.h"
#include "rdf-core/terms/term_fold.h"

namespace korvan::py {
namespace {

using rdf_core::OwnedQuad;
using rdf_core::OwnedQuadRecord;
using rdf_core::QuadTerm;
using rdf_core::QuadTermLiteral;
using rdf_core::QuadTermTriple;
using rdf_core::RdfTerm;
using rdf_core::TermKind;

constexpr char kTermRefusal[] = "expected an RDF term (NamedNode, BlankNode, Literal, or Triple)";
constexpr char kSubjectRefusal[] =
    "a subject must be a NamedNode or BlankNode (RDF 1.2 triple terms are object-position only)";
constexpr char kPredicateRefusal[] = "a predicate must be a NamedNode";
constexpr char kGraphNameRefusal[] = "a graph name must be a NamedNode, BlankNode, or DefaultGraph";

// A text-carrying term (NamedNode, BlankNode) as a QuadTerm, or nothing.
std::optional<QuadTerm> extract_named_or_blank(PyObject* object) {
  if (named_node_class.is_instance(object)) return QuadTerm::iri(as<PyNamedNode>(object)->value);
  if (blank_node_class.is_instance(object)) {
    return QuadTerm::blank(as<PyBlankNode>(object)->value);
  }
  return std::nullopt;
}

}  // namespace

[[nodiscard]] PyResult<QuadTerm> py_extract_term(PyObject* object) {
  if (std::optional<QuadTerm> term = extract_named_or_blank(object)) return std::move(*term);
  if (literal_class.is_instance(object)) return QuadTerm::literal(as<PyLiteral>(object)->value);
  if (triple_class.is_instance(object)) {
    return QuadTerm(std::make_unique<QuadTermTriple>(as<PyTriple>(object)->value));
  }
  return std::unexpected(type_error(kTermRefusal));
}

[[nodiscard]] PyResult<QuadTerm> py_extract_subject(PyObject* object) {
  if (std::optional<QuadTerm> term = extract_named_or_blank(object)) return std::move(*term);
  return std::unexpected(type_error(kSubjectRefusal));
}

[[nodiscard]] PyResult<std::string> py_extract_predicate(PyObject* object) {
  if (named_node_class.is_instance(object)) return as<PyNamedNode>(object)->value;
  return std::unexpected(type_error(kPredicateRefusal));
}

[[nodiscard]] PyResult<std::optional<QuadTerm>> py_extract_graph_name(PyObject* object) {
  if (object == nullptr || object == Py_None || default_graph_class.is_instance(object)) {
    return std::optional<QuadTerm>();
  }
  if (std::optional<QuadTerm> term = extract_named_or_blank(object)) return term;
  return std::unexpected(type_error(kGraphNameRefusal));
}

[[nodiscard]] PyResult<PyObject*> py_new_named_node(std::string iri) {
  return new_instance<PyNamedNode>(named_node_class, std::move(iri));
}

[[nodiscard]] PyResult<PyObject*> py_new_blank_node(std::string label) {
  return new_instance<PyBlankNode>(blank_node_class, std::move(label));
}

[[nodiscard]] PyResult<PyObject*> py_new_literal(QuadTermLiteral literal) {
  return new_instance<PyLiteral>(literal_class, std::move(literal));
}

[[nodiscard]] PyResult<PyObject*> py_new_triple(QuadTermTriple triple) {
  return new_instance<PyTriple>(triple_class, std::move(triple));
}

[[nodiscard]] PyResult<PyObject*> py_new_quad(OwnedQuadRecord quad) {
  return new_instance<PyQuad>(quad_class, std::move(quad));
}

[[nodiscard]] PyResult<PyObject*> py_new_variable(std::string name) {
  return new_instance<PyVariable>(variable_class, std::move(name));
}

[[nodiscard]] PyResult<PyObject*> quad_term_to_py_object(const QuadTerm& term) {
  switch (term.kind()) {
    case TermKind::Iri:
      return py_new_named_node(term.as_iri().text);
    case TermKind::Blank:
      return py_new_blank_node(term.as_blank().label);
    case TermKind::Literal:
      return py_new_literal(term.as_literal());
    case TermKind::Triple:
      break;
  }
  return py_new_triple(term.as_triple());
}

[[nodiscard]] PyResult<PyObject*> quad_term_subject_to_py(const QuadTerm& term) {
  if (term.is_iri()) return py_new_named_node(term.as_iri().text);
  if (term.is_blank()) return py_new_blank_node(term.as_blank().label);
  return std::unexpected(type_error("a subject must be a NamedNode or BlankNode"));
}

[[nodiscard]] PyResult<PyObject*> graph_name_to_py(const std::optional<QuadTerm>& graph_name) {
  if (!graph_name) return new_instance<PyDefaultGraph>(default_graph_class, NoValue{});
  if (graph_name->is_iri()) return py_new_named_node(graph_name->as_iri().text);
  if (graph_name->is_blank()) return py_new_blank_node(graph_name->as_blank().label);
  return std::unexpected(type_error(kGraphNameRefusal));
}

OwnedQuad py_quad_to_owned_quad(const OwnedQuadRecord& record, rdf_core::BlankScope scope) {
  OwnedQuad quad{rdf_core::quad_term_to_rdf_term(record.subject, scope),
                 RdfTerm::iri(record.predicate),
                 rdf_core::quad_term_to_rdf_term(record.object, scope), std::nullopt};
  if (record.graph_name) quad.graph = rdf_core::quad_term_to_rdf_term(*record.graph_name, scope);
  return quad;
}

OwnedQuadRecord rdf_quad_to_py_quad(const OwnedQuad& quad) {
  if (!quad.predicate.is_iri()) throw_internal_failure("a stored quad's predicate is an IRI");
  auto convert = [](const RdfTerm& term) {
    std::optional<QuadTerm> converted = rdf_core::rdf_term_ref_to_quad_term(term);
    if (!converted) throw_internal_failure("a stored term has an owned form");
    return std::move(*converted);
  };
  OwnedQuadRecord record{convert(quad.subject), quad.predicate.as_iri().text, convert(quad.object),
                         std::nullopt};
  if (quad.graph) record.graph_name = convert(*quad.graph);
  return record;
}

std::vector<OwnedQuadRecord> rdf_quads_to_py(std::span<const OwnedQuad> quads) {
  std::vector<OwnedQuadRecord> records;
  records.reserve(quads.size());
  for (const OwnedQuad& quad : quads) records.push_back(rdf_quad_to_py_quad(quad));
  return records;
}

namespace {

// The one form of a literal among those equal to it: the language in ASCII lower case, and an
// explicit xsd:string left out (it is the default datatype).
rdf_core::QuadTermLiteral canonical_literal(const rdf_core::QuadTermLiteral& literal) {
  rdf_core::QuadTermLiteral out = literal;
  if (out.language) {
    out.language = iri::ascii_lowercase_copy(*out.language);
  } else if (out.datatype && *out.datatype == lex::kXsdString) {
    out.datatype.reset();
  }
  return out;
}

}  // namespace

QuadTerm canonical_relabel_quad_term(const QuadTerm& term, const CanonicalLabelMap& map) {
  // A part is a term, or (term null) a triple's predicate text.
  struct Part {
    const QuadTerm* term;
    std::string_view predicate;
  };
  using Enter = rdf_core::FoldEnter<Part, QuadTerm>;
  return rdf_core::term_fold_total<Part, QuadTerm>(
      Part{&term, {}},
      [&map](Part part) -> Enter {
        if (part.term == nullptr) return Enter::leaf(QuadTerm::iri(std::string(part.predicate)));
        const QuadTerm& t = *part.term;
        switch (t.kind()) {
          case TermKind::Iri:
            return Enter::leaf(QuadTerm(t.as_iri()));
          case TermKind::Literal:
            return Enter::leaf(QuadTerm(canonical_literal(t.as_literal())));
          case TermKind::Blank: {
            const std::string& label = t.as_blank().label;
            auto found = map.find(std::string_view(label));
            if (found == map.end()) {
              throw_internal_failure(
                  "internal error: entered unreachable code: RDFC-1.0 labels every blank node; "
                  "missing canonical label for _:" +
                  label);
            }
            return Enter::leaf(QuadTerm::blank(found->second));
          }
          case TermKind::Triple:
            break;
        }
        const QuadTermTriple& triple = t.as_triple();
        return Enter::descend(Part{&triple.subject, {}}, Part{nullptr, triple.predicate},
                              Part{&triple.object, {}});
      },
      [](Part, QuadTerm s, QuadTerm p,
         QuadTerm o) -> std::expected<QuadTerm, rdf_core::NeverStops> {
        return QuadTerm::triple(std::move(s), std::move(p.as_iri().text), std::move(o));
      });
}

}  // namespace korvan::py

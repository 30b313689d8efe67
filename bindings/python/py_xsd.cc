#include "bindings/python/py_xsd.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/try.h"
#include "bindings/python/args.h"
#include "bindings/python/frame.h"
#include "bindings/python/py_error.h"
#include "lex/text/cow_text.h"
#include "xsd/canonical.h"
#include "xsd/compare.h"
#include "xsd/datatype.h"
#include "xsd/lexical.h"
#include "xsd/value.h"
#include "xsd/whitespace_facet.h"

namespace korvan::py {
namespace {

constexpr std::string_view kNormalizedStringIri =
    "http://www.w3.org/2001/XMLSchema#normalizedString";
constexpr std::string_view kTokenIri = "http://www.w3.org/2001/XMLSchema#token";

PyObject* none() { Py_RETURN_NONE; }

// The XSD value of a lexical form under a full datatype IRI; none for an unrecognized datatype
// or a malformed form.
std::optional<xsd::XsdValue> parse_value(std::string_view lexical, std::string_view datatype) {
  std::optional<xsd::XsdDatatypeCode> code = xsd::xsd_datatype_code_from_iri(datatype);
  if (!code) return std::nullopt;
  xsd::XsdResult<xsd::XsdValue> value = xsd::xsd_parse_lexical(lexical, *code);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// Extracts every parameter of `signature` as a str into `texts`.
template <size_t N>
[[nodiscard]] PyResult<void> extract_texts(const Signature& signature, PyObject* const* args,
                                           Py_ssize_t nargs, PyObject* kwnames,
                                           std::array<std::string_view, N>& texts) {
  std::array<PyObject*, N> values{};
  if (PyResult<void> ok = extract_fastcall(signature, args, nargs, kwnames, values.data()); !ok) {
    return ok;
  }
  for (size_t i = 0; i < N; ++i) {
    texts[i] = KORVAN_TRY(arg_text(values[i], signature.params[i].name));
  }
  return {};
}

constexpr Param kLexicalParams[] = {{"lexical", true}, {"datatype", true}};
constexpr Param kCompareParams[] = {{"left_lexical", true},
                                    {"left_datatype", true},
                                    {"right_lexical", true},
                                    {"right_datatype", true}};

[[nodiscard]] PyResult<PyObject*> xsd_value_compare_body(PyObject* /*self*/, PyObject* const* args,
                                                         Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature kSig{"xsd_value_compare", kCompareParams, 4};
  std::array<std::string_view, 4> texts;
  KORVAN_TRY(extract_texts(kSig, args, nargs, kwnames, texts));
  std::optional<xsd::XsdValue> left = parse_value(texts[0], texts[1]);
  if (!left) return none();
  std::optional<xsd::XsdValue> right = parse_value(texts[2], texts[3]);
  if (!right) return none();
  xsd::XsdOrdering order = xsd::xsd_value_partial_cmp(*left, *right);
  if (order == xsd::XsdOrdering::Incomparable) return none();
  return PyLong_FromLong(static_cast<long>(order));
}

[[nodiscard]] PyResult<PyObject*> xsd_canonical_lexical_body(PyObject* /*self*/,
                                                             PyObject* const* args,
                                                             Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature kSig{"xsd_canonical_lexical", kLexicalParams, 2};
  std::array<std::string_view, 2> texts;
  KORVAN_TRY(extract_texts(kSig, args, nargs, kwnames, texts));
  std::optional<xsd::XsdValue> value = parse_value(texts[0], texts[1]);
  if (!value) return none();
  return new_str(xsd::xsd_value_canonical_lexical(*value));
}

[[nodiscard]] PyResult<PyObject*> xsd_decode_binary_body(PyObject* /*self*/, PyObject* const* args,
                                                         Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature kSig{"xsd_decode_binary", kLexicalParams, 2};
  std::array<std::string_view, 2> texts;
  KORVAN_TRY(extract_texts(kSig, args, nargs, kwnames, texts));
  std::optional<xsd::XsdDatatypeCode> code = xsd::xsd_datatype_code_from_iri(texts[1]);
  if (code != xsd::XsdDatatypeCode::HexBinary && code != xsd::XsdDatatypeCode::Base64Binary) {
    return none();
  }
  xsd::XsdResult<std::string> octets = xsd::parse_binary(texts[0], *code);
  if (!octets) return none();
  PyObject* bytes =
      PyBytes_FromStringAndSize(octets->data(), static_cast<Py_ssize_t>(octets->size()));
  if (bytes == nullptr) return fetched();
  return bytes;
}

[[nodiscard]] PyResult<PyObject*> xsd_normalize_whitespace_body(PyObject* /*self*/,
                                                                PyObject* const* args,
                                                                Py_ssize_t nargs,
                                                                PyObject* kwnames) {
  static constexpr Signature kSig{"xsd_normalize_whitespace", kLexicalParams, 2};
  std::array<std::string_view, 2> texts;
  KORVAN_TRY(extract_texts(kSig, args, nargs, kwnames, texts));
  std::optional<lex::CowText> normalized;
  if (texts[1] == kNormalizedStringIri) {
    normalized = xsd::xsd_whitespace_replace(texts[0]);
  } else if (texts[1] == kTokenIri) {
    normalized = xsd::xsd_whitespace_collapse(texts[0]);
  } else {
    return none();
  }
  if (normalized->borrowed()) {
    // Nothing changed: the argument itself is the answer.
    PyObject* lexical = nargs > 0 ? args[0] : nullptr;
    if (lexical != nullptr) return Py_NewRef(lexical);
  }
  return new_str(normalized->view());
}

}  // namespace

PyMethodDef xsd_value_compare_def = {
    "xsd_value_compare", fastcall_meth<xsd_value_compare_body>(), METH_FASTCALL | METH_KEYWORDS,
    "xsd_value_compare(left_lexical, left_datatype, right_lexical, right_datatype)\n--\n\n"
    "Compares two XSD literals by value: -1, 0 or 1, or None when a datatype is not a "
    "supported XSD datatype IRI, a lexical form is malformed or the values are incomparable."};

PyMethodDef xsd_canonical_lexical_def = {
    "xsd_canonical_lexical", fastcall_meth<xsd_canonical_lexical_body>(),
    METH_FASTCALL | METH_KEYWORDS,
    "xsd_canonical_lexical(lexical, datatype)\n--\n\n"
    "The canonical lexical form of an XSD literal, or None when the datatype is not a supported "
    "XSD datatype IRI or the lexical form is malformed."};

PyMethodDef xsd_decode_binary_def = {
    "xsd_decode_binary", fastcall_meth<xsd_decode_binary_body>(), METH_FASTCALL | METH_KEYWORDS,
    "xsd_decode_binary(lexical, datatype)\n--\n\n"
    "The octets of an xsd:hexBinary or xsd:base64Binary literal as bytes, or None for any other "
    "datatype or a malformed lexical form."};

PyMethodDef xsd_normalize_whitespace_def = {
    "xsd_normalize_whitespace", fastcall_meth<xsd_normalize_whitespace_body>(),
    METH_FASTCALL | METH_KEYWORDS,
    "xsd_normalize_whitespace(lexical, datatype)\n--\n\n"
    "Applies the whitespace facet of xsd:normalizedString (replace) or xsd:token (collapse); "
    "None for any other datatype."};

}  // namespace korvan::py

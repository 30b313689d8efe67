// The enumeration classes RdfFormat, CanonicalizationAlgorithm and Regime.
//
// A member is a native object holding a one-byte member code (and a borrow flag). Each member
// is a class attribute made once per process, so `RdfFormat.TURTLE is RdfFormat.TURTLE`;
// `int()` gives the code, `repr()` the class and member name ("RdfFormat.TURTLE"), and == / !=
// compare the code with another member of the same class or with an int. The classes cannot
// be instantiated.
//
// Bodies that take a member argument borrow it with the extractors below:
//
//   PyResult<EnumMember> format = py_extract_rdf_format(values[1]);
//   if (!format) return std::unexpected(with_param_note(std::move(format.error()), "format"));
//   uint8_t code = format->code;  // kRdfFormatTurtle, ...
#ifndef KORVAN_BINDINGS_PYTHON_ENUMERATIONS_H_
#define KORVAN_BINDINGS_PYTHON_ENUMERATIONS_H_

#include <Python.h>

#include <cstdint>

#include "bindings/python/borrow_flag.h"
#include "bindings/python/py_error.h"
#include "bindings/python/type_object.h"

namespace korvan::py {

extern NativeClass rdf_format_class;
extern NativeClass canonicalization_algorithm_class;
extern NativeClass regime_class;

using PyEnumMember = BorrowedObject<uint8_t>;

// Member codes.
inline constexpr uint8_t kRdfFormatTurtle = 0;
inline constexpr uint8_t kRdfFormatNTriples = 1;
inline constexpr uint8_t kRdfFormatNQuads = 2;
inline constexpr uint8_t kRdfFormatTrig = 3;
inline constexpr uint8_t kRdfFormatTrix = 4;
inline constexpr uint8_t kRdfFormatHextuples = 5;
inline constexpr uint8_t kRdfFormatJsonLd = 6;
inline constexpr uint8_t kRdfFormatYamlLd = 7;
inline constexpr uint8_t kRdfFormatRdfXml = 8;

inline constexpr uint8_t kCanonicalizationRdfc10 = 0;
inline constexpr uint8_t kCanonicalizationUnstable = 1;

inline constexpr uint8_t kRegimeSimple = 0;
inline constexpr uint8_t kRegimeRdf = 1;
inline constexpr uint8_t kRegimeRdfs = 2;
inline constexpr uint8_t kRegimeOwlRl = 3;
inline constexpr uint8_t kRegimeOwlDirect = 4;
inline constexpr uint8_t kRegimeRif = 5;
inline constexpr uint8_t kRegimeD = 6;

// A borrowed member argument: the shared borrow (released when this goes out of scope) and the
// member code.
struct EnumMember {
  SharedBorrow borrow;
  uint8_t code;
};

// TypeError naming the object's type and the class when the object is not a member;
// RuntimeError "Already mutably borrowed" when the member is held exclusively.
[[nodiscard]] PyResult<EnumMember> py_extract_rdf_format(PyObject* object);
[[nodiscard]] PyResult<EnumMember> py_extract_canonicalization_algorithm(PyObject* object);
[[nodiscard]] PyResult<EnumMember> py_extract_regime(PyObject* object);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_ENUMERATIONS_H_

// Tests of the calling frame and its helpers against an embedded interpreter: the parts that no
// Python-visible member can reach yet (internal failures, borrow conflicts, detached releases,
// the domain exceptions' raising helpers, result conversion).
#include "bindings/python/frame.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "base/internal_failure.h"
#include "base/try.h"
#include "bindings/python/args.h"
#include "bindings/python/domain_exceptions.h"
#include "bindings/python/enumerations.h"
#include "bindings/python/result_convert.h"
#include "bindings/python/testing/embedded_interpreter.h"

namespace korvan::py {
namespace {

using testing_support::Raised;
using testing_support::take_raised;

std::string str_attribute(PyObject* object, const char* name) {
  PyObject* value = PyObject_GetAttrString(object, name);
  PyObject* text = PyObject_Str(value);
  std::string out = PyUnicode_AsUTF8(text);
  Py_DECREF(text);
  Py_DECREF(value);
  return out;
}

[[nodiscard]] PyResult<PyObject*> return_none(PyObject*) { return Py_NewRef(Py_None); }
[[nodiscard]] PyResult<PyObject*> broken_invariant(PyObject*) {
  base::throw_internal_failure("a nested box is emptied only while it is dropped");
}
[[nodiscard]] PyResult<PyObject*> out_of_memory(PyObject*) { throw std::bad_alloc(); }
[[nodiscard]] PyResult<PyObject*> silent_failure(PyObject*) { return fetched(); }

TEST(Frame, AnInternalFailureRaisesThePanicExceptionAndTheNextCallWorks) {
  EXPECT_EQ(frame_unary(broken_invariant, Py_None), nullptr);
  Raised raised = take_raised();
  EXPECT_EQ(raised.type, panic_exception_type());
  EXPECT_EQ(raised.message, "a nested box is emptied only while it is dropped");
  EXPECT_TRUE(PyObject_IsSubclass(raised.type, PyExc_BaseException));
  EXPECT_FALSE(PyObject_IsSubclass(raised.type, PyExc_Exception));
  EXPECT_EQ(attach_count(), 0);

  PyObject* result = frame_unary(return_none, Py_None);
  EXPECT_EQ(result, Py_None);
  Py_XDECREF(result);
}

TEST(Frame, LibraryAndInterpreterFailures) {
  EXPECT_EQ(frame_unary(out_of_memory, Py_None), nullptr);
  EXPECT_EQ(take_raised().type, PyExc_MemoryError);

  EXPECT_EQ(frame_unary(silent_failure, Py_None), nullptr);
  Raised raised = take_raised();
  EXPECT_EQ(raised.type, PyExc_SystemError);
  EXPECT_EQ(raised.message, "attempted to fetch exception but none was set");
}

TEST(Frame, APanicRaisedByACallbackResumesAsAnInternalFailure) {
  PyErr_SetString(panic_exception_type(), "callback failed");
  try {
    PyErr err = PyErr::fetch();
    FAIL() << "the panic exception became an ordinary error";
  } catch (const base::InternalFailure& failure) {
    EXPECT_EQ(failure.message(), "callback failed");
  }
  EXPECT_FALSE(PyErr_Occurred());
}

[[nodiscard]] PyResult<PyObject*> release_while_detached(PyObject* object) {
  Py_ssize_t before = Py_REFCNT(object);
  {
    Detached detached;
    EXPECT_EQ(attach_count(), 0);
    release_reference(object);
    EXPECT_EQ(Py_REFCNT(object), before);  // queued, not released
  }
  EXPECT_EQ(attach_count(), 1);
  EXPECT_EQ(Py_REFCNT(object), before - 1);  // released on re-attaching
  return Py_NewRef(Py_None);
}

TEST(Frame, ReferencesDroppedWhileDetachedWaitForTheNextAttachedFrame) {
  PyObject* object = PyList_New(0);
  Py_INCREF(object);  // the reference the body releases
  PyObject* result = frame_unary(release_while_detached, object);
  EXPECT_EQ(result, Py_None);
  Py_XDECREF(result);
  EXPECT_EQ(Py_REFCNT(object), 1);
  Py_DECREF(object);
}

TEST(Borrow, ConflictsAreRuntimeErrorsThatNeverWait) {
  PyObject* member =
      PyObject_GetAttrString(reinterpret_cast<PyObject*>(*rdf_format_class.type()), "TURTLE");
  {
    PyResult<ExclusiveBorrow> writer = borrow_exclusive<PyEnumMember>(rdf_format_class, member);
    ASSERT_TRUE(writer);
    PyResult<EnumMember> reader = py_extract_rdf_format(member);
    ASSERT_FALSE(reader);
    std::move(reader.error()).restore();
    Raised raised = take_raised();
    EXPECT_EQ(raised.type, PyExc_RuntimeError);
    EXPECT_EQ(raised.message, "Already mutably borrowed");
  }
  {
    PyResult<EnumMember> reader = py_extract_rdf_format(member);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->code, kRdfFormatTurtle);
    PyResult<ExclusiveBorrow> writer = borrow_exclusive<PyEnumMember>(rdf_format_class, member);
    ASSERT_FALSE(writer);
    std::move(writer.error()).restore();
    EXPECT_EQ(take_raised().message, "Already borrowed");
  }
  EXPECT_EQ(as<PyEnumMember>(member)->flag.load(), 0);

  PyResult<EnumMember> wrong = py_extract_regime(member);
  ASSERT_FALSE(wrong);
  std::move(wrong.error()).restore();
  EXPECT_EQ(take_raised().message, "'RdfFormat' object cannot be converted to 'Regime'");
  Py_DECREF(member);
}

constexpr Param kParams[] = {{"a", true}, {"b", true}, {"c", true}, {"k", true}, {"m", false}};
constexpr Signature kSignature{"f", kParams, 3, 1};

std::string extraction_error(std::vector<PyObject*> positional, std::vector<const char*> names) {
  PyObject* kwnames = names.empty() ? nullptr : PyTuple_New(static_cast<Py_ssize_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    PyTuple_SET_ITEM(kwnames, static_cast<Py_ssize_t>(i), PyUnicode_FromString(names[i]));
    positional.push_back(Py_None);
  }
  PyObject* out[std::size(kParams)];
  PyResult<void> result =
      extract_fastcall(kSignature, positional.data(),
                       static_cast<Py_ssize_t>(positional.size() - names.size()), kwnames, out);
  Py_XDECREF(kwnames);
  if (result) return "ok";
  std::move(result.error()).restore();
  return take_raised().message;
}

TEST(Arguments, TheInterpreterWording) {
  PyObject* x = Py_None;
  EXPECT_EQ(extraction_error({}, {"k"}),
            "f() missing 3 required positional arguments: 'a', 'b', and 'c'");
  EXPECT_EQ(extraction_error({x, x, x}, {}), "f() missing 1 required keyword-only argument: 'k'");
  EXPECT_EQ(extraction_error({x, x, x, x}, {"k"}),
            "f() takes 3 positional arguments but 4 positional arguments (and 1 keyword-only "
            "argument) were given");
  EXPECT_EQ(extraction_error({x, x}, {"a", "k"}),
            "f() got some positional-only arguments passed as keyword arguments: 'a'");
  EXPECT_EQ(extraction_error({x, x, x}, {"c", "k"}), "f() got multiple values for argument 'c'");
  EXPECT_EQ(extraction_error({x, x, x}, {"k", "z"}), "f() got an unexpected keyword argument 'z'");
  EXPECT_EQ(extraction_error({x, x, x}, {"k", "m"}), "ok");
}

TEST(DomainExceptions, RaisedInstancesCarryTheirLabels) {
  std::vector<std::string> iris = {"urn:x:onto"};
  PyErr import_error = shapes_import_error("unresolved", "unresolved-import", iris);
  PyObject* exception = import_error.normalize();
  EXPECT_TRUE(PyObject_TypeCheck(exception, reinterpret_cast<PyTypeObject*>(domain_exception_type(
                                                DomainException::kShapesImportError))));
  EXPECT_TRUE(PyObject_IsInstance(exception, PyExc_ValueError));
  EXPECT_EQ(str_attribute(exception, "kind"), "unresolved-import");
  EXPECT_EQ(str_attribute(exception, "iris"), "['urn:x:onto']");

  PyErr product_error = shapes_product_error("no product", std::nullopt);
  EXPECT_EQ(str_attribute(product_error.normalize(), "dimension"), "None");
  PyErr plan_error = plan_document_error("short", "truncated");
  EXPECT_EQ(str_attribute(plan_error.normalize(), "refusal"), "truncated");
  std::move(plan_error).restore();
  Raised raised = take_raised();
  EXPECT_EQ(raised.message, "short");
  EXPECT_EQ(str_attribute(raised.type, "__module__"), "retrieval");
}

[[nodiscard]] PyResult<PyObject*> echo_args(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames) {
  constexpr Param params[] = {{"x", true}};
  PyObject* values[1];
  KORVAN_TRY(extract_fastcall({"echo", params, 1}, args, nargs, kwnames, values));
  // METH_STATIC: a module function's body receives no self.
  EXPECT_EQ(self, nullptr);
  return Py_NewRef(values[0]);
}

TEST(Frame, ModuleFunctionsMadeFromStaticDefinitions) {
  static PyMethodDef def = {"echo", fastcall_meth<echo_args>(), kModuleFunctionFlags,
                            "echo(x)\n--\n\nReturns its argument."};
  PyObject* module = PyModule_New("sub");
  PyObject* name = PyUnicode_FromString("sub");
  PyObject* function = PyCMethod_New(&def, module, name, nullptr);
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(str_attribute(function, "__module__"), "sub");
  EXPECT_EQ(str_attribute(function, "__text_signature__"), "(x)");
  PyObject* result = PyObject_CallOneArg(function, Py_True);
  EXPECT_EQ(result, Py_True);
  Py_XDECREF(result);
  Py_DECREF(function);
  Py_DECREF(name);
  Py_DECREF(module);
}

TEST(Results, DictionariesListsAndOutputWrites) {
  PyObject* dict = PyDict_New();
  ASSERT_TRUE(dict_set_optional_text(dict, "absent", std::nullopt));
  ASSERT_TRUE(dict_set_u64(dict, "count", UINT64_MAX));
  ASSERT_TRUE(dict_set_texts(dict, "names", std::vector<std::string>{"a", "b"}));
  PyObject* text = PyObject_Repr(dict);
  EXPECT_STREQ(PyUnicode_AsUTF8(text),
               "{'absent': None, 'count': 18446744073709551615, 'names': ['a', 'b']}");
  Py_DECREF(text);
  Py_DECREF(dict);

  PyObject* io = PyImport_ImportModule("io");
  PyObject* buffer = PyObject_CallMethod(io, "BytesIO", nullptr);
  PyResult<PyObject*> written = py_output_write(buffer, PyBytes_FromString("abc"));
  ASSERT_TRUE(written);
  EXPECT_EQ(PyLong_AsLong(*written), 3);
  Py_DECREF(*written);
  PyObject* closed = PyObject_CallMethod(buffer, "close", nullptr);
  Py_XDECREF(closed);
  PyResult<PyObject*> refused = py_output_write(buffer, PyBytes_FromString("abc"));
  ASSERT_FALSE(refused);
  std::move(refused.error()).restore();
  EXPECT_EQ(take_raised().type, PyExc_ValueError);  // the write's own exception, unchanged
  Py_DECREF(buffer);
  Py_DECREF(io);
}

}  // namespace
}  // namespace korvan::py

// Python type objects of the native classes, and native-backed instances.
//
// Each class is described by a `ClassDef` (type name with its module part, doc string that
// begins with the constructor's text signature, instance size, slots) and built once per
// process into a heap type by `NativeClass::type()`; later calls, and later imports of the
// module, get the same object. A class without `Py_tp_new` among its slots cannot be
// instantiated from Python.
//
// An instance is the object header followed by the class's native value and, for classes
// whose value is ever borrowed, a `BorrowFlag`:
//
//   using PyNamedNode = ImmutableObject<std::string>;
//   PyResult<PyObject*> obj = new_instance<PyNamedNode>(named_node_class, std::move(iri));
#ifndef KORVAN_BINDINGS_PYTHON_TYPE_OBJECT_H_
#define KORVAN_BINDINGS_PYTHON_TYPE_OBJECT_H_

#include <Python.h>

#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "base/try.h"
#include "bindings/python/borrow_flag.h"
#include "bindings/python/frame.h"
#include "bindings/python/once_cell.h"
#include "bindings/python/py_error.h"

namespace korvan::py {

class NativeClass;

// A class attribute stored in the type's dictionary when the type is built. `make` receives
// the type being built and returns a new reference.
struct ClassAttribute {
  const char* name;
  PyResult<PyObject*> (*make)(PyTypeObject* type);
};

struct ClassDef {
  // The type name given to the interpreter: module part, ".", class name ("builtins.Store").
  const char* type_name;
  // Doc: "Name(params)\n--\n\n" then prose for a class with a constructor; prose otherwise.
  const char* doc;
  int basicsize;
  // Flags besides Py_TPFLAGS_DEFAULT (Py_TPFLAGS_BASETYPE for the one subclassable class).
  unsigned long flags;
  // Protocol slots, methods, getters and the release slot; ends with {0, nullptr}.
  const PyType_Slot* slots;
  NativeClass* base = nullptr;
  std::span<const ClassAttribute> attributes = {};
};

class NativeClass {
 public:
  explicit constexpr NativeClass(const ClassDef& def) : def_(def) {}
  NativeClass(const NativeClass&) = delete;
  NativeClass& operator=(const NativeClass&) = delete;

  // The type object, built on first use (borrowed; it lives as long as the process).
  [[nodiscard]] PyResult<PyTypeObject*> type();
  // For bodies that need the type for a check: a type that cannot be built is reported as
  // unraisable and ends the call with the internal failure
  // "failed to create type object for `Name`".
  PyTypeObject* type_or_fail();
  // The bare class name ("NamedNode").
  std::string_view name() const;
  // Whether `object` is an instance of this class (or of a subclass).
  bool is_instance(PyObject* object);

 private:
  const ClassDef& def_;
  OnceObject cell_;
};

// Instance layouts.
template <class T>
struct ImmutableObject {
  PyObject_HEAD T value;
};

template <class T>
struct BorrowedObject {
  PyObject_HEAD T value;
  BorrowFlag flag;
};

template <class Obj>
Obj* as(PyObject* object) {
  return reinterpret_cast<Obj*>(object);
}

// Allocates an instance of `type` and moves `value` in (the borrow flag, where the layout has
// one, starts free). On failure the value is released and the interpreter's error returned.
template <class Obj, class T>
[[nodiscard]] PyResult<PyObject*> new_instance(PyTypeObject* type, T&& value) {
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  PyObject* object = alloc(type, 0);
  if (object == nullptr) return fetched();
  Obj* native = as<Obj>(object);
  std::construct_at(&native->value, std::forward<T>(value));
  if constexpr (requires { native->flag; }) std::construct_at(&native->flag);
  return object;
}

// The same for the class's own type object (built on first use).
template <class Obj, class T>
[[nodiscard]] PyResult<PyObject*> new_instance(NativeClass& cls, T&& value) {
  PyTypeObject* type = KORVAN_TRY(cls.type());
  return new_instance<Obj>(type, std::forward<T>(value));
}

// The release body of a native class: drops the native value, frees the object and the
// instance's reference to its heap type.
template <class Obj>
void release_native(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  std::destroy_at(&as<Obj>(object)->value);
  auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free(object);
  Py_DECREF(type);
}

}  // namespace korvan::py

namespace korvan::py {

// Takes the shared borrow of `object`, an instance of `cls` with the layout `Obj`: a TypeError
// naming both classes when it is not one, RuntimeError "Already mutably borrowed" when a caller
// holds it exclusively. The borrow is released when the result goes out of scope.
template <class Obj>
[[nodiscard]] PyResult<SharedBorrow> borrow_shared(NativeClass& cls, PyObject* object) {
  if (!cls.is_instance(object)) return std::unexpected(conversion_type_error(object, cls.name()));
  SharedBorrow borrow(as<Obj>(object)->flag);
  if (!borrow) return std::unexpected(runtime_error(borrow_conflict_message(borrow.conflict())));
  return borrow;
}

// The exclusive borrow: RuntimeError "Already borrowed" when any caller holds the object.
template <class Obj>
[[nodiscard]] PyResult<ExclusiveBorrow> borrow_exclusive(NativeClass& cls, PyObject* object) {
  if (!cls.is_instance(object)) return std::unexpected(conversion_type_error(object, cls.name()));
  ExclusiveBorrow borrow(as<Obj>(object)->flag);
  if (!borrow) return std::unexpected(runtime_error(borrow_conflict_message(borrow.conflict())));
  return borrow;
}

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_TYPE_OBJECT_H_

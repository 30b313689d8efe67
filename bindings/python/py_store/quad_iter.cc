#include "bindings/python/py_store/quad_iter.h"

#include <utility>

#include "bindings/python/frame.h"
#include "bindings/python/py_store/term_convert.h"

namespace korvan::py {
namespace {

struct QuadCursor {
  std::vector<rdf_core::OwnedQuadRecord> items;
  size_t position = 0;
};

using PyQuadIter = BorrowedObject<QuadCursor>;

PyResult<PyObject*> quad_iter_self(PyObject* self) { return Py_NewRef(self); }

// Raises StopIteration once the items are exhausted.
PyResult<PyObject*> quad_iter_next(PyObject* self) {
  PyResult<ExclusiveBorrow> borrow = borrow_exclusive<PyQuadIter>(quad_iter_class, self);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  QuadCursor& cursor = as<PyQuadIter>(self)->value;
  if (cursor.position >= cursor.items.size()) {
    PyObject* stop = PyObject_CallNoArgs(PyExc_StopIteration);
    if (stop == nullptr) return fetched();
    return std::unexpected(PyErr::from_object(stop));
  }
  return py_new_quad(cursor.items[cursor.position++]);
}

const PyType_Slot quad_iter_slots[] = {
    {Py_tp_iter, reinterpret_cast<void*>(unary_entry<quad_iter_self>)},
    {Py_tp_iternext, reinterpret_cast<void*>(unary_entry<quad_iter_next>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyQuadIter>>)},
    {0, nullptr},
};

const ClassDef quad_iter_def = {
    "builtins.QuadIter", "An iterator over the quads a store or dataset held when it was iterated.",
    sizeof(PyQuadIter),  0,
    quad_iter_slots,
};

}  // namespace

NativeClass quad_iter_class(quad_iter_def);

PyResult<PyObject*> py_new_quad_iter(std::vector<rdf_core::OwnedQuadRecord> records) {
  return new_instance<PyQuadIter>(quad_iter_class, QuadCursor{std::move(records), 0});
}

}  // namespace korvan::py

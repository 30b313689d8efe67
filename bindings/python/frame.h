// The calling frame every Python entry of korvan_native runs under.
//
// An entry is a tiny stub that names its body and jumps into the frame of its kind: the frame
// marks the thread as attached, drains the deferred release queue, runs the body, raises the
// body's `PyErr` or turns an escaping C++ exception into a Python exception (`std::bad_alloc`
// becomes MemoryError, an internal failure the panic exception, which derives from
// BaseException so `except Exception` does not swallow it). A C++ exception never crosses into
// the interpreter.
//
//   PyResult<PyObject*> my_body(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
//                               PyObject* kwnames);
//   PyMethodDef def = {"f", fastcall_entry<my_body>, METH_FASTCALL | METH_KEYWORDS, doc};
//
// Bodies run their native work detached from the interpreter with `detach(work)`; references
// dropped while detached go through `release_reference`, which queues them until the next
// attached frame.
#ifndef KORVAN_BINDINGS_PYTHON_FRAME_H_
#define KORVAN_BINDINGS_PYTHON_FRAME_H_

#include <Python.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/worker_pool.h"
#include "bindings/python/py_error.h"

namespace korvan::py {

// Ends the running body with an internal failure (a broken invariant); the frame raises it as
// the panic exception.
[[noreturn]] void throw_internal_failure(std::string message);

// Resumes an internal failure when `exception` is an instance of the panic exception: a Python
// callback that hit an internal failure is not an ordinary error of the native caller.
void resume_if_panic(PyObject* exception);

// The panic exception type (created on first use), or nullptr with the error set.
PyObject* panic_exception_type();

// Drops a reference: at once when the thread is attached, else through the deferred release
// queue. Accepts nullptr.
void release_reference(PyObject* object) noexcept;

// The calling thread's attach count (frames holding the interpreter); for tests and checks.
long attach_count() noexcept;

// Marks a region in which bodies must not attach (a garbage-collector traversal); an entry
// reached inside it stops the process.
class AttachProhibited {
 public:
  AttachProhibited() noexcept;
  ~AttachProhibited();
  AttachProhibited(const AttachProhibited&) = delete;
  AttachProhibited& operator=(const AttachProhibited&) = delete;

 private:
  long saved_;
};

// Leaves the interpreter for the lifetime of the object: other Python threads run meanwhile.
// The thread re-attaches, and the deferred release queue is drained, on every path, exceptions
// included.
class Detached {
 public:
  Detached() noexcept;
  ~Detached();
  Detached(const Detached&) = delete;
  Detached& operator=(const Detached&) = delete;

 private:
  long saved_;
  PyThreadState* state_;
};

// Runs the native `work` detached from the interpreter, inside the process's worker pool, and
// returns its result. `work` must not touch Python objects (references it drops are queued), and
// may run on one of the pool's threads while the calling thread waits.
template <class Work>
auto detach(Work&& work) {
  Detached detached;
  return base::run_on_workers(std::forward<Work>(work));
}

// Bodies of the entry kinds.
using FastcallBody = PyResult<PyObject*> (*)(PyObject* self, PyObject* const* args,
                                             Py_ssize_t nargs, PyObject* kwnames);
using UnaryBody = PyResult<PyObject*> (*)(PyObject* self);
using RichcompareBody = PyResult<PyObject*> (*)(PyObject* self, PyObject* other, int op);
// Subscription (`mp_subscript`) and the item-by-position slot (`sq_item`), which hands the
// body its position as a new int.
using BinaryBody = PyResult<PyObject*> (*)(PyObject* self, PyObject* arg);
using IntegerBody = PyResult<Py_ssize_t> (*)(PyObject* self);
using NewBody = PyResult<PyObject*> (*)(PyTypeObject* type, PyObject* args, PyObject* kwargs);
using TruthBody = PyResult<bool> (*)(PyObject* self);
using ReleaseBody = void (*)(PyObject* self);

// The frames, one per entry kind.
PyObject* frame_fastcall(FastcallBody body, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) noexcept;
PyObject* frame_unary(UnaryBody body, PyObject* self) noexcept;
PyObject* frame_richcompare(RichcompareBody body, PyObject* self, PyObject* other, int op) noexcept;
PyObject* frame_binary(BinaryBody body, PyObject* self, PyObject* arg) noexcept;
PyObject* frame_item(BinaryBody body, PyObject* self, Py_ssize_t position) noexcept;
Py_ssize_t frame_integer(IntegerBody body, PyObject* self) noexcept;
PyObject* frame_new(NewBody body, PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept;
int frame_truth(TruthBody body, PyObject* self) noexcept;
void frame_release(ReleaseBody body, PyObject* self) noexcept;

// Entry stubs: each only names its body and enters the shared frame of its kind.
template <FastcallBody Body>
PyObject* fastcall_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  return frame_fastcall(Body, self, args, nargs, kwnames);
}
template <UnaryBody Body>
PyObject* unary_entry(PyObject* self) {
  return frame_unary(Body, self);
}
// METH_NOARGS methods receive an ignored second argument.
template <UnaryBody Body>
PyObject* noargs_entry(PyObject* self, PyObject* /*unused*/) {
  return frame_unary(Body, self);
}
// Getters (`PyGetSetDef`) receive an ignored closure.
template <UnaryBody Body>
PyObject* getter_entry(PyObject* self, void* /*closure*/) {
  return frame_unary(Body, self);
}
template <RichcompareBody Body>
PyObject* richcompare_entry(PyObject* self, PyObject* other, int op) {
  return frame_richcompare(Body, self, other, op);
}
template <BinaryBody Body>
PyObject* binary_entry(PyObject* self, PyObject* arg) {
  return frame_binary(Body, self, arg);
}
template <BinaryBody Body>
PyObject* item_entry(PyObject* self, Py_ssize_t position) {
  return frame_item(Body, self, position);
}
template <IntegerBody Body>
Py_ssize_t integer_entry(PyObject* self) {
  return frame_integer(Body, self);
}
template <NewBody Body>
PyObject* new_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return frame_new(Body, type, args, kwargs);
}
template <TruthBody Body>
int truth_entry(PyObject* self) {
  return frame_truth(Body, self);
}
template <ReleaseBody Body>
void release_entry(PyObject* self) {
  frame_release(Body, self);
}

// Entries in the slot type of `PyMethodDef::ml_meth`, for method tables:
//
//   PyMethodDef parse_def = {"parse", fastcall_meth<parse_body>(), kModuleFunctionFlags,
//                            "parse(input, format, *, base=None)\n--\n\n..."};
template <FastcallBody Body>
PyCFunction fastcall_meth() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fastcall_entry<Body>));
}
template <UnaryBody Body>
PyCFunction noargs_meth() {
  return noargs_entry<Body>;
}

// Flags of module functions with and without parameters, and of methods with parameters. A
// module function (METH_STATIC) receives nullptr as `self`.
inline constexpr int kModuleFunctionFlags = METH_FASTCALL | METH_KEYWORDS | METH_STATIC;
inline constexpr int kModuleNoArgsFlags = METH_NOARGS | METH_STATIC;
inline constexpr int kMethodFlags = METH_FASTCALL | METH_KEYWORDS;

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_FRAME_H_

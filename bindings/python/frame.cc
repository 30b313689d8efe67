#include "bindings/python/frame.h"

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "base/internal_failure.h"
#include "base/try.h"
#include "bindings/python/once_cell.h"

namespace korvan::py {
namespace {

// Frames of this thread that hold the interpreter; negative while attaching is prohibited.
thread_local long t_attach_count = 0;

// References released while their thread was detached, waiting for an attached frame.
struct ReleaseQueue {
  std::mutex mutex;
  std::vector<PyObject*> pending;
  std::atomic<bool> dirty{false};
};

ReleaseQueue& release_queue() {
  // Never destroyed: references may still be queued when static destructors run.
  static ReleaseQueue* queue = new ReleaseQueue;
  return *queue;
}

void drain_release_queue() {
  ReleaseQueue& queue = release_queue();
  if (!queue.dirty.load(std::memory_order_acquire)) return;
  std::vector<PyObject*> items;
  {
    std::lock_guard lock(queue.mutex);
    items.swap(queue.pending);
    queue.dirty.store(false, std::memory_order_release);
  }
  for (PyObject* item : items) Py_DECREF(item);
}

[[noreturn]] void stop_at_boundary() { Py_FatalError("uncaught panic at ffi boundary"); }

// Holds the attach count for one frame.
class FrameAttach {
 public:
  FrameAttach() noexcept {
    if (t_attach_count < 0) {
      Py_FatalError("Attaching a thread to the interpreter is currently prohibited.");
    }
    ++t_attach_count;
    drain_release_queue();
  }
  ~FrameAttach() { --t_attach_count; }
  FrameAttach(const FrameAttach&) = delete;
  FrameAttach& operator=(const FrameAttach&) = delete;
};

constexpr char kPanicDoc[] =
    "Raised when korvan_native meets a broken internal invariant.\n\n"
    "The call that raised it failed; the process and other objects keep working. It derives "
    "from BaseException so that handlers for Exception do not swallow it.";

OnceObject g_panic_type;

void raise_panic(std::string_view message) {
  PyObject* type = panic_exception_type();
  if (type == nullptr) return;  // the creation failure is the current exception
  PyObject* text =
      PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
  if (text == nullptr) return;
  PyErr_SetObject(type, text);
  Py_DECREF(text);
}

// Turns the C++ exception being handled into the current Python exception.
void raise_cpp_exception() noexcept {
  try {
    try {
      throw;
    } catch (const base::InternalFailure& failure) {
      raise_panic(failure.message());
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
    } catch (const std::exception& failure) {
      // Library exceptions other than memory exhaustion are broken invariants too.
      raise_panic(failure.what());
    } catch (...) {
      raise_panic("an internal failure carried no message");
    }
  } catch (...) {
    stop_at_boundary();
  }
}

// Raises a body's failure; the conversion itself must not fail with a C++ exception.
void raise_error(PyErr&& error) noexcept {
  try {
    std::move(error).restore();
  } catch (...) {
    stop_at_boundary();
  }
}

template <class Out, class Call>
Out run_frame(Out failure, Call&& call) noexcept {
  FrameAttach attach;
  try {
    auto result = call();
    if (result.has_value()) return static_cast<Out>(*result);
    raise_error(std::move(result.error()));
    return failure;
  } catch (...) {
    raise_cpp_exception();
    return failure;
  }
}

// Object results: a body that reports success with no object broke the C-API contract.
template <class Call>
PyObject* run_object_frame(Call&& call) noexcept {
  PyObject* result = run_frame<PyObject*>(nullptr, std::forward<Call>(call));
  if (result == nullptr && !PyErr_Occurred()) {
    PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
  }
  return result;
}

}  // namespace

[[noreturn]] void throw_internal_failure(std::string message) {
  throw base::InternalFailure(std::move(message));
}

PyObject* panic_exception_type() {
  PyResult<PyObject*> type = g_panic_type.get_or_init([]() -> PyResult<PyObject*> {
    PyObject* made = PyErr_NewExceptionWithDoc("korvan_native.PanicException", kPanicDoc,
                                               PyExc_BaseException, nullptr);
    if (made == nullptr) return fetched();
    return made;
  });
  if (!type) {
    std::move(type.error()).restore();
    return nullptr;
  }
  return *type;
}

void resume_if_panic(PyObject* exception) {
  PyObject* panic = g_panic_type.get_if_ready();
  if (panic == nullptr || !PyObject_TypeCheck(exception, reinterpret_cast<PyTypeObject*>(panic))) {
    return;
  }
  std::string message = "an internal failure carried no message";
  if (PyObject* text = PyObject_Str(exception)) {
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size)) {
      message.assign(utf8, static_cast<size_t>(size));
    }
    Py_DECREF(text);
  }
  PyErr_Clear();
  Py_DECREF(exception);
  throw_internal_failure(std::move(message));
}

void release_reference(PyObject* object) noexcept {
  if (object == nullptr) return;
  if (t_attach_count > 0) {
    Py_DECREF(object);
    return;
  }
  ReleaseQueue& queue = release_queue();
  try {
    std::lock_guard lock(queue.mutex);
    queue.pending.push_back(object);
    queue.dirty.store(true, std::memory_order_release);
  } catch (...) {
    // Out of memory while queueing: keeping the object alive is the only safe choice.
  }
}

long attach_count() noexcept { return t_attach_count; }

AttachProhibited::AttachProhibited() noexcept : saved_(t_attach_count) { t_attach_count = -1; }
AttachProhibited::~AttachProhibited() { t_attach_count = saved_; }

Detached::Detached() noexcept : saved_(t_attach_count) {
  t_attach_count = 0;
  state_ = PyEval_SaveThread();
}

Detached::~Detached() {
  PyEval_RestoreThread(state_);
  t_attach_count = saved_;
  drain_release_queue();
}

PyObject* frame_fastcall(FastcallBody body, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) noexcept {
  return run_object_frame([&] { return body(self, args, nargs, kwnames); });
}

PyObject* frame_unary(UnaryBody body, PyObject* self) noexcept {
  return run_object_frame([&] { return body(self); });
}

PyObject* frame_richcompare(RichcompareBody body, PyObject* self, PyObject* other,
                            int op) noexcept {
  return run_object_frame([&] { return body(self, other, op); });
}

PyObject* frame_binary(BinaryBody body, PyObject* self, PyObject* arg) noexcept {
  return run_object_frame([&] { return body(self, arg); });
}

PyObject* frame_item(BinaryBody body, PyObject* self, Py_ssize_t position) noexcept {
  return run_object_frame([&]() -> PyResult<PyObject*> {
    PyObject* index = PyLong_FromSsize_t(position);
    if (index == nullptr) return fetched();
    PyResult<PyObject*> result = body(self, index);
    Py_DECREF(index);
    return result;
  });
}

Py_ssize_t frame_integer(IntegerBody body, PyObject* self) noexcept {
  return run_frame<Py_ssize_t>(-1, [&] { return body(self); });
}

PyObject* frame_new(NewBody body, PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return run_object_frame([&] { return body(type, args, kwargs); });
}

int frame_truth(TruthBody body, PyObject* self) noexcept {
  return run_frame<int>(-1, [&]() -> PyResult<int> {
    const bool truth = KORVAN_TRY(body(self));
    return truth ? 1 : 0;
  });
}

void frame_release(ReleaseBody body, PyObject* self) noexcept {
  FrameAttach attach;
  try {
    body(self);
  } catch (...) {
    stop_at_boundary();
  }
}

}  // namespace korvan::py

// `SerializeLoss`: one serialized document and the counts of what producing it discarded, by
// cause. Read-only; made only by the dump-with-loss entry of the stores.
#ifndef KORVAN_BINDINGS_PYTHON_PY_STORE_SERIALIZE_LOSS_H_
#define KORVAN_BINDINGS_PYTHON_PY_STORE_SERIALIZE_LOSS_H_

#include <Python.h>

#include <cstdint>
#include <string>

#include "bindings/python/py_error.h"
#include "bindings/python/type_object.h"

namespace korvan::py {

extern NativeClass serialize_loss_class;

struct SerializeLossValue {
  std::string bytes;
  uint64_t statement_rows_dropped = 0;
  uint64_t directional_literals_dropped = 0;
  uint64_t named_graph_rows_dropped = 0;
};

[[nodiscard]] PyResult<PyObject*> py_new_serialize_loss(SerializeLossValue value);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_SERIALIZE_LOSS_H_

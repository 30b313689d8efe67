// The conversion of a Python regime argument into the native `datalog::Regime`.
//
// The `entail` functions take a regime as a `korvan.entail.Regime` member or as its keyword:
//
//   // values[2] is Regime.RDFS or "rdfs"
//   const datalog::Regime regime = KORVAN_TRY(py_regime_from_object(values[2]));
#ifndef KORVAN_BINDINGS_PYTHON_PY_REGIME_H_
#define KORVAN_BINDINGS_PYTHON_PY_REGIME_H_

#include <Python.h>

#include "bindings/python/py_error.h"
#include "datalog/entailment_regime.h"

namespace korvan::py {

// A `Regime` member gives its regime (read under a shared borrow of the member); a str is read
// with `parse_entailment_regime`, whose refusal becomes a ValueError with its message; anything
// else is the ValueError "regime must be a korvan.entail.Regime member or one of: " followed by
// the keywords joined by ", ".
[[nodiscard]] PyResult<datalog::Regime> py_regime_from_object(PyObject* object);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_REGIME_H_

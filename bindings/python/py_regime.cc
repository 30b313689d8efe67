#include "bindings/python/py_regime.h"

#include <string>
#include <utility>

#include "base/try.h"
#include "bindings/python/args.h"
#include "bindings/python/enumerations.h"
#include "bindings/python/frame.h"

namespace korvan::py {

[[nodiscard]] PyResult<datalog::Regime> py_regime_from_object(PyObject* object) {
  if (regime_class.is_instance(object)) {
    const EnumMember member = KORVAN_TRY(py_extract_regime(object));
    std::optional<datalog::Regime> regime = datalog::regime_from_byte(member.code);
    if (!regime) throw_internal_failure("a Regime member holds one of the seven regime codes");
    return *regime;
  }
  if (PyUnicode_Check(object)) {
    const std::string_view text = KORVAN_TRY(arg_text(object, "regime"));
    const datalog::Regime regime =
        KORVAN_TRY_MAP(datalog::parse_entailment_regime(text), value_error);
    return regime;
  }
  return std::unexpected(value_error("regime must be a korvan.entail.Regime member or one of: " +
                                     datalog::regime_keyword_list()));
}

}  // namespace korvan::py

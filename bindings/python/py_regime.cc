#include "bindings/python/py_regime.h"

#include <string>
#include <utility>

#include "bindings/python/args.h"
#include "bindings/python/enumerations.h"
#include "bindings/python/frame.h"

namespace korvan::py {

[[nodiscard]] PyResult<datalog::Regime> py_regime_from_object(PyObject* object) {
  if (regime_class.is_instance(object)) {
    PyResult<EnumMember> member = py_extract_regime(object);
    if (!member) return std::unexpected(std::move(member.error()));
    std::optional<datalog::Regime> regime = datalog::regime_from_byte(member->code);
    if (!regime) throw_internal_failure("a Regime member holds one of the seven regime codes");
    return *regime;
  }
  if (PyUnicode_Check(object)) {
    PyResult<std::string_view> text = arg_text(object, "regime");
    if (!text) return std::unexpected(std::move(text.error()));
    std::expected<datalog::Regime, std::string> regime = datalog::parse_entailment_regime(*text);
    if (!regime) return std::unexpected(value_error(std::move(regime.error())));
    return *regime;
  }
  return std::unexpected(value_error("regime must be a korvan.entail.Regime member or one of: " +
                                     datalog::regime_keyword_list()));
}

}  // namespace korvan::py

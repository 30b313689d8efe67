"""Shape of the korvan_native module: submodules, registration order and process-wide types."""

import importlib
import sys
import sysconfig

import pytest

import korvan
import korvan_native

SUBMODULES = ["rdf", "shacl", "entail", "shex", "retrieval", "slice"]

# Registration order of each submodule; only the members built so far are present, but those
# that are keep this relative order.
ORDER = {
    "rdf": ["NamedNode", "BlankNode", "Literal", "Triple", "Quad", "DefaultGraph", "Variable",
            "GTS_ALL_SCOPE"],
    "shacl": ["ShapesProductError", "ShapesImportError"],
    "retrieval": ["SCALE_DIGITS", "SCALE", "PlanDocumentError"],
}


def test_module_loads_from_build_tree_with_six_submodules():
    assert korvan_native.__file__.endswith(".so")
    assert korvan_native.__all__ == SUBMODULES
    assert korvan_native.__doc__ == ""
    for name in SUBMODULES:
        sub = getattr(korvan_native, name)
        assert sub.__name__ == name
        assert getattr(korvan, name) is sub


def test_package_makes_submodules_importable():
    from korvan import rdf  # noqa: F401
    import korvan.shacl

    assert korvan.shacl is korvan_native.shacl


def test_submodules_are_not_in_the_interpreter_module_table():
    assert "rdf" not in sys.modules or sys.modules["rdf"] is not korvan_native.rdf
    with pytest.raises(ModuleNotFoundError):
        importlib.import_module("korvan_native.rdf")


@pytest.mark.parametrize("name", sorted(ORDER))
def test_all_lists_members_in_registration_order(name):
    sub = getattr(korvan_native, name)
    present = [member for member in ORDER[name] if hasattr(sub, member)]
    assert sub.__all__ == present
    for member in sub.__all__:
        assert hasattr(sub, member)


def test_constants():
    assert korvan_native.rdf.GTS_ALL_SCOPE == "__all__"
    assert korvan_native.retrieval.SCALE == 10**12
    assert korvan_native.retrieval.SCALE_DIGITS == 12
    assert korvan_native.shacl.__all__[-2:] == ["ShapesProductError", "ShapesImportError"]


def test_reimport_reuses_the_process_wide_types():
    first = korvan_native
    try:
        del sys.modules["korvan_native"]
        second = importlib.import_module("korvan_native")
        assert second is not first
        assert second.rdf is not first.rdf
        assert second.rdf.NamedNode is first.rdf.NamedNode
        assert second.shacl.ShapesImportError is first.shacl.ShapesImportError
    finally:
        sys.modules["korvan_native"] = first


@pytest.mark.skipif(not sysconfig.get_config_var("Py_GIL_DISABLED"),
                    reason="only a free-threaded interpreter shows the module's GIL declaration")
def test_import_keeps_a_free_threaded_interpreter_free_of_the_gil():
    assert not sys._is_gil_enabled()

import korvan
import korvan_native

SUBMODULES = ["rdf", "shacl", "entail", "shex", "retrieval", "slice"]


def test_module_loads_from_build_tree_with_six_submodules():
    assert korvan_native.__file__.endswith(".so")
    for name in SUBMODULES:
        assert getattr(korvan, name) is getattr(korvan_native, name)


def test_package_makes_submodules_importable():
    from korvan import rdf  # noqa: F401
    import korvan.shacl

    assert korvan.shacl is korvan_native.shacl

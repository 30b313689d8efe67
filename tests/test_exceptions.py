"""The domain exception types of shacl and retrieval."""

import pytest

from korvan_native import retrieval, shacl

TYPES = [
    (shacl, "ShapesImportError", "kind"),
    (shacl, "ShapesProductError", "dimension"),
    (retrieval, "PlanDocumentError", "refusal"),
]


@pytest.mark.parametrize("module,name,label", TYPES)
def test_types_are_value_errors_named_after_their_submodule(module, name, label):
    error = getattr(module, name)
    assert issubclass(error, ValueError)
    assert error.__module__ == module.__name__
    assert error.__name__ == error.__qualname__ == name
    assert label in error.__doc__ and "ValueError" in error.__doc__
    with pytest.raises(ValueError, match="refused"):
        raise error("refused")

"""The enumeration classes RdfFormat, CanonicalizationAlgorithm and Regime."""

import pytest

from korvan_native import entail, rdf

ENUMERATIONS = [
    (rdf.RdfFormat, ["TURTLE", "N_TRIPLES", "N_QUADS", "TRIG", "TRIX", "HEXTUPLES", "JSON_LD",
                     "YAML_LD", "RDF_XML"]),
    (rdf.CanonicalizationAlgorithm, ["RDFC_1_0", "UNSTABLE"]),
    (entail.Regime, ["SIMPLE", "RDF", "RDFS", "OWL_RL", "OWL_DIRECT", "RIF", "D"]),
]


@pytest.mark.parametrize("cls,members", ENUMERATIONS)
def test_members_are_single_objects_with_codes_in_order(cls, members):
    assert [name for name in vars(cls) if name.isupper()] == members
    for code, name in enumerate(members):
        member = getattr(cls, name)
        assert member is getattr(cls, name)
        assert int(member) == code
        assert repr(member) == f"{cls.__name__}.{name}"
        assert member == code and member != code + 1
        assert member == member and member != getattr(cls, members[code - 1])


@pytest.mark.parametrize("cls,members", ENUMERATIONS)
def test_classes_cannot_be_instantiated_or_ordered(cls, members):
    assert cls.__module__ == "builtins"
    with pytest.raises(TypeError):
        cls()
    first = getattr(cls, members[0])
    with pytest.raises(TypeError):
        first < first  # noqa: B015


def test_members_of_different_classes_and_other_values_are_unequal():
    assert rdf.RdfFormat.TURTLE != entail.Regime.SIMPLE
    assert rdf.RdfFormat.TURTLE != "TURTLE"
    assert rdf.RdfFormat.TURTLE != 2**80
    assert int(entail.Regime.D) == 6

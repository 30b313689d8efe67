"""entail.Regime: the enumeration of the entailment regimes."""

import pytest

from korvan_native import entail, rdf

Regime = entail.Regime


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class BrokenIndex:
    def __index__(self):
        raise RuntimeError("no index")


def test_members_in_declaration_order():
    assert [int(getattr(Regime, n)) for n in
            ("SIMPLE", "RDF", "RDFS", "OWL_RL", "OWL_DIRECT", "RIF", "D")] == list(range(7))
    assert repr(Regime.OWL_DIRECT) == str(Regime.OWL_DIRECT) == "Regime.OWL_DIRECT"
    assert Regime.D is Regime.D


@pytest.mark.parametrize("other, equal", [
    (1, True), (2, False), (True, True), (False, False), (Index(1), True), (Index(2), False),
    (Index(2**70), False), (BrokenIndex(), False), ("rdf", False), (1.0, False),
    (rdf.RdfFormat.N_TRIPLES, False),
])
def test_equality_reads_integers_and_index_objects(other, equal):
    assert (Regime.RDF == other) is equal
    assert (Regime.RDF != other) is not equal


def test_no_ordering_and_no_hash():
    with pytest.raises(TypeError):
        Regime.RDF < Regime.RDFS  # noqa: B015
    with pytest.raises(TypeError):
        hash(Regime.RDF)
    with pytest.raises(TypeError):
        {Regime.RDF}


def test_rdf_format_still_compares_with_int_only():
    assert rdf.RdfFormat.N_TRIPLES == 1
    assert rdf.RdfFormat.N_TRIPLES != Index(1)


def test_documentation_names_the_text_form():
    assert "Regime.OWL_RL" in Regime.__doc__ and '"owl-rl"' in Regime.__doc__

"""The W3C JSON-LD 1.1 expand and toRdf suites, read through ``Store.load``.

A toRdf test's input must give the dataset of its expected N-Quads; an expand test's input must
give the same dataset as its expected (expanded) document. Both sides are compared after RDFC-1.0
canonicalization of their quads. Negative tests must be refused with ``ValueError``. Each test
reads its input with its document IRI (or its ``base`` option) as the base. Tests of JSON-LD 1.0
alone are skipped; tests that the reader answers the other way on purpose stay listed below with
the reason. An expand test ``t0NNN`` shares the reason of the toRdf test ``teNNN``.
"""

import pytest

from conformance.manifest import expected_failure, read_jsonld_manifest, suite_root
from korvan_native import rdf

ROOT = suite_root() / "json-ld-api" / "tests"

_UNMAPPED = "member names that expand to no IRI fail the document instead of being dropped"
_BAD_TERM = ("an IRI or language tag that is not well formed, a relative IRI without a base, or "
             "a blank node as a predicate fails the document")
_NO_REGISTRY = "no context is fetched: reading compiles against an empty offline registry"
_API_OPTIONS = ("reading takes no API options (expandContext, processingMode json-ld-1.0, "
                "produceGeneralizedRdf)")
_NUMBERS = ("numbers are typed by their lexeme and rdf:JSON literals hold canonical JSON, not "
            "JCS")
_DIRECTION = ("a direction needs a language, and directions stay RDF 1.2 directional literals "
              "(there is no rdfDirection option)")
_INDEX = "an index key that carries data needs an index property to hold it"
_INDEX_VALUE = "an index map entry that is not a node object takes no index, id or type"
_ONE_KEYWORD = "a keyword other than @nest may stand once in an object"
_SET_SHAPE = ("a nested @set must hold exactly one value, and an array inside an array is no "
              "value")
_NODE_KEYWORDS = "a value object needs @value, and value keywords have no place in a node object"
_MAP_ID = "a container map entry that already has its own @id or @type is refused"
_NONE_ALIAS = "@none is recognised as a map key only as written, never through an alias"
_GRAPH_IN_GRAPH = "each element of a graph container becomes one graph, a graph object included"
_KEYWORD_FORM = ("a keyword-shaped @id or @reverse defines a term with a null mapping, and a "
                 "keyword-shaped node @id is refused")
_ID_COERCION = "@id and @vocab coercion refuse values that are not strings"
_VOCAB_RESOLVED = "@vocab is resolved as an IRI reference, never expanded as a compact IRI or term"
_COMPACT_RELATIVE = "a relative reference holding a colon reads as an undefined compact IRI"
_TYPE_TERM = "the @type term accepts an empty definition"
_LANGUAGE_KEPT = "a language on a boolean or number value makes a language-tagged string"
_LANGUAGE_MAP = "a language container value must be an object"
_LIST_IN_LIST = "a list object under a term with a @list container becomes one item of the list"
_NULL_JSON = "a null @value is no value, with @type @json too"

EXPECTED_FAILURES = {
    **{t: _UNMAPPED for t in ["te003", "te016", "te059", "te060", "te065", "tc014", "tc018",
                              "tpr06", "tpr19"]},
    **{t: _BAD_TERM for t in ["twf01", "twf02", "twf03", "twf04", "twf05", "twf07", "tli12",
                              "tli14", "te068", "te111", "te112"]},
    **{t: _NO_REGISTRY for t in ["tc031", "tc034", "te126", "te127", "te128", "tso05", "tso06",
                                 "tso08", "tso09", "tso11"]},
    **{t: _API_OPTIONS for t in ["te075", "te077", "tc029", "tep02", "ter21", "ter42", "tes01",
                                 "tpi01", "ttn01"]},
    **{t: _NUMBERS for t in ["trt01", "tjs04", "tjs10", "ttn02"]},
    **{t: _DIRECTION for t in ["tdi01", "tdi02", "tdi03", "tdi04", "tdi05", "tdi06", "tdi09",
                               "tdi10", "tdi11", "tdi12"]},
    **{t: _INDEX for t in ["te036", "te044", "te063", "te082", "te083", "te084", "te096",
                           "te097", "te098", "te105", "te107", "te131", "tc013", "tm014"]},
    **{t: _INDEX_VALUE for t in ["tpi05", "tpi06", "tpi08", "tpi09", "tpi10", "tpi11", "tm017",
                                 "tm018", "tm019"]},
    **{t: _ONE_KEYWORD for t in ["te114", "tin03", "tpr30"]},
    **{t: _SET_SHAPE for t in ["te014", "te015", "tli05", "tli06", "tli07", "tli08", "tli09",
                               "tli10"]},
    **{t: _NODE_KEYWORDS for t in ["te008", "te045", "te046", "te047"]},
    **{t: _MAP_ID for t in ["tm002", "tm004"]},
    **{t: _NONE_ALIAS for t in ["tm010", "tm011", "tm012", "tm016"]},
    **{t: _GRAPH_IN_GRAPH for t in ["te081", "te095", "te102", "te103", "te104"]},
    **{t: _KEYWORD_FORM for t in ["te120", "te122", "tpr37", "tpr39"]},
    "te088": _ID_COERCION,
    "te124": _VOCAB_RESOLVED,
    "te125": _VOCAB_RESOLVED,
    "te109": _COMPACT_RELATIVE,
    "tec02": _TYPE_TERM,
    "ter39": _LANGUAGE_KEPT,
    "te040": _LANGUAGE_MAP,
    "te004": _LIST_IN_LIST,
    "tjs18": _NULL_JSON,
    "tjs22": _NULL_JSON,
}

# Tests that hold in one manifest only: the expand form reads both documents with this reader,
# so differences that both sides share do not show there.
_TO_RDF_ONLY = {"te081", "te095", "te102", "te103", "te104", "tdi04", "tdi05", "tdi06", "tdi09",
                "tdi10", "tdi11", "tdi12", "tjs04", "tjs10", "tjs22", "tli12", "tli14", "trt01",
                "ttn02", "twf01", "twf02", "twf03", "twf04", "twf05", "twf07"}
_EXPAND_ONLY = {"te014", "te131", "tes01", "tjs18", "tpi11"}


def _key(manifest, test_id):
    """The toRdf-style id of a test: expand's t0NNN is toRdf's teNNN."""
    if manifest == "expand" and test_id.startswith("t0"):
        return "te" + test_id[2:]
    return test_id


def _expected_failure(manifest, test_id):
    key = _key(manifest, test_id)
    if key not in EXPECTED_FAILURES:
        return None
    if manifest == "expand" and key in _TO_RDF_ONLY:
        return None
    if manifest == "toRdf" and key in _EXPAND_ONLY:
        return None
    return EXPECTED_FAILURES[key]


def _tests():
    for manifest in ("expand", "toRdf"):
        path = ROOT / f"{manifest}-manifest.jsonld"
        if not path.exists():
            return
        document, tests = read_jsonld_manifest(path)
        for test in tests:
            test_id = test["@id"].lstrip("#")
            option = test.get("option", {})
            marks = []
            if option.get("specVersion") == "json-ld-1.0":
                marks.append(pytest.mark.skip(reason="JSON-LD 1.0 only"))
            elif reason := _expected_failure(manifest, test_id):
                marks.append(expected_failure(reason))
            base = option.get("base", document["baseIri"] + test["input"])
            yield pytest.param(manifest, test, base, id=f"{manifest}/{test_id}", marks=marks)


def _canonical(quads):
    dataset = rdf.Dataset(quads)
    dataset.canonicalize(rdf.CanonicalizationAlgorithm.RDFC_1_0)
    return sorted(str(q) for q in dataset)


def _read(data, syntax, base):
    store = rdf.Store()
    store.load(data, syntax, base=base)
    return list(store)


@pytest.mark.parametrize("manifest,test,base", list(_tests()))
def test_jsonld(manifest, test, base):
    data = test["input_path"].read_bytes()
    if "jld:NegativeEvaluationTest" in test["@type"]:
        with pytest.raises(ValueError):
            _read(data, rdf.RdfFormat.JSON_LD, base)
        return
    got = _read(data, rdf.RdfFormat.JSON_LD, base)
    if "jld:PositiveSyntaxTest" in test["@type"]:
        return
    if manifest == "toRdf":
        expected = _read(test["expect_path"].read_bytes(), rdf.RdfFormat.N_QUADS, None)
    else:
        expected = _read(test["expect_path"].read_bytes(), rdf.RdfFormat.JSON_LD, base)
    assert _canonical(got) == _canonical(expected)


def test_every_expected_failure_names_a_test():
    keys = {_key(p.values[0], p.values[1]["@id"].lstrip("#")) for p in _tests()}
    assert sorted(set(EXPECTED_FAILURES) - keys) == []

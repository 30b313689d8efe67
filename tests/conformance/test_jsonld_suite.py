"""The W3C JSON-LD 1.1 expand and toRdf suites, read through ``Store.load``.

A toRdf test's input must give the dataset of its expected N-Quads; an expand test's input must
give the same dataset as its expected (expanded) document. Both sides are compared after RDFC-1.0
canonicalization of their quads. Negative tests must be refused with ``ValueError``. Each test
reads its input with its document IRI (or its ``base`` option) as the base. Tests of JSON-LD 1.0
alone are skipped; tests that the reader answers the other way on purpose stay listed below with
the reason, and where that answer is a refusal, with the words of the refusal, which the test
checks. An expand test ``t0NNN`` shares the reason of the toRdf test ``teNNN``.
"""

import re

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

def _refused(reason, message, ids):
    """Tests the reader refuses for `reason`, with a diagnostic holding `message`."""
    return {t: (reason, message) for t in ids}


def _answered(reason, ids):
    """Tests the reader answers otherwise for `reason` (a different dataset, or no refusal)."""
    return {t: (reason, None) for t in ids}


EXPECTED_FAILURES = {
    **_refused(_UNMAPPED, "is not a keyword, a defined term, a compact IRI, or an absolute IRI",
               ["te003", "te016", "te059", "te060", "te065", "tc014", "tc018", "tpr06", "tpr19"]),
    **_refused(_BAD_TERM, "in term position: disallowed character",
               ["twf01", "twf02", "twf03", "twf04", "twf07", "te068", "te111", "te112"]),
    **_refused(_BAD_TERM, 'invalid language tag "a b"', ["twf05"]),
    **_refused(_BAD_TERM, "cannot resolve @base: disallowed character", ["tli12"]),
    **_refused(_BAD_TERM, "no base IRI is in scope", ["tli14"]),
    **_refused(_NO_REGISTRY, "offline context registry has no document for",
               ["tc031", "tc034", "te126", "te127", "te128", "tso05", "tso06", "tso08", "tso09",
                "tso11"]),
    **_refused(_API_OPTIONS, "cannot resolve @vocab: disallowed character", ["te075"]),
    **_refused(_API_OPTIONS, "`term1` is not a keyword, a defined term", ["te077"]),
    **_answered(_API_OPTIONS, ["tc029", "tep02", "ter21", "ter42", "tes01", "tpi01", "ttn01"]),
    **_answered(_NUMBERS, ["trt01", "tjs04", "tjs10", "ttn02"]),
    **_refused(_DIRECTION, "directional literal requires a language tag",
               ["tdi01", "tdi02", "tdi03", "tdi09", "tdi11"]),
    **_answered(_DIRECTION, ["tdi04", "tdi05", "tdi06", "tdi10", "tdi12"]),
    **_refused(_INDEX, "data-bearing @index metadata has no RDF dataset representation",
               ["te036", "te044", "te063", "te082", "te083", "te084", "te096", "te097", "te098",
                "te105", "te107", "te131", "tc013", "tm014"]),
    **_answered(_INDEX_VALUE, ["tpi05", "tpi06", "tpi08", "tpi09", "tpi10", "tpi11", "tm017",
                               "tm018", "tm019"]),
    **_refused(_ONE_KEYWORD, "JSON-LD object has multiple members expanding to",
               ["te114", "tin03", "tpr30"]),
    **_refused(_SET_SHAPE, "nested @set value must contain exactly one value", ["te014", "te015"]),
    **_refused(_SET_SHAPE, "JSON-LD scalar must be a string, number, or boolean",
               ["tli05", "tli06", "tli07", "tli08", "tli09", "tli10"]),
    **_refused(_NODE_KEYWORDS, "unsupported JSON-LD node keyword",
               ["te008", "te045", "te046", "te047"]),
    **_refused(_MAP_ID, "container map value already defines", ["tm002", "tm004"]),
    **_refused(_NONE_ALIAS, 'invalid IRI "@none" in term position', ["tm011", "tm012", "tm016"]),
    **_answered(_NONE_ALIAS, ["tm010"]),
    **_answered(_GRAPH_IN_GRAPH, ["te081", "te095", "te102", "te103", "te104"]),
    **_refused(_KEYWORD_FORM, "`@ignoreMe` has a null JSON-LD IRI mapping", ["te122"]),
    **_answered(_KEYWORD_FORM, ["te120", "tpr37", "tpr39"]),
    **_refused(_ID_COERCION, "@id/@vocab coercion requires a string", ["te088"]),
    **_answered(_VOCAB_RESOLVED, ["te124", "te125"]),
    **_refused(_COMPACT_RELATIVE, "compact IRI `#Test:2` uses an undefined prefix `#Test`",
               ["te109"]),
    **_answered(_TYPE_TERM, ["tec02"]),
    **_answered(_LANGUAGE_KEPT, ["ter39"]),
    **_refused(_LANGUAGE_MAP, "@language container value must be an object", ["te040"]),
    **_answered(_LIST_IN_LIST, ["te004"]),
    **_answered(_NULL_JSON, ["tjs18", "tjs22"]),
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
            elif (expected := _expected_failure(manifest, test_id)) and expected[1] is None:
                marks.append(expected_failure(expected[0]))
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
    expected = _expected_failure(manifest, test["@id"].lstrip("#"))
    if expected and expected[1] is not None:
        # A refusal listed above must be that refusal, not some other failure.
        with pytest.raises(ValueError, match=re.escape(expected[1])):
            _read(data, rdf.RdfFormat.JSON_LD, base)
        pytest.xfail(expected[0])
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

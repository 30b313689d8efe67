"""The W3C SPARQL query evaluation tests: load each test's data into a Store (qt:data into the
default graph, qt:graphData into a named graph under the file's IRI), run the query with
Store.query, and compare the answer with the expected .srx/.srj document, read here.

A test that needs a feature the engine does not answer yet is an expected failure whose reason
names that feature ("waits for: ..."); the run checks that it fails for that very reason.
"""

import pathlib

import pytest

from conformance.manifest import Iri, read_turtle_manifest, suite_root
from conformance.sparql_results import actual_rows, read_expected, rows_equal
from korvan_native import rdf

ROOT = suite_root()
SPARQL = ROOT / "rdf-tests" / "sparql"
QT = "http://www.w3.org/2001/sw/DataAccess/tests/test-query#"

SUITES = [
    "sparql11/bind",
    "sparql11/bindings",
    "sparql11/project-expression",
    "sparql12/codepoint-escapes",
    "sparql12/expression",
    "sparql12/rdf11",
    "sparql12/eval-triple-terms",
    "sparql12/lang-basedir",
    "sparql12/grouping",
]

FORMATS = {
    ".ttl": rdf.RdfFormat.TURTLE,
    ".trig": rdf.RdfFormat.TRIG,
    ".nt": rdf.RdfFormat.N_TRIPLES,
    ".nq": rdf.RdfFormat.N_QUADS,
}

# Tests that wait for a later feature: the feature, as the engine's refusal names it.
WAITS_FOR = {
    "sparql11/bind/bind07": "UNION",
    "sparql11/bindings/values7": "OPTIONAL",
    "sparql11/bindings/graph": "GRAPH",
    "sparql11/project-expression/projexp04": "ORDER BY",
    "sparql11/project-expression/projexp05": "built-in function DATATYPE",
    "sparql11/project-expression/projexp06": "built-in function DATATYPE",
    "sparql11/project-expression/projexp07": "OPTIONAL",
    "sparql12/codepoint-escapes/codepoint-esc-08": "CONSTRUCT",
    "sparql12/rdf11/langstring-datatype": "built-in function DATATYPE",
    "sparql12/rdf11/plain-string-datatype": "built-in function DATATYPE",
    "sparql12/eval-triple-terms/pattern-9": "UNION",
    "sparql12/eval-triple-terms/pattern-10": "UNION",
    "sparql12/eval-triple-terms/pattern-11": "UNION",
    "sparql12/eval-triple-terms/construct-1": "CONSTRUCT",
    "sparql12/eval-triple-terms/construct-2": "CONSTRUCT",
    "sparql12/eval-triple-terms/construct-3": "CONSTRUCT",
    "sparql12/eval-triple-terms/construct-4": "CONSTRUCT",
    "sparql12/eval-triple-terms/construct-5": "CONSTRUCT",
    "sparql12/eval-triple-terms/graphs-1": "GRAPH",
    "sparql12/eval-triple-terms/graphs-2": "GRAPH",
    "sparql12/eval-triple-terms/expr-1": "CONSTRUCT",
    "sparql12/eval-triple-terms/expr-2": "built-in function OBJECT",
    "sparql12/eval-triple-terms/order-1": "UNION",
    "sparql12/eval-triple-terms/order-2": "UNION",
    "sparql12/lang-basedir/haslang": "ORDER BY",
    "sparql12/lang-basedir/haslangdir": "ORDER BY",
    "sparql12/lang-basedir/lang": "ORDER BY",
    "sparql12/lang-basedir/langdir": "ORDER BY",
    "sparql12/lang-basedir/langdir-literal": "built-in function LANGDIR",
    "sparql12/lang-basedir/strlang": "built-in function STRLANG",
    "sparql12/lang-basedir/strlangdir": "built-in function STRLANGDIR",
    "sparql12/lang-basedir/datatype": "built-in function DATATYPE",
    "sparql12/lang-basedir/concat": "built-in function CONCAT",
    "sparql12/grouping/group01": "GROUP BY",
    "sparql12/grouping/select-variable-reuse": "GROUP BY",
}


def _entries():
    for suite in SUITES:
        for entry in read_turtle_manifest(SPARQL / suite / "manifest.ttl"):
            if entry.type == "QueryEvaluationTest":
                name = f"{suite}/{entry.id.rsplit('#', 1)[-1]}"
                yield pytest.param(name, entry, id=name)


def _load(store, entry, iri, graph=None):
    path = iri.path()
    data = path.read_bytes()
    if graph is None:
        store.load(data, FORMATS[path.suffix], base=entry.base_for(iri))
        return
    scratch = rdf.Store()
    scratch.load(data, FORMATS[path.suffix], base=entry.base_for(iri))
    name = rdf.NamedNode(entry.base_for(iri))
    for quad in scratch:
        store.add(rdf.Quad(quad.subject, quad.predicate, quad.object, name))


def _run(entry):
    action = entry.action
    query_iri = entry.props(action, QT + "query")[0]
    store = rdf.Store()
    for data in entry.props(action, QT + "data"):
        _load(store, entry, data)
    for data in entry.props(action, QT + "graphData"):
        _load(store, entry, data, graph=True)
    text = query_iri.path().read_text(encoding="utf-8")
    # The query is read under its published IRI, as the suite resolves relative references.
    return store.query(f"BASE <{entry.base_for(query_iri)}>\n{text}"), text


@pytest.mark.parametrize("name, entry", list(_entries()))
def test_query_evaluation(name, entry):
    waits = WAITS_FOR.get(name)
    try:
        result, text = _run(entry)
    except ValueError as error:
        if waits is not None and waits in str(error):
            pytest.xfail(f"waits for: {waits}")
        raise
    assert waits is None, f"expected to wait for {waits}, but the query ran"
    expected_path = entry.result.path()
    expected = read_expected(expected_path)
    if expected[0] == "boolean":
        assert isinstance(result, rdf.QueryBoolean)
        assert bool(result) == expected[1]
        return
    names, rows = actual_rows(result)
    assert set(names) == set(expected[1])
    assert rows_equal(rows, expected[2], ordered="ORDER BY" in text.upper()), (rows, expected[2])

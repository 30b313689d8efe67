"""The W3C SPARQL query syntax tests, judged by the parse: each test's query runs through
Store.query on an empty store, under the IRI the suite publishes it at. A positive test must not
fail with "native-sparql-query-parse" (a refusal for another reason, such as a feature the engine
does not answer yet, still means the text was read); a negative test must fail with it.
"""

import pytest

from conformance.manifest import Iri, expected_failure, read_turtle_manifest, suite_root
from korvan_native import rdf

ROOT = suite_root()
SPARQL = ROOT / "rdf-tests" / "sparql"

# Suites whose syntax tests are all run; of the rest only the negative syntax tests are run.
SYNTAX_SUITES = [
    "sparql11/syntax-query",
    "sparql11/syntax-fed",
    "sparql12/syntax",
    "sparql12/syntax-triple-terms-positive",
    "sparql12/syntax-triple-terms-negative",
    "sparql12/version",
    "sparql12/codepoint-escapes",
    "sparql12/expression",
    "sparql12/rdf11",
]
NEGATIVE_ONLY_SUITES = [
    "sparql11/aggregates",
    "sparql11/construct",
    "sparql11/grouping",
]

# The parser checks only bare projected variables against the GROUP BY keys, not the variables
# inside projected expressions; these two queries project an expression over ungrouped variables.
ACCEPTED_BY_DESIGN = {
    name: "projected expressions are not checked against the GROUP BY keys"
    for name in ("sparql11/aggregates/agg08", "sparql11/aggregates/agg11")
}

PARSE_CODE = "native-sparql-query-parse"


def _entries():
    for suite in SYNTAX_SUITES + NEGATIVE_ONLY_SUITES:
        for entry in read_turtle_manifest(SPARQL / suite / "manifest.ttl", follow_includes=False):
            kind = entry.type
            if "Syntax" not in kind or "Update" in kind or not isinstance(entry.action, Iri):
                continue
            positive = "Positive" in kind
            if positive and suite in NEGATIVE_ONLY_SUITES:
                continue
            name = f"{suite}/{entry.id.rsplit('#', 1)[-1]}"
            marks = [expected_failure(ACCEPTED_BY_DESIGN[name])] if name in ACCEPTED_BY_DESIGN else []
            yield pytest.param(name, entry, positive, id=name, marks=marks)


def _parse_refusal(entry):
    """The parse refusal of the test's query, or None when its text was read."""
    text = entry.action.path().read_text(encoding="utf-8")
    try:
        rdf.Store().query(f"BASE <{entry.base_for(entry.action)}>\n{text}")
    except ValueError as error:
        if PARSE_CODE in str(error):
            return str(error)
    return None


@pytest.mark.parametrize("name, entry, positive", list(_entries()))
def test_query_syntax(name, entry, positive):
    refusal = _parse_refusal(entry)
    if positive:
        assert refusal is None, refusal
    else:
        assert refusal is not None, "a malformed query was read"

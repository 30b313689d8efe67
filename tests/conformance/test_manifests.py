"""The shared manifest reader understands every manifest of the suites."""

import pytest

from conformance.manifest import read_jsonld_manifest, read_turtle_manifest, suite_root

ROOT = suite_root()
TURTLE_MANIFESTS = sorted(ROOT.rglob("manifest*.ttl"))
# remote-doc and html need a network or an HTML reader: out of scope for an in-process library.
JSONLD_MANIFESTS = sorted(
    path
    for path in (ROOT / "json-ld-api" / "tests").glob("*-manifest.jsonld")
    if path.name not in ("remote-doc-manifest.jsonld", "html-manifest.jsonld")
)


@pytest.mark.parametrize("path", TURTLE_MANIFESTS, ids=lambda p: str(p.relative_to(ROOT)))
def test_turtle_manifest_reads_with_named_typed_entries(path):
    for entry in read_turtle_manifest(path, follow_includes=False):
        assert entry.name and entry.types, entry.id


def test_entries_keep_order_actions_and_published_base():
    entries = read_turtle_manifest(ROOT / "rdf-tests/rdf/rdf12/rdf-turtle/syntax/manifest.ttl")
    first = entries[0]
    assert first.id.endswith("#turtle12-1")
    assert first.type == "TestTurtlePositiveSyntax"
    assert first.action.path().is_file()
    assert first.base_for(first.action) == (
        "https://w3c.github.io/rdf-tests/rdf/rdf12/rdf-turtle/syntax/" + first.action.path().name)


def test_an_empty_fragment_prefix_keeps_its_hash():
    entries = read_turtle_manifest(ROOT / "rdf-canon/tests/manifest.ttl")
    assert entries[0].id.endswith("/manifest#test001c")


def test_includes_are_followed_and_action_nodes_expose_properties():
    entries = read_turtle_manifest(ROOT / "rdf-tests/sparql/sparql11/manifest-sparql11-query.ttl")
    queries = [e for e in entries if e.type == "QueryEvaluationTest"]
    assert len({e.manifest for e in entries}) > 10
    qt = "http://www.w3.org/2001/sw/DataAccess/tests/test-query#query"
    assert all(q.path().is_file() for e in queries[:50] for q in e.props(e.action, qt))


@pytest.mark.parametrize("path", JSONLD_MANIFESTS, ids=lambda p: p.name)
def test_jsonld_manifest_reads(path):
    document, tests = read_jsonld_manifest(path)
    assert tests and all("@id" in t and "@type" in t for t in tests)
    assert all(t["input_path"].is_file() for t in tests if "input_path" in t)

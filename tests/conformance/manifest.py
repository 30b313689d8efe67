"""Reads the W3C test manifests (Turtle and JSON-LD) that the conformance runners share.

The suites live outside the repository, in ``../shared/testsuites`` beside the project (or where
``KORVAN_TESTSUITES`` points). ``suite_root()`` finds that folder or skips the calling test module
with a clear reason when it is absent, as it is in a user's clone.

Turtle manifests are read by a small reader of the Turtle subset the manifests use (prefixes,
bases, IRIs, prefixed names, literals, ``a``, blank-node property lists and collections). It is
test infrastructure, independent of the library under test, so that a fault in the library's own
Turtle reader can never hide a test.

    from conformance.manifest import suite_root, read_turtle_manifest
    root = suite_root()
    for test in read_turtle_manifest(root / "rdf-tests/rdf/rdf12/rdf-turtle/syntax/manifest.ttl"):
        print(test.name, test.type, test.action)
"""

from __future__ import annotations

import dataclasses
import json
import os
import pathlib
import re
import urllib.parse

import pytest

RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
RDFS = "http://www.w3.org/2000/01/rdf-schema#"
MF = "http://www.w3.org/2001/sw/DataAccess/tests/test-manifest#"
XSD = "http://www.w3.org/2001/XMLSchema#"

_ROOT = pathlib.Path(__file__).resolve().parents[2]


def suite_root() -> pathlib.Path:
    """The folder of the W3C suites; skips the calling test module when it is absent."""
    configured = os.environ.get("KORVAN_TESTSUITES")
    candidates = [pathlib.Path(configured)] if configured else []
    # Beside the repository, or one folder further up for a worktree, as the C++ tests look.
    candidates.append(_ROOT.parent / "shared" / "testsuites")
    candidates.append(_ROOT.parent.parent / "shared" / "testsuites")
    for candidate in candidates:
        if (candidate / "rdf-tests").is_dir():
            return candidate
    pytest.skip(
        "W3C test suites not found (looked in "
        + ", ".join(str(c) for c in candidates)
        + "; set KORVAN_TESTSUITES to their folder)",
        allow_module_level=True,
    )


# ---------------------------------------------------------------------------------------------
# Terms of the manifest graph.


@dataclasses.dataclass(frozen=True)
class Iri:
    value: str

    def path(self) -> pathlib.Path:
        """The local file an IRI of a manifest read from disk names."""
        parsed = urllib.parse.urlparse(self.value)
        if parsed.scheme != "file":
            raise ValueError(f"not a file IRI: {self.value}")
        return pathlib.Path(urllib.parse.unquote(parsed.path))


@dataclasses.dataclass(frozen=True)
class Blank:
    label: str


@dataclasses.dataclass(frozen=True)
class Lit:
    value: str
    datatype: str = XSD + "string"
    language: str | None = None


Term = Iri | Blank | Lit


class Graph:
    """The triples of one manifest, indexed by subject."""

    def __init__(self) -> None:
        self.triples: list[tuple[Term, Iri, Term]] = []
        self._by_subject: dict[Term, list[tuple[Iri, Term]]] = {}

    def add(self, s: Term, p: Iri, o: Term) -> None:
        self.triples.append((s, p, o))
        self._by_subject.setdefault(s, []).append((p, o))

    def objects(self, s: Term, p: str) -> list[Term]:
        return [o for (q, o) in self._by_subject.get(s, []) if q.value == p]

    def value(self, s: Term, p: str) -> Term | None:
        found = self.objects(s, p)
        return found[0] if found else None

    def subjects(self, p: str, o: Term) -> list[Term]:
        return [s for (s, q, x) in self.triples if q.value == p and x == o]

    def collection(self, head: Term) -> list[Term]:
        items: list[Term] = []
        seen = set()
        while head != Iri(RDF + "nil"):
            if head in seen:
                raise ValueError("cyclic rdf:List in manifest")
            seen.add(head)
            first = self.value(head, RDF + "first")
            if first is None:
                raise ValueError("malformed rdf:List in manifest")
            items.append(first)
            head = self.value(head, RDF + "rest")
        return items


# ---------------------------------------------------------------------------------------------
# The Turtle subset reader.

_TOKEN = re.compile(
    r"""
    (?P<ws>\s+|\#[^\n]*)
  | (?P<iri><[^<>"{}|^`\\\s]*>)
  | (?P<long>(?:\"\"\"(?:[^"\\]|\\.|"(?!""))*\"\"\")|(?:'''(?:[^'\\]|\\.|'(?!''))*'''))
  | (?P<str>"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*')
  | (?P<lang>@[A-Za-z]+(?:-[A-Za-z0-9]+)*)
  | (?P<dt>\^\^)
  | (?P<num>[+-]?(?:\d+\.\d*(?:[eE][+-]?\d+)?|\.\d+(?:[eE][+-]?\d+)?|\d+[eE][+-]?\d+|\d+))
  | (?P<bnode>_:[A-Za-z0-9_][A-Za-z0-9_.\-]*(?<!\.))
  | (?P<pname>(?:[A-Za-z][\w\-.]*)?:(?:[\w\-:%]|\.(?=[\w\-:%]))*)
  | (?P<word>[A-Za-z]+)
  | (?P<punct>[\[\]();,.])
    """,
    re.VERBOSE,
)

_ESCAPES = {"t": "\t", "b": "\b", "n": "\n", "r": "\r", "f": "\f", '"': '"', "'": "'", "\\": "\\"}


def _unescape(text: str) -> str:
    def replace(match: re.Match) -> str:
        body = match.group(1)
        if body[0] in "uU":
            return chr(int(body[1:], 16))
        return _ESCAPES[body]

    return re.sub(r"\\(u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|.)", replace, text)


def _tokens(text: str):
    pos = 0
    while pos < len(text):
        match = _TOKEN.match(text, pos)
        if match is None:
            raise ValueError(f"manifest syntax not understood at {text[pos:pos + 40]!r}")
        pos = match.end()
        if match.lastgroup != "ws":
            yield match.lastgroup, match.group()
    yield "eof", ""


class _Reader:
    def __init__(self, text: str, base: str) -> None:
        self.tokens = list(_tokens(text))
        self.pos = 0
        self.base = base
        self.prefixes: dict[str, str] = {}
        self.graph = Graph()
        self.fresh = 0

    def peek(self) -> tuple[str, str]:
        return self.tokens[self.pos]

    def take(self, kind: str | None = None, text: str | None = None) -> str:
        got_kind, got_text = self.tokens[self.pos]
        if (kind and got_kind != kind) or (text and got_text != text):
            raise ValueError(f"expected {text or kind}, found {got_text!r}")
        self.pos += 1
        return got_text

    def blank(self) -> Blank:
        self.fresh += 1
        return Blank(f"genid{self.fresh}")

    def read(self) -> Graph:
        while self.peek()[0] != "eof":
            kind, text = self.peek()
            lowered = text.lower()
            if text in ("@prefix", "@base") or (kind == "word" and lowered in ("prefix", "base")):
                self.pos += 1
                if lowered.lstrip("@") == "prefix":
                    name = self.take("pname")
                    self.prefixes[name[:-1]] = self.iri(self.take("iri"))
                else:
                    self.base = self.iri(self.take("iri"))
                if text.startswith("@"):
                    self.take("punct", ".")
            elif kind == "lang" and text in ("@prefix", "@base"):
                pass
            else:
                self.triples()
                self.take("punct", ".")
        return self.graph

    def iri(self, token: str) -> str:
        reference = _unescape(token[1:-1])
        resolved = urllib.parse.urljoin(self.base, reference)
        # urljoin drops an empty fragment, but `<manifest#>` names the prefix of every test id.
        if reference.endswith("#") and not resolved.endswith("#"):
            resolved += "#"
        return resolved

    def triples(self) -> None:
        if self.peek() == ("punct", "["):
            subject = self.blank_property_list()
            if self.peek() == ("punct", "."):
                return
        else:
            subject = self.term()
        self.predicate_objects(subject)

    def predicate_objects(self, subject: Term) -> None:
        while True:
            kind, text = self.peek()
            if kind == "word" and text == "a":
                self.pos += 1
                predicate = Iri(RDF + "type")
            else:
                predicate = self.term()
                assert isinstance(predicate, Iri)
            while True:
                self.graph.add(subject, predicate, self.object())
                if self.peek() != ("punct", ","):
                    break
                self.pos += 1
            if self.peek() != ("punct", ";"):
                return
            while self.peek() == ("punct", ";"):
                self.pos += 1
            if self.peek() in (("punct", "."), ("punct", "]")):
                return

    def blank_property_list(self) -> Blank:
        self.take("punct", "[")
        node = self.blank()
        if self.peek() != ("punct", "]"):
            self.predicate_objects(node)
        self.take("punct", "]")
        return node

    def object(self) -> Term:
        kind, text = self.peek()
        if (kind, text) == ("punct", "["):
            return self.blank_property_list()
        if (kind, text) == ("punct", "("):
            self.pos += 1
            items = []
            while self.peek() != ("punct", ")"):
                items.append(self.object())
            self.pos += 1
            head: Term = Iri(RDF + "nil")
            for item in reversed(items):
                cell = self.blank()
                self.graph.add(cell, Iri(RDF + "first"), item)
                self.graph.add(cell, Iri(RDF + "rest"), head)
                head = cell
            return head
        return self.term()

    def term(self) -> Term:
        kind, text = self.peek()
        self.pos += 1
        if kind == "iri":
            return Iri(self.iri(text))
        if kind == "pname":
            prefix, _, local = text.partition(":")
            if prefix not in self.prefixes:
                raise ValueError(f"undeclared prefix {prefix!r}")
            return Iri(self.prefixes[prefix] + re.sub(r"\\(.)", r"\1", local))
        if kind == "bnode":
            return Blank(text[2:])
        if kind in ("str", "long"):
            quote = 3 if kind == "long" else 1
            value = _unescape(text[quote:-quote])
            if self.peek()[0] == "lang":
                return Lit(value, RDF + "langString", self.take("lang")[1:].lower())
            if self.peek()[0] == "dt":
                self.pos += 1
                datatype = self.term()
                return Lit(value, datatype.value)
            return Lit(value)
        if kind == "num":
            datatype = "integer" if re.fullmatch(r"[+-]?\d+", text) else (
                "double" if re.search("[eE]", text) else "decimal")
            return Lit(text, XSD + datatype)
        if kind == "word" and text in ("true", "false"):
            return Lit(text, XSD + "boolean")
        raise ValueError(f"unexpected {text!r} in manifest")


def read_turtle_graph(path: pathlib.Path, base: str | None = None) -> Graph:
    return _Reader(path.read_text(encoding="utf-8"), base or path.resolve().as_uri()).read()


# ---------------------------------------------------------------------------------------------
# Test entries.


@dataclasses.dataclass
class TestEntry:
    """One test of a manifest: its IRI, short name, types and the common properties.

    ``action`` and ``result`` are the raw objects (an ``Iri`` naming a file, or a blank node whose
    properties ``props`` reads); ``base`` is the IRI the test's input has in the published suite
    (the manifest's ``mf:assumedTestBase`` joined with the input's file name), which tests that
    resolve relative IRIs need.
    """

    id: str
    name: str
    types: list[str]
    action: Term | None
    result: Term | None
    approval: str | None
    comment: str | None
    graph: Graph
    manifest: pathlib.Path
    assumed_base: str | None

    @property
    def type(self) -> str:
        """The test type's local name (``TestTurtleEval``, ``QueryEvaluationTest``...)."""
        return re.split(r"[#/]", self.types[0])[-1] if self.types else ""

    def props(self, node: Term, predicate: str) -> list[Term]:
        return self.graph.objects(node, predicate)

    def base_for(self, iri: Iri) -> str:
        """The IRI a file of this test has in the published suite."""
        if self.assumed_base is None:
            return iri.value
        relative = os.path.relpath(iri.path(), self.manifest.parent)
        return urllib.parse.urljoin(self.assumed_base, relative)


def read_turtle_manifest(path: pathlib.Path, follow_includes: bool = True) -> list[TestEntry]:
    """The tests of a Turtle manifest in ``mf:entries`` order, following ``mf:include``."""
    graph = read_turtle_graph(path)
    entries: list[TestEntry] = []
    for manifest in graph.subjects(RDF + "type", Iri(MF + "Manifest")) or [None]:
        if manifest is None:
            break
        base = graph.value(manifest, MF + "assumedTestBase")
        if follow_includes:
            for head in graph.objects(manifest, MF + "include"):
                for included in graph.collection(head):
                    entries.extend(read_turtle_manifest(included.path()))
        for head in graph.objects(manifest, MF + "entries"):
            for test in graph.collection(head):
                entries.append(_entry(graph, test, path, base.value if base else None))
    return entries


def _text(term: Term | None) -> str | None:
    return term.value if isinstance(term, (Lit, Iri)) else None


def _entry(graph: Graph, test: Term, path: pathlib.Path, base: str | None) -> TestEntry:
    ident = test.value if isinstance(test, Iri) else f"_:{test.label}"
    name = _text(graph.value(test, MF + "name")) or re.split(r"[#/]", ident)[-1]
    return TestEntry(
        id=ident,
        name=name,
        types=[t.value for t in graph.objects(test, RDF + "type") if isinstance(t, Iri)],
        action=graph.value(test, MF + "action"),
        result=graph.value(test, MF + "result"),
        approval=_text(graph.value(test, "http://www.w3.org/ns/rdftest#approval"))
        or _text(graph.value(test, "http://www.w3.org/2001/sw/DataAccess/tests/test-dawg#approval")),
        comment=_text(graph.value(test, RDFS + "comment")),
        graph=graph,
        manifest=path,
        assumed_base=base,
    )


def read_jsonld_manifest(path: pathlib.Path) -> tuple[dict, list[dict]]:
    """A JSON-LD manifest (the JSON-LD API suite's ``*-manifest.jsonld``) and its test objects.

    Each test object keeps its JSON members; ``input``, ``expect`` and ``context`` are turned into
    absolute local paths under the key ``<member>_path`` when they name a file.
    """
    document = json.loads(path.read_text(encoding="utf-8"))
    tests = []
    for test in document.get("sequence", []):
        test = dict(test)
        for member in ("input", "expect", "context", "frame"):
            value = test.get(member)
            if isinstance(value, str) and not re.match(r"^[a-z][a-z0-9+.-]*:", value):
                test[member + "_path"] = path.parent / value
        tests.append(test)
    return document, tests


def expected_failure(reason: str):
    """Marks a conformance case the system fails for a stated reason, so it stays listed."""
    return pytest.mark.xfail(reason=reason, strict=True)

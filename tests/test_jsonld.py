"""JSON-LD and YAML-LD through stores: reading with contexts and bases, the expanded documents
that dumps write, round trips of RDF 1.2 statements, and refusals that change nothing."""

import pytest

from korvan_native import rdf

NamedNode, Literal, Quad, Triple = rdf.NamedNode, rdf.Literal, rdf.Quad, rdf.Triple
Store, RdfFormat = rdf.Store, rdf.RdfFormat

EX = "http://example.org/"
DOC = """{
  "@context": {"@vocab": "http://example.org/", "@base": "http://example.org/",
               "knows": {"@type": "@id"}},
  "@id": "alice", "@type": "Person", "name": "Alice", "knows": "bob",
  "says": {"@value": "hi", "@annotation": {"@id": "r1", "source": "chat"}}
}"""
YAML_DOC = """'@context':
  '@vocab': http://example.org/
  '@base': http://example.org/
  knows: {'@type': '@id'}
'@id': alice
'@type': Person
name: Alice
knows: bob
says: {'@value': hi, '@annotation': {'@id': r1, source: chat}}
"""


def canonical(quads):
    dataset = rdf.Dataset(list(quads))
    dataset.canonicalize(rdf.CanonicalizationAlgorithm.RDFC_1_0)
    return sorted(str(q) for q in dataset)


def loaded(data, fmt, **kwargs):
    store = Store()
    store.load(data, fmt, **kwargs)
    return store


def test_reading_expands_terms_types_and_annotations():
    store = loaded(DOC, RdfFormat.JSON_LD)
    alice, says = NamedNode(EX + "alice"), NamedNode(EX + "says")
    reified = Triple(alice, says, Literal("hi"))
    assert set(store) == {
        Quad(alice, NamedNode("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"),
             NamedNode(EX + "Person")),
        Quad(alice, NamedNode(EX + "name"), Literal("Alice")),
        Quad(alice, NamedNode(EX + "knows"), NamedNode(EX + "bob")),
        Quad(alice, says, Literal("hi")),
        Quad(NamedNode(EX + "r1"), NamedNode("http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies"),
             reified),
        Quad(NamedNode(EX + "r1"), NamedNode(EX + "source"), Literal("chat")),
    }
    assert canonical(loaded(YAML_DOC, RdfFormat.YAML_LD)) == canonical(store)


def test_relative_identifiers_resolve_against_the_callers_base():
    store = loaded('{"@id": "a", "http://example.org/p": {"@id": "b"}}', RdfFormat.JSON_LD,
                   base=EX + "dir/")
    assert set(store) == {Quad(NamedNode(EX + "dir/a"), NamedNode(EX + "p"), NamedNode(EX + "dir/b"))}


def test_expanded_dump_is_fixed_text():
    store = Store()
    store.add(Quad(NamedNode(EX + "s"), NamedNode(EX + "p"), Literal("v", language="en")))
    store.add(Quad(NamedNode(EX + "s"), NamedNode(EX + "p"), NamedNode(EX + "o"), NamedNode(EX + "g")))
    assert store.dump(format=RdfFormat.JSON_LD).decode() == """{
  "@context": {},
  "@graph": [
    {
      "@graph": [
        {
          "@id": "http://example.org/s",
          "http://example.org/p": {
            "@id": "http://example.org/o"
          }
        }
      ],
      "@id": "http://example.org/g"
    },
    {
      "@id": "http://example.org/s",
      "http://example.org/p": {
        "@language": "en",
        "@value": "v"
      }
    }
  ]
}"""
    assert store.dump(format=RdfFormat.YAML_LD).decode().startswith(
        "# yaml-language-server: $schema=korvan.schema.json\n# The default reference is the "
        "bundled korvan.schema.json; pass an explicit\n# schema_url to point editors at a "
        "hosted copy.\n'@context': {}\n'@graph':\n- '@graph':\n")


TURTLE_12 = """PREFIX : <http://example.org/>
:a :p "x"@en--rtl ~ :r {| :src :b |} .
:a :q ( 1 2.5 ) .
# A blank-node class is written as a type and must read back as one.
:a a _:k .
:u <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> <<( :a :q <<( :b :c :d )>> )>> .
"""


@pytest.mark.parametrize("fmt", [RdfFormat.JSON_LD, RdfFormat.YAML_LD])
def test_dumps_read_back_to_the_same_dataset(fmt):
    store = loaded(TURTLE_12, RdfFormat.TURTLE)
    assert canonical(loaded(store.dump(format=fmt), fmt)) == canonical(store)


@pytest.mark.parametrize("data,fmt,message", [
    ('{"@context": "http://example.org/ctx.jsonld", "@id": "http://example.org/a"}',
     RdfFormat.JSON_LD, "offline context registry has no document for "
                        "`http://example.org/ctx.jsonld` (context)"),
    ('{"name": "x"}', RdfFormat.JSON_LD, "`name` is not a keyword, a defined term"),
    ('{"@id": "rel", "http://example.org/p": 1}', RdfFormat.JSON_LD, "iri-relative-no-base"),
    ("a: &x 1\nb: *x\n", RdfFormat.YAML_LD, "YAML-LD-star must not use anchors or aliases"),
])
def test_refused_documents_leave_the_store_unchanged(data, fmt, message):
    store = loaded(TURTLE_12, RdfFormat.TURTLE)
    before = set(store)
    with pytest.raises(ValueError, match="^load error: error ") as refused:
        store.load(data, fmt)
    assert message in str(refused.value)
    assert set(store) == before


@pytest.mark.parametrize("fmt", [RdfFormat.JSON_LD, RdfFormat.YAML_LD])
def test_output_against_a_base_is_not_available(fmt):
    store = loaded(TURTLE_12, RdfFormat.TURTLE)
    with pytest.raises(ValueError, match="^dump error: error native-jsonld-unsupported: "
                                         "unsupported: .* output against a base IRI"):
        store.dump(format=fmt, base=EX)


VOCAB = {"class": "http://v/Stmt", "subject": "http://v/s", "predicate": "http://v/p",
         "object": "http://v/o", "objectLiteral": "http://v/lit"}


def test_from_json_ld_writes_nquads_with_or_without_a_vocabulary():
    assert rdf.from_json_ld('{"@id": "a", "http://example.org/p": 1}', base=EX) == (
        b'<http://example.org/a> <http://example.org/p> '
        b'"1"^^<http://www.w3.org/2001/XMLSchema#integer> .\n')
    lowered = rdf.from_json_ld(DOC, statement_vocab=VOCAB).decode()
    assert "<<(" not in lowered and "reifies" not in lowered
    assert "<http://example.org/r1> <http://v/lit> \"hi\" .\n" in lowered
    assert "<http://example.org/r1> <http://example.org/source> \"chat\" .\n" in lowered
    with pytest.raises(TypeError):
        rdf.from_json_ld(b"{}")


@pytest.mark.parametrize("kwargs,error,message", [
    ({}, ValueError, "^json-ld-star parse error: error iri-relative-no-base"),
    ({"statement_vocab": {"class": "x", "subject": "y"}}, ValueError,
     '^statement_vocab is missing the required "predicate" key'),
    ({"statement_vocab": {**VOCAB, "object": 1}}, TypeError, None),
    ({"base": "rel"}, ValueError, "^json-ld-star parse error: error iri-non-absolute-base"),
])
def test_from_json_ld_refusals(kwargs, error, message):
    with pytest.raises(error, match=message):
        rdf.from_json_ld('{"@id": "a", "http://example.org/p": 1}', **kwargs)


def test_compiled_contexts_from_prefixes_and_options():
    one = rdf.CompiledJsonLdContext.from_prefixes({"b": "http://b/", "a": "http://a/"})
    two = rdf.CompiledJsonLdContext.from_prefixes({"a": "http://a/", "b": "http://b/"})
    assert one.canonical_context_json() == two.canonical_context_json() == (
        '{"a":{"@id":"http://a/","@prefix":true},"b":{"@id":"http://b/","@prefix":true}}')
    rdf.CompiledJsonLdContext.from_prefixes({f"p{i}": "http://e/" for i in range(4096)})
    with pytest.raises(ValueError, match="^error jsonld-context-limit: JSON-LD prefix map exceeds "
                                         "4096 entries$"):
        rdf.CompiledJsonLdContext.from_prefixes({f"p{i}": "http://e/" for i in range(4097)})
    with pytest.raises(TypeError):
        rdf.CompiledJsonLdContext.from_prefixes({"a": 1})
    ctx = rdf.CompiledJsonLdContext('{"version": 1, "mode": "context", "context": {"b": '
                                    '"http://b/", "a": {"@id": "http://a/"}}}')
    assert ctx.canonical_context_json() == '{"a":{"@id":"http://a/"},"b":"http://b/"}'
    with pytest.raises(ValueError, match="^CompiledJsonLdContext requires JSON-LD options with "
                                         "mode `context`$"):
        rdf.CompiledJsonLdContext('{"version": 1, "mode": "derived"}')
    with pytest.raises(ValueError, match="^error jsonld-json-input: parse JSON-LD options"):
        rdf.CompiledJsonLdContext("{")


def test_configured_dumps_are_not_available():
    store = loaded(DOC, RdfFormat.JSON_LD)
    ctx = rdf.CompiledJsonLdContext.from_prefixes({"ex": EX})
    with pytest.raises(ValueError, match="^dump error: error native-jsonld-unsupported: "):
        store.dump(format=RdfFormat.JSON_LD, jsonld_context=ctx)
    with pytest.raises(ValueError, match="^dump error: error native-jsonld-unsupported: "):
        store.dump(format=RdfFormat.YAML_LD, jsonld_options='{"version": 1, "mode": "expanded"}')
    with pytest.raises(ValueError, match="^dump error: error jsonld-context-invalid: unknown"):
        store.dump(format=RdfFormat.JSON_LD, jsonld_options='{"version": 1, "mode": "x"}')
    with pytest.raises(ValueError, match="^provide exactly one of options_json or context$"):
        store.dump(format=RdfFormat.JSON_LD, jsonld_context=ctx, jsonld_options="{}")
    with pytest.raises(TypeError):
        store.dump(format=RdfFormat.JSON_LD, jsonld_context={"ex": EX})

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

"""A short tour of what korvan does today: terms, a store, loading Turtle, reading it back."""

from korvan.rdf import BlankNode, Literal, NamedNode, Quad, RdfFormat, Store

# Terms print in N-Triples form.
alice = NamedNode("http://example.org/alice")
name = NamedNode("http://xmlns.com/foaf/0.1/name")
print(alice, name, Literal("Alice", language="en"), BlankNode("b0"))

# A store holds quads; add them one by one ...
store = Store()
store.add(Quad(alice, name, Literal("Alice")))

# ... or load a whole document. The call returns the document's prefixes.
prefixes = store.load(
    b"""
    @prefix ex: <http://example.org/> .
    @prefix foaf: <http://xmlns.com/foaf/0.1/> .
    ex:bob foaf:name "Bob" ; foaf:knows ex:alice .
    """,
    RdfFormat.TURTLE,
)
print("prefixes:", prefixes)

print(len(store), "quads:")
for quad in store:
    print(" ", quad)

# Dump the store back out as a Turtle document.
print(store.dump(format=RdfFormat.TURTLE).decode())

"""Loading damaged documents into a store: each load either adds the whole document or is refused
with a positioned error and leaves the store exactly as it was. A store a document was loaded into
is then written in every syntax and read back: what the syntax can carry comes back unchanged.

The documents come from a seeded mutator (a fixed seed, a few hundred per format). A longer run
is chosen by the environment: KORVAN_FUZZ_ITERATIONS documents per format, KORVAN_FUZZ_SEED.
"""

import collections
import os
import random
import re

import pytest

from korvan_native import rdf

NamedNode, Literal, Quad, Store, RdfFormat = (rdf.NamedNode, rdf.Literal, rdf.Quad, rdf.Store,
                                              rdf.RdfFormat)

EX = "http://example.org/"

NT = (
    '<http://example.org/s> <http://example.org/p> <http://example.org/o> .\n'
    '_:b1 <http://example.org/p> "plain" .\n'
    '<http://example.org/s> <http://example.org/p> "hello"@en--ltr .\n'
    '<http://example.org/s> <http://example.org/p> "1"^^<http://www.w3.org/2001/XMLSchema#int> .\n'
    '<http://example.org/s> <http://example.org/p> <<( _:x <http://example.org/c> "d" )>> .\n'
    '_:r <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> '
    '<<( <http://example.org/s> <http://example.org/p> <http://example.org/o> )>> .\n'
)
NQ = NT + '<http://example.org/s> <http://example.org/p> "w" <http://example.org/g> .\n'
TTL = (
    '@prefix ex: <http://example.org/> .\n'
    'ex:s ex:p ex:o ; ex:q "a", "b"@en ; a ex:C .\n'
    'ex:s ex:p ( 1 2.5 true ) .\n'
    '[ ex:p [ ex:q _:b ] ] ex:r [] .\n'
    'ex:s ex:p ex:o2 ~ ex:r {| ex:source ex:web |} .\n'
    '<< ex:a ex:b ex:c >> ex:says """long\ntext""" .\n'
)
TRIG = TTL + 'ex:g { ex:s ex:p ex:o . }\nGRAPH _:g { ex:a ex:b <<( ex:c ex:d ex:e )>> }\n'
HEXT = (
    '["http://example.org/s","http://example.org/p","http://example.org/o","globalId","",""]\n'
    '["_:b1","http://example.org/p","plain","http://www.w3.org/2001/XMLSchema#string","",""]\n'
    '["http://example.org/s","http://example.org/p","hello",'
    '"http://www.w3.org/1999/02/22-rdf-syntax-ns#langString","en",""]\n'
    '["http://example.org/s","http://example.org/p","1","http://www.w3.org/2001/XMLSchema#int",'
    '"",""]\n'
    '["http://example.org/s","http://example.org/p","_:x","localId","","http://example.org/g"]\n'
    '["http://example.org/s","http://example.org/p","w \\"q\\" \\u00e9","","","_:g"]\n'
)

DOCUMENTS = [
    ("n_triples", RdfFormat.N_TRIPLES, NT),
    ("n_quads", RdfFormat.N_QUADS, NQ),
    ("turtle", RdfFormat.TURTLE, TTL),
    ("trig", RdfFormat.TRIG, TRIG),
    ("hextuples", RdfFormat.HEXTUPLES, HEXT),
]
FORMATS = [getattr(RdfFormat, name) for name in dir(RdfFormat) if name.isupper()]

TOKENS = ["<<(", ")>>", "<<", ">>", "{|", "|}", "~", '"""', '"', "@en--ltr", "@--rtl", "^^", "[",
          "]", "(", ")", "{", "}", ".", ";", ",", "\n", "\r", "#", "\\u", "\\U00110000", "<",
          ">", "<rel>", "_:", "ex:", "@prefix", "GRAPH", "\ufeff", "\\\"", "\\u0000", "null",
          "localId", "globalId"]
BAD_BYTES = [b"\x80", b"\xc0\xaf", b"\xed\xa0\x80", b"\xf4\x90\x80\x80", b"\xe2\x82", b"\xff"]


def mutate(rng, doc):
    data = bytearray(doc.encode())
    for _ in range(rng.randint(1, 4)):
        at = rng.randint(0, len(data))
        kind = rng.randrange(7)
        if kind == 0 and data:
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
        elif kind in (1, 2):
            data[at:at] = rng.choice(TOKENS).encode()
        elif kind == 3:
            del data[at:at + rng.randint(1, 32)]
        elif kind == 4:
            del data[at:]
        elif kind == 5:
            data[at:at] = rng.choice(BAD_BYTES)
        else:
            opener = rng.choice(["[ ex:p ", "( ", "<<( ex:a ex:b "])
            data[at:at] = (opener * rng.choice([127, 128, 129, 1000])).encode()
    return bytes(data)


def canonical(quads):
    """The quads as texts with every blank-node label blanked, counted: each load has its own
    blank-node scope, so labels differ between loads of one document."""
    return canonical_texts(str(q) for q in quads)


def canonical_texts(texts):
    return collections.Counter(re.sub(r"_:\S+", "_:", t) for t in texts)


def without_direction(text):
    return re.sub(r'"@([^ ]+?)--(ltr|rtl)', r'"@\1', text)


def check_written_and_read_back(store, data):
    """Writes the store in every syntax that takes it and reads each document back: it holds the
    store's quads less what the loss counts say the syntax dropped."""
    quads = list(store)
    for fmt in FORMATS:
        try:
            loss = store.dump_with_loss(fmt)
        except ValueError as error:
            assert str(error).startswith("dump error: "), (data, fmt, str(error))
            continue
        back = Store()
        back.load(loss.bytes, fmt)
        expected = [q for q in quads
                    if not loss.named_graph_rows_dropped or q.graph_name == rdf.DefaultGraph()]
        texts = canonical(expected)
        if loss.directional_literals_dropped:
            texts = collections.Counter(without_direction(str(q)) for q in expected)
            texts = canonical_texts(texts.elements())
        assert canonical(back) == texts, (data, fmt, loss.bytes)


def fresh_store():
    store = Store()
    store.add(Quad(NamedNode(EX + "kept"), NamedNode(EX + "p"), Literal("base")))
    store.add(Quad(NamedNode(EX + "gone"), NamedNode(EX + "p"), Literal("base")))
    store.checkpoint()
    store.remove(Quad(NamedNode(EX + "gone"), NamedNode(EX + "p"), Literal("base")))
    store.add(Quad(NamedNode(EX + "s"), NamedNode(EX + "p"), NamedNode(EX + "o")))
    return store


@pytest.mark.parametrize("name,fmt,doc", DOCUMENTS, ids=[d[0] for d in DOCUMENTS])
def test_mutated_loads_are_all_or_nothing(name, fmt, doc):
    rng = random.Random(f"{os.environ.get('KORVAN_FUZZ_SEED', '1')}:{name}")
    iterations = int(os.environ.get("KORVAN_FUZZ_ITERATIONS", "150"))
    loaded = refused = 0
    for _ in range(iterations):
        data = mutate(rng, doc)
        store = fresh_store()
        before = list(store)
        base = rng.choice([None, EX + "base/"])
        try:
            store.load(data, fmt, base=base)
        except ValueError as error:
            refused += 1
            message = str(error)
            assert message.startswith("load error: error "), (data, message)
            if "native-codec-parse" in message:
                where = r":\d+:\d+|: line \d+: " if fmt == RdfFormat.HEXTUPLES else r":\d+:\d+"
                assert re.search(where, message), (data, message)
            assert list(store) == before, data
            continue
        loaded += 1
        alone = Store()
        alone.load(data, fmt, base=base)
        expected = canonical(before)
        shared = set(before)
        for q in alone:
            if q not in shared or "_:" in str(q):
                expected[re.sub(r"_:\S+", "_:", str(q))] += 1
        assert canonical(store) == expected, data
        check_written_and_read_back(store, data)
    assert loaded and refused


@pytest.mark.parametrize("name,fmt,doc", DOCUMENTS, ids=[d[0] for d in DOCUMENTS])
def test_each_seed_document_is_written_and_read_back_in_every_syntax(name, fmt, doc):
    store = fresh_store()
    store.load(doc, fmt)
    check_written_and_read_back(store, doc)

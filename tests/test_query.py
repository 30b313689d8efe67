"""Store.query and MutableDataset.query: the call, the result objects, what is answered, what is
refused, and the failures."""

import inspect

import pytest

from korvan_native import rdf

NamedNode, BlankNode, Literal, Triple, Quad, Variable, DefaultGraph = (
    rdf.NamedNode, rdf.BlankNode, rdf.Literal, rdf.Triple, rdf.Quad, rdf.Variable,
    rdf.DefaultGraph)
Store, MutableDataset, RdfFormat = rdf.Store, rdf.MutableDataset, rdf.RdfFormat

XSD = "http://www.w3.org/2001/XMLSchema#"
DATA = """
@prefix : <http://e/> .
:a :p 1 ; :q "x"@en ; :name "Alice" .
:b :p 2 ; :q "y" ; :name "Bob" .
:c :p 3 ; :knows :a .
<< :a :p 1 >> :src :z .
:r rdf:reifies <<( :b :p 2 )>> ; :src :y .
"""


@pytest.fixture(scope="module")
def store():
    s = Store()
    s.load(DATA.replace("rdf:", "<http://www.w3.org/1999/02/22-rdf-syntax-ns#").replace(
        "#reifies", "#reifies>"), RdfFormat.TURTLE)
    return s


def rows(result):
    """The rows of a SELECT as lists of N-Triples texts (None for unbound)."""
    names = [v.value for v in result.variables]
    return [[None if sol[n] is None else str(sol[n]) for n in names] for sol in result]


def iri(local):
    return f"<http://e/{local}>"


def integer(n):
    return f'"{n}"^^<{XSD}integer>'


def refusal(store, query, **kwargs):
    with pytest.raises(ValueError) as info:
        store.query(query, **kwargs)
    return str(info.value)


def test_signature_and_classes():
    assert str(inspect.signature(Store.query)) == (
        "(self, /, query, *, substitutions=None, extension_namespaces=None, "
        "property_fn_namespaces=None, standpoint_predicates=None, relations=None, "
        "relations_from_graph=None, path_relations=None, aggregate_namespace=None)")
    assert MutableDataset.query is Store.query
    assert rdf.QuerySolutions.__doc__ == "SELECT results, materialized (`QuerySolutions`)."
    assert rdf.QuerySolution.__doc__ == "A single SELECT solution row (`QuerySolution`)."
    assert rdf.QueryBoolean.__doc__ == "An ASK result (`QueryBoolean`)."
    for cls in (rdf.QuerySolutions, rdf.QuerySolution, rdf.QueryBoolean):
        with pytest.raises(TypeError):
            cls()


def test_solutions_are_materialised_and_iterated_once(store):
    result = store.query("SELECT ?s ?o WHERE { ?s <http://e/p> ?o }")
    assert [v.value for v in result.variables] == ["s", "o"]
    assert len(result) == 3
    assert rows(result) == [[iri("a"), integer(1)], [iri("b"), integer(2)],
                            [iri("c"), integer(3)]]
    assert len(result) == 3
    assert list(result) == []


def test_solution_subscription(store):
    sol = next(iter(store.query("SELECT ?s ?missing WHERE { ?s <http://e/p> 1 }")))
    assert sol[0] == sol["s"] == sol[Variable("s")] == NamedNode("http://e/a")
    assert sol[1] is None and sol["missing"] is None
    assert sol[True] is None  # True reads as position 1
    for key, message in [("?s", "no variable named `?s`"), (2, "no variable at position 2")]:
        with pytest.raises(KeyError, match=message.replace("?", r"\?")):
            sol[key]
    for key in (-1, 1.5, None):
        with pytest.raises(TypeError, match="solution key must be a str, Variable, or int"):
            sol[key]
    # The fallback iteration reads positions until the first missing one.
    with pytest.raises(KeyError, match="no variable at position 2"):
        list(sol)


def test_ask(store):
    yes = store.query("ASK { ?s <http://e/p> 3 }")
    no = store.query("ASK { ?s <http://e/p> 4 }")
    assert isinstance(yes, rdf.QueryBoolean)
    assert (bool(yes), bool(no)) == (True, False)
    assert (str(yes), str(no)) == ("true", "false")
    assert yes == True and yes != False and no == False  # noqa: E712
    assert yes != 1
    assert yes != store.query("ASK {}") and hash(yes) == 1 and hash(no) == 0
    with pytest.raises(TypeError):
        yes < no  # noqa: B015


def test_keywords_given_as_none_are_omitted(store):
    q = "SELECT ?s WHERE { ?s <http://e/p> ?o }"
    plain = rows(store.query(q))
    assert rows(store.query(q, substitutions=None, extension_namespaces=None,
                            property_fn_namespaces=None, standpoint_predicates=None,
                            relations=None, relations_from_graph=None, path_relations=None,
                            aggregate_namespace=None)) == plain
    assert rows(store.query(q, substitutions={}, extension_namespaces=[], relations={})) == plain


@pytest.mark.parametrize("kwargs, error, message, note", [
    ({"substitutions": []}, TypeError, "'list' object is not an instance of 'dict'",
     "substitutions"),
    ({"substitutions": {"x": NamedNode("http://e/a")}}, TypeError,
     "substitution keys must be Variable", None),
    ({"substitutions": {Variable("x"): DefaultGraph()}}, TypeError,
     r"expected an RDF term \(NamedNode, BlankNode, Literal, or Triple\)", None),
    ({"extension_namespaces": "http://e/"}, TypeError, "Can't extract `str` to `Vec`",
     "extension_namespaces"),
    ({"standpoint_predicates": ("a", "b", "c")}, ValueError,
     "expected tuple of length 2, but got tuple of length 3", "standpoint_predicates"),
    ({"standpoint_predicates": ["a", "b"]}, TypeError,
     "'list' object is not an instance of 'tuple'", "standpoint_predicates"),
    ({"relations": []}, TypeError, "'list' object is not an instance of 'dict'", "relations"),
    ({"aggregate_namespace": 3}, TypeError, None, "aggregate_namespace"),
])
def test_argument_refusals(store, kwargs, error, message, note):
    with pytest.raises(error, match=message) as info:
        store.query("ASK {}", **kwargs)
    notes = getattr(info.value, "__notes__", [])
    assert notes == ([f"while processing '{note}'"] if note else [])
    with pytest.raises(TypeError):
        store.query(3)


@pytest.mark.parametrize("query, expected", [
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(?o >= 2 && ?o != 3) }", [[iri("b")]]),
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(?o = 1 || ?o = 3) }", [[iri("a")], [iri("c")]]),
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(!(?o < 3)) }", [[iri("c")]]),
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(?o * 2 - 1 = 3) }", [[iri("b")]]),
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(?o / 2 = 1.0) }", [[iri("b")]]),
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(?o IN (1, 3, <http://e/x>)) }",
     [[iri("a")], [iri("c")]]),
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(?o NOT IN (1, 3)) }", [[iri("b")]]),
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(IF(?o > 1, true, false)) }",
     [[iri("b")], [iri("c")]]),
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(COALESCE(?nope, ?o) = 2) }", [[iri("b")]]),
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(!BOUND(?nope)) } LIMIT 1", [[iri("a")]]),
    ("SELECT ?s WHERE { ?s <http://e/knows> ?o FILTER(sameTerm(?o, <http://e/a>)) }",
     [[iri("c")]]),
    ("SELECT ?s WHERE { ?s <http://e/name> ?n FILTER(REGEX(?n, '^al', 'i')) }", [[iri("a")]]),
    ("SELECT ?s WHERE { ?s <http://e/name> ?n FILTER(CONTAINS(?n, 'o')) }", [[iri("b")]]),
    ("SELECT ?s WHERE { ?s <http://e/name> ?n FILTER(STRSTARTS(?n, 'B')) }", [[iri("b")]]),
    ("SELECT ?s WHERE { ?s <http://e/name> ?n FILTER(STRENDS(STR(?s), 'a')) }", [[iri("a")]]),
    ("SELECT ?s WHERE { ?s <http://e/q> ?q FILTER(LANGMATCHES(LANG(?q), 'EN')) }", [[iri("a")]]),
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(?o > 'x') }", []),
    # Computed numbers meet constants, other computed numbers and string functions.
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(-?o = -2) }", [[iri("b")]]),
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(?o + 0.5 > 2) }", [[iri("b")], [iri("c")]]),
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(?o * 2 = ?o + 2) }", [[iri("b")]]),
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(STRSTARTS(STR(?o * 2), '4')) }", [[iri("b")]]),
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(COALESCE(?o * 1, 5) = 3) }", [[iri("c")]]),
    ("SELECT ?s WHERE { ?s <http://e/p> ?o FILTER(?o - ?o) }", []),
    # A computed NaN is the same term as the written one: >= holds, > does not.
    (f"SELECT ?s WHERE {{ <http://e/a> <http://e/p> ?s FILTER('NaN'^^<{XSD}double> * 1 >= "
     f"'NaN'^^<{XSD}double>) }}", [[integer(1)]]),
    (f"SELECT ?s WHERE {{ <http://e/a> <http://e/p> ?s FILTER('NaN'^^<{XSD}double> * 1 > "
     f"'NaN'^^<{XSD}double>) }}", []),
])
def test_filter_expressions(store, query, expected):
    assert rows(store.query(query)) == expected


def test_bind_values_and_modifiers(store):
    assert rows(store.query(
        "SELECT ?s ?x WHERE { ?s <http://e/p> ?o BIND(?o + 10 AS ?x) } LIMIT 2")) == [
        [iri("a"), integer(11)], [iri("b"), integer(12)]]
    # An expression error leaves the variable unbound.
    assert rows(store.query(
        "SELECT ?x WHERE { <http://e/a> <http://e/p> ?o BIND(?o / 0 AS ?x) }")) == [[None]]
    assert rows(store.query(
        "SELECT ?s WHERE { VALUES ?s { <http://e/c> <http://e/a> UNDEF } ?s <http://e/p> ?o }"
    )) == [[iri("c")], [iri("a")], [iri("a")], [iri("b")], [iri("c")]]
    assert rows(store.query(
        "SELECT ?s ?o WHERE { ?s <http://e/p> ?o } VALUES ?o { 2 }")) == [[iri("b"), integer(2)]]
    assert rows(store.query("SELECT DISTINCT ?p WHERE { ?s ?p ?o } OFFSET 1 LIMIT 2")) == rows(
        store.query("SELECT REDUCED ?p WHERE { ?s ?p ?o } OFFSET 1 LIMIT 2"))
    assert rows(store.query("SELECT ?s WHERE { ?s <http://e/p> ?o } OFFSET 5")) == []
    assert rows(store.query("SELECT ?s WHERE { ?s <http://e/p> ?o } LIMIT 0")) == []
    assert rows(store.query(
        "SELECT ?n WHERE { ?s <http://e/knows> ?f { SELECT ?f ?n WHERE { ?f <http://e/name> ?n } } }"
    )) == [['"Alice"']]
    assert rows(store.query("SELECT (?o * 2 AS ?d) WHERE { <http://e/b> <http://e/p> ?o }")) == [
        [integer(4)]]


def test_blank_nodes_of_patterns_join_but_are_not_answered(store):
    result = store.query("SELECT * WHERE { _:x <http://e/knows> ?f . _:x <http://e/p> ?o }")
    assert [v.value for v in result.variables] == ["f", "o"]
    assert rows(result) == [[iri("a"), integer(3)]]
    assert rows(store.query("SELECT DISTINCT * WHERE { [] <http://e/p> [] }")) == [[]]


def test_triple_terms_reifiers_and_annotations(store):
    assert rows(store.query(
        "SELECT ?s ?w WHERE { << ?s <http://e/p> ?o >> <http://e/src> ?w }")) == [
        [iri("a"), iri("z")], [iri("b"), iri("y")]]
    assert rows(store.query(
        "SELECT ?w WHERE { <http://e/b> <http://e/p> 2 {| <http://e/src> ?w |} }")) == [
        [iri("y")]]
    assert rows(store.query(
        "SELECT ?t WHERE { <http://e/r> <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> ?t }"
    )) == [["<<( <http://e/b> <http://e/p> " + integer(2) + " )>>"]]
    assert rows(store.query(
        "SELECT ?t WHERE { BIND(TRIPLE(<http://e/s>, <http://e/p>, "
        "TRIPLE(<http://e/a>, <http://e/b>, 1)) AS ?t) }")) == [
        ["<<( <http://e/s> <http://e/p> <<( <http://e/a> <http://e/b> " + integer(1) +
         " )>> )>>"]]


def test_from_restricts_the_default_graph():
    s = Store()
    s.load("<http://e/g1> { <http://e/s> <http://e/p> 1 } <http://e/s> <http://e/p> 2 .",
           RdfFormat.TRIG)
    q = "SELECT ?o {FROM} WHERE {{ ?s ?p ?o }}"
    assert rows(s.query(q.format(FROM=""))) == [[integer(2)]]
    assert rows(s.query(q.format(FROM="FROM <http://e/g1>"))) == [[integer(1)]]
    assert rows(s.query(q.format(FROM="FROM <http://e/absent>"))) == []


def test_the_query_sees_the_store_as_of_the_call_and_never_changes_it():
    for cls in (Store, MutableDataset):
        s = cls()
        s.add(Quad(NamedNode("http://e/s"), NamedNode("http://e/p"), Literal("v")))
        before = list(s)
        assert len(s.query("SELECT * WHERE { ?s ?p ?o }")) == 1
        assert list(s) == before


def test_answers_stay_readable_after_the_store_changes():
    s = Store()
    a, p = NamedNode("http://e/a"), NamedNode("http://e/p")
    s.add(Quad(a, p, Literal("1", datatype=NamedNode(XSD + "integer"))))
    result = s.query("SELECT ?s ?x WHERE { ?s <http://e/p> ?o BIND(?o + 1 AS ?x) }")
    s.remove(Quad(a, p, Literal("1", datatype=NamedNode(XSD + "integer"))))
    assert len(s) == 0
    assert rows(result) == [[iri("a"), integer(2)]]


def test_lookups_in_any_subject_order():
    # Ranks run against the subjects' order, so the name lookups go backwards through the data.
    s = Store()
    n = 40
    s.load("".join(f"<http://e/s{i:02}> <http://e/rank> {n - i} ; <http://e/name> 'n{i}' .\n"
                   for i in range(n)), RdfFormat.TURTLE)
    got = rows(s.query("SELECT ?x ?m WHERE { ?x <http://e/rank> ?r . ?x <http://e/name> ?m . "
                       "?x ?any ?r }"))
    assert sorted(got) == [[iri(f"s{i:02}"), f'"n{i}"'] for i in range(n)]


def test_versions(store):
    assert bool(store.query('VERSION "1.2" ASK { << ?s ?p ?o >> ?q ?r }'))
    assert bool(store.query('VERSION "1.2-basic" ASK { ?s ?p ?o }'))
    assert "native-sparql-unsupported" in refusal(store, 'VERSION "1.1" ASK {}')
    assert 'VERSION \\"1.1\\"' not in refusal(store, 'VERSION "1.1" ASK {}')
    assert 'found an RDF 1.2 triple term' in refusal(
        store, 'VERSION "1.2-basic" ASK { << ?s ?p ?o >> ?q ?r }')


@pytest.mark.parametrize("query, what", [
    ("SELECT * { ?s ?p ?o OPTIONAL { ?s ?q ?r } }", "OPTIONAL"),
    ("SELECT * { { ?s ?p ?o } UNION { ?s ?q ?r } }", "UNION"),
    ("SELECT * { ?s ?p ?o MINUS { ?s ?q ?r } }", "MINUS"),
    ("SELECT * { GRAPH ?g { ?s ?p ?o } }", "GRAPH"),
    ("SELECT * { SERVICE <http://e/x> { ?s ?p ?o } }", "SERVICE"),
    ("SELECT ?s (COUNT(*) AS ?n) { ?s ?p ?o } GROUP BY ?s", "GROUP BY"),
    ("SELECT * { ?s ?p ?o } ORDER BY ?s", "ORDER BY"),
    ("SELECT * { ?s <http://e/p>+ ?o }", "property path"),
    ("SELECT * { ?s ?p ?o FILTER EXISTS { ?s ?p ?o } }", "EXISTS"),
    ("SELECT * { ?s ?p ?o BIND(STR(?s) AS ?x) }", "the built-in function"),
    ("SELECT * { ?s ?p ?o FILTER(<http://e/f>(?s)) }", "a call by IRI"),
    ("CONSTRUCT { ?s ?p ?o } WHERE { ?s ?p ?o }", "CONSTRUCT"),
    ("DESCRIBE <http://e/a>", "DESCRIBE"),
])
def test_what_is_not_answered_yet_is_refused_by_name(store, query, what):
    message = refusal(store, query)
    assert message.startswith("query evaluation error: error native-sparql-unsupported: "
                              "unsupported: ")
    assert what in message


def test_call_options_not_answered_yet_are_refused_after_the_parse(store):
    message = refusal(store, "ASK {}", substitutions={Variable("x"): Literal("1")})
    assert "native-sparql-unsupported" in message and "substitutions" in message
    assert "native-sparql-query-parse" in refusal(
        store, "ASK {", substitutions={Variable("x"): Literal("1")})


def test_failures(store):
    message = refusal(store, "INSERT DATA { <http://e/a> <http://e/p> 1 }")
    assert message.startswith("query evaluation error: error native-sparql-query-parse: SPARQL")
    assert "at byte" in refusal(store, "SELECT * WHERE { ?s ?p }")
    deep = "ASK { FILTER(" + "!" * 100000 + "true) }"
    assert "native-sparql-evaluation-stack-exhausted" in refusal(store, deep)
    assert "query algebra" in refusal(store, deep)

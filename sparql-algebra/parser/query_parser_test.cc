#include "sparql-algebra/parser/query_parser.h"

#include <gtest/gtest.h>

#include "sparql-algebra/walk/structural_eq.h"

namespace korvan::sparql_algebra {
namespace {

// The debug rendering of a parsed query's pattern, with the IRIs of the test namespace, of XSD
// and of RDF shortened to ":x", "xsd:x" and "rdf:x"; or the error message.
std::string parse(std::string_view text, const SparqlParseContext& context = {}) {
  auto parsed = parse_sparql_query(text, sparql_base_scope(std::nullopt), context);
  if (!parsed) return "error: " + sparql_parse_error_fmt(parsed.error());
  std::string debug = algebra_debug_fmt(parsed->query.pattern);
  const std::pair<std::string_view, std::string_view> shorten[] = {
      {"<http://e/", ":"},
      {"<http://www.w3.org/2001/XMLSchema#", "xsd:"},
      {"<http://www.w3.org/1999/02/22-rdf-syntax-ns#", "rdf:"},
  };
  for (const auto& [from, to] : shorten) {
    for (size_t at = debug.find(from); at != std::string::npos; at = debug.find(from, at)) {
      const size_t close = debug.find('>', at);
      debug.replace(close, 1, "");
      debug.replace(at, from.size(), to);
    }
  }
  return debug;
}

std::string error_of(std::string_view text) {
  auto parsed = parse_sparql_query(text, sparql_base_scope(std::nullopt), SparqlParseContext{});
  return parsed ? "parsed" : sparql_parse_error_fmt(parsed.error());
}

TEST(SparqlQueryParser, Algebra) {
  struct Case {
    std::string_view query;  // read after "PREFIX : <http://e/> "
    std::string_view algebra;
  } cases[] = {
      {R"(SELECT * { ?s :p ?o OPTIONAL { ?s :q ?v FILTER(?v > 1) FILTER(?v < 5) } })",
       R"(Project { inner: LeftJoin { left: Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: :p, object: Variable(?o) }] }, right: Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: :q, object: Variable(?v) }] }, expression: Some(And([Greater(Variable(?v), Literal("1"^^xsd:integer)), Less(Variable(?v), Literal("5"^^xsd:integer))])) }, variables: [?s, ?o, ?v] })"},
      {R"(SELECT * { :s :a/:b/:c :o . :s ^(:a/:b) :o })",
       R"(Project { inner: Bgp { patterns: [TriplePattern { subject: NamedNode(:s), predicate: :a, object: BlankNode(_:__korvan_anon_0) }, TriplePattern { subject: BlankNode(_:__korvan_anon_0), predicate: :b, object: BlankNode(_:__korvan_anon_1) }, TriplePattern { subject: BlankNode(_:__korvan_anon_1), predicate: :c, object: NamedNode(:o) }, TriplePattern { subject: BlankNode(_:__korvan_anon_2), predicate: :b, object: NamedNode(:s) }, TriplePattern { subject: NamedNode(:o), predicate: :a, object: BlankNode(_:__korvan_anon_2) }] }, variables: [] })"},
      {R"(SELECT * { :s (:a|:b)/:c :o })",
       R"(Project { inner: Join { left: Union { arms: [Bgp { patterns: [TriplePattern { subject: NamedNode(:s), predicate: :a, object: Variable(?\0bgpblank:__korvan_anon_0) }] }, Bgp { patterns: [TriplePattern { subject: NamedNode(:s), predicate: :b, object: Variable(?\0bgpblank:__korvan_anon_0) }] }] }, right: Bgp { patterns: [TriplePattern { subject: Variable(?\0bgpblank:__korvan_anon_0), predicate: :c, object: NamedNode(:o) }] } }, variables: [] })"},
      {R"(SELECT * { ?s ^:a*/!(:b|^a)/:c{2,} ?o })",
       R"(Project { inner: Path { subject: Variable(?s), path: Sequence([Reverse(ZeroOrMore(NamedNode(:a))), NegatedPropertySet([:b, ^rdf:type]), Range { inner: NamedNode(:c), min: 2, max: None }]), object: Variable(?o) }, variables: [?s, ?o] })"},
      {R"(SELECT * { _:b :p|:q ?o . _:b :r ?z })",
       R"(Project { inner: Join { left: Bgp { patterns: [TriplePattern { subject: Variable(?\0bgpblank:b), predicate: :r, object: Variable(?z) }] }, right: Union { arms: [Bgp { patterns: [TriplePattern { subject: Variable(?\0bgpblank:b), predicate: :p, object: Variable(?o) }] }, Bgp { patterns: [TriplePattern { subject: Variable(?\0bgpblank:b), predicate: :q, object: Variable(?o) }] }] } }, variables: [?z, ?o] })"},
      {R"(SELECT * { :s :p ( :a [ :q :r ] ) })",
       R"(Project { inner: Bgp { patterns: [TriplePattern { subject: BlankNode(_:__korvan_anon_0), predicate: rdf:first, object: NamedNode(:a) }, TriplePattern { subject: BlankNode(_:__korvan_anon_0), predicate: rdf:rest, object: BlankNode(_:__korvan_anon_1) }, TriplePattern { subject: BlankNode(_:__korvan_anon_2), predicate: :q, object: NamedNode(:r) }, TriplePattern { subject: BlankNode(_:__korvan_anon_1), predicate: rdf:first, object: BlankNode(_:__korvan_anon_2) }, TriplePattern { subject: BlankNode(_:__korvan_anon_1), predicate: rdf:rest, object: NamedNode(rdf:nil) }, TriplePattern { subject: NamedNode(:s), predicate: :p, object: BlankNode(_:__korvan_anon_0) }] }, variables: [] })"},
      {R"(SELECT * { :s :p :o ~ :r {| :q :z |} . << :a :b :c >> :d <<( ?x ?y ?z )>> })", R"(Project { inner: Bgp { patterns: [TriplePattern { subject: NamedNode(:s), predicate: :p, object: NamedNode(:o) }, TriplePattern { subject: NamedNode(:r), predicate: rdf:reifies, object: Triple(TriplePattern { subject: NamedNode(:s), predicate: :p, object: NamedNode(:o) }) }, TriplePattern { subject: NamedNode(:r), predicate: :q, object: NamedNode(:z) }, TriplePattern { subject: BlankNode(_:__korvan_anon_0), predicate: rdf:reifies, object: Triple(TriplePattern { subject: NamedNode(:a), predicate: :b, object: NamedNode(:c) }) }, TriplePattern { subject: BlankNode(_:__korvan_anon_0), predicate: :d, object: Triple(TriplePattern { subject: Variable(?x), predicate: ?y, object: Variable(?z) }) }] }, variables: [?x, ?y, ?z] })"},
      {R"(SELECT * { ?s :p ?o MINUS { ?s :q ?z } GRAPH ?g { ?s ?p ?o } SERVICE ?ep { ?a ?b ?c } SERVICE SILENT :e { ?d ?e ?f } })",
       R"(Project { inner: Join { left: Lateral { left: Join { left: Minus { left: Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: :p, object: Variable(?o) }] }, right: Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: :q, object: Variable(?z) }] } }, right: Graph { name: ?g, inner: Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: ?p, object: Variable(?o) }] } } }, right: Service { name: ?ep, inner: Bgp { patterns: [TriplePattern { subject: Variable(?a), predicate: ?b, object: Variable(?c) }] }, silent: false } }, right: Service { name: :e, inner: Bgp { patterns: [TriplePattern { subject: Variable(?d), predicate: ?e, object: Variable(?f) }] }, silent: true } }, variables: [?s, ?o, ?g, ?p, ?ep, ?a, ?b, ?c, ?d, ?e, ?f] })"},
      {R"(SELECT * { {?a :p ?b} UNION {?a :q ?b} UNION {?a :r ?b} ?a :s ?c })",
       R"(Project { inner: Join { left: Union { arms: [Bgp { patterns: [TriplePattern { subject: Variable(?a), predicate: :p, object: Variable(?b) }] }, Bgp { patterns: [TriplePattern { subject: Variable(?a), predicate: :q, object: Variable(?b) }] }, Bgp { patterns: [TriplePattern { subject: Variable(?a), predicate: :r, object: Variable(?b) }] }] }, right: Bgp { patterns: [TriplePattern { subject: Variable(?a), predicate: :s, object: Variable(?c) }] } }, variables: [?a, ?b, ?c] })"},
      {R"(SELECT * { FILTER(?x > 1) ?s :p ?x BIND(?x AS ?y) VALUES (?v ?w) { (1 UNDEF) (<<( :a :b :c )>> "x"@en--rtl) } })", R"(Project { inner: Filter { expr: Greater(Variable(?x), Literal("1"^^xsd:integer)), inner: Join { left: Extend { inner: Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: :p, object: Variable(?x) }] }, variable: ?y, expression: Variable(?x) }, right: Values { variables: [?v, ?w], bindings: [[Some(Literal("1"^^xsd:integer)), None], [Some(Triple(GroundTriple { subject: NamedNode(:a), predicate: :b, object: NamedNode(:c) })), Some(Literal("x"@en--Rtl))]] } } }, variables: [?s, ?x, ?y, ?v, ?w] })"},
      {R"(SELECT * { FILTER(!?a = ?b || ?c != 1 && ?d NOT IN (1, 2) && ?e IN () && -2 * 3 - 4 < 5) })",
       R"(Project { inner: Filter { expr: Or([Equal(Not(Variable(?a)), Variable(?b)), And([Not(Equal(Variable(?c), Literal("1"^^xsd:integer))), Not(In(Variable(?d), [Literal("1"^^xsd:integer), Literal("2"^^xsd:integer)])), In(Variable(?e), []), Less(Arithmetic(UnaryMinus(Literal("2"^^xsd:integer)), [(Multiply, Literal("3"^^xsd:integer)), (Subtract, Literal("4"^^xsd:integer))]), Literal("5"^^xsd:integer))])]), inner: Bgp { patterns: [] } }, variables: [] })"},
      {R"(SELECT * { FILTER(SHA3-256(?x) || COALESCE() || :f(DISTINCT ?y) || <http://w3id.org/awslabs/neptune/SPARQL-CDTs/Map>() || EXISTS { ?s ?p ?o } || NOT EXISTS {} || <<( ?s :p "o" )>>) })",
       R"(Project { inner: Filter { expr: Or([FunctionCall(Sha3_256, [Variable(?x)]), Coalesce([]), FunctionCall(Custom(:f), [Variable(?y)]), FunctionCall(Cdt(MapConstructor, <http://w3id.org/awslabs/neptune/SPARQL-CDTs/Map>), []), Exists(Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: ?p, object: Variable(?o) }] }), Not(Exists(Bgp { patterns: [] })), FunctionCall(Triple, [Variable(?s), NamedNode(:p), Literal("o"^^xsd:string)])]), inner: Bgp { patterns: [] } }, variables: [] })"},
      {R"(SELECT (COUNT(*) AS ?n) (GROUP_CONCAT(DISTINCT ?x ; separator=", ") AS ?g) { ?s ?p ?x })", R"(Project { inner: Extend { inner: Extend { inner: Group { inner: Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: ?p, object: Variable(?x) }] }, variables: [], aggregates: [(?\0korvan_agg_0, AggregateExpression { function: Count, args: [], scalarvals: [], order_by: [], distinct: false }), (?\0korvan_agg_1, AggregateExpression { function: GroupConcat, args: [Variable(?x)], scalarvals: [separator = ", "^^xsd:string], order_by: [], distinct: true })] }, variable: ?n, expression: Variable(?\0korvan_agg_0) }, variable: ?g, expression: Variable(?\0korvan_agg_1) }, variables: [?n, ?g] })"},
      {R"(SELECT ?x ?__korvan_agg_0 (SUM(?v) AS ?s) { ?x :p ?v } GROUP BY ?x ?__korvan_agg_0 HAVING (AVG(?v) > 1) VALUES ?x { :a })",
       R"(Project { inner: Extend { inner: Join { left: Filter { expr: Greater(Variable(?\0korvan_agg_1), Literal("1"^^xsd:integer)), inner: Group { inner: Bgp { patterns: [TriplePattern { subject: Variable(?x), predicate: :p, object: Variable(?v) }] }, variables: [?x, ?__korvan_agg_0], aggregates: [(?\0korvan_agg_0, AggregateExpression { function: Sum, args: [Variable(?v)], scalarvals: [], order_by: [], distinct: false }), (?\0korvan_agg_1, AggregateExpression { function: Avg, args: [Variable(?v)], scalarvals: [], order_by: [], distinct: false })] } }, right: Values { variables: [?x], bindings: [[Some(NamedNode(:a))]] } }, variable: ?s, expression: Variable(?\0korvan_agg_0) }, variables: [?x, ?__korvan_agg_0, ?s] })"},
      {R"(SELECT ?k (FOLD(?v, ?w ORDER BY DESC(?v) ?w) AS ?m) (AGG(:agg, DISTINCT ?v ; scale = 2) AS ?c) { ?k :p ?v } GROUP BY (STR(?k) AS ?k2) ?k STR(?v))",
       R"(Project { inner: Extend { inner: Extend { inner: Group { inner: Extend { inner: Extend { inner: Bgp { patterns: [TriplePattern { subject: Variable(?k), predicate: :p, object: Variable(?v) }] }, variable: ?k2, expression: FunctionCall(Str, [Variable(?k)]) }, variable: ?\0korvan_group_0, expression: FunctionCall(Str, [Variable(?v)]) }, variables: [?k2, ?k, ?\0korvan_group_0], aggregates: [(?\0korvan_agg_0, AggregateExpression { function: Fold, args: [Variable(?v), Variable(?w)], scalarvals: [], order_by: [Desc(Variable(?v)), Asc(Variable(?w))], distinct: false }), (?\0korvan_agg_1, AggregateExpression { function: Custom(:agg), args: [Variable(?v)], scalarvals: [SCALE = "2"^^xsd:integer], order_by: [], distinct: true })] }, variable: ?m, expression: Variable(?\0korvan_agg_0) }, variable: ?c, expression: Variable(?\0korvan_agg_1) }, variables: [?k, ?m, ?c] })"},
      {R"(SELECT DISTINCT ?s { { SELECT ?s { ?s ?p ?o } ORDER BY DESC(?o) ?p LIMIT 10 OFFSET 5 } })",
       R"(Distinct { inner: Project { inner: Slice { inner: Project { inner: OrderBy { inner: Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: ?p, object: Variable(?o) }] }, expression: [Desc(Variable(?o)), Asc(Variable(?p))] }, variables: [?s] }, start: 5, length: Some(10) }, variables: [?s] } })"},
      {R"(BASE <x://h/b/> BASE <../c/> PREFIX p: <d/> PREFIX p: <e/> SELECT * { <f> p:g ?o })",
       R"(Project { inner: Bgp { patterns: [TriplePattern { subject: NamedNode(<x://h/c/f>), predicate: <x://h/c/e/g>, object: Variable(?o) }] }, variables: [?o] })"},
      {R"(CONSTRUCT GRAPH ?g { ?s :p ?o . GRAPH ?h { ?o :q [] } } WHERE { ?s :p ?o } ORDER BY ?s OFFSET 2)",
       R"(Slice { inner: OrderBy { inner: Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: :p, object: Variable(?o) }] }, expression: [Asc(Variable(?s))] }, start: 2, length: None })"},
      {R"(CONSTRUCT WHERE { ?s :p [] })",
       R"(Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: :p, object: BlankNode(_:__korvan_anon_1) }] })"},
      {R"(ASK WHERE { ?s ?p ?o })",
       R"(Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: ?p, object: Variable(?o) }] })"},
      {R"(DESCRIBE :x ?y FROM :g FROM NAMED :n)", R"(Bgp { patterns: [] })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(parse("PREFIX : <http://e/> " + std::string(c.query)), c.algebra);
  }
}

// A trailing VALUES block follows every query form; it joins the WHERE solutions beneath the
// solution modifiers.
TEST(SparqlQueryParser, TrailingValuesAfterEveryForm) {
  struct Case {
    std::string_view query;  // read after "PREFIX : <http://e/> "
    std::string_view algebra;
  } cases[] = {
      {R"(ASK { ?s :p ?o } VALUES ?s { :a })",
       R"(Join { left: Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: :p, object: Variable(?o) }] }, right: Values { variables: [?s], bindings: [[Some(NamedNode(:a))]] } })"},
      {R"(ASK {} VALUES () { () })", R"(Values { variables: [], bindings: [[]] })"},
      {R"(CONSTRUCT { ?s :q ?o } WHERE { ?s :p ?o } ORDER BY ?o LIMIT 1 VALUES (?o ?z) { (1 UNDEF) })",
       R"(Slice { inner: OrderBy { inner: Join { left: Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: :p, object: Variable(?o) }] }, right: Values { variables: [?o, ?z], bindings: [[Some(Literal("1"^^xsd:integer)), None]] } }, expression: [Asc(Variable(?o))] }, start: 0, length: Some(1) })"},
      {R"(CONSTRUCT WHERE { ?s :p ?o } VALUES ?o { 2 })",
       R"(Join { left: Bgp { patterns: [TriplePattern { subject: Variable(?s), predicate: :p, object: Variable(?o) }] }, right: Values { variables: [?o], bindings: [[Some(Literal("2"^^xsd:integer))]] } })"},
      {R"(DESCRIBE ?x VALUES ?x { :a :b })",
       R"(Values { variables: [?x], bindings: [[Some(NamedNode(:a))], [Some(NamedNode(:b))]] })"},
      {R"(DESCRIBE * WHERE { ?x :p ?y } VALUES ?y { :c })",
       R"(Join { left: Bgp { patterns: [TriplePattern { subject: Variable(?x), predicate: :p, object: Variable(?y) }] }, right: Values { variables: [?y], bindings: [[Some(NamedNode(:c))]] } })"},
      {R"(ASK {} VALUES ?x {} VALUES ?y {})",
       R"(error: SPARQL syntax error at byte 41: unexpected trailing token Some(Word("VALUES")))"},
      {R"(CONSTRUCT {} WHERE {} VALUES ?x { (1) })",
       R"(error: SPARQL syntax error at byte 56: expected a literal, found Some(LParen))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(parse("PREFIX : <http://e/> " + std::string(c.query)), c.algebra);
  }
}

// A prefixed name is its namespace followed by its local name; names that cannot form an IRI
// are refused, however the namespace ends.
TEST(SparqlQueryParser, PrefixedNamesAreCheckedWhole) {
  struct Case {
    std::string_view ns;
    std::string_view local;  // as written after "p:"
    std::string_view iri;    // the expected IRI; empty: refused
  } cases[] = {
      {"http://a/", "b", "http://a/b"},
      {"http://a/b#", "c:d%41", "http://a/b#c:d%41"},
      {"http://a/?q=", R"(x\=1)", "http://a/?q=x=1"},
      {"urn:x:", "y", "urn:x:y"},
      {"http://a", "b.c", "http://ab.c"},
      {"http://a:", "x", ""},
      {"http://a:", "80", "http://a:80"},
      {"http://a/#", R"(\#b)", ""},
      {"http://a/", R"(\?x)", "http://a/?x"},
      {"http://a/", "\u00e9t\u00e9", "http://a/\u00e9t\u00e9"},
  };
  for (const Case& c : cases) {
    const std::string query =
        "PREFIX p: <" + std::string(c.ns) + "> ASK { p:" + std::string(c.local) + " <x:p> 1 }";
    SCOPED_TRACE(query);
    auto parsed = parse_sparql_query(query, sparql_base_scope(std::nullopt), SparqlParseContext{});
    if (c.iri.empty()) {
      EXPECT_FALSE(parsed.has_value());
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << sparql_parse_error_fmt(parsed.error());
    const auto& bgp = parsed->query.pattern.as<GraphPattern::Bgp>();
    EXPECT_EQ(bgp.patterns[0].subject.as<NamedNode>().iri.view(), c.iri);
  }
}

TEST(SparqlQueryParser, Refusals) {
  struct Case {
    std::string_view query;
    std::string_view message;
  } cases[] = {
      {R"(SELECTED * {})",
       R"(SPARQL syntax error at byte 0: expected SELECT, CONSTRUCT, ASK or DESCRIBE)"},
      {R"()", R"(SPARQL syntax error at byte 0: expected SELECT, CONSTRUCT, ASK or DESCRIBE)"},
      {R"(BASE <c/> SELECT * {})",
       R"(invalid IRI "c/" in term position: iri-non-absolute-base: base IRI is not absolute (no scheme): "c/"; supply a base IRI that has a scheme, e.g. `http://example.org/base/`)"},
      {R"(PREFIX ex:foo <x://a/> SELECT * {})",
       R"(SPARQL syntax error at byte 14: PREFIX declaration must be a bare namespace, found ex:foo)"},
      {R"(PREFIX <x://a/> SELECT * {})",
       R"(SPARQL syntax error at byte 16: expected prefix declaration, found Some(Iri("x://a/")))"},
      {R"(VERSION 1.2 SELECT * {})",
       R"(SPARQL syntax error at byte 12: expected a version string after VERSION, found Some(Decimal("1.2")))"},
      {R"(SELECT * WHERE {} })",
       R"(SPARQL syntax error at byte 18: unexpected trailing token Some(RBrace))"},
      {R"(SELECT * { ?s foo:bar ?o })", R"(SPARQL syntax error at byte 22: undeclared prefix foo)"},
      {R"(SELECT * { ?s <p> ?o })",
       R"(invalid IRI "p" in term position: iri-relative-no-base: relative IRI reference "p" cannot be resolved: no base IRI is in scope; add a base to the document (`@base`/`BASE` in Turtle-family syntaxes, `xml:base` in RDF/XML) or pass a base IRI to the API)"},
      {R"(SELECT * { ?s <x:p> "x"@en--RTL })",
       R"(SPARQL syntax error at byte 23: invalid base direction `--RTL` in `@en--RTL`: must be exactly `ltr` or `rtl` (lower case))"},
      {R"(SELECT * { ?s <x:p> "x"@--ltr })",
       R"(SPARQL syntax error at byte 23: invalid language tag `@--ltr`: language tag has a zero-length subtag [langtag-subtag-length-zero])"},
      {R"(SELECT * { ?s <x:p> -"x" })",
       R"(SPARQL syntax error at byte 25: expected a numeral after the sign, found Some(StringLit("x")))"},
      {R"(SELECT * { _:b <x:p> ?o OPTIONAL { _:b <x:q> ?z } })",
       R"(SPARQL syntax error at byte 35: blank node label _:b is used in two different basic graph patterns; a blank node label is scoped to the one basic graph pattern it appears in)"},
      {R"(SELECT * { ?s <x:p>{5,2} ?o })",
       R"(SPARQL syntax error at byte 25: path range lower bound 5 exceeds upper bound 2)"},
      {R"(SELECT * { ?s <x:p>{4294967296} ?o })",
       R"(SPARQL syntax error at byte 20: path range bound 4294967296 is not a valid u32)"},
      {R"(SELECT * { ?s <x:p>{,} ?o })",
       R"(SPARQL syntax error at byte 23: empty path range {,} is not allowed (use * for zero-or-more))"},
      {R"(SELECT * { ?s ^?p ?o })",
       R"(SPARQL syntax error at byte 15: expected a property path, found Some(Variable("p")))"},
      {R"(SELECT * { ?s <x:p> <x:o> ; ; <x:q> 1 })",
       R"(SPARQL syntax error at byte 28: expected a property path, found Some(Semicolon))"},
      {R"(SELECT * { ?s <x:p> << <x:a> <x:b> ( ) >> })",
       R"(SPARQL syntax error at byte 35: an RDF collection is not allowed inside a triple term or reifying triple)"},
      {R"(SELECT * { ?s <x:p> <x:o> {| |} })",
       R"(SPARQL syntax error at byte 29: expected a property path, found Some(AnnotationClose))"},
      {R"(SELECT * { FILTER(?a = ?b = ?c) })",
       R"(SPARQL syntax error at byte 26: expected RParen, found Some(Eq))"},
      {R"(SELECT * { FILTER !bound(?x) })",
       R"(SPARQL syntax error at byte 18: expected an expression, found Some(Bang))"},
      {R"(SELECT * { FILTER(<< <x:a> <x:b> <x:c> >>) })",
       R"(SPARQL syntax error at byte 21: a reifying triple `<< … >>` is not valid in expression position; use a triple term `<<( s p o )>>`)"},
      {R"(SELECT * { FILTER(<<( "x" <x:b> <x:c> )>>) })",
       R"(SPARQL syntax error at byte 22: a literal or nested triple term may not be the subject of a triple term)"},
      {R"(SELECT * { FILTER(FOO(?x)) })",
       R"(unsupported SPARQL construct: function or keyword FOO is outside the SPARQL 1.2 query language this processor implements)"},
      {R"(SELECT * { FILTER(IF(?a, ?b)) })",
       R"(SPARQL syntax error at byte 28: IF expects 3 arguments, got 2)"},
      {R"(SELECT * { FILTER(<http://w3id.org/awslabs/neptune/SPARQL-CDTs/head>(?a, ?b)) })",
       R"(SPARQL syntax error at byte 68: <http://w3id.org/awslabs/neptune/SPARQL-CDTs/head> takes exactly 1 argument, not 2)"},
      {R"(SELECT * { FILTER(<x:f>(*)) })",
       R"(SPARQL syntax error at byte 25: unexpected '*' in argument list)"},
      {R"(SELECT * { FILTER(COUNT(?x) > 1) })",
       R"(unsupported SPARQL construct: aggregate outside GROUP BY / SELECT / HAVING context is outside the SPARQL 1.2 query language this processor implements)"},
      {R"(SELECT * { FILTER COUNT(?x) })",
       R"(unsupported SPARQL construct: aggregate in this position is outside the SPARQL 1.2 query language this processor implements)"},
      {R"(SELECT (SUM(*) AS ?s) {})",
       R"(SPARQL syntax error at byte 13: `*` is only valid inside COUNT(...); SUM does not accept an empty exprlist)"},
      {R"(SELECT (FOLD(?a, ?b, ?c) AS ?f) {})",
       R"(SPARQL syntax error at byte 23: Fold accepts one argument (the cdt:List form) or two (the cdt:Map form); got 3)"},
      {R"(SELECT * { ?s ?p ?x BIND(1 AS ?x) })",
       R"(SPARQL syntax error at byte 34: BIND target ?x is already in scope in the group graph pattern)"},
      {R"(SELECT * { UNFOLD(?l AS ?b, ?b) })",
       R"(SPARQL syntax error at byte 32: UNFOLD binds ?b twice; its two targets must be distinct variables)"},
      {R"(SELECT * { ?s ?p ?x LATERAL { BIND(1 AS ?x) } })",
       R"(SPARQL syntax error at byte 28: BIND target ?x inside LATERAL is already in scope on the LATERAL left-hand side)"},
      {R"(SELECT * { ?s ?p ?x FILTER EXISTS { BIND(1 AS ?x) } })",
       R"(SPARQL syntax error at byte 34: BIND target ?x inside EXISTS is already in scope on the row being filtered)"},
      {R"(SELECT (EXISTS { BIND(1 AS ?x) } AS ?e) { ?s ?p ?x })",
       R"(SPARQL syntax error at byte 15: BIND target ?x inside EXISTS is already in scope on the row being filtered)"},
      {R"(SELECT WHERE {})", R"(SPARQL syntax error at byte 7: empty SELECT projection)"},
      {R"(SELECT ?x {} GROUP BY ?y)",
       R"(SPARQL syntax error at byte 24: SELECT projects ?x, which is neither a GROUP BY key nor confined to an aggregate)"},
      {R"(SELECT * {} GROUP BY ?y)",
       R"(SPARQL syntax error at byte 23: SELECT * is not allowed in an aggregate query (GROUP BY or aggregation))"},
      {R"(SELECT (1 AS ?x) { ?x ?p ?o })",
       R"(SPARQL syntax error at byte 29: SELECT expression target ?x is already in scope)"},
      {R"(SELECT ?b { ?a ?p ?b } GROUP BY (?a AS ?b))",
       R"(SPARQL syntax error at byte 42: GROUP BY target ?b is already in scope in the WHERE clause or an earlier GROUP BY condition)"},
      {R"(SELECT * { { SELECT * FROM <x:g> {} } })",
       R"(SPARQL syntax error at byte 22: a sub-SELECT carries no dataset clause: FROM and FROM NAMED are written on a whole query, which is the scope they apply to)"},
      {R"(SELECT * {} LIMIT 1 LIMIT 2)",
       R"(SPARQL syntax error at byte 20: repeated LIMIT clause: LimitOffsetClauses allows at most one LIMIT and at most one OFFSET, in either order)"},
      {R"(SELECT * {} LIMIT 18446744073709551616)",
       R"(SPARQL syntax error at byte 38: bad integer 18446744073709551616)"},
      {R"(SELECT * {} LIMIT ?x)",
       R"(SPARQL syntax error at byte 20: expected an integer, found Some(Variable("x")))"},
      {R"(SELECT * {} ORDER BY ASC ?x)",
       R"(SPARQL syntax error at byte 25: expected LParen, found Some(Variable("x")))"},
      {R"(SELECT * {} GROUP BY HAVING (1))",
       R"(SPARQL syntax error at byte 21: GROUP BY needs at least one condition, found Some(Word("HAVING")))"},
      {R"(SELECT * { VALUES (?x ?x) {} })",
       R"(SPARQL syntax error at byte 24: duplicate variable ?x in VALUES clause)"},
      {R"(SELECT * { VALUES (?x ?y) { (1) } })",
       R"(SPARQL syntax error at byte 32: VALUES row has 1 cells for 2 variable(s))"},
      {R"(ASK {} LIMIT 1)",
       R"(unsupported SPARQL construct: solution modifiers on ASK is outside the SPARQL 1.2 query language this processor implements)"},
      {R"(DESCRIBE WHERE {})", R"(SPARQL syntax error at byte 9: DESCRIBE needs a target)"},
      {R"(CONSTRUCT { ?s <x:p>/<x:q> ?o } WHERE {})",
       R"(SPARQL syntax error at byte 30: property paths are not allowed in a CONSTRUCT template)"},
      {R"(CONSTRUCT WHERE { GRAPH ?g { ?s ?p ?o } })",
       R"(SPARQL syntax error at byte 18: a GRAPH block is not allowed in the CONSTRUCT short form; write the long form `CONSTRUCT { GRAPH … { … } } WHERE { … }` instead)"},
      {R"(CONSTRUCT { ?s ?p ?o } WHERE {} GROUP BY ?s)",
       R"(unsupported SPARQL construct: aggregation/HAVING in CONSTRUCT is outside the SPARQL 1.2 query language this processor implements)"},
      {R"(SELECT * { ?s ?p "\u00" })", R"(SPARQL lex error at byte 17: bad unicode escape)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(error_of(c.query), c.message);
  }
}

TEST(SparqlQueryParser, QueryRecord) {
  auto parsed = parse_sparql_query(
      "VERSION \"1.2-basic\" VERSION \"1.2\" PREFIX : <http://e/>\n"
      "CONSTRUCT GRAPH ?g { :s :p ?o . GRAPH ?h { ?o :q 1 } } FROM :a FROM NAMED :b FROM :c "
      "WHERE { :s :p ?o }",
      sparql_base_scope("http://e/base"), SparqlParseContext{});
  ASSERT_TRUE(parsed.has_value()) << sparql_parse_error_fmt(parsed.error());
  const Query& q = parsed->query;
  EXPECT_EQ(q.form, QueryForm::Construct);
  EXPECT_EQ(q.version.kind, VersionDecl::Kind::V1_2);
  EXPECT_EQ(q.base_iri, SharedStr("http://e/base"));
  ASSERT_EQ(q.construct_template.size(), 2u);
  EXPECT_EQ(q.construct_template[0].graph, NamedNodePattern(Variable{SharedStr("g")}));
  EXPECT_EQ(q.construct_template[1].graph, NamedNodePattern(Variable{SharedStr("h")}));
  EXPECT_EQ(q.dataset.default_graphs,
            (std::vector<SharedStr>{SharedStr("http://e/a"), SharedStr("http://e/c")}));
  EXPECT_EQ(q.dataset.named_graphs, std::vector<SharedStr>{SharedStr("http://e/b")});
  EXPECT_EQ(parsed->body_offset, 55u);
  ASSERT_TRUE(parsed->dataset_clause_span.has_value());

  auto describe = parse_sparql_query_fresh("DESCRIBE * VERSION", sparql_base_scope(std::nullopt));
  ASSERT_FALSE(describe.has_value());
  describe = parse_sparql_query_fresh("VERSION \"2.0\" DESCRIBE <x:a> ?b",
                                      sparql_base_scope(std::nullopt));
  ASSERT_TRUE(describe.has_value());
  EXPECT_EQ(describe->version.text(), "2.0");
  EXPECT_EQ(describe->describe_targets.size(), 2u);
  EXPECT_TRUE(describe->pattern.is<GraphPattern::Bgp>());

  // A base option that is not an absolute IRI is refused before anything is read.
  EXPECT_FALSE(sparql_base_scope("relative/").has_value());
}

TEST(SparqlQueryParser, ContextNamesPropertyAndExtensionFunctions) {
  SparqlParseContext context;
  context.property_fn_namespaces = {"http://e/pf#"};
  context.extension_namespaces = {"http://e/ext#"};
  const std::string prologue =
      "PREFIX : <http://e/> PREFIX pf: <http://e/pf#> "
      "PREFIX x: <http://e/ext#> ";
  EXPECT_EQ(parse(prologue + "SELECT * { ?s :p ?a . ?a pf:fn ( ?b ?c ) . ?b :q ?d }", context),
            "Project { inner: Join { left: Lateral { left: Bgp { patterns: [TriplePattern { "
            "subject: Variable(?s), predicate: :p, object: Variable(?a) }] }, right: "
            "PropertyFunction(PropertyFunctionCall { iri: :pf#fn, subject_args: [Variable(?a)], "
            "object_args: [Variable(?b), Variable(?c)] }) }, right: Bgp { patterns: [TriplePattern "
            "{ subject: Variable(?b), predicate: :q, object: Variable(?d) }] } }, variables: [?s, "
            "?a, ?b, ?c, ?d] }");
  // An argument list as subject; without a property function after it, a collection.
  EXPECT_EQ(parse(prologue + "SELECT * { ( ?a ) pf:fn ?y }", context),
            "Project { inner: Lateral { left: Bgp { patterns: [] }, right: "
            "PropertyFunction(PropertyFunctionCall { iri: :pf#fn, subject_args: [Variable(?a)], "
            "object_args: [Variable(?y)] }) }, variables: [?a, ?y] }");
  EXPECT_EQ(parse(prologue + "SELECT * { ( ?a ) pf:fn/:q ?y }", context).substr(0, 60),
            "Project { inner: Bgp { patterns: [TriplePattern { subject: B");
  EXPECT_EQ(parse(prologue + "SELECT * { ?x pf:fn ?y ~ ?r }", context),
            "error: SPARQL syntax error at byte 96: RDF 1.2 annotation syntax cannot annotate a "
            "property-function call (no triple is asserted)");
  EXPECT_EQ(parse(prologue + "SELECT * { FILTER(x:listGet(?l, 1) && x:ListGet(?l)) }", context),
            "error: SPARQL syntax error at byte 120: unknown extension function "
            "<http://e/ext#ListGet>");
  EXPECT_EQ(parse(prologue + "SELECT * { FILTER(x:listGet(?l, 1)) }", context),
            "Project { inner: Filter { expr: FunctionCall(Korvan(ListGet, :ext#listGet), "
            "[Variable(?l), Literal(\"1\"^^xsd:integer)]), inner: Bgp { patterns: [] } }, "
            "variables: [] }");
  // Without the context the same IRIs are ordinary predicates and custom calls.
  EXPECT_EQ(parse(prologue + "SELECT * { FILTER(x:ListGet(?l)) }"),
            "Project { inner: Filter { expr: FunctionCall(Custom(:ext#ListGet), [Variable(?l)]), "
            "inner: Bgp { patterns: [] } }, variables: [] }");
}

// Nesting costs heap, never native stack: every nestable construct, far deeper than a recursive
// reader could go.
TEST(SparqlQueryParser, DeepNestingParsesWithoutRecursion) {
  constexpr int n = 50000;
  auto repeat = [](std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  const std::string queries[] = {
      "SELECT * {" + repeat("{", n) + "?s ?p ?o" + repeat("}", n) + "}",
      "SELECT * { FILTER(" + repeat("(", n) + "1" + repeat(")", n) + ") }",
      "SELECT * { FILTER(" + repeat("!", n) + "?x) }",
      "SELECT * { FILTER(" + repeat("STR(", n) + "1" + repeat(")", n) + ") }",
      "SELECT * {" + repeat("{ SELECT * ", n / 10) + "{}" + repeat("}", n / 10) + "}",
      "SELECT * { ?s " + repeat("(", n) + "<x:p>" + repeat(")", n) + " ?o }",
      "SELECT * { ?s <x:p> " + repeat("<<( <x:a> <x:b> ", n) + "<x:c>" + repeat(" )>>", n) + " }",
      "SELECT * { ?s <x:p> " + repeat("( ", n) + "1" + repeat(" )", n) + " }",
      "SELECT * { ?s <x:p> " + repeat("[ <x:q> ", n) + "1" + repeat(" ]", n) + " }",
      "SELECT * { VALUES ?x { " + repeat("<<( <x:a> <x:b> ", n) + "<x:c>" + repeat(" )>>", n) +
          " } }",
  };
  for (const std::string& query : queries) {
    EXPECT_EQ(error_of(query), "parsed") << query.substr(0, 40);
  }
}

}  // namespace
}  // namespace korvan::sparql_algebra
